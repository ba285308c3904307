/*
 * Turns the order dialog's server answers into values. Records are split at ";" and fields at "|",
 * and ServerRecords parses each purchase or form record. readQuotaList sums purchases of one form,
 * and readDocumentStatus stops at that form's record. transferVerdict combines the answer's
 * failure state, acceptedAs and meansNothingDone into one of three verdicts. MakeUpdateFileList
 * reads each update entry into six fixed fields.
 */
#include "server/OrderAnswers.h"

#include "server/modHTTP.h"

#include <QStringList>

#include <cstdlib>
#include <limits>

namespace OrderAnswers {

namespace {

QString blanksTrimmed(QStringView v)
{
    // Only spaces are stripped; tabs and line feeds stay, unlike QStringView::trimmed.
    while (!v.isEmpty() && v.front() == u' ')
        v = v.mid(1);
    while (!v.isEmpty() && v.back() == u' ')
        v.chop(1);
    return v.toString();
}

qint32 absolute(qint32 v)
{
    // The absolute value of the lowest number does not exist; it matches nothing.
    return v == std::numeric_limits<qint32>::min() ? -1 : std::abs(v);
}

} // namespace

bool QuotaList::fitsInt32() const
{
    constexpr qint64 lowest = std::numeric_limits<qint32>::min();
    constexpr qint64 highest = std::numeric_limits<qint32>::max();
    // Both 64-bit sums must lie in the qint32 range.
    return quotaCount >= lowest && quotaCount <= highest && boughtSoFar >= lowest && boughtSoFar <= highest;
}

QuotaList readQuotaList(const QString& answer, qint32 formId, qint32 publisherId)
{
    QuotaList out;
    QStringView rest = QStringView(answer).trimmed();
    const qint32 form = absolute(formId);
    while (!rest.isEmpty()) {
        QStringView record;
        const qsizetype p = rest.indexOf(u';');
        // For a last record "a|b;", p is size−1 and chopped(1) drops the ";", giving "a|b".
        if (p < 0 || p == rest.size() - 1) {
            record = rest.chopped(1);
            rest = {};
        } else {
            record = rest.left(p);
            rest = rest.mid(p + 1);
        }
        QStringList fields;
        // Each field is stripped of spaces and rejoined, so readPurchaseRecord sees "a|b" for " a
        // | b ".
        for (QStringView f : record.split(u'|'))
            fields << blanksTrimmed(f);
        const UmsatzRecord r = ServerRecords::readPurchaseRecord(fields.join(u'|'));
        // The record's form ID is compared as read, against the absolute value of formId.
        if (r.ID_Formular != form)
            continue;
        // Every record of the form counts toward boughtSoFar, at any publisher and with or without
        // quota.
        out.boughtSoFar += r.AnzahlKauf;
        // Only purchases at this publisher with at least one copy left in the quota are kept and
        // summed into the quota.
        if (r.ID_Verlag == publisherId && r.Kontingent >= 1) {
            out.records << r;
            out.quotaCount += r.Kontingent;
        }
    }
    return out;
}

DocumentStatus readDocumentStatus(const QString& answer, qint32 formId)
{
    DocumentStatus out;
    QStringView rest(answer);
    const qint32 form = absolute(formId);
    while (!rest.isEmpty()) {
        const qsizetype p = rest.indexOf(u';');
        const QStringView record = p < 0 ? rest : rest.left(p);
        // Text after the last ";" is read as one more record.
        rest = p < 0 ? QStringView() : rest.mid(p + 1);
        // The record is reset each time so fields from the previous record do not carry over.
        // Without a match, the last record read remains.
        out.record = ServerFormRecord();
        ServerRecords::fillFormRecord(record, out.record);
        // Both sides are compared as absolute values; the first matching record ends the search.
        out.record.FormId = absolute(out.record.FormId);
        if (out.record.FormId == form) {
            out.found = true;
            out.status = out.record.Status();
            break;
        }
    }
    return out;
}

QString notDeliverableText(qint32 status)
{
    // Statuses other than 10, 30, 50 and 70 have no text of their own.
    switch (status) {
    case 10:
        return QStringLiteral("Dieses Formular ist nicht mehr auf dem Formularserver vorhanden.");
    case 30:
    case 50:
    case 70:
        return QStringLiteral("Dieses Formular kann zur Zeit nicht geladen werden.");
    default:
        return QString();
    }
}

qint32 purchaseId(const QString& answer)
{
    return ServerFields::wholeNumber(answer);
}

bool meansNothingDone(const QString& keyword)
{
    // The server checks the login, the account, the publisher and the
    // purchase before it changes a count, and names the check that failed.
    // Not here: a failure on its own side ("dberror", "syntax", ...) may come
    // after the change, and "404", "500", "noconnection" and "unknown" are
    // words for transfer faults, not answers of the server.
    static const char* const kNothingDone[] = {
        "wrongdata",
        "id_error",
        "wrongpassword",
        "nousername",
        "nopassword",
        "nonsuchuser",
        "userjustrecorded",
        "userdeleted",
        "userlockedout",
        "documentstatuserror",
        "kundenstatuserror",
        "umsatzstatuserror",
        "umsatzuebrigerror",
        "notverlagskunde",
        "verlagskundestatuserror",
        "umsatzanzahlerror",
        "nodocument",
        "nochanges",
        "nopermission",
    };
    // The keyword is trimmed and lowered, so " WrongData " matches "wrongdata".
    const QString key = keyword.trimmed().toLower();
    for (const char* k : kNothingDone) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

TransferVerdict transferVerdict(RequestKind kind, const modHTTP::RequestAnswer& answer)
{
    using Failure = modHTTP::RequestAnswer::Failure;
    // Refused by the layer: another request waited, nothing went out.
    if (answer.failure == Failure::Refused)
        return TransferVerdict::NothingDone;
    if (answer.acceptedAs(kind)) {
        if (kind != RequestKind::Purchase)
            return TransferVerdict::Accepted;
        // A purchase is made only when the server names it.
        return purchaseId(answer.body) > 0 ? TransferVerdict::Accepted : TransferVerdict::Unclear;
    }
    // Only a delivered answer that was rejected with a listed keyword proves the server changed
    // nothing.
    if (answer.failure == Failure::Rejected && answer.delivered && meansNothingDone(answer.errorKeyword))
        return TransferVerdict::NothingDone;
    // The purchase's own refusal comes as a delivered answer of that one word.
    if (kind == RequestKind::Purchase && !answer.failed() && answer.delivered
        && answer.body.trimmed().compare(QLatin1String("DocumentStatusError"), Qt::CaseInsensitive) == 0)
        return TransferVerdict::NothingDone;
    return TransferVerdict::Unclear;
}

bool isNoUpdate(const QString& answer)
{
    // The comparison is exact and case-sensitive.
    return answer == QLatin1String("noUpdate");
}

QList<UpdateRecord> MakeUpdateFileList(const QString& Text)
{
    QList<UpdateRecord> list;
    QStringView rest = QStringView(Text).trimmed();
    while (!rest.isEmpty()) {
        const qsizetype p = rest.indexOf(u';');
        // Entries and the rest of the text are trimmed, so "a; b" yields the entries "a" and "b".
        // An empty middle entry, as in "a;;b", still becomes a record with empty fields.
        const QStringView entry = (p < 0 ? rest : rest.left(p)).trimmed();
        rest = p < 0 ? QStringView() : rest.mid(p + 1).trimmed();
        QList<QStringView> f = entry.split(u'|');
        // resize(6) pads missing fields with empty views and drops fields past the sixth. For
        // example, "a|b" gives text1 "a", text2 "b", and empty fields after that.
        f.resize(6);
        UpdateRecord r;
        r.text1 = f.at(0).toString();
        r.text2 = f.at(1).toString();
        r.date = ServerFields::dateValue(f.at(2));
        r.text4 = f.at(3).toString();
        r.text5 = f.at(4).toString();
        r.text6 = f.at(5).toString();
        list << r;
    }
    return list;
}

} // namespace OrderAnswers
