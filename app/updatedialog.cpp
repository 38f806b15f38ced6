// The updater window. The package is written to a temporary file of its own beside its final name and
// hashed as it arrives; only a package whose digest and signature match the offer and the
// installation's key is renamed into place and unpacked.
#include "app/updatedialog.h"

#include "app/restartaftershutdown.h"

#include "ui_updatedlg.h"

#include "app/update/packageunpacker.h"
#include "app/update/packageverifier.h"
#include "app/update/unziptask.h"
#include "app/update/updatelock.h"
#include "app/update/versioninstaller.h"
#include "common/dialoglook.h"
#include "common/msgbox.h"
#include "common/waiting.h"
#include "core/filewrite.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QUrl>


namespace {

// A package name that names a file right in the root and a top folder that is not a version folder.
bool isSafePackageName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*\\.zip$"));
    return pattern.match(name).hasMatch() && !VersionInstaller::isVersionName(name.left(name.size() - 4));
}

QPointer<UpdateDialog> &theUpdater()
{
    static QPointer<UpdateDialog> updater;
    return updater;
}

} // namespace

UpdateDialog *UpdateDialog::instance()
{
    return theUpdater().data();
}

bool UpdateDialog::raiseBusy()
{
    UpdateDialog *updater = instance();
    if (!updater || !updater->isBusy())
        return false;
    updater->show();
    updater->raise();
    updater->activateWindow();
    return true;
}

UpdateDialog *UpdateDialog::offer(QString url, QString version, QString description, QString sha256, QString signature)
{
    if (raiseBusy())
        return instance();
    UpdateDialog *updater = instance();
    if (!updater) {
        updater = new UpdateDialog(std::move(url), std::move(version), std::move(description), std::move(sha256),
                                   std::move(signature));
        theUpdater() = updater;
        // Nothing else owns it: it goes with the event loop, and with it any download or unpack.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { delete theUpdater().data(); });
    } else {
        updater->m_packageUrl = std::move(url);
        updater->m_packageVersion = std::move(version);
        updater->m_packageDescription = std::move(description);
        updater->m_packageSha256 = std::move(sha256);
        updater->m_packageSignature = std::move(signature);
        updater->showOffer();
    }
    updater->show();
    updater->raise();
    updater->activateWindow();
    return updater;
}

UpdateDialog::UpdateDialog(QString url, QString version, QString description, QString sha256, QString signature)
    : QDialog(nullptr)
    , form(new Ui_UpdateDlg)
    , m_packageUrl(std::move(url))
    , m_packageVersion(std::move(version))
    , m_packageDescription(std::move(description))
    , m_packageSha256(std::move(sha256))
    , m_packageSignature(std::move(signature))
    , m_verifier(new PackageVerifier)
{
    form->setupUi(this);
    auto config = CLocalConfig::getInstance();
    m_installRoot = config->getRootDir();
    m_runningVersion = QFileInfo(config->getProgramDir()).fileName();

    dialoglook::frameless(this, form->title_lbl);
    dialoglook::apply(form->widget, form->titleWidget, {form->content_widget, form->btn_widget});
    dialoglook::closeButton(form->close_btn, 80, 76);
    form->download_btn->setStyleSheet(QLatin1String(dialoglook::kPrimaryButton));
    form->stop_btn->setStyleSheet(QLatin1String(dialoglook::kSecondaryButton));

    connect(form->close_btn, &QToolButton::clicked, this, &QDialog::close);
    connect(form->stop_btn, &QToolButton::clicked, this, &UpdateDialog::on_stop_clicked);
    connect(form->download_btn, &QToolButton::clicked, this, &UpdateDialog::on_download_clicked);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &UpdateDialog::abandon);
    raise();

    // Texts of the update server: shown as they are, never as markup.
    form->version_lbl->setTextFormat(Qt::PlainText);
    form->statusLabel->setTextFormat(Qt::PlainText);
    form->version_text->setReadOnly(true);
    showTexts();
    showOffer();
}

