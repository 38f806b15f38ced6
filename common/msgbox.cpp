// The message box every window asks through.
#include "common/msgbox.h"

#include "ui_msgbox.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QPixmap>

namespace {

CMsgBox::ExecInterceptor &execInterceptor()
{
    static CMsgBox::ExecInterceptor interceptor;
    return interceptor;
}

} // namespace

CMsgBox::CMsgBox(int type, QString title, QString text)
    : QDialog(nullptr)
    , ui(new Ui::MsgBox)
    , m_type(type)
    , m_title(std::move(title))
    , m_text(std::move(text))
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *shadow = new QGraphicsDropShadowEffect(ui->widget);
    shadow->setOffset(5, 5);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(20);
    ui->widget->setGraphicsEffect(shadow);

    ui->titleWidget->setStyleSheet(QStringLiteral(
        "border-top-left-radius:4px;border-top-right-radius:4px;min-height:34px;max-height:34px;"
        "color:#FFFFFF;background-color: #4A8FF7;"));
    ui->content_widget->setStyleSheet(QStringLiteral("background-color:#FFFFFF"));
    ui->btn_widget->setStyleSheet(QStringLiteral("background-color:#FFFFFF"));
    ui->ok_btn->setStyleSheet(QStringLiteral(
        "height:30px;width:80px;background: #4A8FF7;border-radius: 2px;color:#FFFFFF;font-weight:400"));
    ui->cancle_btn->setStyleSheet(QStringLiteral(
        "height:30px;width:80px;background: #FFFFFF;border: 1px solid #C2C7CA;border-radius: 2px;"
        "color:#000000 85%;font-weight:400"));
    ui->close_btn->setStyleSheet(QStringLiteral("border-style:none; background:transparent;"));

    ui->close_btn->setFixedSize(34, 34);
    ui->close_btn->setIconSize(QSize(34, 34));
    ui->close_btn->setIcon(QIcon(QStringLiteral(":/res/images/close_dlg.png")));
    connect(ui->close_btn, &QToolButton::clicked, this, &QDialog::close);

    initView();
}

CMsgBox::~CMsgBox()
{
    delete ui;
}

CMsgBox::ExecInterceptor CMsgBox::setExecInterceptor(ExecInterceptor interceptor)
{
    ExecInterceptor previous = std::move(execInterceptor());
    execInterceptor() = std::move(interceptor);
    return previous;
}

int CMsgBox::exec()
{
    if (execInterceptor()) {
        // Copied first: an interceptor may replace itself while it answers.
        ExecInterceptor interceptor = execInterceptor();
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
    QMargins margins = ui->content_gridLayout->contentsMargins();
    margins.setLeft(45);
    margins.setRight(45);
    ui->content_gridLayout->setContentsMargins(margins);

    ui->img_lbl->setFixedSize(60, 60);
    ui->img_lbl->setScaledContents(true);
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

    // A long text makes the box taller (the form caps it at 1200) rather than being cut off.
    QLayout *outer = layout();
    if (outer && outer->hasHeightForWidth()) {
        const int needed = outer->totalHeightForWidth(width());
        if (needed > height())
            resize(width(), qMin(needed, maximumHeight()));
    }

    connect(ui->ok_btn, &QToolButton::clicked, this, &QDialog::accept);
    connect(ui->cancle_btn, &QToolButton::clicked, this, &QDialog::reject);
}
