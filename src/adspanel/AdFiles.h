#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

/// The files the ads panel reads to show an ad. What a pack brings never
/// names them: the load writes each banner into the run's private temp folder
/// (clsFVF::RunTempFolder), and the display reads nothing else.
namespace AdFiles {

/// The bytes of a file to show: a regular file (no link, pipe or device)
/// directly in the run's temp folder, of at most AdPack::MaxPackBytes.
/// nullopt for anything else, at once: a pipe without a writer is not waited for.
std::optional<QByteArray> readShown(const QString& file);

/// Copies a file the host names (ShowSingleFile) into a new file of the run's
/// temp folder, for the display to read: a regular file, links followed, of
/// at most AdPack::MaxPackBytes. The copy's path, empty when nothing was copied.
QString copyForDisplay(const QString& file);

} // namespace AdFiles
