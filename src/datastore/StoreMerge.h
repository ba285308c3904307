#pragma once

#include "datastore/FormCounterList.h"
#include "datastore/UserRecord.h"

#include <QList>

/// Bringing this program's changes of a data file onto what another program
/// in the same data folder wrote meanwhile.
///
/// Each takes three states of one file: `base` (the file as this program last
/// read or wrote it), `mine` (the table in memory, base plus this program's
/// changes) and `fresh` (the file as it is now, re-read under its lock), and
/// gives `fresh` with this program's changes applied. Copies are counts both
/// programs change: their differences (PCCount, TotalBought) are added, so
/// neither program's bookings are lost. Any other value this program changed
/// replaces the file's; a value it left alone keeps what the file holds.
/// Records are matched by FormID and UserID; nothing is ever removed.
namespace StoreMerge {

FormCounterList counters(const FormCounterList& base, const FormCounterList& mine, FormCounterList fresh);

QList<UserRecord> users(const QList<UserRecord>& base, const QList<UserRecord>& mine, QList<UserRecord> fresh);

/// The bytes of a file as they are now; empty when it cannot be read. A
/// writer keeps them with the table it read or wrote: while the file still
/// holds the same bytes, nobody else wrote it, and no re-read is needed.
QByteArray bytesOf(const QString& file);

} // namespace StoreMerge
