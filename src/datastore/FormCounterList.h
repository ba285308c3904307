#pragma once

#include "datastore/FormCounterRecord.h"

#include <QList>

class QIODevice;
namespace BinaryRecord {
class Reader;
}

/// A forms stock: a format version and one record per form. A stock without
/// forms holds one zero-filled record.
///
/// Its file content (before encryption): Version (4 bytes), the array head
/// (2-byte dimension count, always 1; 4-byte record count n; 4-byte lower
/// bound, 0), then n records in the layout of FormCounterRecord.
struct FormCounterList {
    /// The version of the current format.
    static constexpr qint32 CurrentVersion = 1;

    qint32 Version = 0;
    QList<FormCounterRecord> Items;

    bool operator==(const FormCounterList&) const = default;

    /// Replaces this list by the list that device holds from its position on,
    /// whatever its Version. Returns 0; on a failure the list stays as it was
    /// and the result is the run-time error number: 321 for a dimension count
    /// other than 1 or a negative record count, 62 when the records announced
    /// cannot fit in the bytes left or a record runs past the end, 57 for a
    /// read error.
    int read(QIODevice& device);
    /// The same from a reader's position; the reader stays failed on a failure.
    int read(BinaryRecord::Reader& reader);

    /// Writes the list in the layout above. Returns 0 or the first write
    /// error's number (6 for a text too long for its length field).
    int write(QIODevice& device) const;
};

/// The forms stock of this installation; changed only by its loaders and
/// writers and CopyBooking (StoreTables.h).
const FormCounterList& FormsStock();
