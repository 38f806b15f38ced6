// Reads an XML reply and reports its ua elements.
#pragma once

#include <QByteArray>
#include <QObject>

class QNetworkReply;

// Connect a QNetworkAccessManager's finished(QNetworkReply*) to onReplyFinished.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);

Q_SIGNALS:
    void recvReply(QByteArray &xmlData);

public Q_SLOTS:
    void onReplyFinished(QNetworkReply *reply);
    void parseXmlResponse(const QByteArray &xmlData);
};
