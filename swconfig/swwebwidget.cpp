// The switch web view: URL with the login fragment the switch's page reads, downloads saved where the
// operator chooses.
#include "swconfig/swwebwidget.h"
#include "ui_swwebwidget.h"

#include "common/filedialog.h"
#include "core/logger_iface.h"
#include "core/utils.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

// The switch's page carries the login digest in its fragment, which a browser keeps across a redirect
// that names none: the main frame goes nowhere but to the switch itself (frames inside the page are the
// page's business).
class CSwWebPage : public QWebEnginePage
{
public:
    CSwWebPage(QString host, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
        , m_host(std::move(host))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame || url == QUrl(QStringLiteral("about:blank")) || CSwWebWidget::isSwitchUrl(url, m_host))
            return true;
        ZLOG_WARN("web navigation refused, not the switch ["
                  << m_host.toStdString() << "]: "
                  << url.adjusted(QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString().toStdString()
                  << (type == NavigationTypeRedirect ? " (redirect)" : ""));
        return false;
    }

private:
    QString m_host;
};

} // namespace

CSwWebWidget::CSwWebWidget(QString devIp, SW_AUTH_INFO_S auth)
    : QDialog(nullptr)
    , ui(new Ui::webDialog)
    , m_devIp(std::move(devIp))
    , m_auth(std::move(auth))
    , m_profile(new QWebEngineProfile(this))
{
    ui->setupUi(this);
    // A page of our own on the off-the-record profile, in place of the default profile's, which
    // keeps history and cache on disk.
    ui->webEngineView->setPage(new CSwWebPage(canonicalAddress(m_devIp), m_profile, ui->webEngineView));
    ui->webEngineView->setUrl(QUrl(QStringLiteral("about:blank")));
    setWindowTitle(m_devIp);
    setFixedSize(1100, 650);
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    ui->webEngineView->page()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    connect(ui->webEngineView, &QWebEngineView::loadProgress, this, &CSwWebWidget::showProgress);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &CSwWebWidget::onDownloadRequest);
}

CSwWebWidget::~CSwWebWidget()
{
    ui->webEngineView->close();
    // The page belongs to the view but uses the profile: it must go before the profile does.
    delete ui->webEngineView->page();
    delete ui;
}

QString CSwWebWidget::canonicalAddress(const QString &devIp)
{
    if (!isValidIp(devIp.toUtf8().constData()))
        return QString();
    uint32_t value = 0;
    parseIpv4(devIp.toStdString(), &value);
    return QStringLiteral("%1.%2.%3.%4").arg(value >> 24).arg((value >> 16) & 0xff).arg((value >> 8) & 0xff).arg(value & 0xff);
}

bool CSwWebWidget::isSwitchUrl(const QUrl &url, const QString &host)
{
    const QString scheme = url.scheme();
    return !host.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && url.host() == host;
}

QString CSwWebWidget::webUrl(const QString &devIp, const SW_AUTH_INFO_S &auth)
{
    return "http://" + canonicalAddress(devIp) + "/#/userName=" + QString::fromStdString(auth.username)
           + "&passWord=" + QString::fromStdString(auth.password);
}

QString CSwWebWidget::loggedUrl(const QString &devIp, const SW_AUTH_INFO_S &auth)
{
    return "http://" + canonicalAddress(devIp) + "/#/userName=" + QString::fromStdString(auth.username)
           + "&passWord=***";
}

bool CSwWebWidget::showWeb()
{
    if (canonicalAddress(m_devIp).isEmpty()) {
        ZLOG_ERROR("open web refused, not an IPv4 address: " << m_devIp.toStdString());
        return false;
    }
    ZLOG_INFO("open web, url[" << loggedUrl(m_devIp, m_auth).toStdString() << "]");
    ui->webEngineView->load(QUrl(webUrl(m_devIp, m_auth), QUrl::TolerantMode));
    return true;
}

void CSwWebWidget::showProgress(int percentage)
{
    m_progressText = m_devIp + QString(" loading:%1").arg(percentage);
}

void CSwWebWidget::onDownloadRequest(QWebEngineDownloadItem *item)
{
    const QString suggested = QDir(item->downloadDirectory()).filePath(item->downloadFileName());
    const QString chosen = FileDialog::getSaveFileName(this, tr("导出"), suggested, tr("all file(*.*)"));
    qDebug() << "download path: " << suggested;
    qDebug() << "download filename: " << chosen;
    if (chosen.isEmpty()) {
        // The operator said no: nothing is written anywhere.
        item->cancel();
        return;
    }
    connect(item, &QWebEngineDownloadItem::finished, this, &CSwWebWidget::on_downloadFinished);
    connect(item, &QWebEngineDownloadItem::downloadProgress, this, &CSwWebWidget::on_downloadProgress);
    const QFileInfo target(chosen);
    item->setDownloadDirectory(target.absolutePath());
    item->setDownloadFileName(target.fileName());
    item->accept();
}

void CSwWebWidget::on_downloadFinished()
{
    qDebug() << "WebDownloadWork::on_finished";
}

void CSwWebWidget::on_downloadProgress(qlonglong received, qlonglong total)
{
    qDebug() << "WebDownloadWork::on_downloadProgress bytesReceived:" << received << "  bytesTotal:" << total;
}
