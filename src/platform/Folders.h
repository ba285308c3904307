#pragma once

#include <QString>

namespace platform {

/// Where the program's folders lie on this system. All follow the XDG
/// variables, so tests and the demo run redirect them by environment.
namespace Folders {

/// Folder of the per-user settings files (the registry stand-in, "XDG_CONFIG_HOME/Ferrovant").
QString configFolder();
/// Folder of the per-user data ("XDG_DATA_HOME/Ferrovant").
QString dataFolder();
/// The system temp folder (TMPDIR, else /tmp), without a trailing "/".
QString tempFolder();
/// The folder that stands in for the Windows system folder: a folder of our
/// own under the data location, since nothing may write into /usr.
QString systemFolder();
/// The folder of the running program file.
QString programFolder();
/// Replaces the program folder (tests, the demo environment); empty restores it.
void setProgramFolder(const QString& folder);

/// Creates a folder and its parents; true when it exists afterwards.
bool ensureFolder(const QString& folder);

} // namespace Folders

} // namespace platform
