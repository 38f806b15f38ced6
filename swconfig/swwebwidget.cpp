// The switch web view: URL with the login fragment the switch's page reads, downloads saved where the
// operator chooses.
#include "swconfig/swwebwidget.h"
#include "ui_swwebwidget.h"

#include "common/apptranslator.h"
#include "common/dialoglook.h"
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "core/filewrite.h"
#include "core/folderops.h"
#include "core/fsidentity.h"
#include "core/logger_iface.h"
#include "core/utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cerrno>
#include <climits>
#include <cstdlib>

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
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    dialoglook::serve(this, nullptr);

    ui->webEngineView->page()->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    connect(ui->webEngineView, &QWebEngineView::loadProgress, this, &CSwWebWidget::showProgress);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &CSwWebWidget::onDownloadRequest);

    m_downloadLine = new QLabel(this);
    m_downloadLine->setObjectName(QStringLiteral("download_lbl"));
    m_downloadLine->setTextFormat(Qt::PlainText); // file names come from the switch
    m_downloadLine->setContentsMargins(12, 6, 12, 6);
    m_downloadLine->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // the page keeps the rest
    m_downloadLine->hide();
    ui->gridLayout->addWidget(m_downloadLine, 1, 0);
}

CSwWebWidget::~CSwWebWidget()
{
    // Downloads still running end with the window: nothing of theirs is left beside the chosen files.
    cancelRunningDownloads();
    if (!m_rootParts.isEmpty())
        folderops::removeTree(m_rootParts);
    for (const QPointer<QWebEngineDownloadItem> &replaced : qAsConst(m_replacedItems))
        delete replaced.data();
    ui->webEngineView->close();
    // The page belongs to the view but uses the profile: it must go before the profile does.
    delete ui->webEngineView->page();
    delete ui;
}

bool CSwWebWidget::cancelRunningDownloads()
{
    const bool any = !m_downloads.isEmpty();
    for (const Download &download : qAsConst(m_downloads)) {
        if (download.item) {
            disconnect(download.item, nullptr, this, nullptr);
            download.item->cancel();
        }
        QFile::remove(download.part);
        ZLOG_WARN("web download of " << download.target.toStdString() << " cancelled: the window was closed");
    }
    m_downloads.clear();
    showDownloads();
    return any;
}

void CSwWebWidget::done(int result)
{
    // The operator closed the window over a download: the file it was to give will not come, and the
    // operator must not wait for it.
    const bool cancelled = cancelRunningDownloads();
    QDialog::done(result);
    if (cancelled)
        tellFailure(tr("文件下载失败: %1").arg(downloadFailureReason(QWebEngineDownloadItem::UserCanceled, true)));
}

