// For the tests that start the client end to end: a temporary installation root, and the client's log.
#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

// A temporary installation root with a client in its version folder (zarn of ZARN_BIN_DIR unless
// another program is named) and the built capture program beside it, and a separate start folder.
struct Install {
    QTemporaryDir root, start;
    QString program;

    bool make(const QString &client = qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn")
    {
        program = root.path() + "/1.0.0.1";
        QFile version(program + "/version.ini");
        return QDir().mkpath(program) && QFile::copy(client, program + "/zarn")
            && QFile::copy(qEnvironmentVariable("ZARN_BIN_DIR") + "/zarn-capture", program + "/zarn-capture")
            && version.open(QIODevice::WriteOnly)
            && version.write("Client version: 1.0.0.1\nExterior version: V1.0.0.1\n") > 0;
    }
    QString logDir() const { return start.path() + "/log"; }
};

// Every line of every *.log in logDir, files in name order.
inline QStringList logLines(const QString &logDir)
{
    QStringList lines;
    for (const QString &name : QDir(logDir).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile f(logDir + "/" + name);
        if (f.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// Index of the first line that is main's record of text at severity, or -1.
inline int mainLine(const QStringList &lines, const char *severity, const char *text)
{
    const QRegularExpression re(QStringLiteral("\\]\\[%1\\] \\[app/main\\.cpp:\\d+:main\\] ").arg(severity)
                                + QRegularExpression::escape(QString::fromLatin1(text)) + "$");
    for (int i = 0; i < lines.size(); ++i)
        if (re.match(lines.at(i)).hasMatch())
            return i;
    return -1;
}
