// Looks shared by the configuration window's pages and its sub-dialogs.
#pragma once

class QIcon;
class QLineEdit;
class QString;

// The text and placeholder colours of a line edit: the placeholder dimmer than typed text, yet readable
// (4.5:1 on white); re-evaluated on every change.
void applyPlaceholderStyle(QLineEdit *edit);

// A line edit that can be used, one that cannot (its check box is off), and one whose text was refused.
extern const char *const kLineUsableStyle;
extern const char *const kLineDisabledStyle;
extern const char *const kLineRejectedStyle;

// A tool or row button's picture for the window's white pages. A picture drawn light (near white, for
// the dark main window) would vanish there, and one drawn in the pages' light grey reads just below 3:1:
// both take the pages' icon grey (kPageIconGrey). A picture in a colour of its own stays as it is.
QIcon pageIcon(const QString &picture);
extern const char *const kPageIconGrey;

// The white body of a sub-dialog: dark text on white for everything in it (labels, combo boxes and
// their lists), over the application's light-on-dark default.
extern const char *const kSubDialogBodyStyle;

// An on/off switch drawn as a toggle, on and off at a glance: the 50x35 indicator (the PoE dialog's
// and the extend-mode switch, which take their look from here only) and the smaller one of a table
// row (rows are 40 high).
extern const char *const kToggleRadioStyle;
extern const char *const kRowToggleRadioStyle;
