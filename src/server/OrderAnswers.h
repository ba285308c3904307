#pragma once

#include "server/RequestKinds.h"
#include "server/ServerRecords.h"

namespace modHTTP {
struct RequestAnswer;
}

#include <QList>
#include <QString>

/// The order dialog's readers of the server's answers: pure functions of the
/// answer text and the form they are asked about.
namespace OrderAnswers {

/// What a quota-list answer (kind 8) says about one form at one publisher.
struct QuotaList {
    /// The form's purchases at the publisher that still have copies in the
    /// quota, in answer order (the order the send step uses them in).
    QList<UmsatzRecord> records;
    /// Sum of those purchases' copies in the quota (summed in 64 bits: many
    /// large purchases must not wrap into a small or negative quota).
    qint64 quotaCount = 0;
    /// Copies of the form bought in every purchase of the answer, used up or
    /// not, at any publisher.
    qint64 boughtSoFar = 0;

    /// Whether both sums fit the 32-bit counts the program keeps; a list
    /// that does not is refused as a whole.
    bool fitsInt32() const;

    bool operator==(const QuotaList&) const = default;
};

/// Reads a kind-8 answer for form `formId` (matched by its absolute value)
/// and publisher `publisherId`. Records end at ";"; a last record without its
/// ";" loses its last character, as the server always closes records.
QuotaList readQuotaList(const QString& answer, qint32 formId, qint32 publisherId);

/// What a document-status answer (kind 14) says about one form.
struct DocumentStatus {
    /// The answer held a record of the form.
    bool found = false;
    /// The form's record when found, else the last record read (empty when none).
    ServerFormRecord record;
    /// The form's status on the server (record field 16) when found, else 0.
    qint16 status = 0;
};

/// Reads a kind-14 answer up to the record of form `formId` (absolute values).
DocumentStatus readDocumentStatus(const QString& answer, qint32 formId);

/// The text of the "Formular nicht lieferbar" box for a form status below 100
/// (empty for statuses without their own text).
QString notDeliverableText(qint32 status);

/// The purchase ID of a kind-4 answer: its leading number, 0 when none.
qint32 purchaseId(const QString& answer);

/// What the answer to a request that moves paid copies (a purchase, kind 4;
/// a load from the quota, kind 5; a move into the quota, kind 20) proves.
enum class TransferVerdict {
    /// The kind's answer token with its data (a purchase's number above 0):
    /// the server did it.
    Accepted,
    /// The server answered with one of its own error keywords that mean it
    /// did nothing, or the request never went out.
    NothingDone,
    /// Anything else: garbage, an HTTP error page, a cut or timed-out
    /// transfer, a cancel, a keyword that does not say the server did
    /// nothing. The server may have done it; only its own list can tell.
    Unclear,
};

/// Reads the typed answer of one such request; nothing else is consulted.
TransferVerdict transferVerdict(RequestKind kind, const modHTTP::RequestAnswer& answer);

/// True for the server's error keywords (any case) that say the request was
/// turned down before anything changed.
bool meansNothingDone(const QString& keyword);

/// One entry of an update list (kind 11): the six "|" fields, the third a date.
struct UpdateRecord {
    QString text1;
    QString text2;
    /// Date value; 0 when the field is no date.
    double date = 0;
    QString text4;
    QString text5;
    QString text6;

    bool operator==(const UpdateRecord&) const = default;
};

/// True for the update answer that says there is none.
bool isNoUpdate(const QString& answer);

/// The entries of an update answer, from index 0. Entries end at ";"; the
/// text after the last ";" is the last entry.
QList<UpdateRecord> MakeUpdateFileList(const QString& Text);

} // namespace OrderAnswers
