#pragma once

#include <QString>

/// Shell special folders, profile folders and the program-data folder.
///
/// Windows folder numbers resolve through platform::Folders, whose table says
/// where each one lies here. Paths keep their case: on this system two names
/// that differ in case are two folders. No member throws; a folder that has no
/// place here gives "".
class clsSpecialFolders {
public:
    /// The folder for a Windows shell folder number; "" when it has none here.
    QString GetSpecialFolder(qint32 CSIDL);
    /// The folder shared by all users (the program-data location).
    QString GetAllUsersprofileDir();
    /// The template folder of new users' homes.
    QString GetDefaultUserProfileDir();
    /// The folder that holds the users' homes.
    QString GetProfilesDir();
    /// The running user's home folder.
    QString GetUserProfileDir();
    /// The home folder followed by "Ferrovant".
    QString GetUserFerrovantDir();
    /// The machine's program-data location (CSIDL_COMMON_APPDATA).
    QString GetCommonDataDir();
    /// The text before the first NUL of sInput; the whole text without one.
    QString StripTerminator(const QString& sInput);

    /// Creates and returns the program-data folder: the folder that the key
    /// `FVProgramDataPath` of "ferrovantconfig.txt" beside the program names,
    /// or else GetCommonDataDir followed by "Quembrik/Ferrovant". Its "temp"
    /// folder is created too. A named folder that differs from
    /// GetCommonDataDir also becomes `DataPath` and `ConfigDataPath`. Folders
    /// that cannot be created are skipped silently.
    QString CreatAllUsersFerrovantDir();

    /// Removes the folder "ferrovant/temp" below GetAllUsersprofileDir when
    /// it is empty; errors are ignored. Always false.
    bool DeleteAllUsersFerrovantTempDir();
};
