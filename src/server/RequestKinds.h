#pragma once

#include <QString>

#include <optional>

/// The forms server's request kinds, by the number the server and the log know
/// them by.
enum class RequestKind : qint32 {
    None = 0,
    Registration = 1,             ///< a new customer registers
    PublisherDetails = 2,         ///< one publisher's address and terms
    CustomerStatus = 3,           ///< the login: the user's account state
    Purchase = 4,                 ///< copies bought into the quota
    LoadForm = 5,                 ///< copies of the quota delivered to this PC
    CustomerData = 6,             ///< the customer's registered data
    Unused7 = 7,
    QuotaList = 8,                ///< the user's purchases and what is left of them
    PublisherStatus = 9,          ///< the customer's state at one publisher
    PublisherRegistration = 10,   ///< the customer registers with a publisher
    ProgramUpdate = 11,           ///< the update list
    Download = 12,                ///< a package's address (never sent)
    PublisherRegistrationByCustomerNumber = 13,
    Documents = 14,               ///< the publisher's forms and their state
    PublisherList = 15,           ///< the issuer's publishers
    NewUser = 16,
    UserChange = 17,
    UserList = 18,
    UserStatus = 19,
    MoveToQuota = 20,             ///< copies on this PC moved back to the quota
    ServerTime = 21,
    LogoList = 22,
    Logo = 23,
    MaxForms = 24,
    NewPassword = 30,             ///< a new password sent to the user's address
    CustomerDataChange = 101,     ///< the customer changes the registered data
    FormNews = 998,               ///< the form-news page of the issuer
    Configuration = 999,          ///< the server's configuration file
};

/// The number a kind travels and is logged as.
constexpr qint32 kindNumber(RequestKind kind)
{
    return static_cast<qint32>(kind);
}

/// The forms server's request kinds: which page each kind asks for, the token
/// the request carries in "xxx", the token a good answer starts with, and the
/// name the log viewer shows. One table; the tokens are shared with the server
/// (the test server reads the same table).
namespace RequestKinds {

/// How a kind's address is put together.
enum class Shape {
    NoPage,        ///< nothing is sent
    PageParams,    ///< base + page + Params + "&xxx=" + token
    IssuerList,    ///< base + page + issuer number + "&xxx=" + token (Params unused)
    TokenOnly,     ///< base + page + "xxx=" + token (Params unused)
    DownloadOnly,  ///< as PageParams, but the address is returned, never sent
    FormNews,      ///< configuration item 400 with the issuer's folder
    Configuration, ///< Params, item 12 or the built-in configuration file
};

struct Info {
    qint32 kind = 0;
    Shape shape = Shape::NoPage;
    /// The page appended to the server base (kind 22's has no leading "/").
    const char* page = "";
    const char* requestToken = "";
    const char* answerToken = "";
    /// German name for the log viewer.
    const char* logName = "";
};

/// The row of a kind; nullopt for a number the table does not name.
std::optional<Info> info(qint32 kind);
inline std::optional<Info> info(RequestKind kind)
{
    return info(kindNumber(kind));
}
/// Every row, in kind order (tests, the test server).
const Info* begin();
const Info* end();

/// Page tokens of the two account pages the main window opens itself.
inline constexpr const char* UebrigPageToken = "lnnoitexutoqceamlzxz";
inline constexpr const char* UmsatzPageToken = "bzohvirupvngokhhz";

/// True for the kinds that must go over HTTPS (1 to 30, 101, and the
/// configuration 999, which sets where the forms server is).
bool needsHttps(qint32 kind);

/// The address of a request of the page kinds (every shape but FormNews and
/// Configuration; empty for NoPage). Params is inserted as given.
QString pageAddress(qint32 kind, const QString& base, const QString& params, qint32 issuer);

/// The form-news address: item 400 with every "/_/" replaced by "/" + the
/// issuer number + "/"; empty when the item is empty.
QString formNewsAddress(const QString& item400, qint32 issuer);

/// The configuration address: Params when not blank, else item 12 when not
/// blank, else the built-in file on the product's web site; the last two
/// corrected ("/FerCon/" to "/FerConf/", "/config.dat" to "/fvconfig.dat",
/// a product folder right after the web site removed).
QString configurationAddress(const QString& params, const QString& item12, const QString& webSite,
                             const QString& productFolder);

} // namespace RequestKinds

namespace modHTTP {
/// The answer token a good answer of the kind starts with; empty for the kinds
/// that have none.
QString GetExpectedAnswerToken(qint32 Kind);
inline QString GetExpectedAnswerToken(RequestKind Kind)
{
    return GetExpectedAnswerToken(kindNumber(Kind));
}
} // namespace modHTTP

namespace modDefinitions {
/// The log viewer's name of a kind given as text (the number's text when the
/// table has no name for it).
QString RequestKindName(const QString& Kind);
} // namespace modDefinitions
