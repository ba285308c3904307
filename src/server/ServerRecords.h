#pragma once

#include "datastore/FormFileRecords.h"

#include <QList>
#include <QString>

/// One form of the forms server, as the forms list (kind 14) describes it. It
/// is the header record of the own form files: a downloaded form keeps it.
/// Field by field: 1 FormId, 2 PublisherId, 3 FormName (the article number,
/// sort key), 4 Version, 5 FormText (designation), 6 ChangeNotes (the form's
/// information text), 7 Price, 8 Datum8, 9 NichtLieferbarAb, 10 Datum10,
/// 11 ChangedDate (template change), 12 Datum12, 13 MaxCount, 14 InfoPage,
/// 15 ArticleInfo (change notes of the version), 16 Status, 17 Flag17,
/// 18 Locked, 19-21 Flag19-Flag21.
using ServerFormRecord = FormFileHeader;

/// One purchase of the logged-in user (kind 8 answer), plus the working count
/// of copies to move back into the server quota under it.
struct UmsatzRecord {
    qint32 ID_Umsatz = 0;
    qint32 ID_Verlag = 0;
    qint32 ID_Formular = 0;
    QString FormularName;
    /// As sent, "." as decimal point.
    QString Einzelpreis;
    QString Bezeichnung;
    qint32 Feld7 = 0;
    qint32 AnzahlKauf = 0;
    /// Copies of this purchase still in the server quota.
    qint32 Kontingent = 0;
    /// Date value (days since 30.12.1899); 0 when none.
    double Kaufdatum = 0;
    qint32 SaveAnzahl = 0;

    bool operator==(const UmsatzRecord&) const = default;
};

/// The field conversions of the two readers. None fails: an unreadable text
/// gives 0 (or false, or the text unchanged).
namespace ServerFields {

/// The leading decimal number, rounded half to even; outside 32 bits 0.
qint32 wholeNumber(const QString& text);
qint32 wholeNumber(QStringView text);
/// The same into 16 bits.
qint16 shortNumber(const QString& text);
qint16 shortNumber(QStringView text);
/// The whole text (blanks around it allowed) as a number, rounded half to
/// even; anything else, or outside 32 bits, 0.
qint32 strictWholeNumber(const QString& text);
/// -1 exactly for "1", else 0.
qint16 flag(const QString& text);
/// Ten-thousandths of an amount written with "." or "," as decimal point;
/// 0 when unreadable.
qint64 amount(const QString& text);
/// The date value of "yyyy-mm-dd", "dd.mm.yyyy", either followed by a blank
/// and "hh:nn" or "hh:nn:ss"; 0 when the text is none of these or names no
/// real date or time.
double dateValue(const QString& text);
double dateValue(QStringView text);
/// "\n" (backslash, n) becomes CR LF, then every double blank two CR LF.
QString noteText(const QString& text);
QString noteText(QStringView text);

} // namespace ServerFields

namespace ServerRecords {

/// Reads one "|"-separated record of a kind-14 answer.
ServerFormRecord readFormRecord(const QString& record);
/// The same into an existing (fresh) record.
void fillFormRecord(QStringView record, ServerFormRecord& r);

/// Reads the data of a kind-14 answer into `list`: a leading line feed
/// dropped, the first ";"-separated record always read, then every further
/// record up to the first empty one; then sorted by lower-case FormName,
/// equal numbers keeping their order. An empty text leaves `list` alone.
void SplitFormDataToArray(const QString& Text, QList<ServerFormRecord>& list);

/// Sorts by lower-case FormName (character codes), stable.
void SortFormList(QList<ServerFormRecord>& list);

/// "1 Formular", "12 Formulare".
QString FormCountText(qsizetype count);

/// Reads one "|"-separated record of a kind-8 answer (SaveAnzahl 0).
UmsatzRecord readPurchaseRecord(const QString& record);

/// Reads the data of a kind-8 answer: records cut at ";" and trimmed of
/// blanks; the first is read even when empty, a closing ";" adds none.
QList<UmsatzRecord> SFKunden_Dokumente(const QString& Text);

} // namespace ServerRecords
