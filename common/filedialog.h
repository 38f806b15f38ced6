// The one road every window takes to ask the operator for a file or folder, so a test can answer.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace FileDialog {

enum class Kind { Save, Open, Folder };

struct Question
{
    Kind kind;
    QString caption;
    QString startPath;
    QString filter;
};

// While a hook is set, no dialog is shown: the hook's answer is returned (an empty text means the
// operator cancelled). Returns the previous hook, so hooks nest.
using Hook = std::function<QString(const Question &question)>;
Hook setHook(Hook hook);

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                        const QString &filter);
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &startPath,
                        const QString &filter);
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &startPath);

} // namespace FileDialog
