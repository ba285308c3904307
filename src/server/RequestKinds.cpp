/*
 * A constant table maps each request kind to its page shape, page path, request and answer tokens,
 * and log name. info() finds a row by a linear search, and begin()/end() expose the table as a
 * range. pageAddress builds a request address according to the row's shape. The remaining
 * functions build form-news and configuration addresses, give the answer token a kind expects, and
 * turn a kind into its log name. Kinds absent from the table get nothing.
 */
#include "server/RequestKinds.h"

#include "platform/NumberText.h"
#include "platform/RuntimeError.h"

#include <QLatin1StringView>

#include <array>

namespace RequestKinds {

namespace {

using S = Shape;

// Tokens: lower-case letters and digits of the lengths the server expects,
// never starting with "0" or "1" (the transfer drops a leading "1" of an
// answer) and never one of the server's error keywords. Kind 18 shares kind
// 17's request token: both pages are the same.
constexpr std::array kTable {
    Info { 0, S::NoPage, "", "", "", "Keine Funktion" },
    Info { 1, S::PageParams, "/FV_UserRegistration_Kunde.jsp?", "ga7ckpb", "bjxphv3wrzqwo", "Kundenregistrierung" },
    Info { 2, S::PageParams, "/FV_Verlag_Details.jsp?", "gwuot60o305", "c3x2u2ze5bmi8lbs75jghzde39s", "Verlag" },
    Info { 3, S::PageParams, "/FV_Kunden_Status.jsp?", "m6ol86wfpt", "jkuy4v2er4jh5yyaqfsec2dqk5", "Kundenstatus" },
    Info { 4, S::PageParams, "/FV_Einkauf.jsp?", "s45c6d4f3", "h2qfadvy1wdt2", "Formularkauf" },
    Info { 5, S::PageParams, "/FV_Einkauf_Load.jsp?", "j9b1yawy7aj", "ip56vupu5ua", "Formular laden" },
    Info { 6, S::PageParams, "/FV_Kunden_Daten.jsp?", "twovdl6gzvivguv3", "x94hzagj3km89uxz", "Abruf Kundendaten" },
    Info { 7, S::NoPage, "", "", "", "7" },
    Info { 8, S::PageParams, "/FV_Kunden_Dokumente.jsp?", "h97h73kv30", "arvirwld3ngeqne28koukdx0", "Abruf Kontingentdaten" },
    Info { 9, S::PageParams, "/FV_Verlags_Kunden_Status.jsp?", "h0kxj6l44", "o3k1e1r2pb2vzkca32bv23qy32", "Verlagsstatus" },
    Info { 10, S::PageParams, "/FV_UserRegistration_VerlagsKunde.jsp?", "m6hku24v", "w37fnok96zgzv", "Registrierung Verlag" },
    Info { 11, S::PageParams, "/FV_Update.jsp?", "k2qlr0htorkqsj26", "hj47hpnz1os04z4o", "Update" },
    Info { 12, S::DownloadOnly, "/FV_Download.jsp?", "kywvyvvgi5ooel7", "", "Download" },
    Info { 13, S::PageParams, "/FV_UserRegistration_VerlagsKunde_Special.jsp?", "wtqnp5q5", "fp5xk7n98vh", "Registrierung Verlag (2)" },
    Info { 14, S::PageParams, "/FV_Dokumente.jsp?", "zcqdocwzv7suux09ya", "po0ek1ihdfcy", "Abruf verfügbare Dokumente" },
    Info { 15, S::IssuerList, "/FV_Verlag_Liste.jsp?ID_Verlag=", "x81wjm8wfid", "l7q76d26bja24ojk6ypo1v5dh8lz", "Verlagsliste" },
    Info { 16, S::PageParams, "/FV_Kunden_User_Neu.jsp?", "ssugrj7apq2jzse7y", "hd5wklmhgsxlpis1i4p", "Neuer Benutzer" },
    Info { 17, S::PageParams, "/FV_Kunden_User_Modify.jsp?", "wbi7cx1f4vkx9d3d", "pvkpzx2zxyejrphgenzn", "Kunden-Datenänderung" },
    Info { 18, S::PageParams, "/FV_Kunden_User_Modify.jsp?", "wbi7cx1f4vkx9d3d", "ke1wncym190bbajfg4ul", "Benutzerliste des Kunden" },
    Info { 19, S::NoPage, "", "", "q038chgyjbi5st9t", "Benutzerstatus" },
    Info { 20, S::PageParams, "/FV_Einkauf_Save.jsp?", "kx36pejtyv851r7lt", "osoaxyozxqeamex", "Speichern" },
    Info { 21, S::TokenOnly, "/FV_ServerTime.jsp?", "yct6otbaljidumufrj7d", "", "Serverzeit" },
    Info { 22, S::TokenOnly, "FV_LogoList.jsp?", "h7blgqnm1si6pjau6dia", "", "Logoliste" },
    Info { 23, S::NoPage, "", "", "", "Logo" },
    Info { 24, S::NoPage, "", "", "", "Maximale Anzahl Formulare" },
    Info { 30, S::PageParams, "/FV_User_ChangePassword.jsp?", "rqyn6a5c5ekofufq4fyl1d", "smid2la0tiz48m5g6ztifduv", "Neues Passwort anfordern" },
    Info { 101, S::PageParams, "/FV_User_ChangeData.jsp?", "shtr8p5x5w1843", "p2mn6v2wqsve", "Kundendaten-Änderung" },
    Info { 998, S::FormNews, "", "", "", "Abruf Formulardaten" },
    Info { 999, S::Configuration, "", "", "", "Abruf Konfigurationsdaten" },
};

} // namespace

std::optional<Info> info(qint32 kind)
{
    // The search returns a copy of the first row with that kind; kinds in the gaps (25–29, 31–100
    // and so on) give nullopt.
    for (const Info& row : kTable) {
        if (row.kind == kind)
            return row;
    }
    return std::nullopt;
}

const Info* begin()
{
    // begin() and end() bound all rows as a pointer pair for range loops.
    return kTable.data();
}

const Info* end()
{
    return kTable.data() + kTable.size();
}

bool needsHttps(qint32 kind)
{
    // This is a pure range test: 998 gives false and 999 gives true, whether or not a kind has a
    // page.
    return (kind >= 1 && kind <= 30) || kind == 101 || kind == 999;
}

QString pageAddress(qint32 kind, const QString& base, const QString& params, qint32 issuer)
{
    const std::optional<Info> row = info(kind);
    if (!row)
        return {};
    // Page paths are read as UTF-8 and tokens as Latin-1.
    const QString page = QString::fromUtf8(row->page);
    const QString token = QString::fromLatin1(row->requestToken);
    switch (row->shape) {
    case S::PageParams:
    case S::DownloadOnly:
        // With base "B", kind 4 and params "a=1", the address is "B/FV_Einkauf.jsp?a=1&xxx="
        // followed by kind 4's request token.
        return base + page + params + QStringLiteral("&xxx=") + token;
    case S::IssuerList:
        // The issuer number goes right after the page's "ID_Verlag=".
        return base + page + QString::number(issuer) + QStringLiteral("&xxx=") + token;
    case S::TokenOnly:
        // Token-only pages take no parameters, so "xxx=" follows the page's "?" directly.
        return base + page + QStringLiteral("xxx=") + token;
    case S::NoPage:
    case S::FormNews:
    case S::Configuration:
        // These shapes have no page address; their addresses come from formNewsAddress or
        // configurationAddress.
        return {};
    }
    // This covers a shape value outside the enumerators listed.
    return {};
}

QString formNewsAddress(const QString& item400, qint32 issuer)
{
    QString address = item400;
    // Every "/_/" becomes the issuer's segment; with issuer 7, "X/_/f" becomes "X/7/f".
    address.replace(QStringLiteral("/_/"), QLatin1Char('/') + QString::number(issuer) + QLatin1Char('/'));
    return address;
}

QString configurationAddress(const QString& params, const QString& item12, const QString& webSite,
                             const QString& productFolder)
{
    // Non-blank params are used verbatim, with none of the rewriting below.
    if (!params.trimmed().isEmpty())
        return params;
    QString address = !item12.trimmed().isEmpty() ? item12 : webSite + QStringLiteral("/FerConf/fvconfig.dat");
    // These two replacements rewrite a stored address to the "/FerConf/" folder and the
    // "fvconfig.dat" file.
    address.replace(QStringLiteral("/FerCon/"), QStringLiteral("/FerConf/"));
    address.replace(QStringLiteral("/config.dat"), QStringLiteral("/fvconfig.dat"));
    // The product folder is matched in lower case and removed, so with webSite "W" and
    // productFolder "Pro", "W/pro/" becomes "W/". The replacement is case-sensitive.
    const QString folder = webSite + QLatin1Char('/') + productFolder.toLower() + QLatin1Char('/');
    if (!productFolder.isEmpty())
        address.replace(folder, webSite + QLatin1Char('/'));
    return address;
}

} // namespace RequestKinds

namespace modHTTP {

QString GetExpectedAnswerToken(qint32 Kind)
{
    const std::optional<RequestKinds::Info> row = RequestKinds::info(Kind);
    // An unknown kind expects an empty token.
    return row ? QString::fromLatin1(row->answerToken) : QString();
}

} // namespace modHTTP

namespace modDefinitions {

QString RequestKindName(const QString& Kind)
{
    qint32 number = 0;
    try {
        // If reading or rounding the number throws platform::RuntimeError, the text comes back
        // unchanged.
        number = platform::roundToInt32(platform::leadingNumber(Kind));
    } catch (const platform::RuntimeError&) {
        return Kind;
    }
    const std::optional<RequestKinds::Info> row = RequestKinds::info(number);
    // Kinds without a row, or with an empty log name, are logged as the text that was passed in.
    if (!row || *row->logName == '\0')
        return Kind;
    return QString::fromUtf8(row->logName);
}

} // namespace modDefinitions
