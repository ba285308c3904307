#pragma once

#include <QString>

namespace platform {

/// INI files with the rules of the Windows profile-string functions, which
/// the program's INI file and its hand-edited copies follow: "[Section]" lines
/// and "key=value" lines, section and key names compared without regard to
/// case, the first matching section and key win, lines beginning with ";" are
/// comments. The text is Windows-1252; lines end with CR LF (LF alone is read
/// too). Not the QSettings dialect: nothing is escaped.
namespace IniFile {

/// The value of `key` in `section`, as GetPrivateProfileString returns it:
/// blanks at both ends removed, then one pair of enclosing double or single
/// quotes removed. A missing file, section or key gives `defaultValue` with
/// its trailing blanks removed. The result is cut to `size` - 1 characters, as
/// a buffer of `size` characters would hold it; `size` 0 or less gives "".
QString readString(const QString& fileName, const QString& section, const QString& key,
                   const QString& defaultValue, int size);

/// Writes `key`=`value` into `section`, as WritePrivateProfileString does: a
/// missing file, section or key is created (the folder must exist), an existing
/// key's line is replaced, every other line stays byte for byte. The file is
/// replaced atomically. Characters outside Windows-1252 are written as "?".
/// False when the file could not be read or written, or when a name or the
/// value holds a line break or NUL (it would break the file's lines).
bool writeString(const QString& fileName, const QString& section, const QString& key,
                 const QString& value);

} // namespace IniFile

} // namespace platform
