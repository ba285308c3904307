#pragma once

#include <QList>
#include <QString>

class QIODevice;
namespace BinaryRecord {
class Reader;
}

/// A record of a forms stock written before the stock carried a version.
/// Read only: the forms-stock loader reads such a list when the current
/// format does not fit, and modKonvertierungen::ConvertOldFormsData turns it
/// into the current stock. Fields in file order; dates as their stored
/// 8-byte values.
struct OldFormCounterRecord {
    qint32 FormID = 0;
    QString FormName;
    qint32 PCCount = 0;
    qint32 LastPurchaseCount = 0;
    qint32 TotalBought = 0;
    double LastPrintDate = 0.0;
    double LastPurchaseDate = 0.0;
    qint32 Unnamed1 = 0; ///< becomes Reserved1 of the current record
    qint32 Unnamed2 = 0; ///< becomes Reserved2 of the current record
    qint16 ServerStatus = 0;
    char ReservedChar = '\0';

    /// Bytes of a record with an empty FormName: no record is shorter.
    static constexpr qint64 MinimumSize = 4 + 2 + 3 * 4 + 2 * 8 + 2 * 4 + 2 + 1;

    bool operator==(const OldFormCounterRecord&) const = default;

    /// Reads an old stock from device's position: the array head (2-byte
    /// dimension count, 4-byte record count, 4-byte lower bound) and the
    /// records. Returns 0 and replaces list; otherwise list stays as it was
    /// and the result tells why the bytes are no old stock: 321 for a
    /// dimension count other than 1 or a negative count, 62 when the records
    /// announced cannot fit in the bytes left or one runs past the end, 57 for
    /// a read error.
    static int readList(QIODevice& device, QList<OldFormCounterRecord>& list);
    /// The same from a reader's position.
    static int readList(BinaryRecord::Reader& reader, QList<OldFormCounterRecord>& list);
};
