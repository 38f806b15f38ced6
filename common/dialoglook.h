// The look every frameless dialog of the client shares: drop shadow, blue title strip, white body,
// the close picture and the two button styles.
#pragma once

#include <QList>
#include <QString>

class QToolButton;
class QWidget;

namespace dialoglook {

// Blue filled (OK, Download) and white outlined (Cancel, Close) buttons.
extern const char *const kPrimaryButton;
extern const char *const kSecondaryButton;

// Shadow on frame, the title strip's style on titleWidget, white backgrounds on body widgets.
void apply(QWidget *frame, QWidget *titleWidget, const QList<QWidget *> &body);
// The close picture on a flat button of side × side pixels with an icon of iconSide.
void closeButton(QToolButton *button, int side, int iconSide);

} // namespace dialoglook
