#pragma once

#include <QString>

/// The program's INI file: `InstallPath` + "/" + `ProgramName` + ".ini",
/// section "FV" (keys `Reader`, `WrongReaders`, `WrongReader1` ...).
namespace Processes {

/// The INI file's section.
inline const QString IniSection = QStringLiteral("FV");

/// Full name of the INI file. Empty when `ProgramName` is no plain file name
/// (it comes from the configuration, which the server may change; a name
/// with a path separator must not lead the reader to another folder).
QString IniFileName();

/// The value of `key` in section "FV", trimmed, at most 254 characters;
/// `defaultText` when the key is missing. When the INI file does not exist the
/// result is 255 blanks, not the default: callers trim it.
QString ReadIniValue(const QString& key, const QString& defaultText);

} // namespace Processes
