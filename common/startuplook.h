// The look start-up gives the whole application: the three Source Han Sans faces and the dark style sheet.
// Shared with the window tests, which must see every window as an operator does.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;

// Loads SourceHanSansCN-Medium.otf, -Normal.otf and -Regular.otf from `fontDir` (the program folder's
// res/font) and makes the Normal face the application font (14 px, normal weight). Returns the families
// that loaded; a missing file is skipped (the client then runs with Qt's default font).
QStringList loadStartupFonts(const QString &fontDir);

// The dark style sheet and the white base palette of the application; false when the sheet is missing.
bool loadStartupStyleSheet(QApplication &app);
