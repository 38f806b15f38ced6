// The common dialog's frame: the shared widgets, the kind table, the OK dispatch and the looks.
#include "common/dialoglook.h"
#include "devicepage/commondlg.h"

#include "ui_commondlg.h"

#include "common/pagework.h"
#include "core/resultcode.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolTip>

#include <memory>

namespace {

// The second rule greys the text while the edit is empty; it depends on the text property, so it
// only tracks typing because setInputStyle repolishes the edit on every change.
const char *const kInputStyle = "QLineEdit{ color:rgba(0,0,0,0.85); }\nQLineEdit[text=\"\"]{ color:rgba(0,0,0,0.55); }";
const char *const kGreyStyle =
    "background: #EFEFEF;border: 1px solid #CBCBCB; border-radius: 2px;color:rgba(0,0,0,0.25);";
const char *const kErrorStyle = "border: 1px solid red";
// Every OK click applies this to the checked edits first, so a red border left by an earlier
// failed check is gone before the handler validates again.
const char *const kResetStyle = "QLineEdit{border: 1px solid #C2C7CA; border-radius: 2px;}\n "
                                "QLineEdit:hover{border: 1px solid rgb(70,200,50); border-radius: 2px;}";

} // namespace

// Searches a static table, so the returned pointer stays valid for the program's life. An unknown
// kind gives nullptr. Kinds 3 and 4 share addDevice and have no page initializer, so their content
// area keeps only the hidden widgets.
const CCommonDlg::KindEntry *CCommonDlg::kindEntry(int kind)
{
    static const KindEntry kinds[] = {
        {0, &CCommonDlg::initEditDevPage, &CCommonDlg::editDevice, false},
        {1, &CCommonDlg::initImportCfgPage, &CCommonDlg::importConfig, false},
        // An export closes whatever came of it: a failure has been reported by then.
        {2, &CCommonDlg::initExportCfgPage, &CCommonDlg::exportConfig, true},
        {3, nullptr, &CCommonDlg::addDevice, false},
        {4, nullptr, &CCommonDlg::addDevice, false},
        {5, &CCommonDlg::initModifyPasswdPage, &CCommonDlg::modifyPasswd, false},
        {6, &CCommonDlg::initModifyNetworkPage, &CCommonDlg::modifyNetwork, false},
        {7, &CCommonDlg::initBatchModifyPage, &CCommonDlg::batchModifyNetwork, false},
    };
    // Example: kind 5 finds initModifyPasswdPage and modifyPasswd, while kind 8 matches nothing
    // and returns nullptr.
    for (const KindEntry &k : kinds) {
        if (k.kind == kind)
            return &k;
    }
    return nullptr;
}

// Lets a caller reject a kind before building a dialog that would only close on OK.
bool CCommonDlg::hasKind(int kind)
{
    return kindEntry(kind) != nullptr;
}

CCommonDlg::CCommonDlg(int kind, QString devIp, QString devMac)
    : QDialog(nullptr)
    , ui(new Ui::CommonDialog)
    , m_kind(kind)
    , m_devIp(std::move(devIp))
    , m_devMac(std::move(devMac))
{
    ui->setupUi(this);
    dialoglook::frameless(this, ui->title_lbl);
    // The dialog deletes itself once closed, so a caller must not touch the pointer after close().
    // The destructor frees ui.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->titleWidget->setStyleSheet(dialoglook::titleStrip());
    setStyleSheet(QStringLiteral("QDialog#CommonDialog{background-color:#FFFFFF}"));

    // Must follow setupUi, because initView parents every widget to ui->content_widget.
    initView();

    ui->close_btn->setFixedSize(32, 32);
    ui->close_btn->setIconSize(QSize(28, 28));
    ui->close_btn->setIcon(QIcon(QStringLiteral(":/res/images/close_dlg.png")));
    ui->close_btn->setStyleSheet(QStringLiteral("border:none; background:transparent;"));
    ui->ok_btn->setStyleSheet(QLatin1String(dialoglook::kPrimaryButton));
    ui->cancle_btn->setStyleSheet(QLatin1String(dialoglook::kSecondaryButton));

    connect(ui->close_btn, &QToolButton::clicked, this, &CCommonDlg::onCloseBtnClicked);
    connect(ui->cancle_btn, &QToolButton::clicked, this, &CCommonDlg::onCancleBtnClicked);
    connect(ui->ok_btn, &QToolButton::clicked, this, &CCommonDlg::onOKBtnClicked);
}

CCommonDlg::~CCommonDlg()
{
    delete ui;
}

