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
    ui->webEngineView->setPage(new QWebEnginePage(m_profile, ui->webEngineView));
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

QString CSwWebWidget::webUrl(const QString &devIp, const SW_AUTH_INFO_S &auth)
{
    return "http://" + devIp + "/#/userName=" + QString::fromStdString(auth.username) + "&passWord="
           + QString::fromStdString(auth.password);
}

QString CSwWebWidget::loggedUrl(const QString &devIp, const SW_AUTH_INFO_S &auth)
{
    return "http://" + devIp + "/#/userName=" + QString::fromStdString(auth.username) + "&passWord=***";
}

bool CSwWebWidget::showWeb()
{
    if (!isValidIp(m_devIp.toUtf8().constData())) {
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
