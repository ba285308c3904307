#pragma once

#include <QByteArray>
#include <QString>

namespace BinaryRecord {
class Reader;
class Writer;
} // namespace BinaryRecord

/// One form in a forms stock: paid copies on this PC, the latest purchase,
/// the total bought, the server quota left, the form's server status and the
/// dates of the last purchase and the last paid print. Fields in file order.
///
/// Dates are kept as their stored 8-byte values (days since 30.12.1899, the
/// time of day as fraction; BinaryRecord::fromOleDate reads them), and the
/// reserved fields as their bytes, so a record read and written again gives
/// the same bytes.
struct FormCounterRecord {
    qint32 FormID = 0;            ///< the server's form number; 0 marks a free record
    QString FormName;             ///< the form's name as bought
    qint32 PCCount = 0;           ///< paid copies stored on this PC
    qint32 LastPurchaseCount = 0; ///< quantity of the latest purchase
    qint32 TotalBought = 0;       ///< copies bought so far in total
    qint32 QuotaCount = 0;        ///< copies left in the server quota
    double LastPrintDate = 0.0;   ///< date value of the last paid print
    double LastPurchaseDate = 0.0; ///< date value of the latest purchase
    qint32 Reserved1 = 0;         ///< kept and written back
    qint32 Reserved2 = 0;         ///< kept and written back
    qint16 ServerStatus = 0;      ///< the form's status on the forms server
    char ReservedChar = '\0';     ///< one stored character, kept as its byte
    QByteArray ReservedBlock = QByteArray(ReservedBlockSize, '\0'); ///< always ReservedBlockSize bytes
    QString ReservedText1;        ///< kept and written back
    QString ReservedText2;        ///< kept and written back
    QString ReservedText3;        ///< kept and written back

    static constexpr int ReservedBlockSize = 24;
    /// Bytes of a record whose texts are all empty: no record is shorter.
    static constexpr qint64 MinimumSize = 4 + 2 + 4 * 4 + 2 * 8 + 2 * 4 + 2 + 1 + ReservedBlockSize + 3 * 2;

    bool operator==(const FormCounterRecord&) const = default;

    /// Reads one record; check reader.ok() afterwards.
    static FormCounterRecord read(BinaryRecord::Reader& reader);
    /// Writes the record. A ReservedBlock of another size is written cut or
    /// zero-filled to ReservedBlockSize bytes.
    void write(BinaryRecord::Writer& writer) const;
};
