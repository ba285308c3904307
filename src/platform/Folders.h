#pragma once

#include "platform/FolderWatch.h"

#include <QFileDevice>
#include <QString>

#include <functional>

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

/// Creates a folder and its parents; true when it exists afterwards. Below
/// one of the program's folders (see `sharingOf`) each folder is made and
/// entered from the one above by descriptor without following a link (what
/// is not a folder there is refused, see `refuseNotAFolder`); the folders it
/// creates get that place's mode through their descriptor, and an existing
/// folder of the user's own is tightened.
bool ensureFolder(const QString& folder);

/// Logs that at `folder`, where a folder of the program belongs, stands a
/// link, a pipe or a file, which is left as it is; the user is told once
/// per data folder which place it is (a box from the window's thread only).
/// The folder is noted among those `unusableAt` reports.
void refuseNotAFolder(const QString& folder);

/// Opens `place`, one of the program's folders (see `placeOf`), as a
/// descriptor (O_DIRECTORY, the caller closes it), walked from "/" one part
/// at a time by descriptor. A link on the way, the place's own name
/// included, is followed only where no other user can have put it: in a
/// folder of root's or the user's that nobody else may write to, or in a
/// sticky one when the link is root's or the user's. A link anywhere else
/// (in a folder the user shares with a group, such as the office's shared
/// folder above a shared data folder), and anything but a folder, is
/// refused and told as `refuseNotAFolder` tells it: nothing is made in or
/// through it. With `make`, the missing parts are made (the place itself
/// 0700, its mode left to the caller; `*made` tells whether it was). -1
/// with errno when it cannot be opened (ELOOP for a refused link).
int openPlace(const QString& place, bool make = false, bool* made = nullptr);

/// The folders at, above or below `folder` that this run refused (a link,
/// a pipe or a file in their place) or could not open for another reason
/// than their absence (no right to enter them), since `forgetUnusable`.
/// Thread-safe; at most 64 are kept.
QStringList unusableAt(const QString& folder);
/// True when `folder` itself or a folder on its way was refused this run
/// (see `openPlace`; the user was told), since `forgetUnusable`.
bool refusedAtOrAbove(const QString& folder);
/// Notes `folder` among those `unusableAt` reports: a folder of the program
/// the run could not open for another reason than its absence.
void noteUnusable(const QString& folder);
/// Forgets the folders `unusableAt` reports (each start settles its folders afresh).
void forgetUnusable();

/// The run's watch of each folder `ensureFolder` makes below one of the
/// program's folders, told right after making it and before giving it its
/// mode (a test's `ScopedAfterMaking`).
struct Making final : FolderWatchSlot {};

/// Who may read what the program writes below a folder.
enum class Sharing {
    /// Not one of the program's folders: files keep what they had, or the umask's mode.
    None,
    /// The user's own data and settings: files 0600, folders 0700.
    Own,
    /// A data folder configured as shared: files 0660 and folders 2770 in the
    /// folder's group, so every user of that group can work in it.
    Group,
};

/// The data folder the start settled; `shared` when the configuration named
/// it as a folder several users share. An empty folder forgets it.
void setDataFolder(const QString& folder, bool shared);
/// How `path` (a file or folder) is protected: `Group` below the shared data
/// folder; `Own` below the settings folder, the per-user data folder, the
/// program-data folder or the settled (own) data folder; else `None`.
Sharing sharingOf(const QString& path);
/// The group id new files below a `Group` place get: that data folder's. -1 elsewhere.
long long sharedGroupOf(const QString& path);
/// The topmost of the program's folders that holds `path` (the shared data
/// folder, the user's own data and settings folders, the settled data
/// folder); empty when `path` lies in none of them.
QString placeOf(const QString& path);
/// Gives a file the program has just created (descriptor `fd`, name `path`)
/// its place's mode before anything is written: 0600 in the user's own
/// folders, 0660 in a shared data folder's group; elsewhere it stays as the
/// umask made it. By descriptor only, never by name: a name may meanwhile be
/// a link. False when the mode could not be set.
bool protectNewFile(int fd, const QString& path);

/// Windows shell folder numbers that have a place on this system. The table
/// in Folders.cpp says where each one lies.
enum Csidl : qint32 {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001a,
    CSIDL_LOCAL_APPDATA = 0x001c,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_SYSTEM = 0x0025,
    CSIDL_MYPICTURES = 0x0027,
    CSIDL_PROFILE = 0x0028,
};

/// The folder that stands in for a Windows shell folder (CSIDL number); ""
/// for a number that has no place here. The folder is named, not created.
QString specialFolder(qint32 csidl);

/// Stand-ins for the Windows profile folders: the all-users profile (the
/// same folder as CSIDL_COMMON_APPDATA, as on Windows since Vista), the
/// template of new users' homes ("/etc/skel"), the folder that holds the
/// users' homes (the parent of the home folder) and the user's home.
QString allUsersProfileFolder();
QString defaultUserProfileFolder();
QString profilesFolder();
QString userProfileFolder();

} // namespace Folders

} // namespace platform
