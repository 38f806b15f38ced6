// The maintenance page of the configuration window: firmware upgrade, factory reset, configuration
// import, configuration and log export, reboot. It reads nothing when it is chosen; every operation runs
// on the pool behind the busy overlay, and the firmware upload shows how far it has gone.
#include "common/filedialog.h"
#include "common/msgbox.h"
#include "core/clientfiles.h"
#include "core/fsidentity.h"
#include "core/resultcode.h"
#include "devicemanage/batchdownload.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/filetransfer.h"
#include "swconfig/configdlg.h"
#include "swconfig/configpagetable.h"
#include "swconfig/configstyle.h"
#include "ui_configdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kUpgradeIdleStyle[] = "background: #EFEFEF;border: 1px solid #CBCBCB;border-radius: 2px;";
const char kUpgradeUsedStyle[] = "background: #FFFFFF;border: 1px solid #4A8FF7;border-radius: 2px;";

// The two exports differ only in their request, their download and their texts.
struct ExportKind
{
    int (*prepare)(const std::string &ip, SW_AUTH_INFO_S &auth, std::string *remotePath);
    int (*download)(const std::string &ip, std::string remotePath, std::string localFile);
    const char *prepareFailed;
    const char *caption;
    const char *proposedName;
    const char *filter;
    const char *downloadFailed;
    const char *renameFailed;
    const char *doneTitle;
    const char *doneText;
};

const ExportKind kConfigExport = {
    &exportSwitchConfig,
    &downloadSwitchConfigFile,
    QT_TRANSLATE_NOOP("CConfigDlg", "配置导出失败，获取文件错误!"),
    QT_TRANSLATE_NOOP("CConfigDlg", "保存交换机配置"),
    "./sw.conf",
    "config file(*.conf)",
    QT_TRANSLATE_NOOP("CConfigDlg", "配置导出错误，文件下载失败!"),
    QT_TRANSLATE_NOOP("CConfigDlg", "配置导出失败，文件重命名失败!"),
    QT_TRANSLATE_NOOP("CConfigDlg", "警告"),
    QT_TRANSLATE_NOOP("CConfigDlg", "配置导出成功!"),
};

const ExportKind kLogExport = {
    &exportSwitchLog,
    &downloadSwitchLogFile,
    QT_TRANSLATE_NOOP("CConfigDlg", "日志导出失败!"),
    QT_TRANSLATE_NOOP("CConfigDlg", "保存交换机日志"),
    "./syslog.tar.gz",
    "log file(*.tar.gz)",
    QT_TRANSLATE_NOOP("CConfigDlg", "日志导出错误，下载失败!"),
    QT_TRANSLATE_NOOP("CConfigDlg", "日志导出错误，重命名失败!"),
    QT_TRANSLATE_NOOP("CConfigDlg", "提示"),
    QT_TRANSLATE_NOOP("CConfigDlg", "日志导出成功!"),
};

// Where a download that came back non-zero stopped.
enum ExportStep { kDownloadStep = 1, kRenameStep = 2 };

// Pool thread: the finished download takes the target's name in one step, so the target is either the
// old file or the new one, never neither; its data is on disk before the name moves.
bool replaceByTemp(const std::string &temp, const std::string &target)
{
    // As the user the target's path gives, when the client runs as root.
    const fsidentity::ScopedIdentity as(target);
    if (!as.ok())
        return false;
    // Never a pipe or a link swapped in for the download: the open neither waits nor follows.
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced && std::rename(temp.c_str(), target.c_str()) == 0;
}

// Pool thread: the switch's file into target + ".temp" (started afresh, never resumed), then over target.
int downloadInto(int (*download)(const std::string &, std::string, std::string), const std::string &ip,
                 const std::string &remotePath, const std::string &target, int &failedStep)
{
    const std::string temp = target + ".temp";
    const int rc = download(ip, remotePath, temp);
    if (rc != 0) {
        failedStep = kDownloadStep;
        return rc;
    }
    if (!replaceByTemp(temp, target)) {
        failedStep = kRenameStep;
        return RC_FILE;
    }
    return RC_OK;
}

class CMaintainPage : public CConfigPage
{
    Q_DECLARE_TR_FUNCTIONS(CConfigDlg)
public:
    explicit CMaintainPage(CConfigDlg *dlg)
        : CConfigPage(dlg, PAGE_MAINTAIN)
    {
    }

