// The about box and the update query behind its button.
#include "app/aboutdlg.h"
#include "app/brandpicture.h"

#include "ui_aboutdlg.h"

#include "app/update/updatequery.h"
#include "app/update/updatereplyreader.h"
#include "app/updatedialog.h"
#include "core/clientfiles.h"
#include "common/dialoglook.h"
#include "common/msgbox.h"
#include "common/pagework.h"
#include "common/waiting.h"
#include "core/localconfig.h"
#include "core/logger_iface.h"

#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

#include <memory>

namespace {
const char *const kCopyrightStyle =
    "font-family: SourceHanSansCN-Normal; font-size:12px; color: rgba(0, 0, 0, 0.54);font-weight: 400;";
}

CAboutDlg::CAboutDlg(QString title, QString productName, QString version, QString brand, QString logo,
                     QString copyright)
    : QDialog(nullptr)
    , form(new Ui::AboutDlg)
    , m_title(std::move(title))
    , m_productName(std::move(productName))
    , m_version(std::move(version))
    , m_brand(std::move(brand))
    , m_logo(std::move(logo))
    , m_copyright(std::move(copyright))
{
    form->setupUi(this);
    dialoglook::frameless(this, form->title_lbl);
    dialoglook::apply(form->widget, form->titleWidget, {form->content_widget, form->btn_widget});
    dialoglook::closeButton(form->close_btn, 80, 76);
    connect(form->close_btn, &QToolButton::clicked, this, &QDialog::close);
    connect(form->update_btn, &QToolButton::clicked, this, &CAboutDlg::on_updateBtn_clicked);
    raise();
    initView();
}

CAboutDlg::~CAboutDlg()
{
    delete form;
}

void CAboutDlg::initView()
{
    QMargins margins = form->content_gridLayout->contentsMargins();
    margins.setLeft(35);
    form->content_gridLayout->setContentsMargins(margins);

    form->img_lbl->setFixedSize(60, 60);
    form->img_lbl->setScaledContents(true);
    form->img_lbl->setPixmap(brandpicture::load(m_logo, QStringLiteral(":/res/images/logo.png")));

    // The texts come from lang.ini and version.ini: never markup.
    for (QLabel *label : {form->title_lbl, form->name_lbl, form->version_lbl, form->update_lbl, form->copyright_lbl})
        label->setTextFormat(Qt::PlainText);
    form->title_lbl->setText(m_title);
    form->name_lbl->setText(m_productName);
    form->name_lbl->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    form->name_lbl->setStyleSheet(QStringLiteral(
        "font-family:SourceHanSansCN-Medium; font-size:18px; color: rgba(0, 0, 0, 0.85);font-weight: 500;"));
    form->version_lbl->setText(tr("  版本: ") + m_version);
    form->version_lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->version_lbl->setStyleSheet(QStringLiteral(
        "font-family:SourceHanSansCN-Regular; font-size:14px; color: rgba(0, 0, 0, 0.70);font-weight: 400;"));
    form->update_lbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->update_lbl->setStyleSheet(QStringLiteral(
        "font-family:SourceHanSansCN-Regular; font-size:14px; color: rgba(0, 0, 0, 0.54);font-weight: 400;"));

    if (m_brand == QLatin1String("Brevoni")) {
        form->copyright_lbl->setText(tr("版权所有 © 2024 Brevoni 保留所有权利。"));
        form->copyright_lbl->setStyleSheet(QLatin1String(kCopyrightStyle));
        form->copyright_lbl->setAlignment(Qt::AlignCenter);
    } else if (m_copyright.isEmpty()) {
        form->btn_widget->setFixedHeight(40);
        form->copyright_lbl->hide();
    } else if (m_brand != QLatin1String("NonBrand")) {
        form->copyright_lbl->setText(m_copyright);
        form->copyright_lbl->setStyleSheet(QLatin1String(kCopyrightStyle));
        form->copyright_lbl->setAlignment(Qt::AlignCenter);
    }

    auto config = CLocalConfig::getInstance();
    QString language, brand, configuredHost, publicKey;
    config->getLanguage(language, brand);
    config->getUpdateInfo(configuredHost, publicKey);
    m_updateHost = UpdateQuery::chooseHost(configuredHost, brand, language);

    form->update_btn->setText(tr("检查更新"));
    m_hasUpdate = false;
    form->update_lbl->hide();

    // A product name or copyright line longer than its column (English, another brand) widens the box
    // instead of being cut.
    for (QLabel *label : {form->name_lbl, form->copyright_lbl})
        if (!label->isHidden()) {
            label->ensurePolished(); // the style sheet's font
            label->setMinimumWidth(label->sizeHint().width());
        }
    setFixedWidth(qMax(minimumWidth(), layout()->minimumSize().width()));
}

void CAboutDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_checked)
        return;
    m_checked = true;
    // Once the box is on the screen, so the overlay has a window to cover.
    QTimer::singleShot(0, this, [this] { checkVersion([](bool) {}); });
}

void CAboutDlg::checkVersion(std::function<void(bool)> then)
{
    QString installed;
    CLocalConfig::getInstance()->getVersionInfo(QStringLiteral("Exterior version"), installed);
    const QByteArray body = UpdateQuery::requestBody(installed);
    const QString url = UpdateQuery::requestUrl(m_updateHost);
    ZLOG_INFO("Request url: " << url.toStdString());
    ZLOG_INFO("data: " << body.toStdString());
    // The query runs on the pool: a slow or silent update host keeps every window painting, and the
    // overlay keeps a second check and a close of the box out until it answers (10 s at most).
    // The box is small and its centre holds the product name: the spinner turns beside a word of
    // what it waits for, where the answer will show.
    form->update_lbl->setText(tr("  正在检查更新…"));
    form->update_lbl->show();
    layout()->activate();
    CWaiting::placeBeside(this, form->update_lbl);
    auto reply = std::make_shared<UpdateQuery::Reply>();
    startPageWork(
        this, std::string(), [reply, url, body] { *reply = UpdateQuery::post(url, body); },
        // No reply was read: told as a transfer that failed.
        [reply] {
            *reply = UpdateQuery::Reply();
            reply->curlCode = -1;
        },
        [this, reply, url, then = std::move(then)] {
            bool answered = false;
            if (reply->curlCode != 0) {
                ZLOG_INFO("exec failed, network error, url:" << url.toStdString());
                form->update_lbl->setText(tr("  network error"));
            } else if (reply->httpStatus < 200 || reply->httpStatus > 299) {
                // An error page says nothing about versions, whatever it holds.
                ZLOG_INFO("update check failed, HTTP status " << reply->httpStatus << ", url:" << url.toStdString());
                form->update_lbl->setText(tr("  检查更新失败"));
            } else {
                answered = parseXmlResponse(reply->body);
            }
            form->update_lbl->show();
            then(answered);
        });
}

bool CAboutDlg::parseXmlResponse(const QByteArray &reply)
{
    UpdateOffer offer{m_hasUpdate, m_newVersion, m_downloadUrl, m_description, m_sha256, m_signature};
    const UpdateReplyReader::Result result = UpdateReplyReader::read(reply, offer);
    ZLOG_INFO("Response data: " << result.text.toStdString());
    if (!result.xmlError.isEmpty())
        ZLOG_INFO("XML Error: " << result.xmlError.toStdString());
    if (!result.xmlError.isEmpty() || !result.sawFlag) {
        // Half a reply is no answer: neither "nothing newer" nor an offer that may lack its signature.
        form->update_lbl->setText(tr("  检查更新失败"));
        return false;
    }
    m_hasUpdate = offer.hasUpdate;
    m_newVersion = offer.newVersion;
    m_downloadUrl = offer.downloadUrl;
    m_description = offer.description;
    m_sha256 = offer.sha256;
    m_signature = offer.signature;
    if (result.sawVersion || m_hasUpdate)
        form->update_lbl->setText(tr("  发现新版本:") + m_newVersion);
    if (result.sawVersion) {
        ZLOG_INFO("Parse XML: ev [" << m_newVersion.toStdString() << "], url:[" << m_downloadUrl.toStdString()
                                    << "], vd:[" << m_description.toStdString() << "]");
    }
    if (!m_hasUpdate)
        form->update_lbl->setText(tr("  无可用更新"));
    return true;
}

void CAboutDlg::openUpdateDialog()
{
    // An installation root of another account's (root laid it) is updated by whoever owns it: this
    // account could not replace a file there, so nothing is downloaded.
    if (!clientfiles::current().ownsRoot) {
        ZLOG_INFO("version " << m_newVersion.toStdString() << " offered; the installation is not this account's, "
                                                                 "nothing downloaded");
        CMsgBox box(2, tr("提示"), tr("此安装由管理员更新。"));
        box.exec();
        return;
    }
    UpdateDialog::offer(m_downloadUrl, m_newVersion, m_description, m_sha256, m_signature);
    close();
}

void CAboutDlg::on_updateBtn_clicked()
{
    if (m_hasUpdate) {
        openUpdateDialog();
        return;
    }
    checkVersion([this](bool answered) {
        if (m_hasUpdate) {
            openUpdateDialog();
            return;
        }
        // "Nothing newer" only when the server said so.
        CMsgBox box(2, tr("警告"), answered ? tr("未检测到新版本!") : tr("检查更新失败，无法确认是否有新版本!"));
        box.exec();
    });
}