void UpdateDialog::showTexts()
{
    form->title_lbl->setText(tr("版本更新"));
    form->version_lbl->setText(m_packageVersion);
    form->stop_btn->setText(m_running ? tr("取消") : tr("关闭"));
    if (m_statusSource) {
        QString text = QCoreApplication::translate("UpdateDialog", m_statusSource);
        for (const QString &arg : m_statusArgs)
            text = text.arg(arg);
        form->statusLabel->setText(text);
    }
}

void UpdateDialog::setStatus(const char *source, const QStringList &args)
{
    m_statusSource = source;
    m_statusArgs = args;
    showTexts();
}

void UpdateDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The form's own texts, then every text this window set over them, in the new language.
    form->retranslateUi(this);
    showTexts();
}

QString UpdateDialog::unfinishedRepairText(const QStringList &left)
{
    // A long list would push the rest of the message out of the box: the log holds all of it.
    constexpr int kNamesShown = 5;
    QStringList names = left.mid(0, kNamesShown);
    if (left.size() > kNamesShown)
        names.append(QStringLiteral("…"));
    // The log lies where main opened it: the folder the client was started in, or the account's own.
    const QString logFolder = CLocalConfig::getInstance()->getWorkFilesDir() + QStringLiteral("/log");
    return tr("上次中断的更新未能复原：%1。复原之前不会安装新的更新。请检查这些文件的所有者和权限，"
              "然后重新启动客户端或再次更新；详情见日志文件夹 %2。")
        .arg(names.join(QStringLiteral("、")), logFolder);
}

void UpdateDialog::reportUnfinishedRepair(const QStringList &left)
{
    CMsgBox box(2, tr("警告"), unfinishedRepairText(left));
    box.exec();
}

void UpdateDialog::showOffer()
{
    m_packageFileName = m_packageUrl.split(QLatin1Char('/')).last();
    form->version_lbl->setText(m_packageVersion);
    form->version_text->setPlainText(m_packageDescription);
    form->statusLabel->hide();
    form->progressBar->hide();
    m_statusSource = nullptr;
    m_statusArgs.clear();
    form->statusLabel->clear();
    form->progressBar->setRange(0, 100);
    form->progressBar->setValue(0);
}

UpdateDialog::~UpdateDialog()
{
    abandon();
    m_unzipThread.quit();
    m_unzipThread.wait();
    delete form;
}

void UpdateDialog::abandon()
{
    m_cancelled = true;
    if (m_downloadReply) {
        // The window hears nothing more of this transfer.
        m_downloadReply->disconnect(this);
        m_downloadReply->abort();
        m_downloadReply->deleteLater();
        m_downloadReply = nullptr;
    }
    discardDownloadFile();
    if (m_unpacking) {
        m_unzipCancel->store(true);
        m_unzipThread.quit();
        m_unzipThread.wait();
        m_unpacking = false;
        // The unpack may have set its folder in place just before the cancel: it belongs to this run.
        VersionInstaller::abandonPackage(m_installRoot, m_packageFileName);
        ZLOG_INFO("update to " << m_packageVersion.toStdString() << " abandoned: the client quits");
    }
    releaseLock();
}

void UpdateDialog::releaseLock()
{
    m_lock.reset();
}

QString UpdateDialog::packagePath() const
{
    return m_installRoot + QLatin1Char('/') + m_packageFileName;
}

void UpdateDialog::setRunning(bool running)
{
    m_running = running;
    form->download_btn->setEnabled(!running);
    showTexts();
}

