// The update server's XML reply: whether an update is offered, and where the package lies and how it
// is signed.
#pragma once

#include <QByteArray>
#include <QString>

// What the replies read so far offered. Each text keeps its value until a later reply carries its
// element again; hasUpdate follows the uf element of each reply that has one.
struct UpdateOffer
{
    bool hasUpdate = false;
    QString newVersion;  // ev
    QString downloadUrl; // url
    QString description; // vd
    QString sha256;      // sha256: the package's digest, hex
    QString signature;   // sig: base64 Ed25519 signature of the 32 digest bytes
};

class UpdateReplyReader
{
public:
    struct Result
    {
        QString text;         // the reply as decoded
        bool sawVersion = false; // an ev element was read
        bool sawFlag = false;    // a uf element was read: the server said whether an update is offered
        QString xmlError;     // the reader's error text; empty when the XML was read to its end
    };

    // The reply bytes as text: UTF-8, or GBK when they are not valid UTF-8.
    static QString decode(const QByteArray &reply);
    // Reads reply into offer. Elements read before an XML error still count; the error is returned.
    static Result read(const QByteArray &reply, UpdateOffer &offer);
};
