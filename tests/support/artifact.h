// Pictures of windows for reviewers: each window's tests save one, filled from fake switches, as
// build/test-artifacts/<name>.png (ctest sets ZARN_ARTIFACT_DIR to that folder; a run outside ctest
// writes to the temporary folder).
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

// The widget as it is drawn now; false when the file could not be written.
inline bool saveArtifact(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ZARN_ARTIFACT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    return w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