void UpdateDialog::on_download_clicked()
{
    if (isBusy())
        return;
    m_cancelled = false;
    m_badReply = false;
    form->download_btn->setEnabled(false);
    form->statusLabel->show();
    // The bar stands for bytes fetched: a press refused before the request goes out fetches none,
    // and a bar at 0% (or at an earlier try's value) beside its refusal would read as a transfer.
    form->progressBar->hide();
    m_netManager = new QNetworkAccessManager(this);
    m_downloadReply = nullptr;
    m_downloadFile = nullptr;

    const QUrl url(m_packageUrl, QUrl::TolerantMode);
    ZLOG_INFO("version download url:" << url.toString().toStdString());
    const bool http = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !http || !isSafePackageName(m_packageFileName)) {
        CMsgBox box(2, tr("警告"), tr("无效的URL") + url.toString());
        box.exec();
        form->download_btn->setEnabled(true);
        return;
    }
    QString host, publicKey;
    CLocalConfig::getInstance()->getUpdateInfo(host, publicKey);
    if (publicKey.isEmpty() || m_packageSha256.isEmpty() || m_packageSignature.isEmpty()) {
        ZLOG_ERROR("update package cannot be verified: key " << !publicKey.isEmpty() << ", digest "
                                                              << !m_packageSha256.isEmpty() << ", signature "
                                                              << !m_packageSignature.isEmpty());
        setStatus(QT_TR_NOOP("状态：更新包无法验证，未安装"));
        form->download_btn->setEnabled(true);
        return;
    }

    // One update of a root at a time, from the download to the end of the installation; what an
    // updater that died left behind is put right first.
    m_lock.reset(new UpdateLock);
    const UpdateLock::Outcome locked = m_lock->take(m_installRoot);
    if (locked == UpdateLock::Busy) {
        releaseLock();
        ZLOG_ERROR("another update is running in " << m_installRoot.toStdString());
        setStatus(QT_TR_NOOP("状态：已有更新正在进行"));
        CMsgBox box(2, tr("警告"), tr("另一个更新正在进行，请等待它完成。"));
        box.exec();
        form->download_btn->setEnabled(true);
        return;
    }
    QStringList notPutRight;
    if (locked == UpdateLock::Taken
        && VersionInstaller::recover(m_installRoot, &notPutRight) == VersionInstaller::Unfinished) {
        // Installing now would overwrite the journal that still knows which files to put back.
        releaseLock();
        ZLOG_ERROR("an interrupted update in " << m_installRoot.toStdString()
                                               << " could not be put right: no update is installed over it");
        setStatus(QT_TR_NOOP("状态：上次中断的更新未能复原"));
        reportUnfinishedRepair(notPutRight);
        form->download_btn->setEnabled(true);
        return;
    }
    if (locked == UpdateLock::Failed)
        ZLOG_ERROR("cannot lock " << m_installRoot.toStdString() << ": " << m_lock->errorString().toStdString());

    // The file is opened before the request goes out: a root we cannot write costs no download.
    const QFileInfo target(packagePath());
    m_downloadFile = new CFileWrite(packagePath());
    m_downloadFile->setParent(this);
    if (locked != UpdateLock::Taken || (target.exists() && !target.isFile()) || !m_downloadFile->open()) {
        delete m_downloadFile;
        m_downloadFile = nullptr;
        releaseLock();
        CMsgBox box(2, tr("错误"), tr("无法打开文件进行写入"));
        box.exec();
        setStatus(QT_TR_NOOP("状态：下载失败"));
        form->download_btn->setEnabled(true);
        return;
    }
    m_verifier->reset();
    m_bytesWritten = 0;
    m_bytesReceived = 0;
    m_bytesTotal = 0;
    form->progressBar->setValue(0);
    form->progressBar->show();

    QNetworkRequest request(url);
    // A package is fetched from the address offered, never from where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_downloadReply = m_netManager->get(request);
    connect(m_downloadReply, &QNetworkReply::downloadProgress, this, &UpdateDialog::on_download_progress);
    connect(m_downloadReply, &QNetworkReply::readyRead, this, &UpdateDialog::on_download_readyRead);
    connect(m_downloadReply, &QNetworkReply::finished, this, &UpdateDialog::on_download_finished);
    connect(m_downloadReply, &QNetworkReply::errorOccurred, this, &UpdateDialog::on_download_error);
    setRunning(true);
    setStatus(QT_TR_NOOP("状态：正在下载"));
}

void UpdateDialog::on_download_readyRead()
{
    if (!m_downloadReply || !m_downloadFile)
        return;
    if (m_downloadReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        // An error page or a redirect is never stored as the package; the end of the transfer fails it.
        m_badReply = true;
        m_downloadReply->readAll();
        return;
    }
    const QByteArray chunk = m_downloadReply->readAll();
    if (m_bytesWritten + chunk.size() > PackageUnpacker::kMaxTotalBytes
        || m_downloadFile->write(chunk) != chunk.size()) {
        m_badReply = true;
        m_downloadReply->abort();
        return;
    }
    m_bytesWritten += chunk.size();
    m_verifier->addData(chunk.constData(), chunk.size());
}

