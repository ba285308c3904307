#include "startup/ProcessesIni.h"

#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace Processes {
namespace {

constexpr int kBufferSize = 255;

} // namespace

QString IniFileName()
{
    const QString name = ProgramName + QStringLiteral(".ini");
    if (ProgramName.contains(QLatin1Char('/')) || ProgramName.contains(QLatin1Char('\\'))
        || ProgramName.contains(QChar(0)))
        return QString();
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
    return platform::trimBlanks(value);
}

} // namespace Processes
