// Small helpers of the device-page dialog tests: the shared widgets of the common dialog, its field
// marks, and the screenshots left for people to look at.
#pragma once

#include "support/artifact.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>
#include <QtTest>

namespace dialogtest {

inline QLineEdit *edit(QWidget *dlg, const char *name)
{
    return dlg->findChild<QLineEdit *>(QLatin1String(name));
}

inline QToolButton *button(QWidget *dlg, const char *name)
{
    return dlg->findChild<QToolButton *>(QLatin1String(name));
}

inline bool markedRed(QLineEdit *e)
{
    return e && e->styleSheet() == QLatin1String("border: 1px solid red");
}

// The field marked red, or an empty name when none is.
inline QString redField(QWidget *dlg)
{
    for (QLineEdit *e : dlg->findChildren<QLineEdit *>()) {
        if (markedRed(e))
            return e->objectName();
    }
    return QString();
}

inline void clickOk(QWidget *dlg)
{
    QToolButton *ok = button(dlg, "ok_btn");
    QVERIFY(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Saves the window as the reviewers see it, named after it, under ZARN_ARTIFACT_DIR.
inline void screenshot(QWidget *w, const QString &name)
{
    QTest::qWait(50);
    QVERIFY(saveArtifact(w, name));
}

inline void expectPictures(std::initializer_list<const char *> paths)
{
    for (const char *p : paths)
        QVERIFY2(QFile::exists(QLatin1String(p)), p);
}

} // namespace dialogtest
