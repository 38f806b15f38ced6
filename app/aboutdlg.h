// The about box: logo, product name, installed version, copyright line, and the update check.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class AboutDlg;
}

#include <functional>

class QShowEvent;

// The box shows at once; the first time it shows it runs the update check on the pool under its own
// busy overlay (the query gives up after 10 s), and the label shows the answer when it comes.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    CAboutDlg(QString title, QString productName, QString version, QString brand, QString logo, QString copyright);
    ~CAboutDlg() override;

    bool hasUpdate() const { return m_hasUpdate; }

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_updateBtn_clicked();

private:
    void initView();
    // Starts the query behind the overlay; shows its answer and then calls `then` on the GUI thread
    // (never when the box is destroyed first) with whether the server answered the question.
    void checkVersion(std::function<void(bool answered)> then);
    // False when the reply cannot be read as an answer (not XML, cut short, no uf element): the label
    // says so and the offer known so far stays.
    bool parseXmlResponse(const QByteArray &reply);
    void openUpdateDialog();

    Ui::AboutDlg *form;
    QString m_title;
    QString m_productName;
    QString m_version;
    QString m_brand;
    QString m_logo;
    QString m_copyright;
    bool m_hasUpdate = false;
    bool m_checked = false;
    QString m_newVersion;
    QString m_description;
    QString m_downloadUrl;
    // How the offered package is signed: its SHA-256 (hex) and the Ed25519 signature (base64).
    QString m_sha256;
    QString m_signature;
    QString m_updateHost;
};
