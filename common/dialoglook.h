// The look every frameless dialog of the client shares: drop shadow, blue title strip, white body,
// the close picture and the two button styles.
#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QDialog;
class QLabel;
class QScrollArea;
class QToolButton;
class QWidget;

namespace dialoglook {

// The blue of the title strips and the filled buttons: #4A8FF7 darkened to the lightness where white
// text on it reads (4.5:1).
extern const char *const kBlue;
// The title strip's style sheet, in that blue, its top corners rounded as the shadowed window's are.
extern const char *const kTitleStrip;
// The title strip as this screen shows it: kTitleStrip where a shadow can be drawn (shadowed()), else
// square-cornered, so the window's corners show the strip's blue rather than what lies behind it.
QString titleStrip();
// Blue filled (OK, Download) and white outlined (Cancel, Close) buttons; both grey out when disabled.
extern const char *const kPrimaryButton;
extern const char *const kSecondaryButton;

// Whether the dialogs draw their drop shadow in a see-through margin around their frame: only where
// something composites the screen. Without it that margin would show black (an X server without a
// compositing manager), so the dialogs draw flat, their frame edge to edge.
bool shadowed();
// Where shadowed(): a see-through window with a shadow on frame. Otherwise the margins around the frame and
// inside it (room for the shadow) go, and the frame fills the window. Either way the title strip's style on titleWidget, white backgrounds on body.
void apply(QWidget *frame, QWidget *titleWidget, const QList<QWidget *> &body);
// A dialog without the window manager's frame that is still a dialog to it: Qt::Dialog stays in its flags
// (with FramelessWindowHint and `extra`), so the window system learns whom it serves and keeps it above
// that window (serve()).
void frameless(QDialog *dialog, QLabel *title, Qt::WindowFlags extra = {});
// `dialog` (of type Qt::Dialog: only dialogs are transient on X11) kept above the window it serves. One
// made without a parent serves the window the operator works in when it is made: the modal one on top,
// else the active one (a busy overlay stands for the window it covers); where that one is gone by the
// time it shows, the one then. The window's title (task lists, window switchers) is `title`'s text,
// taken again at each show and retranslation; null keeps the title the dialog sets.
void serve(QDialog *dialog, QLabel *title);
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
