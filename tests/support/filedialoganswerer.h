// Answers every file question a test provokes (FileDialog's hook) and keeps what was asked.
#pragma once

#include "common/filedialog.h"

#include <QList>
#include <QString>

// While one of these lives, FileDialog returns the next queued answer (empty = cancelled, also when
// the queue is empty); the destructor restores the previous hook, so answerers nest.
class FileDialogAnswerer
{
public:
    explicit FileDialogAnswerer(QList<QString> answers = {})
        : m_answers(std::move(answers))
    {
        m_previous = FileDialog::setHook([this](const FileDialog::Question &question) {
            m_questions.append(question);
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        });
    }
    ~FileDialogAnswerer() { FileDialog::setHook(m_previous); }
    FileDialogAnswerer(const FileDialogAnswerer &) = delete;
    FileDialogAnswerer &operator=(const FileDialogAnswerer &) = delete;

    void answer(const QString &path) { m_answers.append(path); }
    const QList<FileDialog::Question> &questions() const { return m_questions; }

private:
    QList<QString> m_answers;
    QList<FileDialog::Question> m_questions;
    FileDialog::Hook m_previous;
};
