// The look every frameless dialog of the client shares: drop shadow, blue title strip, white body,
// the close picture and the two button styles.
#pragma once

#include <QList>
#include <QString>

class QToolButton;
class QWidget;

namespace dialoglook {

// The blue of the title strips and the filled buttons: #4A8FF7 darkened to the lightness where white
// text on it reads (4.5:1).
extern const char *const kBlue;
// The title strip's style sheet, in that blue.
extern const char *const kTitleStrip;
// Blue filled (OK, Download) and white outlined (Cancel, Close) buttons; both grey out when disabled.
extern const char *const kPrimaryButton;
extern const char *const kSecondaryButton;

// Shadow on frame, the title strip's style on titleWidget, white backgrounds on body widgets.
void apply(QWidget *frame, QWidget *titleWidget, const QList<QWidget *> &body);
// The close picture on a flat button of side × side pixels with an icon of iconSide.
void closeButton(QToolButton *button, int side, int iconSide);

} // namespace dialoglook
