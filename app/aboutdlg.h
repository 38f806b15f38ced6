// The about box: logo, product name, installed version, copyright line, and the update check.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class AboutDlg;
}

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    // Runs the first update check before it returns (at most about 10 s), waiting in a local event loop.
    CAboutDlg(QString title, QString productName, QString version, QString brand, QString logo, QString copyright);
    ~CAboutDlg() override;

    bool hasUpdate() const { return m_hasUpdate; }

private slots:
    void on_updateBtn_clicked();

private:
    void initView();
    void checkVersionByCurl();
    void parseXmlResponse(const QByteArray &reply);
    void openUpdateDialog();

    Ui::AboutDlg *form;
    QString m_title;
    QString m_productName;
    QString m_version;
    QString m_brand;
    QString m_logo;
    QString m_copyright;
    bool m_hasUpdate = false;
    QString m_newVersion;
    QString m_description;
    QString m_downloadUrl;
    // How the offered package is signed: its SHA-256 (hex) and the Ed25519 signature (base64).
    QString m_sha256;
    QString m_signature;
    QString m_updateHost;
};
