// The message box every window asks through: warnings, confirmations and notices.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

namespace Ui {
class MsgBox;
}

// Usage: build it on the stack and run it; exactly 1 (QDialog::Accepted) means the operator confirmed.
//
//     CMsgBox box(1, tr("提示"), tr("确定删除吗？"));
//     if (box.exec() != 1)
//         return;
//
// Types: 0 and 1 warning picture with OK and Cancel, 2 warning picture with OK only (Return and Enter press
// it), 3 logo without buttons (only the title bar's close button ends it); any other value shows OK and
// Cancel and no picture.
// The title and the text are shown as plain text, so texts from a switch or a file never render as markup.
//
// Tests answer boxes through setExecInterceptor (tests/support/msgboxanswerer.h wraps it): while an
// interceptor is set, exec() shows nothing and returns what the interceptor returns.
class CMsgBox : public QDialog
{
    Q_OBJECT
public:
    using ExecInterceptor = std::function<int(CMsgBox &box)>;

    CMsgBox(int type, QString title, QString text);
    ~CMsgBox() override;

    int type() const { return m_type; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }

    // Installs the interceptor for every box of the process (an empty one restores the modal run);
    // returns the one it replaces. GUI thread only.
    static ExecInterceptor setExecInterceptor(ExecInterceptor interceptor);

public slots:
    int exec() override;

    void onOKClicked();
    void onCancleClicked();

protected:
    // Fits the height to the text at the width the box is shown with: callers narrow it after it is built.
    void showEvent(QShowEvent *event) override;
    // A notice (type 2) is closed with Return or Enter as with its OK button; a question keeps Return
    // doing nothing, so that it is never answered by a key pressed for something else.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void initView();
    // A long text makes the box taller (the form caps it at 1200) rather than being cut off.
    void fitHeight();

    Ui::MsgBox *ui;
    int m_type;
    QString m_title;
    QString m_text;
};
