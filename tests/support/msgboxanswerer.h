// Answers every CMsgBox a test provokes, without a modal loop, and keeps what each box said.
#pragma once

#include "common/msgbox.h"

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
            return m_answer;
        });
    }
    ~MsgBoxAnswerer() { CMsgBox::setExecInterceptor(m_previous); }
    MsgBoxAnswerer(const MsgBoxAnswerer &) = delete;
    MsgBoxAnswerer &operator=(const MsgBoxAnswerer &) = delete;

    void setAnswer(int answer) { m_answer = answer; }
    int answer() const { return m_answer; }
    const QList<Box> &boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    int m_answer;
    QList<Box> m_boxes;
    CMsgBox::ExecInterceptor m_previous;
};
