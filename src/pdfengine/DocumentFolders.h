#pragma once

#include <QString>

/// Where the file dialogs of the shown document start and what name they
/// propose: the open dialog, the save dialog and the PDF output's dialog.
namespace DocumentFolders {

/// The folder the open dialog starts in: the folder of the file last chosen
/// in one of these dialogs this run, else the user's own forms folder
/// (configuration item 53).
QString openFolder();

/// The folder a save dialog starts in: the folder last chosen, unless it lies
/// in the forms folder, whose files the program never writes (empty then:
/// the picker starts in the user's documents folder).
QString saveFolder();

/// Notes the folder of a file the user chose in one of these dialogs.
void noteChosen(const QString& file);

/// The name proposed for saving the document under `suffix` (without dot):
/// the own name of the user's file; for a form of the forms folder, or no
/// file, the form's name; "Dateiname" when neither says anything. Characters
/// a file name cannot hold become "_".
QString proposal(const QString& documentFile, const QString& formName, const QString& suffix);

/// Forgets the folder last chosen (tests).
void reset();

} // namespace DocumentFolders
