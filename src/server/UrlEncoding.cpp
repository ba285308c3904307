/*
 * Turns text into query-string values and assembles requests from them. Each character first
 * becomes one Windows-1252 byte, or "?" when it has none, and every byte outside the form's kept
 * set becomes "%" and two hex digits. RequestValues only collects name, value and form entries in
 * the order added; the encoding happens in query(), which joins the entries with "&".
 * BuildUserDataQuery picks a user record, adds its non-blank fields under fixed parameter names
 * and the id last, and puts "?" before the result.
 */
#include "server/UrlEncoding.h"

#include "datastore/UserRecord.h"

#include <QStringEncoder>

namespace modHTTP {

namespace {

// Upper-case hex digits, indexed by one half of a byte (0 to 15).
constexpr char kHex[] = "0123456789ABCDEF";

// Windows-1252 has no code for some characters; they travel as "?" (%3F), as
// the system's own conversion to its code page did.
QByteArray windows1252(const QString& text)
{
    // Encodes one QChar at a time, so an unmappable character turns only itself into "?" and never
    // the whole text.
    QStringEncoder encoder("windows-1252", QStringConverter::Flag::Default);
    QByteArray bytes;
    // At most one byte comes out per QChar, so the text's length is enough room.
    bytes.reserve(text.size());
    for (QChar c : text) {
        const QByteArray one = encoder.encode(QStringView(&c, 1));
        bytes += (one.size() == 1 && !encoder.hasError()) ? one : QByteArray("?");
        // Clears the error flag, so a failed character does not also mark every one after it as
        // "?".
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
        // Unsigned, so bytes from 128 up (such as 0xFC for "ü") give nibbles 0 to 15 and not a
        // negative index into kHex.
        const auto b = static_cast<unsigned char>(ch);
        if (keep(b)) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            // For 0xFC: b >> 4 is 15 and gives "F", and b & 0xF is 12 and gives "C", so the byte
            // goes out as "%FC".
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

QString EncodeValue(const QString& Text, ValueForm Form)
{
    if (Form == ValueForm::BackslashAsEntity) {
        QString text = Text;
        // Replaced before encoding, so the entity is escaped like any other text: "\" ends up as
        // "%26%2392" ("&" as %26, "#" as %23, "9" and "2" kept).
        text.replace(QLatin1Char('\\'), QStringLiteral("&#92"));
        return percentEncode(text, [](unsigned char b) { return isAlnum(b) || b == '-' || b == ':'; });
    }
    // The plain form keeps letters, digits and "-" "." "_" "~"; everything else, ":" included, is
    // escaped.
    return percentEncode(Text, [](unsigned char b) { return isAlnum(b) || b == '-' || b == '.' || b == '_' || b == '~'; });
}

RequestValues& RequestValues::add(const QString& name, const QString& value, ValueForm form)
{
    m_values.append(Entry { name, value, form });
    return *this;
}

RequestValues& RequestValues::add(const QString& name, qint64 number)
{
    // The number goes as decimal text in the plain form; a negative number keeps its "-".
    return add(name, QString::number(number));
}

RequestValues& RequestValues::add(const RequestValues& more)
{
    // The other list's entries come after this one's in their own order; names already present are
    // not merged, so a name can appear twice.
    m_values += more.m_values;
    return *this;
}

QString RequestValues::value(const QString& name) const
{
    // A linear search for the first entry with that exact name; the value comes back unencoded.
    for (const Entry& e : m_values) {
        if (e.name == name)
            return e.value;
    }
    return {};
}

QString RequestValues::query() const
{
    QString out;
    for (const Entry& e : m_values) {
        // The "&" goes only between entries, so an empty list gives an empty query.
        if (!out.isEmpty())
            out += QLatin1Char('&');
        out += e.name + QLatin1Char('=') + EncodeValue(e.value, e.form);
    }
    return out;
}

QString BuildUserDataQuery()
{
    // Reads as (e-mail not blank || no local users) ? current user : first user, so with no local
    // users the current user is used even with a blank e-mail.
    const UserRecord user = !CurrentUser().EMail.trimmed().isEmpty() || Users().isEmpty() ? CurrentUser() : Users().first();
    RequestValues values;
    auto add = [&values](const char* key, const QString& value, bool trimmed = true) {
        // Values that are blank after trimming are left out entirely, not sent as "name=".
        if (!value.trimmed().isEmpty())
            values.add(QLatin1String(key), trimmed ? value.trimmed() : value);
    };
    // Joins two fields with a blank; when both are empty the result is " ", which trims to nothing
    // and is skipped, and when one is empty the trim drops the stray blank.
    auto two = [](const QString& a, const QString& b) { return a + QLatin1Char(' ') + b; };
    // The company goes as typed; only its emptiness test trims it.
    add("firma", user.Company, false);
    add("name", two(user.FirstName, user.LastName));
    add("strasse", two(user.Street, user.HouseNumber));
    add("ort", two(user.PostalCode, user.City));
    add("kdnr", user.CustomerKey);
    add("telefon", user.Phone1);
    add("telefon2", user.Phone2);
    add("email", user.EMail);
    add("zusatz1", user.Addition1);
    add("zusatz2", user.Addition2);
    add("uname", user.UserName);
    // The id is added without the blank test, so it is always the last parameter.
    values.add(QStringLiteral("id"), user.UserID);
    return QLatin1Char('?') + values.query();
}

} // namespace modHTTP
