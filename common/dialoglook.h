// The look every frameless dialog of the client shares: drop shadow, blue title strip, white body,
// the close picture and the two button styles.
#pragma once

#include <QList>
#include <QString>

class QScrollArea;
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

// Windows on a small screen (a 1024x600 netbook or projector). Every window the client opens shows
// inside the available geometry of its screen, at worst at its top left, and no larger than it; what
// its body cannot show then scrolls (scrollBody()).

// From start-up on, every window and dialog the application shows is fitted to its screen as it shows
// (fitToScreen()), and again once a window manager has framed it, frame included. Once per application;
// later calls do nothing.
void keepWindowsOnScreen();
// `window`, with the frame a window manager gave it, no larger than the available geometry of its screen
// (its minimum lowered where needed) and inside it; centred on `over` first where given (the screen is
// then over's).
void fitToScreen(QWidget *window, const QWidget *over = nullptr);
// Puts `body`, a widget in its parent's layout, into a frameless scroll area in its place: where the
// window is fitted smaller than the body needs, the body scrolls rather than being squeezed or cut.
QScrollArea *scrollBody(QWidget *body);

} // namespace dialoglook
