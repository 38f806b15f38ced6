// For the tests that capture through zarn-capture: the built program, named to the platform layer
// (zarn itself finds it beside its own file and reads no variable for it).
#pragma once

#include "platform/captureprogram.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

// The program the build made: ZARN_BIN_DIR, which ctest sets for every test.
inline QString builtCaptureProgram()
{
    return qEnvironmentVariable("ZARN_BIN_DIR") + QStringLiteral("/zarn-capture");
}

// Names the built program to the platform layer; false when the build has none.
inline bool useBuiltCaptureProgram()
{
    const QString path = builtCaptureProgram();
    if (!QFileInfo(path).isFile())
        return false;
    platform::setCaptureProgramForTests(QFile::encodeName(path).toStdString());
    return true;
}

#ifdef ZARN_CAPSTANDIN
#include <QDir>

// Names the stand-in program (support/capstandin) to the platform layer, copied into folder (made
// here) with what it is to do (a line of its "behaviour" file, e.g. "notices 200"); false when the
// copy cannot be made.
inline bool useCaptureStandIn(const QString &folder, const QString &behaviour)
{
    QFile::remove(folder + QStringLiteral("/zarn-capture"));
    if (!QDir().mkpath(folder) || !QFile::copy(QStringLiteral(ZARN_CAPSTANDIN), folder + QStringLiteral("/zarn-capture")))
        return false;
    QFile file(folder + QStringLiteral("/behaviour"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(behaviour.toUtf8() + '\n') < 0)
        return false;
    file.close();
    platform::setCaptureProgramForTests(QFile::encodeName(folder + QStringLiteral("/zarn-capture")).toStdString());
    return true;
}
#endif