// Every shared widget is created hidden and owned by the content widget. A page initializer shows
// only the rows it uses, through placeRow, on the grid installed here.
void CCommonDlg::initView()
{
    QWidget *content = ui->content_widget;
    auto label = [content](const char *name) {
        auto *l = new QLabel(content);
        l->setObjectName(QLatin1String(name));
        l->hide();
        return l;
    };
    auto edit = [content](const char *name) {
        auto *e = new QLineEdit(content);
        e->setObjectName(QLatin1String(name));
        e->hide();
        return e;
    };
    m_label1 = label("m_label1");
    m_label2 = label("m_label2");
    m_label3 = label("m_label3");
    m_label4 = label("m_label4");
    m_label5 = label("m_label5");
    m_label6 = label("m_label6");
    m_label7 = label("m_label7");
    m_edit1 = edit("m_edit1");
    m_edit2 = edit("m_edit2");
    m_edit3 = edit("m_edit3");
    m_edit4 = edit("m_edit4");
    m_edit5 = edit("m_edit5");
    m_edit6 = edit("m_edit6");
    m_edit7 = edit("m_edit7");
    m_label8 = label("m_label8");
    m_label9 = label("m_label9");
    m_label10 = label("m_label10");
    m_label11 = label("m_label11");
    m_dhcpCheck = new QCheckBox(content);
    m_dhcpCheck->setObjectName(QStringLiteral("m_dhcpCheck"));
    m_dhcpCheck->hide();
    m_dnsCheck = new QCheckBox(content);
    m_dnsCheck->setObjectName(QStringLiteral("m_dnsCheck"));
    m_dnsCheck->hide();
    m_dnsEdit = edit("m_dnsEdit");

    m_gridLayout = new QGridLayout(content);
    m_gridLayout->setHorizontalSpacing(10);
    m_gridLayout->setVerticalSpacing(10);

    const KindEntry *k = kindEntry(m_kind);
    if (k && k->initPage)
        (this->*k->initPage)();
}

void CCommonDlg::onCloseBtnClicked()
{
    close();
}

void CCommonDlg::onCancleBtnClicked()
{
    close();
}

// m_busy drops clicks while runWork's background job is running, so one OK cannot start the same
// change twice.
void CCommonDlg::onOKBtnClicked()
{
    if (m_busy)
        return;
    for (QLineEdit *e : {m_dnsEdit, m_edit1, m_edit2, m_edit3, m_edit4, m_edit6, m_edit7})
        e->setStyleSheet(QLatin1String(kResetStyle));
    const KindEntry *k = kindEntry(m_kind);
    if (!k) {
        close();
        return;
    }
    // kPending means the handler has started work and reports its result later, so the dialog is
    // neither closed nor kept open here.
    const int result = (this->*k->onOk)();
    if (result != kPending)
        finishOk(result);
}

// Success closes the dialog. A failure keeps it open so the user can correct the input, except for
// kinds marked closeAlways (the export). A kind missing from the table always closes.
void CCommonDlg::finishOk(int result)
{
    const KindEntry *k = kindEntry(m_kind);
    if (!k || k->closeAlways || result == RC_OK)
        close();
}

// The result lives in a shared int so the three callbacks can outlive this call. If startPageWork
// invokes the second callback, done receives RC_CLIENT instead of work's value.
void CCommonDlg::runWork(std::function<int()> work, std::function<void(int)> done)
{
    m_busy = true;
    auto result = std::make_shared<int>(RC_OK);
    startPageWork(
        this, std::string(), [result, work = std::move(work)] { *result = work(); },
        [result] { *result = RC_CLIENT; },
        [this, result, done = std::move(done)] {
            // Cleared before done runs, so done's own follow-up, such as another OK or runWork, is
            // not blocked.
            m_busy = false;
            done(*result);
        });
}

void CCommonDlg::setInputStyle(QLineEdit *edit)
{
    edit->setStyleSheet(QLatin1String(kInputStyle));
    // The empty-text rule follows the text only when the edit is polished again.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] {
        style()->unpolish(edit);
        style()->polish(edit);
    });
}

void CCommonDlg::setGreyStyle(QLineEdit *edit)
{
    edit->setStyleSheet(QLatin1String(kGreyStyle));
}

void CCommonDlg::showFieldError(QLineEdit *edit, const QString &message, bool red)
{
    // Places the tooltip 100 px right of the edit's top-left corner. The red border lasts until
    // the next OK click resets it.
    QToolTip::showText(edit->mapToGlobal(QPoint(100, 0)), message, this);
    if (red)
        edit->setStyleSheet(QLatin1String(kErrorStyle));
}

// Puts the label or caption in column 0 and the field in column 1, and shows both, since initView
// left them hidden.
void CCommonDlg::placeRow(int row, QWidget *left, QWidget *right)
{
    m_gridLayout->addWidget(left, row, 0);
    m_gridLayout->addWidget(right, row, 1);
    left->show();
    right->show();
}

void CCommonDlg::fixedHeights(std::initializer_list<QWidget *> widgets, int height)
{
    for (QWidget *w : widgets)
        w->setFixedHeight(height);
}
