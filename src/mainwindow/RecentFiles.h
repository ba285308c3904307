#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/// The recent-files list of the File menu as plain data, so its rules are
/// tested without the window: at most ten paths, the most recent first.
/// `mdfMain` keeps one list and shows it as the menu's `mFiles` entries.
namespace RecentFiles {

/// Entries the list keeps; adding one more drops the oldest.
constexpr qsizetype MaxEntries = 10;
/// Bytes one stored text may have; a longer one marks the store as damaged.
constexpr qint32 MaxTextBytes = 4096;

/// The store "Fvs/Ofl.rda" of the data folder.
QString StorePath();

/// What two paths are compared by: the canonical path (links resolved), or
/// the absolute clean path of a file that does not exist. Letter case counts,
/// as it does for the file system.
QString ComparisonKey(const QString& path);

/// Whether `path` is in the list; a found entry moves to the top, the others
/// keep their order, and the entry keeps its own spelling.
bool Find(QStringList& list, const QString& path);
/// Puts `path` at the top unless Find has it already; beyond MaxEntries the
/// oldest entry falls out. An empty path adds nothing.
void Add(QStringList& list, const QString& path);
/// Removes the entry at `position` (1 is the top); other positions do nothing.
void Remove(QStringList& list, qint32 position);

/// The menu caption of an entry: "&<position> <path>", an "&" of the path doubled.
QString Caption(qint32 position, const QString& path);

/// The store's bytes: ten texts in position order (missing ones empty), each
/// a 32-bit little-endian length and that many UTF-8 bytes.
QByteArray Encode(const QStringList& list);
/// The ten texts of a store, or false (and an empty list) when the bytes are
/// not exactly ten well-formed texts.
bool Decode(const QByteArray& bytes, QStringList* texts);

} // namespace RecentFiles
