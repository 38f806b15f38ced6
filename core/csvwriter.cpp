// The CSV files the client exports: safe fields and a whole-file replace.
#include "core/csvwriter.h"

#include "core/filewrite.h"

QString CCsvWriter::field(const QString &text)
{
    QString out = text;
    if (!out.isEmpty()) {
        const QChar first = out.at(0);
        if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
            out.prepend('\'');
    }
    // The quote test runs after the prepend, so the ' ends up inside the quotes: "-1,5" becomes
    // '-1,5, then "'-1,5" with its double quotes.
    if (out.contains(',') || out.contains('"') || out.contains('\r') || out.contains('\n')) {
        out.replace('"', QStringLiteral("\"\""));
        out = '"' + out + '"';
    }
    return out;
}

void CCsvWriter::addLine(const QStringList &fields, bool commaAfterLast)
{
    // Fields {"a","b"} give "a,b\n", or "a,b,\n" with commaAfterLast set; an empty list adds only
    // "\n".
    for (int i = 0; i < fields.size(); ++i) {
        m_text += field(fields.at(i));
        if (i + 1 < fields.size() || commaAfterLast)
            m_text += ',';
    }
    m_text += '\n';
}

QByteArray CCsvWriter::bytes() const
{
    return m_text.toUtf8();
}

bool CCsvWriter::save(const QString &path, QString *error) const
{
    return CFileWrite::writeFile(path, bytes(), error);
}
