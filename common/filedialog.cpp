// File questions: Qt's dialogs, or the hook a test has set.
#include "common/filedialog.h"

#include <QFileDialog>

#include <unistd.h>

namespace FileDialog {
namespace {
Hook &currentHook()
{
    static Hook hook;
    return hook;
}

// Run as root, the dialog would create, rename and delete in the operator's folders as root, and a root
// run started with the caller's environment could load the desktop's own dialog: Qt's, read-only.
QFileDialog::Options rootOptions()
{
    if (::geteuid() != 0)
        return {};
    return QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog;
}

QString ask(const Question &question, const std::function<QString()> &show)
{
    if (currentHook())
        return currentHook()(question);
    return show();
}
} // namespace

Hook setHook(Hook hook)
{
    Hook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &startPath,
                        const QString &filter)
{
    return ask({Kind::Save, caption, startPath, filter}, [&] {
        return QFileDialog::getSaveFileName(parent, caption, startPath, filter, nullptr, rootOptions());
    });
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &startPath,
                        const QString &filter)
{
    return ask({Kind::Open, caption, startPath, filter}, [&] {
        return QFileDialog::getOpenFileName(parent, caption, startPath, filter, nullptr, rootOptions());
    });
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &startPath)
{
    return ask({Kind::Folder, caption, startPath, QString()}, [&] {
        return QFileDialog::getExistingDirectory(parent, caption, startPath,
                                                 QFileDialog::ShowDirsOnly | rootOptions());
    });
}

} // namespace FileDialog
