/*
 * Builds the INI path from InstallPath and ProgramName, then reads one value of the "FV" section
 * through platform::IniFile, cuts it at the first NUL and trims blanks at both ends.
 */
#include "startup/ProcessesIni.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace Processes {
namespace {

// The largest value readString may return, and also the length of the blank text given back when
// the file is missing.
constexpr int kBufferSize = 255;

// Trims only the space character, unlike QString::trimmed, so tabs and line breaks stay: "  a b  "
// gives "a b".
QString trimSpaces(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

} // namespace

QString IniFileName()
{
    const QString name = ProgramName + QStringLiteral(".ini");
    if (ProgramName.contains(QLatin1Char('/')) || ProgramName.contains(QLatin1Char('\\'))
        || ProgramName.contains(QChar(0)))
        return QString();
    // With an empty InstallPath the name lands under the root, e.g. "/Name.ini".
    return InstallPath.isEmpty() ? QLatin1Char('/') + name : platform::joinPath(InstallPath, name);
}

QString ReadIniValue(const QString& key, const QString& defaultText)
{
    const QString file = IniFileName();
    if (file.isEmpty() || !FVF().FileExists(file))
        return QString(kBufferSize, QLatin1Char(' '));
    QString value = platform::IniFile::readString(file, IniSection, key, defaultText, kBufferSize);
    const qsizetype nul = value.indexOf(QChar(0));
    if (nul >= 0)
        value.truncate(nul);
    return trimSpaces(value);
}

} // namespace Processes
