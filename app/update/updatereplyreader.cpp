// Reads the update server's reply, element by element, whatever the nesting.
#include "app/update/updatereplyreader.h"

#include <QDebug>
#include <QTextCodec>
#include <QXmlStreamReader>

namespace {

// The text token right after a start tag; empty when the next token is not text.
QString nextText(QXmlStreamReader &xml)
{
    // Consumes exactly one token: for an empty element such as <ev/> it lands on the end tag and
    // the value is empty.
    xml.readNext();
    return xml.isCharacters() ? xml.text().toString() : QString();
}

// The children of one item, up to its end tag, the end of the text or an error.
void readItem(QXmlStreamReader &xml, UpdateOffer &offer, bool &sawVersion)
{
    // Any start element at any depth inside the item is matched by its name alone; the first end
    // tag named item ends the loop.
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("item"))
            return;
        if (!xml.isStartElement())
            continue;
        const QString name = xml.name().toString();
        const QString value = nextText(xml);
        // sha256 and sig are read but left out of this debug trace.
        static const QStringList traced{QStringLiteral("ev"), QStringLiteral("url"), QStringLiteral("vd"),
                                        QStringLiteral("date"), QStringLiteral("uc"), QStringLiteral("size")};
        if (traced.contains(name))
            qDebug().noquote().nospace() << name << ": " << value;
        // A repeated element overwrites the earlier value, so the last one read wins; only sha256
        // and sig are trimmed.
        if (name == QLatin1String("ev")) {
            offer.newVersion = value;
            sawVersion = true;
        } else if (name == QLatin1String("url")) {
            offer.downloadUrl = value;
        } else if (name == QLatin1String("vd")) {
            offer.description = value;
        } else if (name == QLatin1String("sha256")) {
            offer.sha256 = value.trimmed();
        } else if (name == QLatin1String("sig")) {
            offer.signature = value.trimmed();
        }
    }
}

} // namespace

QString UpdateReplyReader::decode(const QByteArray &reply)
{
    QTextCodec::ConverterState state;
    // The bytes count as UTF-8 only when no character is invalid and no sequence is cut off at the
    // end.
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(reply.constData(), reply.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return utf8;
    if (QTextCodec *gbk = QTextCodec::codecForName("GBK"))
        return gbk->toUnicode(reply);
    // With no GBK codec available, the UTF-8 text is returned as it decoded.
    return utf8;
}

UpdateReplyReader::Result UpdateReplyReader::read(const QByteArray &reply, UpdateOffer &offer)
{
    // The offer is not cleared, so fields absent from this reply keep the values of earlier ones.
    Result result;
    result.text = decode(reply);
    QXmlStreamReader xml(result.text);
    // uf and item are recognised at any depth; an ev outside an item is not read.
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("uf")) {
            // Only the exact text "true" sets the flag; "TRUE" or " true" leaves hasUpdate false
            // while sawFlag still becomes true.
            offer.hasUpdate = nextText(xml) == QLatin1String("true");
            result.sawFlag = true;
        } else if (xml.name() == QLatin1String("item"))
            readItem(xml, offer, result.sawVersion);
    }
    // What was read before the error stays in the offer; only the message is recorded here.
    if (xml.hasError())
        result.xmlError = xml.errorString();
    return result;
}
