// Looks shared by the configuration window's pages and its sub-dialogs.
#pragma once

class QLineEdit;

// The placeholder colour of a line edit: dimmer while the line is empty, re-evaluated on every change.
void applyPlaceholderStyle(QLineEdit *edit);

// A line edit that can be used, one that cannot (its check box is off), and one whose text was refused.
extern const char *const kLineUsableStyle;
extern const char *const kLineDisabledStyle;
extern const char *const kLineRejectedStyle;
