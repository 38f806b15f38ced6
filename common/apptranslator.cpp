// The application's one translator.
#include "common/apptranslator.h"

#include <QCoreApplication>
#include <QTranslator>

QTranslator *appTranslator()
{
    static QTranslator translator;
    return &translator;
}

QString languageFilePath(const QString &language)
{
    if (language == QLatin1String("zh-cn"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/lang_zh_Cn.qm");
    if (language == QLatin1String("en-us"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/lang_En.qm");
    return QString();
}

void applyAppLanguage(const QString &language)
{
    QTranslator *translator = appTranslator();
    // One translator, taken out and put back: a second one left installed would answer for every
    // text the new file lacks, mixing the old language into the new one.
    QCoreApplication::removeTranslator(translator);
    // load() first drops what the translator held, so an unknown value or a missing file leaves it empty.
    (void)translator->load(languageFilePath(language));
    QCoreApplication::installTranslator(translator);
}

QLocale shownLocale()
{
    const QString language = appTranslator()->language();
    return language.isEmpty() ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(language);
}