void UpdateDialog::on_download_progress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    m_bytesReceived = bytesReceived;
    m_bytesTotal = bytesTotal;
    setStatus(QT_TR_NOOP("状态：已下载 %1 / %2 字节"), {QString::number(bytesReceived), QString::number(bytesTotal)});
    if (bytesTotal != 0) {
        const int percent = int(bytesReceived * 100 / bytesTotal);
        form->progressBar->setValue(int(percent * 0.5));
    }
}

void UpdateDialog::discardDownloadFile()
{
    if (!m_downloadFile)
        return;
    m_downloadFile->abort();
    m_downloadFile->deleteLater();
    m_downloadFile = nullptr;
}

void UpdateDialog::on_download_error(QNetworkReply::NetworkError code)
{
    ZLOG_ERROR("package download error " << int(code));
    // A transfer the server or the network ended ends with the network error text; only our own
    // aborts (a cancel, a package too large or not writable) keep theirs.
    if (code != QNetworkReply::OperationCanceledError)
        m_badReply = false;
    setStatus(QT_TR_NOOP("状态：下载错误"));
    discardDownloadFile();
    if (m_downloadReply) {
        m_downloadReply->deleteLater();
        m_downloadReply = nullptr;
    }
}

void UpdateDialog::failDownload(const char *status)
{
    releaseLock();
    setStatus(status);
    discardDownloadFile();
    if (m_downloadReply) {
        m_downloadReply->deleteLater();
        m_downloadReply = nullptr;
    }
    setRunning(false);
}

void UpdateDialog::on_download_finished()
{
    if (!m_downloadReply) {
        setRunning(false);
        releaseLock();
        if (m_cancelled)
            setStatus(QT_TR_NOOP("状态：已取消"));
        else if (m_badReply)
            setStatus(QT_TR_NOOP("状态：下载失败"));
        else
            setStatus(QT_TR_NOOP("状态：网络错误，下载失败"));
        return;
    }
    const int status = m_downloadReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_downloadReply->error() != QNetworkReply::NoError || status != 200 || m_badReply) {
        ZLOG_ERROR("package download failed, HTTP status " << status);
        failDownload(QT_TR_NOOP("状态：下载失败"));
        return;
    }
    on_download_readyRead();
    if (!m_downloadReply)
        return;
    QString host, publicKey;
    CLocalConfig::getInstance()->getUpdateInfo(host, publicKey);
    const QByteArray digest = m_verifier->finish();
    const PackageVerifier::Outcome check =
        PackageVerifier::verify(digest, m_packageSha256, m_packageSignature, publicKey);
    if (check != PackageVerifier::Verified) {
        ZLOG_ERROR("update package refused: verification outcome " << int(check));
        failDownload(QT_TR_NOOP("状态：更新包无法验证，未安装"));
        CMsgBox box(2, tr("警告"), tr("更新包无法验证，未安装。"));
        box.exec();
        return;
    }
    // The journal first: a crash once the package has its name leaves a journal naming it, and the
    // next start removes the package and whatever of it was unpacked.
    if (!VersionInstaller::journalDownload(m_installRoot, m_packageVersion, m_packageFileName)) {
        failDownload(QT_TR_NOOP("状态：下载失败"));
        return;
    }
    // Only the bytes that were hashed, and all of them, become the package.
    if (!m_downloadFile->commit()) {
        ZLOG_ERROR("update package not written: " << m_downloadFile->errorString().toStdString());
        VersionInstaller::abandonPackage(m_installRoot, m_packageFileName);
        failDownload(QT_TR_NOOP("状态：下载失败"));
        return;
    }
    m_downloadFile->deleteLater();
    m_downloadFile = nullptr;
    m_downloadReply->deleteLater();
    m_downloadReply = nullptr;
    setStatus(QT_TR_NOOP("状态：下载完成"));
    startUnpack();
}

