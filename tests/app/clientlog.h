// Reading the client's log from the tests that start it end to end.
#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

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
