#pragma once

#include <QString>

namespace platform {

/// `text` without the blanks (" " only) at both ends, as the system trims:
/// tabs and line breaks stay, unlike QString::trimmed().
QString trimBlanks(const QString& text);

/// A name that another user could have written (into a file of a shared
/// folder) as it may appear inside the program's own sentences: letters,
/// digits and the marks ". - _ @ $" only, as user and computer names are
/// made of, cut to `most` characters with "…" where longer. Empty when the
/// text holds anything else (a blank, a quote, a control, separator or
/// direction character, an unpaired surrogate): such a text is no name but
/// words of its own, and is never shown as one.
QString plainName(const QString& text, int most = 32);

} // namespace platform
