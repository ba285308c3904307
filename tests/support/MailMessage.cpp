/*
 * Takes a raw mail file apart the way a mail reader would, and collects every breach of the
 * message format it notices rather than stopping at the first. parseMail first checks line breaks
 * and line lengths over the whole file. It then splits head from body at the first empty line,
 * unfolds continuation lines, and stores each field under its lower-cased name, with encoded words
 * decoded by decodeWords. Last it requires a text/plain type with a charset, undoes the transfer
 * encoding (decodeQuotedPrintable for quoted-printable) and decodes the body in that charset. All
 * the helpers append to the same problems list, which is passed by reference.
 */
#include "support/MailMessage.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace fvtest {
namespace {

QString decodeWords(const QString& value, QStringList& problems)
{
    static const QRegularExpression word(QStringLiteral("=\\?([^?]+)\\?([BbQq])\\?([^?]*)\\?="));
    // Blanks between two encoded words belong to neither.
    QString text = value;
    // Example: "=?utf-8?Q?a?= =?utf-8?Q?b?=" becomes "=?utf-8?Q?a?==?utf-8?Q?b?=" and decodes to
    // "ab".
    text.replace(QRegularExpression(QStringLiteral("\\?=\\s+=\\?")), QStringLiteral("?==?"));
    QString out;
    qsizetype at = 0;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Plain text before each encoded word is copied unchanged.
        out += text.mid(at, m.capturedStart() - at);
        QByteArray raw;
        if (m.captured(2).toUpper() == QLatin1String("B")) {
            raw = QByteArray::fromBase64(m.captured(3).toLatin1());
        } else {
            QByteArray q = m.captured(3).toLatin1();
            // In Q encoding '_' stands for a space and "=XX" for a byte, so underscores are
            // replaced before percent-decoding with '=' as the escape. Example: "a_b=41" gives "a
            // bA".
            q.replace('_', ' ');
            raw = QByteArray::fromPercentEncoding(q, '=');
        }
        // An unknown charset is reported, but decoding goes on with the remaining words.
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (!decoder.isValid())
            problems << QStringLiteral("unknown character set in a header: ") + m.captured(1);
        out += decoder.decode(raw);
        if (decoder.hasError())
            problems << QStringLiteral("header word not in its character set");
        at = m.capturedEnd();
    }
    // The text after the last encoded word is appended.
    return out + text.mid(at);
}

QByteArray decodeQuotedPrintable(const QByteArray& body, QStringList& problems)
{
    QByteArray out;
    const QList<QByteArray> lines = body.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines.at(n);
        // Lines are split on LF and any trailing CR is dropped, so CRLF and bare LF input decode
        // alike.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > 76)
            problems << QStringLiteral("quoted-printable line longer than 76 characters");
        bool soft = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line.at(i);
            // Only printable ASCII and tab may appear raw. Each offending byte adds its own
            // problem.
            if (uchar(c) > 126 || (uchar(c) < 32 && c != '\t'))
                problems << QStringLiteral("quoted-printable line with a raw byte");
            if (c != '=') {
                out += c;
                continue;
            }
            // A '=' as the last character is a soft break: the line joins the next one with no
            // break written.
            if (i + 1 == line.size()) {
                soft = true;
                break;
            }
            bool ok = false;
            const int value = line.mid(i + 1, 2).toInt(&ok, 16);
            // Both hex digits must be present. A bad escape drops only the '=', and the characters
            // after it are copied as text.
            if (!ok || line.mid(i + 1, 2).size() != 2) {
                problems << QStringLiteral("bad quoted-printable escape");
                continue;
            }
            out += char(value);
            i += 2;
        }
        if (!soft && (line.endsWith(' ') || line.endsWith('\t')))
            problems << QStringLiteral("quoted-printable line ends in a blank");
        // Hard breaks are restored as CR LF except after the last piece, so "a\r\n" decodes to
        // "a\r\n" again.
        if (!soft && n + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

} // namespace

