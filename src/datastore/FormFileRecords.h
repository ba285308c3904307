#pragma once

#include <QByteArray>
#include <QString>

#include "datastore/BinaryRecord.h"

/// The header records of the own form file ".fvf". Every field is carried as
/// it is stored, so a record read and written again gives the same bytes:
/// dates stay 8-byte date values (days since 30.12.1899), the price stays the
/// stored currency integer, reserved blocks stay the bytes read (zero in
/// records the program builds itself).

/// Nested in the header; filled by the download unpacker, carried unchanged by
/// the engine.
struct FormFileExtra {
    qint32 ExtraNumber = 0;
    QString ExtraText1;
    QString ExtraText2;
    qint32 ExtraValue1 = 0;
    qint32 ExtraValue2 = 0;
    QString ExtraText3;
    /// 12 bytes.
    QByteArray ExtraBlock = QByteArray(12, '\0');
    QString ExtraText4;
    QString ExtraText5;
    QString ExtraText6;

    bool operator==(const FormFileExtra&) const = default;
};

/// The header of a form file; see the field comments for what the program
/// relies on.
struct FormFileHeader {
    /// Form number; a downloaded form lies in the forms folder as "<FormId>.fvf".
    qint32 FormId = 0;
    qint32 PublisherId = 0;
    /// Shown as the document name.
    QString FormName;
    /// Below 1 marks a file saved by a user, which carries a FormFileSaveInfo.
    qint32 Version = 0;
    QString FormText;
    QString ChangeNotes;
    /// Currency: the amount times 10000. 0 makes the form a free form.
    qint64 Price = 0;
    /// 24 bytes.
    QByteArray ReservedA = QByteArray(24, '\0');
    /// Date value (days since 30.12.1899); 0 when unset.
    double ChangedDate = 0;
    /// 8 bytes.
    QByteArray ReservedB = QByteArray(8, '\0');
    qint16 MaxCount = 0;
    /// 4 bytes.
    QByteArray ReservedC = QByteArray(4, '\0');
    /// Non-zero: the form must not be opened.
    qint16 Locked = 0;
    /// 6 bytes.
    QByteArray ReservedD = QByteArray(6, '\0');
    /// One byte.
    char ReservedChar = '\0';
    QString ReservedText;
    /// Address of the form's information page.
    QString InfoPage;
    QString ArticleInfo;
    FormFileExtra Extra;

    bool operator==(const FormFileHeader&) const = default;

    // The members the forms server fills inside the reserved blocks (one
    // server form record is the header of the downloaded file). They read and
    // write the blocks' bytes in place, little-endian, so a record keeps its
    // stored bytes; a block of the wrong size reads as 0 and is not written.
    // Dates are date values (days since 30.12.1899), flags -1 or 0.

    /// ReservedA bytes 0-7: carried, not interpreted.
    double Datum8() const;
    void setDatum8(double value);
    /// ReservedA bytes 8-15: the date from which the form is no longer delivered; 0 = deliverable.
    double NichtLieferbarAb() const;
    void setNichtLieferbarAb(double value);
    /// ReservedA bytes 16-23: carried, not interpreted.
    double Datum10() const;
    void setDatum10(double value);
    /// ReservedB: carried, not interpreted.
    double Datum12() const;
    void setDatum12(double value);
    /// ReservedC bytes 0-1: the form's status on the server (below 30 not
    /// listed, above 30 updatable, 50 loadable, 100 orderable).
    qint16 Status() const;
    void setStatus(qint16 value);
    /// ReservedC bytes 2-3: carried, not interpreted.
    qint16 Flag17() const;
    void setFlag17(qint16 value);
    /// ReservedD bytes 0-1, 2-3, 4-5: carried, not interpreted.
    qint16 Flag19() const;
    void setFlag19(qint16 value);
    qint16 Flag20() const;
    void setFlag20(qint16 value);
    qint16 Flag21() const;
    void setFlag21(qint16 value);
};

/// Save data of a form file written by the program.
struct FormFileSaveInfo {
    qint32 SavedFormId = 0;
    qint32 SavedPublisherId = 0;
    /// The header's Version just before the save made it negative.
    qint32 SavedVersion = 0;
    QString SaveText1;
    /// Date values (days since 30.12.1899).
    double SavedAt = 0;
    double CreatedAt = 0;
    QString SaveText2;
    QString SaveText3;
    QString SaveText4;
    QString SaveText5;
    /// In a file: the upper-case hexadecimal text the string cipher makes of the
    /// password with the password key; empty for no password.
    QString Password;
    QString SaveText6;
    qint32 SaveCount = 0;
    QString SaveText7;
    QString SaveText8;
    QString SaveText9;
    /// 12 bytes.
    QByteArray SaveReserved = QByteArray(12, '\0');

    bool operator==(const FormFileSaveInfo&) const = default;
};

/// Reading and writing the records field after field, without gaps. Readers
/// stop at the first failure (see BinaryRecord::Reader) and leave the record
/// partly filled; the caller checks the reader. Writers fail with 6 for a text
/// longer than a 2-byte length can hold, and for a reserved block of the
/// wrong size.
namespace FormFileRecords {

void read(BinaryRecord::Reader& in, FormFileExtra& record);
void read(BinaryRecord::Reader& in, FormFileHeader& record);
void read(BinaryRecord::Reader& in, FormFileSaveInfo& record);

void write(BinaryRecord::Writer& out, const FormFileExtra& record);
void write(BinaryRecord::Writer& out, const FormFileHeader& record);
void write(BinaryRecord::Writer& out, const FormFileSaveInfo& record);

} // namespace FormFileRecords
