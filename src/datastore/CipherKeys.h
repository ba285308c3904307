#pragma once

#include <QString>

/// The two key texts of the data cipher. They are not compiled in: they live in
/// a setting of the settings store, seeded on first use from the defaults file
/// installed beside the program. Every file format depends on their values.
namespace CipherKeys {

/// Key of every data file, form payload and encrypted setting (22 characters).
QString FileKey();
/// Key of the password field of an own form file and of old publisher files (39 characters).
QString PasswordKey();
/// Replaces both keys for this process (tests use keys of their own).
void setKeys(const QString& fileKey, const QString& passwordKey);
/// Forgets keys set or read before, so the next call reads the setting again.
void reset();

} // namespace CipherKeys
