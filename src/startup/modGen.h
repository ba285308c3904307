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

} // namespace modGen
