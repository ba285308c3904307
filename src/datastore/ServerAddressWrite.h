#pragma once

#include <QString>

/// The write side of the forms server's address (ServerAddress,
/// datastore/SystemDataFile.h). Every request goes there with the user's
/// login, so it has one writer: the copy of the configuration the load and
/// the server's configuration text leave (modFileOperationsPart2.cpp); no
/// other program file includes this header (ctest login_values_writers).
namespace modFileOperationsPart2::ServerAddressWrite {

/// Makes `address` the forms server's address.
void set(const QString& address);

} // namespace modFileOperationsPart2::ServerAddressWrite
