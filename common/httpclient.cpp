// Reads an XML reply and reports its ua elements.
#include "common/httpclient.h"

#include <QDebug>
#include <QNetworkReply>
#include <QXmlStreamReader>

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
{
}

void HttpClient::onReplyFinished(QNetworkReply *reply)
{
    if (reply == nullptr)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "Error:" << reply->errorString();
    } else {
        QByteArray data = reply->readAll();
        emit recvReply(data);
        qDebug() << "Response Data:" << data;
        parseXmlResponse(data);
    }
    reply->deleteLater();
}

void HttpClient::parseXmlResponse(const QByteArray &xmlData)
{
    QXmlStreamReader reader(xmlData);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("ua")) {
            reader.readNext();
            qDebug() << "ua:" << reader.text().toString();
        }
    }
    if (reader.hasError())
        qDebug() << "XML Error:" << reader.errorString();
}
