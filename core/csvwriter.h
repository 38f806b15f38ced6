// The CSV files the client exports (device.csv, online_device.csv): fields in a form no spreadsheet
// reads as a formula or splits, written whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Usage, on any thread:
//
//     CCsvWriter csv;
//     csv.addLine({tr("交换机名称"), ...}, true);      // every field followed by ","
//     csv.addLine({name, type, ip, model, sn, state}, false); // no "," after the last one
//     QString error;
//     if (!csv.save(path, &error)) { ...tell the operator... }
//
// Lines end with "\n" and the file is UTF-8 without a byte-order mark. A field that needs nothing is
// written as it stands, so ordinary exports are byte-identical to the plain comma-terminated format.
class CCsvWriter
{
public:
    // A field as it goes into the file. One that starts with = + - @, a tab or a carriage return gets
    // a leading ' (spreadsheets run such a cell as a formula); then one that holds a comma, a double
    // quote, a carriage return or a line feed is put in double quotes with its quotes doubled.
    static QString field(const QString &text);

    // Appends one line: each field in its safe form followed by ","; the last one is followed by ","
    // only when commaAfterLast is set.
    void addLine(const QStringList &fields, bool commaAfterLast);

    // Everything added so far, as the file will hold it.
    QByteArray bytes() const;

    // Writes bytes() through CFileWrite (a temporary file beside path, renamed over it). False when
    // that failed, with the system's reason in *error (when given); the file at path is then as it
    // was before.
    bool save(const QString &path, QString *error = nullptr) const;

private:
    QString m_text;
};