    void build() override
    {
        Ui::configDialog *f = form();
        // The grid widens its columns for one spanning item after another, in the order they were added:
        // the warning (four columns) first and then "本地升级" (two columns, 120 wide) made the page 34 px
        // wider than either needs in Chinese, and the window wider than its 959 px. Spread last, the
        // warning only adds what the columns still lack.
        f->gridLayout_3->removeWidget(f->maintain_lbl);
        f->gridLayout_3->addWidget(f->maintain_lbl, 0, 0, 1, 4);
        f->upgrade_btn->setEnabled(false);
        f->upgrade_btn->setStyleSheet(kUpgradeIdleStyle);

        auto *browse = new QAction(QIcon(QPixmap(QStringLiteral(":/res/images/folder_open.png")).scaled(30, 30)),
                                   QString(), dlg());
        browse->setObjectName(QStringLiteral("upgrade_browse_action"));
        f->upgrade_line->addAction(browse, QLineEdit::TrailingPosition);
        f->upgrade_line->setReadOnly(true);
        f->upgrade_line->setPlaceholderText(tr("请点击浏览本地文件"));
        applyPlaceholderStyle(f->upgrade_line);

        // Takes the line's place while a firmware file goes up.
        m_progress = new QProgressBar(f->maintain_page);
        m_progress->setObjectName(QStringLiteral("upgrade_progress"));
        m_progress->setFixedSize(f->upgrade_line->maximumSize());
        m_progress->setRange(0, 100);
        m_progress->setFormat(tr("正在上传 %p%"));
        m_progress->hide();
        f->gridLayout_3->addWidget(m_progress, 2, 2);
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(100);
        QObject::connect(m_progressTimer, &QTimer::timeout, this, &CMaintainPage::showUploadProgress);

        QObject::connect(browse, &QAction::triggered, this, &CMaintainPage::onFileSelectClicked);
        QObject::connect(f->upgrade_btn, &QToolButton::clicked, this, &CMaintainPage::onUpgradeClicked);
        QObject::connect(f->factory_btn, &QToolButton::clicked, this, &CMaintainPage::onFactoryResetClicked);
        QObject::connect(f->impcfg_btn, &QToolButton::clicked, this, &CMaintainPage::onCfgImportClicked);
        QObject::connect(f->expcfg_btn, &QToolButton::clicked, this, [this] { onExportClicked(kConfigExport); });
        QObject::connect(f->explog_btn, &QToolButton::clicked, this, [this] { onExportClicked(kLogExport); });
        QObject::connect(f->reboot_btn, &QToolButton::clicked, this, &CMaintainPage::onDevRebootClicked);
    }

    void fill(const CONFIG_PAGE_LOAD_S &) override {}

private:
    static int ask(int type, const QString &title, const QString &text, int width = 0)
    {
        CMsgBox box(type, title, text);
        if (width > 0)
            box.setFixedWidth(width);
        return box.exec();
    }

    void onFileSelectClicked()
    {
        const QString path = FileDialog::getOpenFileName(dlg(), tr("选择升级文件"), clientfiles::dialogStart(QStringLiteral("./")),
                                                         QStringLiteral("bin file(*.bin);;All files(*.*)"));
        form()->upgrade_btn->setEnabled(!path.isEmpty());
        if (!path.isEmpty())
            form()->upgrade_line->setText(path);
    }

    void onUpgradeClicked()
    {
        const QString path = form()->upgrade_line->text();
        if (path.isEmpty())
            return;
        if (ask(1, tr("警告"), tr("设备升级后将重启。\n确定升级设备吗？"), 400) != 1)
            return;
        const std::string file = QFile::encodeName(path).toStdString();
        // Shared with the pool task: the window may go before the upload ends.
        auto progress = std::make_shared<UPLOAD_PROGRESS_S>();
        m_upload = progress;
        m_progress->setValue(0);
        form()->upgrade_line->hide();
        m_progress->show();
        m_progressTimer->start();
        dlg()->runSwitchWork<bool>(
            [file, progress](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) {
                return upgradeSwitch(ip, auth, file, progress.get());
            },
            [this](PageWorkResult<bool> &r) {
                showUploadProgress();
                m_progressTimer->stop();
                m_upload.reset();
                m_progress->hide();
                form()->upgrade_line->show();
                ask(2, tr("提示"), r.code != 0 ? tr("设备升级失败!") : tr("文件上传成功，设备正在升级，点击确定关闭页面!"),
                    500);
                form()->upgrade_line->clear();
                form()->upgrade_btn->setEnabled(false);
                form()->upgrade_btn->setStyleSheet(kUpgradeUsedStyle);
                if (r.code == 0)
                    dlg()->close();
            });
    }

    // GUI thread, from the timer: what the pool task has sent so far.
    void showUploadProgress()
    {
        if (!m_upload)
            return;
        const int64_t total = m_upload->total.load();
        const int64_t sent = m_upload->sent.load();
        m_progress->setValue(total > 0 ? int(qBound<int64_t>(0, sent * 100 / total, 100)) : 0);
    }

