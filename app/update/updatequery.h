// The update query: one XML POST to the update server, through the REST client's curl wrapper.
#pragma once

#include <QByteArray>
#include <QString>

class UpdateQuery
{
public:
    // The XML body that asks whether a version newer than installedVersion exists.
    static QByteArray requestBody(const QString &installedVersion);
    // "http://" + host + "/u".
    static QString requestUrl(const QString &host);
    // The configured host (UPDATE_HOST of lang.ini) when set, else the brand's host for the language.
    static QString chooseHost(const QString &configuredHost, const QString &brand, const QString &language);

    struct Reply
    {
        int curlCode = 0;  // 0: a reply arrived (whatever its HTTP status)
        long httpStatus = 0; // the reply's status, when one arrived
        QByteArray body;
    };
    // Posts body to url with the query's headers; 5 s to connect, 10 s in all, no redirect followed.
    static Reply post(const QString &url, const QByteArray &body);
};
