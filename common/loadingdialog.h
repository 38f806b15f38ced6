// A waiting dialog the operator can cancel.
#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QPushButton;

class LoadingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoadingDialog(QWidget *parent = nullptr);

Q_SIGNALS:
    void cancelWaiting();

public Q_SLOTS:
    // Tells the waiting side first, then ends the dialog with the result -1.
    void cancelBtnClicked();

private:
    QLabel *m_animation = nullptr;
    QMovie *m_movie = nullptr;
    QPushButton *m_cancelBtn = nullptr;
};