    void onFactoryResetClicked()
    {
        if (ask(1, tr("警告"), tr("确定将设备恢复出厂设置吗？"), 400) != 1)
            return;
        dlg()->runSwitchWork<bool>(
            [](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return recoverSwitch(ip, auth); },
            [this](PageWorkResult<bool> &r) {
                if (r.code != 0) {
                    ask(2, tr("警告"), tr("交换机恢复出厂设置失败!"));
                    return;
                }
                ask(2, tr("警告"), tr("交换机恢复出厂设置成功!"));
                dlg()->close();
            });
    }

    void onCfgImportClicked()
    {
        form()->impcfg_btn->setEnabled(false);
        const QString path = FileDialog::getOpenFileName(dlg(), tr("选择导入的配置文件"), clientfiles::dialogStart(QStringLiteral("./")),
                                                         QStringLiteral("config file(*.conf);;All files(*.*)"));
        if (path.isEmpty()) {
            form()->impcfg_btn->setEnabled(true);
            return;
        }
        const std::string file = QFile::encodeName(path).toStdString();
        dlg()->runSwitchWork<bool>(
            [file](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return importSwitchConfig(ip, auth, file); },
            [this](PageWorkResult<bool> &r) {
                if (r.code != 0)
                    ask(2, tr("警告"), tr("配置导入失败!"));
                else
                    ask(2, tr("警告"), tr("配置导入成功，设备将重启，系统配置界面将关闭!"));
                form()->impcfg_btn->setEnabled(true);
                if (r.code == 0)
                    dlg()->close();
            });
    }

    // The switch prepares the file and names it; the operator names the target; the download goes to a
    // temporary file beside the target and replaces it only when complete.
    void onExportClicked(const ExportKind &kind)
    {
        const ExportKind *k = &kind;
        dlg()->runSwitchWork<std::string>(
            [k](const std::string &ip, SW_AUTH_INFO_S &auth, std::string &remotePath) {
                return k->prepare(ip, auth, &remotePath);
            },
            [this, k](PageWorkResult<std::string> &r) {
                if (r.code != 0) {
                    ask(2, tr("警告"), tr(k->prepareFailed));
                    return;
                }
                const QString target = FileDialog::getSaveFileName(dlg(), tr(k->caption),
                                                                   clientfiles::dialogStart(QString::fromUtf8(k->proposedName)),
                                                                   QString::fromUtf8(k->filter));
                if (target.isEmpty())
                    return;
                downloadExport(*k, r.data, QFile::encodeName(target).toStdString());
            });
    }

    void downloadExport(const ExportKind &kind, const std::string &remotePath, const std::string &target)
    {
        const ExportKind *k = &kind;
        dlg()->runSwitchWork<int>(
            [k, remotePath, target](const std::string &ip, SW_AUTH_INFO_S &, int &failedStep) {
                return downloadInto(k->download, ip, remotePath, target, failedStep);
            },
            [k, target](PageWorkResult<int> &r) {
                if (r.code == 0) {
                    ask(2, tr(k->doneTitle), tr(k->doneText));
                } else if (r.code == RC_FILE && r.data == kDownloadStep) {
                    // The switch served the file; it is the chosen folder that took no file (no right
                    // to write there, or no room): "download failed" would send the operator to the
                    // switch.
                    const QString folder = QFileInfo(QFile::decodeName(target.c_str())).absolutePath();
                    ask(2, tr("警告"), tr("无法写入所选文件夹：%1").arg(QDir::toNativeSeparators(folder)));
                } else {
                    ask(2, tr("警告"), tr(r.data == kRenameStep ? k->renameFailed : k->downloadFailed));
                }
            });
    }

    void onDevRebootClicked()
    {
        if (ask(0, tr("提示"), tr("确定重启设备吗？"), 400) != 1)
            return;
        dlg()->runSwitchWork<bool>(
            [](const std::string &ip, SW_AUTH_INFO_S &auth, bool &) { return rebootSwitch(ip, auth); },
            [this](PageWorkResult<bool> &r) {
                if (r.code != 0) {
                    ask(2, tr("警告"), tr("重启失败!"));
                    return;
                }
                ask(2, tr("警告"), tr("重启成功!"));
                dlg()->close();
            });
    }

    QProgressBar *m_progress = nullptr;
    QTimer *m_progressTimer = nullptr;
    std::shared_ptr<UPLOAD_PROGRESS_S> m_upload;   // while a firmware file goes up
};

} // namespace

std::unique_ptr<CConfigPage> makeMaintainPage(CConfigDlg *dlg)
{
    return std::make_unique<CMaintainPage>(dlg);
}
