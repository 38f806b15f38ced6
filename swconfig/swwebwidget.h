// A switch's own web interface in an embedded browser, signed in through the URL fragment.
#pragma once

#include "core/records.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWebEngineDownloadItem>

class QLabel;
class QUrl;
class QWebEngineProfile;

namespace Ui {
class webDialog;
}

class CSwWebWidget : public QDialog
{
    Q_OBJECT
public:
    CSwWebWidget(QString devIp, SW_AUTH_INFO_S auth);
    ~CSwWebWidget() override;

    // Loads the switch's page; false (nothing loaded) when the address is not a plain IPv4 address,
    // so the password digest never goes to a host name taken from a file.
    bool showWeb();

    // devIp with each part decimal and without leading zeros, as the operator means it (a browser reads
    // "09" as no number and looks the whole address up as a host name); empty when devIp is not a plain
    // IPv4 address.
    static QString canonicalAddress(const QString &devIp);
    // Whether url is a page of the switch at host (its canonical address), by http or https.
    static bool isSwitchUrl(const QUrl &url, const QString &host);
    // The address the view was given; the digest in it is the switch's login secret.
    static QString webUrl(const QString &devIp, const SW_AUTH_INFO_S &auth);
    // The same address with the secret replaced by "***", for the log.
    static QString loggedUrl(const QString &devIp, const SW_AUTH_INFO_S &auth);

    QString progressText() const { return m_progressText; }

    // Closing the window ends the downloads still running, and says so.
    void done(int result) override;

    // Why a download ended without its file, in the operator's language: the engine's interrupt reason
    // (a QWebEngineDownloadItem::DownloadInterruptReason) grouped as the file, the network, the switch,
    // or the download cancelled.
    static QString downloadFailureReason(int reason, bool cancelled);
    // The hidden name a download runs under beside the chosen file: ".<name>.<tag>.part", the name
    // shortened where the whole would pass the file system's limit on a name (in bytes).
    static QString partFileName(const QString &chosenName, const QString &tag);

private slots:
    void onDownloadStateChanged();

public slots:
    void showProgress(int percentage);
    void onDownloadRequest(QWebEngineDownloadItem *item);
    void on_downloadFinished();
    void on_downloadProgress(qlonglong received, qlonglong total);

private:
    // A download runs under a hidden name beside the chosen file, which stays whole until the download
    // is: then the file is put in its place; cut off or cancelled, it goes and the operator hears why.
    struct Download
    {
        QPointer<QWebEngineDownloadItem> item;
        QString part;   // where the engine writes
        QString target; // the file the operator chose
        qint64 received = 0;
        qint64 total = -1; // unknown until the switch says
    };
    // The line under the page while downloads run: each file's name and how far it is, and that a
    // close ends it; hidden when none runs.
    void showDownloads();
    void watch(QWebEngineDownloadItem *item);
    // Cancels every download still running and removes what it wrote; true when there was one.
    bool cancelRunningDownloads();
    // The box for a download that ended without its file.
    static void tellFailure(const QString &text);
    void downloadEnded(quint32 id);
    // The private folder of root's for downloads of a run as root (made at the first call); empty with
    // errno set when it cannot be made.
    QString rootPartsFolder();
    // Writes the finished part into target through the write helper, then removes the part.
    static bool handOver(const QString &part, const QString &target, QString *error);

    Ui::webDialog *ui;
    QLabel *m_downloadLine;
    QMap<quint32, Download> m_downloads; // by the item's id
    // Items the engine replaced when it resumed a download under a new one. Left to the profile, each
    // would remove its download once more as the window closes, which can bring the engine down.
    QList<QPointer<QWebEngineDownloadItem>> m_replacedItems;
    QString m_devIp;
    SW_AUTH_INFO_S m_auth;
    // Off the record: the digest in the URL never reaches the history or cache on disk.
    QWebEngineProfile *m_profile;
    QString m_progressText;
    // Run as root, the engine writes its downloads (on threads no identity guard reaches) into this
    // private folder of root's, made at the first download and removed with the window; the chosen
    // file is then written from it through the write helper, as the user the chosen path gives.
    QString m_rootParts;
};
