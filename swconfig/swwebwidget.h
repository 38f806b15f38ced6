// A switch's own web interface in an embedded browser, signed in through the URL fragment.
#pragma once

#include "core/records.h"

#include <QDialog>
#include <QString>

class QWebEngineDownloadItem;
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

    // The address the view was given; the digest in it is the switch's login secret.
    static QString webUrl(const QString &devIp, const SW_AUTH_INFO_S &auth);
    // The same address with the secret replaced by "***", for the log.
    static QString loggedUrl(const QString &devIp, const SW_AUTH_INFO_S &auth);

    QString progressText() const { return m_progressText; }

public slots:
    void showProgress(int percentage);
    void onDownloadRequest(QWebEngineDownloadItem *item);
    void on_downloadFinished();
    void on_downloadProgress(qlonglong received, qlonglong total);

private:
    Ui::webDialog *ui;
    QString m_devIp;
    SW_AUTH_INFO_S m_auth;
    // Off the record: the digest in the URL never reaches the history or cache on disk.
    QWebEngineProfile *m_profile;
    QString m_progressText;
};