void CSwWebWidget::tellFailure(const QString &text)
{
    CMsgBox box(2, tr("警告"), text);
    box.exec();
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
    const auto running = m_downloads.find(item->id());
    if (running != m_downloads.end()) {
        // The engine resumes a download that was cut off: it goes on in the same hidden file.
        if (running->item && running->item != item)
            m_replacedItems.append(running->item);
        running->item = item;
        watch(item);
        const QFileInfo part(running->part);
        item->setDownloadDirectory(part.absolutePath());
        item->setDownloadFileName(part.fileName());
        item->accept();
        return;
    }
    const QString suggested = QDir(item->downloadDirectory()).filePath(item->downloadFileName());
    const QString chosen = FileDialog::getSaveFileName(this, tr("导出"), suggested, tr("all file(*.*)"));
    qDebug() << "download path: " << suggested;
    qDebug() << "download filename: " << chosen;
    if (chosen.isEmpty()) {
        // The operator said no: nothing is written anywhere.
        item->cancel();
        return;
    }
    watch(item);
    const QFileInfo target(chosen);
    if (fsidentity::active()) {
        // The engine writes as root: whether the file can be saved where the operator chose is
        // known only at the hand-over, after the whole download. Asked now, under the identity the
        // write will take, the answer comes before a byte is fetched.
        CFileWrite probe(target.absoluteFilePath());
        if (!probe.open()) {
            ZLOG_ERROR("web download of " << target.absoluteFilePath().toStdString()
                                          << " not started, the file cannot be written there: "
                                          << probe.errorString().toStdString());
            item->cancel();
            tellFailure(tr("文件保存失败: %1").arg(tr("文件无法写入，请检查保存位置和磁盘空间")));
            return;
        }
        probe.abort();
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tag;
    for (int i = 0; i < 8; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    const QString partName = partFileName(target.fileName(), tag);
    QString partFolder = target.absolutePath();
    if (fsidentity::active()) {
        partFolder = rootPartsFolder();
        if (partFolder.isEmpty()) {
            ZLOG_ERROR("web download of " << target.absoluteFilePath().toStdString()
                                          << " not started: no private folder for it: "
                                          << qt_error_string(errno).toStdString());
            item->cancel();
            tellFailure(tr("文件下载失败: %1").arg(tr("无法在 %1 中建立下载用的临时文件夹").arg(QStringLiteral("/tmp"))));
            return;
        }
    }
    m_downloads.insert(item->id(), {item, QDir(partFolder).filePath(partName), target.absoluteFilePath()});
    item->setDownloadDirectory(partFolder);
    item->setDownloadFileName(partName);
    item->accept();
    showDownloads();
}

QString CSwWebWidget::downloadFailureReason(int reason, bool cancelled)
{
    // The engine's own texts are English whatever the client's language, and name causes an operator
    // cannot act on one by one.
    if (cancelled || reason == QWebEngineDownloadItem::UserCanceled)
        return tr("下载已取消");
    if (reason >= QWebEngineDownloadItem::FileFailed && reason < QWebEngineDownloadItem::NetworkFailed)
        return tr("文件无法写入，请检查保存位置和磁盘空间");
    if (reason >= QWebEngineDownloadItem::NetworkFailed && reason < QWebEngineDownloadItem::ServerFailed)
        return tr("网络连接中断");
    if (reason >= QWebEngineDownloadItem::ServerFailed && reason < QWebEngineDownloadItem::UserCanceled)
        return tr("交换机拒绝或中断了下载");
    return tr("原因未知");
}

QString CSwWebWidget::partFileName(const QString &chosenName, const QString &tag)
{
    // The random tag and the ending stay whole; the chosen name gives way, a character at a time so
    // no multi-byte character is cut. The engine writes under the name it is given with its own
    // ".crdownload" added until the download is whole: that must fit as well.
    const QString tail = QLatin1Char('.') + tag + QStringLiteral(".part");
    const int engineSuffix = int(sizeof ".crdownload") - 1;
    const int room = NAME_MAX - engineSuffix - QFile::encodeName(tail).size() - 1;  // the leading dot
    QString name = chosenName;
    while (!name.isEmpty() && QFile::encodeName(name).size() > room)
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return QLatin1Char('.') + name + tail;
}

QString CSwWebWidget::rootPartsFolder()
{
    if (!m_rootParts.isEmpty())
        return m_rootParts;
    // In /tmp by name, never where TMPDIR says: a folder of the operator's on the way could be swapped.
    QByteArray name("/tmp/.zarn-web-XXXXXX");
    if (!fsidentity::forPath(std::string("/tmp")).isRoot()) {
        errno = EPERM;
        return QString();
    }
    if (!::mkdtemp(name.data()))
        return QString();
    m_rootParts = QFile::decodeName(name);
    return m_rootParts;
}

bool CSwWebWidget::handOver(const QString &part, const QString &target, QString *error)
{
    // The part is root's and read as root; every step of the chosen file's write takes the identity
    // the target's path gives.
    QFile in(part);
    CFileWrite out(target);
    bool ok = in.open(QIODevice::ReadOnly);
    if (!ok)
        *error = in.errorString();
    else if (!(ok = out.open()))
        *error = out.errorString();
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    while (ok) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            ok = false;
            *error = in.errorString();
        } else if (n == 0) {
            break;
        } else if (out.write(chunk.constData(), n) != n) {
            ok = false;
            *error = out.errorString();
        }
    }
    if (ok && !out.commit()) {
        ok = false;
        *error = out.errorString();
    }
    out.abort();
    in.close();
    QFile::remove(part);
    return ok;
}

void CSwWebWidget::watch(QWebEngineDownloadItem *item)
{
    connect(item, &QWebEngineDownloadItem::finished, this, &CSwWebWidget::on_downloadFinished, Qt::UniqueConnection);
    connect(item, &QWebEngineDownloadItem::downloadProgress, this, &CSwWebWidget::on_downloadProgress,
            Qt::UniqueConnection);
    connect(item, &QWebEngineDownloadItem::stateChanged, this, &CSwWebWidget::onDownloadStateChanged,
            Qt::UniqueConnection);
}

