// One place for the frameless dialogs' shared look.
#include "common/dialoglook.h"

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

namespace dialoglook {

const char *const kBlue = "#146EF5";

const char *const kTitleStrip = "border-top-left-radius:4px;border-top-right-radius:4px;min-height:34px;max-height:34px;"
                                "color:#FFFFFF;background-color: #146EF5;";

// A disabled button must not look like one that works.
#define ZARN_DISABLED_BUTTON "QAbstractButton:disabled{background: #EFEFEF;border: 1px solid #CBCBCB;color:rgba(0,0,0,0.25)}"

const char *const kPrimaryButton =
    "QAbstractButton{height:30px;width:80px;background: #146EF5;border-radius: 2px;color:#FFFFFF;font-weight:400}"
    ZARN_DISABLED_BUTTON;
const char *const kSecondaryButton = "QAbstractButton{height:30px;width:80px;background: #FFFFFF;border: 1px solid #C2C7CA;"
                                     "border-radius: 2px;color:#000000 85%;font-weight:400}" ZARN_DISABLED_BUTTON;

#undef ZARN_DISABLED_BUTTON

void apply(QWidget *frame, QWidget *titleWidget, const QList<QWidget *> &body)
{
    auto *shadow = new QGraphicsDropShadowEffect(frame);
    shadow->setOffset(5, 5);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(20);
    frame->setGraphicsEffect(shadow);
    titleWidget->setStyleSheet(QLatin1String(kTitleStrip));
    for (QWidget *widget : body)
        widget->setStyleSheet(QStringLiteral("background-color:#FFFFFF"));
}

void closeButton(QToolButton *button, int side, int iconSide)
{
    button->setFixedSize(side, side);
    button->setIconSize(QSize(iconSide, iconSide));
    button->setIcon(QIcon(QStringLiteral(":/res/images/close_dlg.png")));
    button->setStyleSheet(QStringLiteral("border-style:none; background:transparent;"));
}

} // namespace dialoglook