ParsedMail parseMail(const QByteArray& bytes)
{
    ParsedMail mail;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Each LF without a CR before it and each CR without an LF after it adds one problem.
        if ((bytes.at(i) == '\n' && (i == 0 || bytes.at(i - 1) != '\r'))
            || (bytes.at(i) == '\r' && (i + 1 == bytes.size() || bytes.at(i + 1) != '\n')))
            mail.problems << QStringLiteral("a line break other than CR LF");
    }
    // The CR stays in each piece, so 998 characters plus CR is the longest line allowed.
    for (const QByteArray& line : bytes.split('\n'))
        if (line.size() > 999)
            mail.problems << QStringLiteral("line longer than 998 characters");

    // The first empty line ends the head. Without one, the whole file is head and the body stays
    // empty.
    const qsizetype split = bytes.indexOf("\r\n\r\n");
    const QByteArray head = split < 0 ? bytes : bytes.left(split);
    const QByteArray rawBody = split < 0 ? QByteArray() : bytes.mid(split + 4);
    QList<QByteArray> fields;
    for (const QByteArray& line : head.split('\n')) {
        QByteArray l = line;
        if (l.endsWith('\r'))
            l.chop(1);
        if (l.isEmpty())
            continue;
        // A line starting with a blank continues the previous field and keeps its blank. Such a
        // line before any field starts a field of its own.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !fields.isEmpty())
            fields.last() += l;
        else
            fields << l;
    }
    for (const QByteArray& field : std::as_const(fields)) {
        for (const char c : field)
            if (uchar(c) > 126)
                mail.problems << QStringLiteral("header with a raw byte: ") + QString::fromUtf8(field);
        const qsizetype colon = field.indexOf(':');
        // A colon at position 0, or no colon at all, leaves the line without a name.
        if (colon <= 0) {
            mail.problems << QStringLiteral("header line without a name: ") + QString::fromUtf8(field);
            continue;
        }
        const QString name = QString::fromLatin1(field.left(colon)).toLower();
        // A repeated name keeps only its last value, because insert replaces the earlier one.
        mail.headers.insert(name, decodeWords(QString::fromUtf8(field.mid(colon + 1)).trimmed(), mail.problems));
    }
    if (mail.headers.value(QStringLiteral("mime-version")) != QLatin1String("1.0"))
        mail.problems << QStringLiteral("no MIME-Version 1.0");
    const QString type = mail.headers.value(QStringLiteral("content-type"));
    // The charset may be quoted, and the type must begin with text/plain. Example: text/plain;
    // charset="UTF-8" yields UTF-8.
    const QRegularExpressionMatch charset = QRegularExpression(QStringLiteral("^text/plain\\s*;\\s*charset=\"?([^\";\\s]+)\"?"),
                                                               QRegularExpression::CaseInsensitiveOption)
                                                .match(type);
    if (!charset.hasMatch()) {
        mail.problems << QStringLiteral("no text/plain with a character set: ") + type;
        // Without a charset the body is not decoded at all.
        return mail;
    }
    mail.charset = charset.captured(1);
    const QString encoding = mail.headers.value(QStringLiteral("content-transfer-encoding")).toLower();
    QByteArray decoded;
    if (encoding == QLatin1String("quoted-printable")) {
        decoded = decodeQuotedPrintable(rawBody, mail.problems);
    } else if (encoding == QLatin1String("base64")) {
        decoded = QByteArray::fromBase64(rawBody);
    } else if (encoding == QLatin1String("8bit") || encoding.isEmpty() || encoding == QLatin1String("7bit")) {
        decoded = rawBody;
        if (encoding != QLatin1String("8bit"))
            for (const char c : rawBody)
                if (uchar(c) > 126)
                    mail.problems << QStringLiteral("raw byte in a 7bit body");
    } else {
        // An unknown encoding leaves nothing decoded, but the charset is still checked.
        mail.problems << QStringLiteral("unknown transfer encoding: ") + encoding;
    }
    QStringDecoder decoder(mail.charset.toLatin1().constData());
    if (!decoder.isValid()) {
        mail.problems << QStringLiteral("unknown character set: ") + mail.charset;
        return mail;
    }
    mail.body = decoder.decode(decoded);
    if (decoder.hasError())
        mail.problems << QStringLiteral("body not in its character set");
    return mail;
}

} // namespace fvtest
