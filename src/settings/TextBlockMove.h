#pragma once

#include <QString>

/// Saving the settings with a new place for the text-block file: asks whether
/// to copy the file there and copies it without ever losing a file.
namespace TextBlockMove {

/// True when both names lead to the same file (links and ".." resolved; a
/// name that differs only in case is another file on this file system).
bool SameFile(const QString& oldFile, const QString& newFile);

/// The German reason for a failed copy, by the copy's error number.
QString CopyErrorText(int error);

/// The move step. Returns true when the new place may be configured: the
/// user declined the copy, kept the file already there, or the copy
/// succeeded. False when the place did not change or the copy failed (after
/// "Fehler beim Kopieren"). The old file is never changed or removed; the file
/// at the new place is replaced only by a complete, compared copy.
bool Run(const QString& oldFile, const QString& newFile);

} // namespace TextBlockMove
