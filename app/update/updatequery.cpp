// Builds and sends the update query.
#include "app/update/updatequery.h"

#include "devicemanage/curlclient.h"

#include <QXmlStreamWriter>

namespace {
// The maker's servers are not known to this build: an installation names its server in lang.ini.
const char *const kMakerHostCn = "update-cn.zarn.invalid";
const char *const kMakerHostIntl = "update.zarn.invalid";
const char *const kSecondHostCn = "update-cn.nonbrand.invalid";
const char *const kSecondHostIntl = "update.nonbrand.invalid";
} // namespace

// Builds one root element holding fixed t, sn and dt texts, the installed version as ev, then ct,
// uv, hv and rn written with no text.
QByteArray UpdateQuery::requestBody(const QString &installedVersion)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(QStringLiteral("root"));
    xml.writeTextElement(QStringLiteral("t"), QStringLiteral("Update"));
    xml.writeTextElement(QStringLiteral("sn"), QStringLiteral("TAMOClient1.0"));
    xml.writeTextElement(QStringLiteral("dt"), QStringLiteral("TAMOClient1.0"));
    xml.writeTextElement(QStringLiteral("ev"), installedVersion);
    for (const char *empty : {"ct", "uv", "hv", "rn"})
        xml.writeTextElement(QLatin1String(empty), QString());
    xml.writeEndElement();
    xml.writeEndDocument();
    return body;
}

QString UpdateQuery::requestUrl(const QString &host)
{
    return QStringLiteral("http://") + host + QStringLiteral("/u");
}

QString UpdateQuery::chooseHost(const QString &configuredHost, const QString &brand, const QString &language)
{
    // A non-empty configured host always wins, whatever the brand or language.
    if (!configuredHost.isEmpty())
        return configuredHost;
    // Only the exact text "zh-cn" picks the CN host of a pair.
    const bool china = language == QLatin1String("zh-cn");
    if (brand == QLatin1String("Brevoni") || brand == QLatin1String("KOLVANE"))
        return QLatin1String(china ? kMakerHostCn : kMakerHostIntl);
    // Every other brand, including an empty one, gets the second pair; for example an unlisted
    // brand with "en" gives kSecondHostIntl.
    return QLatin1String(china ? kSecondHostCn : kSecondHostIntl);
}

UpdateQuery::Reply UpdateQuery::post(const QString &url, const QByteArray &body)
{
    Reply reply;
    CCurlClient client;
    client.addHeader("Content-Type", "application/xml");
    client.addHeader("charset", "UTF-8");
    const QByteArray target = url.toUtf8();
    // Cleared so the reply holds only what this request returns.
    client.body.clear();
    client.headerText.clear();
    // httpPost takes the body's length from its terminating zero, which QByteArray keeps.
    client.httpPost(target.constData(), body.constData());
    reply.curlCode = client.lastCode;
    // httpStatus is read only when the client kept a curl handle; otherwise it stays 0.
    if (client.handle)
        curl_easy_getinfo(client.handle, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
    // The body is copied whatever curlCode says, so a failed request may return partial or empty
    // text.
    reply.body = QByteArray::fromStdString(client.body);
    return reply;
}
