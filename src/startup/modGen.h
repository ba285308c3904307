#pragma once

#include <QString>

/// General start-up services.
namespace modGen {

/// Settles the program's folders once per start: `DataPath` from the setting
/// "Path" (one closing "/" removed), `TempPath` (the program-data folder
/// followed by "temp"), `InstallPath` from the setting "InstallDir" ("" when
/// missing) and, when "ferrovantconfig.txt" names a program-data folder,
/// `ConfigDataPath`, with `DataPath` then set to that folder too.
///
/// Afterwards the final `DataPath` holds the folders "Formulare",
/// "Formulare/EigeneFormulare", "Formulare/Tpl", "Fvl", "Fvs" and "adp"
/// (unless they cannot be created). A product key without the maker marker
/// gets "Company", "Path" and "Forms". A data folder that is the installation
/// folder is given up for the program-data location's "Quembrik/Ferrovant",
/// and the form PDFs "1.pdf" to "999.pdf" of the installation folder move
/// there (deleted where the new folder already holds the name); the setting
/// "Path" keeps the old folder. Reports nothing: every failing step is
/// skipped.
void InitDataFolders();

/// True when the data folder the last InitDataFolders settled was refused:
/// at its name or on its way stands a link another user could have put, or
/// something else than a folder. Nothing was made there and the user was
/// told (platform::Folders::openPlace).
bool DataFolderRefused();

/// Removes the temporary files of saves that killed runs left in the folders
/// the program writes: the data folder itself, its subfolders above (the forms
/// folder with its groups and templates below it), "system", and the
/// settings folder. Only files of the atomic writer's naming whose process is
/// gone go (platform::AtomicFile::removeStaleTemporaries; another computer's,
/// on a shared data folder, once unchanged for kOtherComputerStaleSecs); nothing else in
/// those folders and no other folder is touched. Returns how many went.
int RemoveStaleTemporaries();

/// At the end of a run: removes the program's files from the temp folder the
/// last InitDataFolders settled, when `TempPath` still names it. Returns how
/// many went.
int EmptyTempFolder();

} // namespace modGen

#include <QList>

// ExpandPlaceholders lives below, where the request layer reaches it too.
#include "datastore/ExpandPlaceholders.h"

class QLabel;
class QWidget;

namespace modGen {

/// Fills the main window's forms list with the local forms of `issuer`
/// (below 1 counts as 1), "Keine Formulare" when there are none, and selects
/// the form named in `fileText` (a ".fvf" path; quoted paths are taken whole)
/// or switches to its issuer. Enables the window.
void FillFormsList(qint32 issuer, const QString& fileText);
/// The issuer of the last fill (the window refills with it).
qint32 FormsListIssuer();
/// The form file a text names for FillFormsList; "" when none.
QString FormFileInText(const QString& fileText);

/// Gives both header labels the configured header colours (items 1 and 2)
/// and the window's full width.
void SetHeaderColors(QWidget* window, QLabel* label1, QLabel* label2);

/// The program temp folder the last InitDataFolders settled; "" before.
QString SettledTempPath();

/// A new empty registered temporary file.
QString GetNewTempFileName();

} // namespace modGen