void CSwWebWidget::onDownloadStateChanged()
{
    // The engine has tried again where it could: an interrupted download is not finished (it could be
    // resumed by hand), but nothing here resumes it, so it has ended.
    auto *item = qobject_cast<QWebEngineDownloadItem *>(sender());
    if (item && item->state() == QWebEngineDownloadItem::DownloadInterrupted) {
        const quint32 id = item->id();
        QMetaObject::invokeMethod(this, [this, id] { downloadEnded(id); }, Qt::QueuedConnection);
    }
}

void CSwWebWidget::downloadEnded(quint32 id)
{
    const auto it = m_downloads.find(id);
    if (it == m_downloads.end())
        return;
    const Download download = *it;
    if (download.item && !download.item->isFinished()
        && download.item->state() != QWebEngineDownloadItem::DownloadInterrupted)
        return; // resumed meanwhile
    m_downloads.erase(it);
    showDownloads();
    QString failure;
    if (download.item && download.item->state() == QWebEngineDownloadItem::DownloadCompleted) {
        QString error;
        const bool saved = m_rootParts.isEmpty() ? CFileWrite::adoptFile(download.part, download.target, &error)
                                                 : handOver(download.part, download.target, &error);
        if (saved) {
            ZLOG_INFO("web download saved: " << download.target.toStdString());
            return;
        }
        ZLOG_ERROR("web download not saved as " << download.target.toStdString() << ": " << error.toStdString());
        // The system's reason is in the log; the operator reads it in the client's language.
        failure = tr("文件保存失败: %1").arg(tr("文件无法写入，请检查保存位置和磁盘空间"));
    } else {
        // The engine may keep a cut-off file for a resumption that never comes.
        QFile::remove(download.part);
        const QString engineReason = download.item ? download.item->interruptReasonString() : QString();
        const QString reason = downloadFailureReason(
            download.item ? int(download.item->interruptReason()) : int(QWebEngineDownloadItem::NoReason),
            download.item && download.item->state() == QWebEngineDownloadItem::DownloadCancelled);
        if (download.item && !download.item->isFinished())
            download.item->cancel(); // no resumption into a file that is gone
        ZLOG_WARN("web download of " << download.target.toStdString() << " ended: " << engineReason.toStdString());
        failure = tr("文件下载失败: %1").arg(reason);
    }
    tellFailure(failure);
}

void CSwWebWidget::on_downloadFinished()
{
    qDebug() << "WebDownloadWork::on_finished";
    if (auto *item = qobject_cast<QWebEngineDownloadItem *>(sender())) {
        // Out of the engine's signal: the box runs its own event loop.
        const quint32 id = item->id();
        QMetaObject::invokeMethod(this, [this, id] { downloadEnded(id); }, Qt::QueuedConnection);
    }
}

void CSwWebWidget::on_downloadProgress(qlonglong received, qlonglong total)
{
    qDebug() << "WebDownloadWork::on_downloadProgress bytesReceived:" << received << "  bytesTotal:" << total;
    auto *item = qobject_cast<QWebEngineDownloadItem *>(sender());
    const auto it = item ? m_downloads.find(item->id()) : m_downloads.end();
    if (it == m_downloads.end())
        return;
    it->received = received;
    it->total = total;
    showDownloads();
}

void CSwWebWidget::showDownloads()
{
    QStringList lines;
    // Sizes as the line's own language writes them, whatever the system's locale.
    const QLocale locale = shownLocale();
    for (const Download &download : qAsConst(m_downloads)) {
        const QString name = QFileInfo(download.target).fileName();
        const QString received = locale.formattedDataSize(download.received, 1, QLocale::DataSizeTraditionalFormat);
        if (download.total > 0) {
            const int percent = int(qBound<qint64>(0, download.received * 100 / download.total, 100));
            lines << tr("正在下载 %1：%2 / %3（%4%）")
                         .arg(name, received,
                              locale.formattedDataSize(download.total, 1, QLocale::DataSizeTraditionalFormat))
                         .arg(percent);
        } else {
            lines << tr("正在下载 %1：%2").arg(name, received);
        }
    }
    if (lines.isEmpty()) {
        m_downloadLine->hide();
        m_downloadLine->clear();
        return;
    }
    m_downloadLine->setText(lines.join(QLatin1Char('\n')) + tr("。关闭窗口将取消下载。"));
    m_downloadLine->show();
}
