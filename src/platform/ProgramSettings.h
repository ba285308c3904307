#pragma once

#include <QString>

/// The product key and the names of its values. Every reader and writer of a
/// setting uses these, so each name has one spelling; they sit below every
/// library that reads or writes a setting. Names compare without regard to
/// case; these spellings are the ones written.
namespace ProgramSettings {

/// The product key (below HKEY_LOCAL_MACHINE) that holds the program's settings.
inline const QString ProductKey = QStringLiteral("Software\\Quembrik\\Ferrovant Formular Manager\\");
/// The product key's subkey with the two key texts of the cipher.
inline const QString CipherKey = ProductKey + QStringLiteral("Cipher");

/// Days between automatic form-update checks; "14" when its number is 0.
inline const QString AutoFormInterval = QStringLiteral("AutoFormInterval");
/// "0" no automatic updates; else 1 (update present forms) + 2 (load new forms).
inline const QString AutoFormUpdate = QStringLiteral("AutoFormUpdate");
/// "1": form updates run without asking.
inline const QString AutoFormSilent = QStringLiteral("AutoFormSilent");
/// Day of the next due form-update check, "dd.mm.yyyy".
inline const QString AutoFormDate = QStringLiteral("AutoFormDate");
/// "1": the form update runs at program start; "0": at program end.
inline const QString UpdateFormsAtStart = QStringLiteral("UpdateFormsAtStart");
/// "1": the quota is queried whenever a form is loaded.
inline const QString AutoRequestContingent = QStringLiteral("AutoRequestContingent");
/// Program-update state of the configuration check; "0" = no newer version.
inline const QString UpdateStatus = QStringLiteral("UpdateStatus");
/// Newest program version that the server offers.
inline const QString VersionUpdate = QStringLiteral("VersionUpdate");
/// Version of the program that ran last, "major.minor.revision".
inline const QString Version = QStringLiteral("Version");
/// The data folder.
inline const QString Path = QStringLiteral("Path");
/// The installation folder (written by the installer).
inline const QString InstallDir = QStringLiteral("InstallDir");
/// Maker marker, "QMB".
inline const QString Company = QStringLiteral("Company");
/// The data folder followed by the forms folder.
inline const QString Forms = QStringLiteral("Forms");
/// The issuer to start with when the command line names none (decimal text).
inline const QString LastIssuer = QStringLiteral("LastIssuer");
/// The user's postal code, encrypted with the file key.
inline const QString PlParameter = QStringLiteral("PlParameter");
/// Width of the main window's forms-list pane in twips.
inline const QString FilesList = QStringLiteral("FilesList");
/// In the issuer's subkey: number of the last form news the user chose to read.
inline const QString NewsCode = QStringLiteral("NewsCode");
/// Publication number of the ad definition file taken last, encrypted with the file key.
inline const QString puCode = QStringLiteral("puCode");
/// "0", written at each start.
inline const QString OpenFerrovant = QStringLiteral("OpenFerrovant");
/// "1", written at each start.
inline const QString GEV = QStringLiteral("GEV");

} // namespace ProgramSettings
