// Looks shared by the configuration window's pages and its sub-dialogs.
#include "swconfig/configstyle.h"

#include <QLineEdit>
#include <QStyle>

const char *const kLineUsableStyle =
    "background: #FFFFFF;border: 1px solid #C2C7CA; border-radius: 2px;color:rgba(0,0,0,0.85);";
const char *const kLineDisabledStyle =
    "background: #EFEFEF;border: 1px solid #CBCBCB; border-radius: 2px;color:rgba(0,0,0,0.25);";
const char *const kLineRejectedStyle = "border: 1px solid red";

void applyPlaceholderStyle(QLineEdit *edit)
{
    edit->setStyleSheet("QLineEdit{ color:rgba(0,0,0,0.85); }\nQLineEdit[text=\"\"]{ color:rgba(0,0,0,0.50); }");
    // The [text=""] rule is matched when the style polishes the widget, not on every change.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { edit->style()->polish(edit); },
                     Qt::DirectConnection);
}
