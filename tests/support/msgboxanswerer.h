// Answers every CMsgBox a test provokes, without a modal loop, and keeps what each box said.
#pragma once

#include "common/msgbox.h"
#include "support/artifact.h"

#include <QDialog>
#include <QList>
#include <QString>

// While one of these lives, CMsgBox::exec() returns answer() at once; the destructor restores the
// previous interceptor, so answerers nest.
class MsgBoxAnswerer
{
public:
    struct Box
    {
        int type;
        QString title;
        QString text;
    };

    explicit MsgBoxAnswerer(int answer = QDialog::Accepted)
        : m_answer(answer)
    {
        m_previous = CMsgBox::setExecInterceptor([this](CMsgBox &box) {
            m_boxes.append({box.type(), box.title(), box.text()});
            if (!m_shotName.isEmpty() && m_shotSkip-- <= 0) {
                box.show();
                saveArtifact(&box, m_shotName);
                box.hide();
                m_shotName.clear();
            }
            return m_answer;
        });
    }
    ~MsgBoxAnswerer() { CMsgBox::setExecInterceptor(m_previous); }
    MsgBoxAnswerer(const MsgBoxAnswerer &) = delete;
    MsgBoxAnswerer &operator=(const MsgBoxAnswerer &) = delete;

    void setAnswer(int answer) { m_answer = answer; }
    // The next box but `skip` is shown and saved as a picture under that name before it is answered.
    void shootNext(const QString &name, int skip = 0)
    {
        m_shotName = name;
        m_shotSkip = skip;
    }
    int answer() const { return m_answer; }
    const QList<Box> &boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    int m_answer;
    QList<Box> m_boxes;
    CMsgBox::ExecInterceptor m_previous;
    QString m_shotName;
    int m_shotSkip = 0;
};
