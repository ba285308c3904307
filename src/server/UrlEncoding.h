#pragma once

#include <QList>
#include <QString>

namespace modHTTP {

/// How a value is written into a request. Both keep 0-9, A-Z, a-z and "-"
/// and write every other character as "%" and two upper-case hex digits of
/// its Windows-1252 code (characters without one as "%3F"), so "&", "#",
/// "%", "+" and blanks can never end a value or add parameters.
enum class ValueForm {
    /// Read back exactly as typed: "." "_" "~" kept, ":" escaped.
    Plain,
    /// The form the registration and account-data pages read (their values
    /// and the system facts sent with them; the order's document status date
    /// has always gone this way too): every "\" first becomes "&#92", which
    /// those pages turn back; ":" kept, "." "_" "~" escaped.
    BackslashAsEntity,
};

/// The one encoder of request values ("a b\c" gives "a%20b%5Cc" plain and
/// "a%20b%26%2392c" with the backslash as entity; "Müller" "M%FCller").
QString EncodeValue(const QString& Text, ValueForm Form = ValueForm::Plain);

/// The named values of one request, in the order they are sent. Senders name
/// values; only query() encodes them.
class RequestValues {
public:
    RequestValues() = default;
    RequestValues& add(const QString& name, const QString& value, ValueForm form = ValueForm::Plain);
    RequestValues& add(const QString& name, qint64 number);
    RequestValues& add(const RequestValues& more);
    bool isEmpty() const { return m_values.isEmpty(); }
    /// The value of the first entry of that name as given ("" when none).
    QString value(const QString& name) const;
    /// "name=value&name=value", every value encoded in its form.
    QString query() const;

private:
    struct Entry {
        QString name;
        QString value;
        ValueForm form;
    };
    QList<Entry> m_values;
};

/// The current user's account data as the query of a web page ("?firma=...
/// &id=<UserID>"): the current user when its e-mail address holds anything,
/// else the first local user. Every value stays in its own parameter. Only
/// for https pages: the query carries personal data.
QString BuildUserDataQuery();

} // namespace modHTTP
