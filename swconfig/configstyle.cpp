// Looks shared by the configuration window's pages and its sub-dialogs.
#include "swconfig/configstyle.h"

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

const char *const kLineUsableStyle =
    "QLineEdit{ background: #FFFFFF;border: 1px solid #C2C7CA; border-radius: 2px;color:rgba(0,0,0,0.85); }\n"
    "QLineEdit[text=\"\"]{ color:rgba(0,0,0,0.54); }";
const char *const kLineDisabledStyle =
    "background: #EFEFEF;border: 1px solid #CBCBCB; border-radius: 2px;color:rgba(0,0,0,0.25);";
// White as a usable line, so the placeholder of an emptied line still reads as one (not as typed text).
const char *const kLineRejectedStyle =
    "QLineEdit{ background: #FFFFFF; border: 1px solid red; color:rgba(0,0,0,0.85); }\n"
    "QLineEdit[text=\"\"]{ color:rgba(0,0,0,0.54); }";

// #8A94A6 (the grey the add and delete pictures are drawn in, 2.98:1 on white as drawn, smoothing
// included) darkened, hue kept, to 3:1 with room to spare.
const char *const kPageIconGrey = "#778297";

const char *const kSubDialogBodyStyle =
    "QWidget { background-color: #FFFFFF; color: rgba(0,0,0,0.85); }"
    "QComboBox QAbstractItemView { background-color: #FFFFFF; color: rgba(0,0,0,0.85);"
    " selection-background-color: rgba(74,143,247,0.14); selection-color: rgba(0,0,0,0.85); }";

const char *const kToggleRadioStyle =
    "QRadioButton::indicator, QCheckBox::indicator { width: 50px; height: 35px; }"
    "QRadioButton::indicator:checked, QCheckBox::indicator:checked { image: url(:/res/images/toggle_on.png); }"
    "QRadioButton::indicator:unchecked, QCheckBox::indicator:unchecked { image: url(:/res/images/toggle_off.png); }";

const char *const kRowToggleRadioStyle =
    "QRadioButton::indicator { width: 40px; height: 28px; }"
    "QRadioButton::indicator:checked { image: url(:/res/images/toggle_on.png); }"
    "QRadioButton::indicator:unchecked { image: url(:/res/images/toggle_off.png); }";

void applyPlaceholderStyle(QLineEdit *edit)
{
    // An empty line shows its placeholder in the [text=""] colour: black at 0.54 is the least that reads
    // (4.5:1) on white.
    edit->setStyleSheet("QLineEdit{ color:rgba(0,0,0,0.85); }\nQLineEdit[text=\"\"]{ color:rgba(0,0,0,0.54); }");
    // The [text=""] rule is matched when the style polishes the widget, not on every change.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { edit->style()->polish(edit); },
                     Qt::DirectConnection);
}

QIcon pageIcon(const QString &picture)
{
    QImage image = QImage(picture).convertToFormat(QImage::Format_ARGB32);
    // Light (near white, for the dark main window) or grey (the pages' own grey): both take the pages'
    // icon grey. A picture in a colour of its own stays as it is.
    bool grey = !image.isNull();
    for (int y = 0; grey && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qAlpha(c) == 0 || qGray(c) >= 0xC0)
                continue;
            const int chroma = qMax(qRed(c), qMax(qGreen(c), qBlue(c))) - qMin(qRed(c), qMin(qGreen(c), qBlue(c)));
            if (chroma > 0x30) {
                grey = false;
                break;
            }
        }
    }
    if (!grey)
        return QIcon(picture);
    QPainter painter(&image);
    // Every drawn pixel takes the grey; its alpha (the picture's shape and smoothing) stays.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), QColor(kPageIconGrey));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}
