#pragma once

#include <QDateTime>
#include <QString>

/// The write side of the request layer's login values (server/ServerState.h):
/// the logged-in user's name, the login time and the customer number. The
/// money and trust rules read them, so each has one writer: the login state
/// (LoginState), and for the login time also the request that renews it; no
/// other program file includes this header (ctest login_values_writers).
namespace modDefinitions {

namespace LoginNameWrite {
/// Makes `name` the logged-in user's name; an empty one ends it.
void set(const QString& name);
} // namespace LoginNameWrite

namespace LoginTimeWrite {
/// Makes `time` the time of the login or of the last request.
void set(const QDateTime& time);
} // namespace LoginTimeWrite

namespace CustomerNumberWrite {
/// Makes `number` the customer number sent as "ID_Kunde".
void set(qint32 number);
} // namespace CustomerNumberWrite

} // namespace modDefinitions
