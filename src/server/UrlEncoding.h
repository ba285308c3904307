#pragma once

#include <QString>

namespace modHTTP {

/// The server's own encoding of a parameter value: every "\" first becomes
/// "&#92", then every character outside 0-9, A-Z, a-z, "-" and ":" becomes
/// "%" and two upper-case hex digits of its Windows-1252 code ("a b" gives
/// "a%20b", "Müller" "M%FCller", "\" "%26%2392"). Characters without a
/// Windows-1252 code become "%3F".
QString UrlEncode(const QString& Text);

/// The one encoder for values that go into a query: user names, passwords,
/// keys, dates and any other text a sender places after "=". Every character
/// outside 0-9, A-Z, a-z, "-", ".", "_" and "~" becomes "%" and two
/// upper-case hex digits of its Windows-1252 code, so "&", "#", "%", "+" and
/// blanks cannot end the value or add parameters. No backslash rule: the
/// server reads the value back exactly as typed.
QString QueryValue(const QString& Text);

/// The current user's account data as the query of a web page ("?firma=...
/// &id=<UserID>"): the current user when its e-mail address holds anything,
/// else the first local user. Every value goes through QueryValue, so an "&"
/// or "#" in a name stays inside its value. Only for https pages: the query
/// carries personal data.
QString BuildUserDataQuery();

} // namespace modHTTP
