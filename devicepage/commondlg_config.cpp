// Kinds 1 and 2 of the common dialog: import and export of the client's own configuration
// (localconf.ini) as a password-protected zip.
#include "devicepage/commondlg.h"

#include "ui_commondlg.h"

#include "common/filedialog.h"
#include "common/msgbox.h"
#include "core/clientfiles.h"
#include "core/folderops.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/writecause.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <cerrno>
#include <cstring>

void CCommonDlg::initImportCfgPage()
{
    initConfigFilePage(true);
}

void CCommonDlg::initExportCfgPage()
{
    initConfigFilePage(false);
}

void CCommonDlg::initConfigFilePage(bool import)
{
    ui->title_lbl->setText(import ? tr("导入配置") : tr("导出配置"));
    setFixedHeight(230);
    const QMargins margins = m_gridLayout->contentsMargins();
    m_gridLayout->setContentsMargins(85, import ? 30 : 20, 85, margins.bottom());

    m_label1->setText(import ? tr("导入路径:") : tr("导出路径:"));
    m_label2->setText(import ? tr("密码:") : tr("加密密码:"));
    fixedHeights({m_label1, m_label2});

    // The path comes from the file question only: the field is read-only.
    m_edit1->setPlaceholderText(tr("请输入"));
    m_edit1->setFixedSize(260, 30);
    setInputStyle(m_edit1);
    m_edit1->setReadOnly(true);
    const QPixmap more = QPixmap(QStringLiteral(":/res/images/more.png"))
                             .scaled(30, 30, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_pathAction = new QAction(QIcon(more), QString(), this);
    m_pathAction->setObjectName(QStringLiteral("m_pathAction"));
    m_edit1->addAction(m_pathAction, QLineEdit::TrailingPosition);
    connect(m_pathAction, &QAction::triggered, this,
            import ? &CCommonDlg::onPathSelectClicked : &CCommonDlg::onExpPathSelectClicked);

    m_edit2->setPlaceholderText(tr("请输入密码"));
    m_edit2->setFixedSize(260, 30);
    m_edit2->setEchoMode(QLineEdit::Password);
    setInputStyle(m_edit2);

    placeRow(0, m_label1, m_edit1);
    placeRow(1, m_label2, m_edit2);
    if (!import) {
        m_label3->setText(tr("*密码加密后，需要输入密码查看导出文件"));
        m_label3->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 400; color: #737373;"));
        m_gridLayout->addWidget(m_label3, 2, 1);
        // A translation longer than the field wraps under it, and the dialog grows by the lines it adds.
        m_label3->setWordWrap(true);
        m_label3->setFixedWidth(260);
        m_label3->ensurePolished();
        const int extra = m_label3->heightForWidth(260) - m_label3->fontMetrics().height();
        if (extra > 0)
            setFixedHeight(height() + extra);
        m_label3->show();
    }
}

void CCommonDlg::onPathSelectClicked()
{
    takeChosenPath(FileDialog::getOpenFileName(this, tr("配置文件"), clientfiles::dialogStart(QStringLiteral("./")),
                                               tr("zip file(*.zip);;All files(*.*)")));
}

void CCommonDlg::onExpPathSelectClicked()
{
    QString path = FileDialog::getSaveFileName(this, tr("导出客户端配置"),
                                               clientfiles::dialogStart(QDir::currentPath() + QStringLiteral("/tamoclient")),
                                               tr("zip file(*.zip)"));
    // Qt's own dialog adds no suffix from the filter: saved without one, the export would be hidden by
    // the import's "*.zip" filter.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".zip");
    takeChosenPath(path);
}

void CCommonDlg::takeChosenPath(const QString &path)
{
    const bool chosen = !path.isEmpty();
    m_edit1->setEnabled(chosen);
    if (m_pathAction)
        m_pathAction->setEnabled(chosen);
    if (chosen)
        m_edit1->setText(path);
}

namespace {

QString importFailureText(int result)
{
    switch (result) {
    case RC_FILE_UNREADABLE:
        return CCommonDlg::tr("配置导入失败，请检查压缩文件格式及密码");
    case RC_NO_INI:
        return CCommonDlg::tr("配置导入失败，未找到ini格式配置文件");
    case RC_NOT_ZIP:
        return CCommonDlg::tr("配置导入失败，文件打开失败，请导入zip格式文件");
    default:
        return CCommonDlg::tr("配置导入失败，错误码[%1]").arg(result);
    }
}

} // namespace

int CCommonDlg::importConfig()
{
    const QString path = m_edit1->text();
    if (path.isEmpty())
        return RC_PARAM;
    const QString password = m_edit2->text();

    CMsgBox question(0, tr("提示"), tr("导入配置后，客户端将重启，确定导入配置吗？"));
    if (question.exec() != QDialog::Accepted)
        return RC_OK;

    const int result = CLocalConfig::getInstance()->importClientConfig(path, password);
    if (result != RC_OK) {
        ZLOG_ERROR("client configuration import from " << path.toStdString() << " failed: " << result);
        CMsgBox failed(2, tr("警告"), importFailureText(result));
        failed.exec();
        return RC_OK;
    }
    CMsgBox done(2, tr("警告"), tr("配置文件导入成功，点击确定重启客户端"));
    done.exec();
    emit import_cfg_sig();
    return RC_OK;
}

int CCommonDlg::exportConfig()
{
    const QString path = m_edit1->text();
    if (path.isEmpty())
        return RC_OK;

    // Written whole under the temporary name first, then renamed over the target in one step, so a
    // file already at the path is either the old one or the new one, never a part of either.
    const QString temp = path + QStringLiteral(".temp");
    QString cause;
    if (CLocalConfig::getInstance()->exportClientConfig(temp, m_edit2->text(), &cause) != RC_OK) {
        ZLOG_ERROR("client configuration export to " << temp.toStdString() << " failed: " << cause.toStdString());
        CMsgBox failed(2, tr("警告"), tr("导出客户端配置失败：%1").arg(cause));
        failed.exec();
        return RC_CLIENT;
    }
    // Renamed in its folder as the user the path gives (when the client runs as root); a half-done export
    // leaves nothing behind that a later one could mistake for its own.
    const QFileInfo target(path);
    const QString folder = target.absolutePath(), name = target.fileName();
    int renameError = 0;
    if (!folderops::renameBelow(folder, name + QStringLiteral(".temp"), name)) {
        renameError = errno;
        folderops::unlinkBelow(folder, name + QStringLiteral(".temp"));
    }
    if (renameError) {
        ZLOG_ERROR("client configuration export: " << temp.toStdString() << " cannot be renamed to "
                                                   << path.toStdString() << ": " << std::strerror(renameError));
        CMsgBox failed(2, tr("警告"), tr("导出客户端配置失败：%1").arg(writecause::text(renameError)));
        failed.exec();
        return RC_CLIENT;
    }
    ZLOG_INFO("client configuration exported to " << path.toStdString());
    CMsgBox done(2, tr("提示"), tr("导出客户端配置成功!"));
    done.exec();
    return RC_OK;
}
