// The English translation installed for one test row's scope; the Chinese source texts otherwise.
#pragma once

#include <QCoreApplication>
#include <QTranslator>

class ScopedEnglish
{
public:
    explicit ScopedEnglish(bool english)
    {
        if (english && m_translator.load(qEnvironmentVariable("ZARN_BIN_DIR") + "/lang_En.qm"))
            m_installed = QCoreApplication::installTranslator(&m_translator);
        m_ok = !english || m_installed;
    }
    ~ScopedEnglish()
    {
        if (m_installed)
            QCoreApplication::removeTranslator(&m_translator);
    }
    ScopedEnglish(const ScopedEnglish &) = delete;
    ScopedEnglish &operator=(const ScopedEnglish &) = delete;

    // False when English was asked for and lang_En.qm could not be loaded from ZARN_BIN_DIR.
    bool ok() const { return m_ok; }

private:
    QTranslator m_translator;
    bool m_installed = false;
    bool m_ok = false;
};
