#include "server/UrlEncoding.h"

#include <QStringEncoder>

namespace modHTTP {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Windows-1252 has no code for some characters; they travel as "?" (%3F), as
// the system's own conversion to its code page did.
QByteArray windows1252(const QString& text)
{
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const QByteArray one = encoder.encode(QStringView(&c, 1));
        bytes += (one.size() == 1 && !encoder.hasError()) ? one : QByteArray("?");
        encoder.resetState();
    }
    return bytes;
}

template <typename Keep>
QString percentEncode(const QString& text, Keep keep)
{
    const QByteArray bytes = windows1252(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (keep(b)) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return out;
}

bool isAlnum(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

} // namespace

QString UrlEncode(const QString& Text)
{
    QString text = Text;
    text.replace(QLatin1Char('\\'), QStringLiteral("&#92"));
    return percentEncode(text, [](unsigned char b) { return isAlnum(b) || b == '-' || b == ':'; });
}

QString QueryValue(const QString& Text)
{
    return percentEncode(Text, [](unsigned char b) { return isAlnum(b) || b == '-' || b == '.' || b == '_' || b == '~'; });
}

} // namespace modHTTP
