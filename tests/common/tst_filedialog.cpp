// Qt's own file dialogs, as a client run as root shows them: nothing can be made, renamed or removed.
#include "common/filedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

#include <unistd.h>

class TestFileDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rootRunIsReadOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("save") << int(FileDialog::Kind::Save);
        QTest::newRow("open") << int(FileDialog::Kind::Open);
        QTest::newRow("folder") << int(FileDialog::Kind::Folder);
    }
    // The real dialog, not the hook: its new-folder button is off, and the dialog is Qt's own (a desktop's
    // dialog would do what it likes with root's rights).
    void rootRunIsReadOnly()
    {
        QFETCH(int, kind);
        if (::geteuid() != 0)
            QSKIP("the dialog is read-only only in a run as root");
        QTemporaryDir dir;
        bool seen = false;
        bool buttonFound = false;
        bool newFolderEnabled = true;
        QFileDialog::Options options;
        QString shownFolder;
        int settled = 0;
        // The dialog runs modally: look at it from inside its own loop once it shows the folder, then cancel.
        std::function<void()> look = [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || ++settled < 20) {
                QTimer::singleShot(10, look);
                return;
            }
            seen = true;
            auto *button = dialog->findChild<QToolButton *>(QStringLiteral("newFolderButton"));
            buttonFound = button != nullptr;
            newFolderEnabled = button && button->isEnabled();
            options = dialog->options();
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        };
        QTimer::singleShot(0, look);
        QString answer;
        switch (FileDialog::Kind(kind)) {
        case FileDialog::Kind::Save:
            answer = FileDialog::getSaveFileName(nullptr, "save", dir.filePath("out.csv"), "CSV (*.csv)");
            break;
        case FileDialog::Kind::Open:
            answer = FileDialog::getOpenFileName(nullptr, "open", dir.path(), "CSV (*.csv)");
            break;
        case FileDialog::Kind::Folder:
            answer = FileDialog::getExistingDirectory(nullptr, "folder", dir.path());
            break;
        }
        QVERIFY(seen);
        QVERIFY(answer.isEmpty());
        QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
        QVERIFY(buttonFound);
        QVERIFY2(!newFolderEnabled, "the new-folder button is enabled");
        QVERIFY(options.testFlag(QFileDialog::ReadOnly));
        QVERIFY(options.testFlag(QFileDialog::DontUseNativeDialog));
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
