// The application's one translator, shared by start-up and the main window's language switch.
#pragma once

#include <QLocale>
#include <QString>

class QTranslator;

// The translator of the process (created on first use, never deleted while the application runs).
QTranslator *appTranslator();

// The translation file of a LANGUAGE value in the program folder: "zh-cn" → lang_zh_Cn.qm,
// "en-us" → lang_En.qm (exact, case-sensitive); empty for any other value.
QString languageFilePath(const QString &language);

// Loads the file of `language` into appTranslator() and installs it in the application. An unknown value
// or a file that does not load leaves the translator empty, so the source texts show. Installed
// windows then receive a language-change event.
void applyAppLanguage(const QString &language);

// The locale of the language the windows show, for numbers and sizes written into their texts: that of
// the loaded translation file, or Chinese (China) when none is loaded (the source texts are Chinese).
// The system's locale may be another one altogether.
QLocale shownLocale();
