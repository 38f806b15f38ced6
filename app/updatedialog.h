// The updater window: downloads the offered package (checked as it streams in), unpacks it on a
// worker thread, installs it and asks whether to restart through the launcher (started after shutdown,
// app/restartaftershutdown.h).
#pragma once

#include <QDialog>
#include <QNetworkReply>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class CFileWrite;
class PackageVerifier;
class UpdateLock;
class QNetworkAccessManager;
class UnzipTask;
class Ui_UpdateDlg;

class UpdateDialog : public QDialog
{
    Q_OBJECT
public:
    // url, version and description of the offer; sha256 (hex) and signature (base64 Ed25519 over the
    // digest) say which package may be installed.
    UpdateDialog(QString url, QString version, QString description, QString sha256 = QString(),
                 QString signature = QString());
    ~UpdateDialog() override;

    // The one updater of the about box's offers, made by the first offer and kept afterwards (hidden
    // or not). While it downloads, unpacks or installs, an offer shows and raises it and leaves its
    // package alone (two updaters would share one part file); an idle updater takes the new offer.
    static UpdateDialog *offer(QString url, QString version, QString description, QString sha256,
                               QString signature);
    // That updater, or null before the first offer.
    static UpdateDialog *instance();
    // Shows and raises the updater when it is at work; false when there is none or it is idle.
    static bool raiseBusy();

    // The installation root: the parent of the program's folder (the configuration's root).
    QString installRoot() const { return m_installRoot; }
    bool isBusy() const { return m_downloadReply || m_unpacking || m_installing; }

    // What the operator reads of an interrupted update that could not be put right: the paths that stayed
    // as they were (VersionInstaller::recover's *left), what to do and where the log is.
    static QString unfinishedRepairText(const QStringList &left);
    // That text in a warning box; at start, before the window, and when an update is refused for it.
    static void reportUnfinishedRepair(const QStringList &left);

signals:
    void startUnzip();

private slots:
    void on_download_progress(qlonglong bytesReceived, qlonglong bytesTotal);
    void on_download_finished();
    void on_download_error(QNetworkReply::NetworkError code);
    void on_download_clicked();
    void on_unzip_progress(int progress);
    void on_unzip_Finished(bool success);
    // The package bytes that arrived: written and hashed as they come.
    void on_download_readyRead();
    // Close when idle; during a download or an unpack, cancel it.
    void on_stop_clicked();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The offer's version and description in the form, and a fresh status.
    void showOffer();
    // The texts this window sets over its form's, in the current language.
    void showTexts();
    // The status line: source is a text marked for translation, its %1... filled from args in order.
    void setStatus(const char *source, const QStringList &args = QStringList());
    void processNewVersion();
    // The restart question, never over a busy overlay: while one is shown it waits for the last to end.
    void askRestart();
    void failDownload(const char *status);
    void discardDownloadFile();
    void startUnpack();
    void setRunning(bool running);
    QString packagePath() const;
    void releaseLock();
    // The client is quitting: the transfer or unpack stops and its files go, nothing is installed.
    void abandon();

    Ui_UpdateDlg *form;
    QNetworkAccessManager *m_netManager = nullptr;
    QNetworkReply *m_downloadReply = nullptr;
    // The package as it streams in: a temporary file of this download alone, renamed to the package's
    // name only once it verifies.
    CFileWrite *m_downloadFile = nullptr;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesWritten = 0;
    QThread m_unzipThread;
    UnzipTask *m_unzipTask = nullptr;
    QString m_packageUrl;
    QString m_packageVersion;
    QString m_packageDescription;
    QString m_packageFileName;
    QString m_installRoot;
    QString m_packageSha256;
    QString m_packageSignature;
    QString m_runningVersion;
    std::unique_ptr<PackageVerifier> m_verifier;
    // The root's update lock, from the download's start to the end of the installation.
    std::unique_ptr<UpdateLock> m_lock;
    // Shared with the running task, which may already be gone when the operator cancels.
    std::shared_ptr<std::atomic<bool>> m_unzipCancel;
    // The status line's untranslated text and its arguments, shown again after a language change.
    const char *m_statusSource = nullptr;
    QStringList m_statusArgs;
    bool m_running = false;
    bool m_unpacking = false;
    bool m_installing = false;
    bool m_cancelled = false;
    bool m_badReply = false;
};
