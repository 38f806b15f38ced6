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
