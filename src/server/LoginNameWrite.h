#pragma once

#include <QString>

/// The write side of the logged-in user's name (modDefinitions::LoginUserName,
/// server/ServerState.h). The money rules read the name, so it has one
/// writer: the login state (LoginState::SetLoginUserName); no other program
/// file includes this header (ctest login_values_writers).
namespace modDefinitions::LoginNameWrite {

/// Makes `name` the logged-in user's name; an empty one ends it.
void set(const QString& name);

} // namespace modDefinitions::LoginNameWrite