void UpdateDialog::startUnpack()
{
    m_unzipCancel = std::make_shared<std::atomic<bool>>(false);
    m_unzipTask = new UnzipTask(packagePath(), m_installRoot, m_unzipCancel);
    m_unzipTask->moveToThread(&m_unzipThread);
    connect(this, &UpdateDialog::startUnzip, m_unzipTask, &UnzipTask::unzip);
    connect(m_unzipTask, &UnzipTask::processChanged, this, &UpdateDialog::on_unzip_progress);
    connect(m_unzipTask, &UnzipTask::finished, this, &UpdateDialog::on_unzip_Finished);
    connect(m_unzipTask, &UnzipTask::finished, &m_unzipThread, &QThread::quit);
    connect(m_unzipTask, &UnzipTask::finished, m_unzipTask, &QObject::deleteLater);
    m_unpacking = true;
    setRunning(true);
    m_unzipThread.start();
    emit startUnzip();
    setStatus(QT_TR_NOOP("状态：正在解压"));
}

void UpdateDialog::on_unzip_progress(int progress)
{
    const int value = progress / 2 + 50;
    form->progressBar->setValue(value);
    setStatus(QT_TR_NOOP("状态：正在解压 %1%"), {QString::number(value)});
}

void UpdateDialog::on_unzip_Finished(bool success)
{
    m_unpacking = false;
    m_unzipTask = nullptr;
    setRunning(false);
    // The cancel may have come after the last chunk: nothing is installed then either.
    if (!success || m_cancelled) {
        // A refused or cancelled package leaves nothing behind: not its folder, not the package file.
        VersionInstaller::abandonPackage(m_installRoot, m_packageFileName);
        releaseLock();
        setStatus(m_cancelled ? QT_TR_NOOP("状态：已取消") : QT_TR_NOOP("状态：解压失败"));
        return;
    }
    form->progressBar->setValue(100);
    setStatus(QT_TR_NOOP("状态：解压完成"));
    processNewVersion();
}

void UpdateDialog::on_stop_clicked()
{
    if (m_downloadReply) {
        m_cancelled = true;
        m_downloadReply->abort();
    } else if (m_unpacking) {
        m_cancelled = true;
        m_unzipCancel->store(true);
    } else {
        close();
    }
}

void UpdateDialog::processNewVersion()
{
    const QScopedValueRollback<bool> installing(m_installing, true);
    setStatus(QT_TR_NOOP("状态：更新文件"));
    VersionInstaller installer(m_installRoot, m_packageFileName, m_runningVersion);
    const VersionInstaller::Result result = installer.install();
    releaseLock();
    if (result.outcome != VersionInstaller::Installed) {
        ZLOG_ERROR("version " << result.newVersion.toStdString() << " not installed, reason "
                              << int(result.outcome) << ": " << result.detail.toStdString());
        setStatus(QT_TR_NOOP("状态：版本更新失败"));
        CMsgBox box(2, tr("警告"), tr("版本更新失败，继续使用当前版本。"));
        box.exec();
        return;
    }
    setStatus(QT_TR_NOOP("状态：版本更新完成"));
    askRestart();
}

void UpdateDialog::askRestart()
{
    // Quitting under an overlay would end the client while that window's work still runs.
    if (CWaiting::shownCount() > 0) {
        ZLOG_INFO("the restart question waits until no window is busy");
        connect(CWaiting::tracker(), &CWaitingTracker::lastFinished, this, &UpdateDialog::askRestart,
                Qt::UniqueConnection);
        return;
    }
    disconnect(CWaiting::tracker(), &CWaitingTracker::lastFinished, this, &UpdateDialog::askRestart);
    CMsgBox box(1, tr("提示"), tr("版本更新完成，\n是否重启？"));
    if (box.exec() != 1)
        return;
    // The launcher works relative to the root, whichever folder the client was started in.
    const QString launcher = m_installRoot + QStringLiteral("/launcher");
    // What can be known now is checked now, while the client can still run on.
    const QFileInfo info(launcher);
    if (!info.isFile() || !info.isExecutable()) {
        ZLOG_ERROR("Failed to start process: " << launcher.toStdString());
        return;
    }
    restartaftershutdown::LogLines lines;
    lines.recorded = QStringLiteral("restart through the launcher once the client has shut down: ");
    lines.started = QStringLiteral("Process started successfully: ");
    lines.failed = QStringLiteral("Failed to start process: ");
    lines.startedAtError = true;
    restartaftershutdown::request(launcher, m_installRoot, lines);
    QCoreApplication::quit();
}
