// The message box every window asks through.
#include "common/msgbox.h"

#include "ui_msgbox.h"

#include "common/dialoglook.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPixmap>

namespace {

// A function-local static holds the one interceptor for the process; it is built on first use and
// stays empty until setExecInterceptor fills it.
CMsgBox::ExecInterceptor &execInterceptor()
{
    static CMsgBox::ExecInterceptor interceptor;
    return interceptor;
}

} // namespace

// The box has no parent. It is frameless and stays on top, and its title bar's close button closes
// it as rejected.
CMsgBox::CMsgBox(int type, QString title, QString text)
    : QDialog(nullptr)
    , ui(new Ui::MsgBox)
    , m_type(type)
    , m_title(std::move(title))
    , m_text(std::move(text))
{
    ui->setupUi(this);
    dialoglook::frameless(this, ui->title_lbl, Qt::WindowStaysOnTopHint);
    dialoglook::apply(ui->widget, ui->titleWidget, {ui->content_widget, ui->btn_widget});
    ui->ok_btn->setStyleSheet(QLatin1String(dialoglook::kPrimaryButton));
    ui->cancle_btn->setStyleSheet(QLatin1String(dialoglook::kSecondaryButton));
    dialoglook::closeButton(ui->close_btn, 34, 34);

    connect(ui->close_btn, &QToolButton::clicked, this, &QDialog::close);

    initView();
}

CMsgBox::~CMsgBox()
{
    delete ui;
}

CMsgBox::ExecInterceptor CMsgBox::setExecInterceptor(ExecInterceptor interceptor)
{
    // The current interceptor is moved out before the new one is assigned, so the caller gets back
    // exactly what was installed and can restore it later.
    ExecInterceptor previous = std::move(execInterceptor());
    execInterceptor() = std::move(interceptor);
    return previous;
}

int CMsgBox::exec()
{
    if (execInterceptor()) {
        // Copied first: an interceptor may replace itself while it answers.
        ExecInterceptor interceptor = execInterceptor();
        // The interceptor's answer is stored as the dialog's result, so result() reads the same as
        // after a modal run. That answer is returned instead of running the dialog.
        const int answer = interceptor(*this);
        setResult(answer);
        return answer;
    }
    return QDialog::exec();
}

void CMsgBox::onOKClicked()
{
    accept();
}

void CMsgBox::onCancleClicked()
{
    reject();
}

void CMsgBox::initView()
{
    // Only the left and right margins become 45; the top and bottom margins from the form stay.
    QMargins margins = ui->content_gridLayout->contentsMargins();
    margins.setLeft(45);
    margins.setRight(45);
    ui->content_gridLayout->setContentsMargins(margins);

    ui->img_lbl->setFixedSize(60, 60);
    ui->img_lbl->setScaledContents(true);
    // Types 0 and 1 keep both buttons, 2 hides Cancel, and 3 hides both. Any other value leaves
    // the picture empty and keeps both buttons.
    switch (m_type) {
    case 0:
    case 1:
        ui->img_lbl->setPixmap(QPixmap(QStringLiteral(":/res/images/warning.png")));
        break;
    case 2:
        ui->img_lbl->setPixmap(QPixmap(QStringLiteral(":/res/images/warning.png")));
        ui->cancle_btn->hide();
        break;
    case 3:
        ui->img_lbl->setPixmap(QPixmap(QStringLiteral(":/res/images/logo.png")));
        ui->ok_btn->hide();
        ui->cancle_btn->hide();
        break;
    default:
        break;
    }

    // Titles and texts often carry what a switch or a file said: never interpret them as markup.
    ui->title_lbl->setTextFormat(Qt::PlainText);
    ui->title_lbl->setText(m_title);
    ui->msg_lbl->setTextFormat(Qt::PlainText);
    ui->msg_lbl->setWordWrap(true);
    ui->msg_lbl->setText(m_text);

    // It runs here at the form's width and again in showEvent, where it catches a width the caller
    // has narrowed since.
    fitHeight();

    connect(ui->ok_btn, &QToolButton::clicked, this, &QDialog::accept);
    connect(ui->cancle_btn, &QToolButton::clicked, this, &QDialog::reject);
}

void CMsgBox::fitHeight()
{
    QLayout *outer = layout();
    // This only ever grows the box, up to maximumHeight. For example, at height 300 a text needing
    // 520 makes it 520 high, while one needing 250 leaves it at 300.
    if (outer && outer->hasHeightForWidth()) {
        const int needed = outer->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), qMin(needed, maximumHeight()));
    }
}

void CMsgBox::showEvent(QShowEvent *event)
{
    fitHeight();
    QDialog::showEvent(event);
}

void CMsgBox::keyPressEvent(QKeyEvent *event)
{
    // The buttons are tool buttons, which a dialog never presses by default.
    const bool plain = event->modifiers() == Qt::NoModifier
        || (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    // Keypad Enter carries KeypadModifier, so it still counts as plain, but Shift+Return does not.
    // Every key not handled here goes to QDialog, which still rejects on Escape.
    if (m_type == 2 && plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        ui->ok_btn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
