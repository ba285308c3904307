#include "clientui/TransferResolution.h"

#include "clientui/Logging.h"
#include "datastore/CopyBooking.h"
#include "datastore/FormCounterList.h"
#include "datastore/SystemDataFile.h"
#include "datastore/UserRecord.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "server/ServerRecords.h"
#include "server/ServerState.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/modLog.h"

#include <QHash>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <utility>

namespace TransferResolution {

namespace {

std::optional<qint32> quotaOf(const QList<UmsatzRecord>& purchases, qint32 purchaseId)
{
    for (const UmsatzRecord& p : purchases) {
        if (p.ID_Umsatz == purchaseId)
            return p.Kontingent;
    }
    return std::nullopt;
}

QString describe(const TransferRecords::Record& r)
{
    return QStringLiteral("transfer %1 (kind %2, form %3, purchase %4, %5 copies)")
        .arg(r.id)
        .arg(qint32(r.kind))
        .arg(r.FormID)
        .arg(r.PurchaseID)
        .arg(r.Copies);
}

/// What the settlement keeps for the run.
struct ResolutionState {
    QString failure;
    QList<qint64> shownUndecidable;
};

/// Why the last settlement could not be booked: shown once the store's lock
/// is let go, as a box lets events run.
QString& failure()
{
    return platform::runObject<ResolutionState>().failure;
}

/// Settles the held record as the server's list decided it; false, with the
/// text that says so, when its store could not be written (the record stays).
bool closeByList(const TransferRecords::Held& held, SettlementNotes::Decision decision)
{
    if (TransferRecords::Close(held, {decision, SettlementNotes::By::List}))
        return true;
    failure() = TransferRecords::CloseFailedText();
    return false;
}

/// Books a transfer the server applied and settles its record, in the hold
/// that found the record on file. False when nothing could be booked.
bool bookApplied(const TransferRecords::Held& held, const QList<UmsatzRecord>& purchases)
{
    const TransferRecords::Record& r = held.record();
    const qint32 copies = r.Copies;
    const bool load = r.kind == TransferRecords::Kind::Load;
    // What the server counts as bought of the form: a run that ended between
    // its purchase and the load never wrote it.
    qint64 bought = 0;
    // And what it holds of the form in the quota after the transfer: the
    // stored count is what the counter and another program show.
    qint64 quota = 0;
    for (const UmsatzRecord& p : purchases) {
        if (p.ID_Formular == r.FormID) {
            bought += p.AnzahlKauf;
            quota += p.Kontingent;
        }
    }
    const bool boughtFits = bought >= 0 && bought <= std::numeric_limits<qint32>::max();
    const bool quotaFits = quota >= 0 && quota <= std::numeric_limits<qint32>::max();
    CopyBooking::Outcome outcome;
    try {
        outcome = CopyBooking::Book(r.list, r.FormID, [&](FormCounterRecord& c) {
            // A list that names the transfer holds it already.
            if (TransferRecords::NamedIn(c, r.id))
                return;
            TransferRecords::NameInBooking(c, held);
            if (load) {
                c.PCCount += copies;
                c.QuotaCount = std::max(0, c.QuotaCount - copies);
            } else {
                c.PCCount -= copies;
                c.QuotaCount += copies;
            }
            if (quotaFits)
                c.QuotaCount = qint32(quota);
            if (boughtFits)
                c.TotalBought = qint32(bought);
            if (c.FormName.isEmpty())
                c.FormName = r.FormName;
        });
    } catch (const platform::RuntimeError& e) {
        qCWarning(lcClientUi) << describe(r) << "applied by the server, not booked:" << e.number();
        failure() = e.description();
        return false;
    }
    // The list could not be locked or read again: nothing was booked, the
    // record stays for the next check.
    if (outcome.waits)
        return false;
    if (!outcome.saved) {
        TransferRecords::MarkBookedUnsaved(r.id, {SettlementNotes::Decision::Booked, SettlementNotes::By::List});
    } else if (!closeByList(held, SettlementNotes::Decision::Booked)) {
        // Booked and named: the next check books nothing more and settles it.
        return false;
    }
    const QString name = CurrentUser().FirstName + QLatin1Char(' ') + CurrentUser().LastName;
    // Not a load of this moment: one whose answer was lost, booked now by
    // what the server's list shows.
    if (load)
        modLog::WriteLog(modLog::logLoadedFromQuota, r.UserID, r.FormID, r.PurchaseID, copies,
                         name.trimmed() + QStringLiteral(": laut Kaufliste des Formularservers nachträglich gebucht"),
                         0, 0, QString());
    else
        modLog::WriteLog(modLog::logMovedToQuotaPart, r.UserID, r.FormID, -1, copies, r.FormName, 0, 0, QString());
    qCInfo(lcClientUi) << describe(r) << "applied by the server; booked" << (outcome.saved ? "and saved" : "(unsaved)");
    return true;
}

/// Gives back the copies of a move booked ahead that the server did not take,
/// and settles its record, in the hold that found the record on file.
bool bookBack(const TransferRecords::Held& held)
{
    const TransferRecords::Record& r = held.record();
    const qint32 copies = r.Copies;
    CopyBooking::Outcome outcome;
    try {
        outcome = CopyBooking::Book(r.list, r.FormID, [copies, &held](FormCounterRecord& c) {
            if (TransferRecords::SettledIn(c, held.id()))
                return;
            c.PCCount += copies;
            c.QuotaCount = std::max(0, c.QuotaCount - copies);
            TransferRecords::NameSettled(c, held);
        });
    } catch (const platform::RuntimeError& e) {
        failure() = e.description();
        return false;
    }
    if (outcome.waits)
        return false;
    if (!outcome.saved) {
        TransferRecords::MarkBookedUnsaved(r.id, {SettlementNotes::Decision::GivenBack, SettlementNotes::By::List});
        return true;
    }
    return closeByList(held, SettlementNotes::Decision::GivenBack);
}

/// Runs |settle| on record |id| as the file holds it, in one hold of the
/// store's lock; false when it is no longer on file (settled elsewhere meanwhile)
/// or |settle| did nothing.
bool whileOnFile(qint64 id, const std::function<bool(const TransferRecords::Held&)>& settle)
{
    bool done = false;
    failure().clear();
    TransferRecords::WhileOnFile(id, [&](const TransferRecords::Held& held) { done = settle(held); });
    if (!failure().isEmpty())
        platform::MsgBox(std::exchange(failure(), QString()), platform::vbCritical);
    return done;
}

// The undecidable records this run has shown the user already.
QList<qint64>& shownUndecidable()
{
    return platform::runObject<ResolutionState>().shownUndecidable;
}

} // namespace

qint64 serverHoldsSecs()
{
    bool ok = false;
    const int timeout = modFileOperationsPart2::configText(ConfigItem::WebTimeout, QStringLiteral("150")).toInt(&ok);
    // The server may still be working on a request its client gave up on
    // when the time-out struck; a minute more covers its own answer's way.
    return qint64(ok && timeout > 0 ? timeout : 150) + 60;
}

QString stillOpenText()
{
    return QStringLiteral("Eine frühere Übertragung von Formularen ist noch nicht abgeschlossen: Der Formularserver "
                          "kann sie noch ausführen. Damit kein Formular doppelt gezählt wird, ist bis dahin keine "
                          "weitere Übertragung möglich. Bitte versuchen Sie es in einigen Minuten erneut.");
}

QString undecidableText(const QList<TransferRecords::Record>& records)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Bei folgenden Formularübertragungen lässt sich nicht mehr feststellen, ob der "
                                  "Formularserver sie ausgeführt hat:")
        + crlf;
    for (const TransferRecords::Record& r : records) {
        const QString when = r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        const QString what = r.kind == TransferRecords::Kind::Load
            ? QStringLiteral("Lieferung von %1 Exemplar%2 auf diesen PC")
            : QStringLiteral("Verschieben von %1 Exemplar%2 in das Kontingent");
        text += crlf + QStringLiteral("Formular ") + (r.FormName.isEmpty() ? QString::number(r.FormID) : r.FormName)
            + QStringLiteral(": ") + what.arg(r.Copies).arg(r.Copies == 1 ? QString() : QStringLiteral("en"))
            + QStringLiteral(" am ") + when;
    }
    text += crlf + crlf
        + QStringLiteral("Ferrovant behält diese Übertragungen. Bitte klären Sie sie mit dem Support und geben Sie "
                         "dann in der Liste der verfügbaren Formulare unter \u201eUngeklärte Formularübertragungen\u201c "
                         "an, ob sie gebucht wurden.");
    return text;
}

Outcome Run()
{
    // Settles money whoever asks: what the user does meanwhile waits and is
    // dropped, whether or not the caller holds a run.
    const platform::RunGuard run;
    Outcome out;
    TransferRecords::Settle();
    // Records left for a list that did not read at the start: decided now
    // when it reads.
    TransferRecords::DecideLeftOver();
    // And those of programs that fell silent since this one started: not
    // left open until this program's next start.
    TransferRecords::DecideGone();
    const qint32 user = CurrentUserID();
    QList<TransferRecords::Entry> open = TransferRecords::Unresolved(user);
    out.left = open.size();
    if (open.isEmpty() || modDefinitions::LoginUserName.trimmed().isEmpty())
        return out;

    // How old each request is at least as the list is asked for: a read
    // decides only what the server could no longer change when it was taken.
    QHash<qint64, qint64> ageAtRead;
    for (const TransferRecords::Entry& e : std::as_const(open))
        ageAtRead.insert(e.record.id, TransferRecords::ProvenAgeMs(e.record.id));
    // No requester: a failed transfer closes no window, the answer comes back typed.
    const modHTTP::RequestAnswer answer = modHTTP::Send(
        nullptr, RequestKind::QuotaList, modHTTP::LoginValues().add(QStringLiteral("Leer"), QStringLiteral("true")));
    const bool answered = answer.delivered && !answer.failed();
    QList<UmsatzRecord> purchases;
    if (answered && !answer.body.trimmed().isEmpty() && answer.body.trimmed() != QLatin1String("*nodata*"))
        purchases = ServerRecords::SFKunden_Dokumente(answer.body);
    if (!answered) {
        out.unreachable = answer.connectionFailed;
        qCInfo(lcClientUi) << open.size() << "transfers left unresolved: the purchase list was not read";
        return out;
    }
    out.asked = true;

    const QDateTime now = platform::now();
    const qint64 holds = serverHoldsSecs();
    QList<qint32> refreshed;
    for (const TransferRecords::Entry& e : std::as_const(open)) {
        const std::optional<qint32> quota = quotaOf(purchases, e.record.PurchaseID);
        // Every read is kept with the record: a later one that disagrees
        // shows that something else moved the same copies.
        const std::optional<TransferRecords::Record> noted = TransferRecords::NoteListRead(e.record.id, quota, now);
        if (!noted) {
            // Resolved by another program meanwhile, or the read could not be
            // kept: then it decides nothing.
            qCInfo(lcClientUi) << describe(e.record) << "not decided: gone or its read not written";
            continue;
        }
        const TransferRecords::Record& r = *noted;
        TransferRecords::Verdict verdict
            = TransferRecords::judge(r, TransferRecords::OtherOfPurchase(r), holds, ageAtRead.value(r.id));
        if (verdict == TransferRecords::Verdict::MayStillApply) {
            // Dropping it now would lose the copies if the server applies it
            // after this look (booked ahead: give them back and invent them);
            // booking it could count another transfer of the purchase.
            qCInfo(lcClientUi) << describe(r) << "kept while the server may still apply it; quota"
                               << quota.value_or(0) << "was" << r.QuotaBefore;
            if (!out.pending.contains(r.FormID))
                out.pending.append(r.FormID);
            continue;
        }
        // Whether this PC booked it is unknown: booking now could count it
        // twice, giving copies back could invent them. Only a server that
        // never applied it settles it: then nothing was booked here.
        const bool unclearHere = e.state == TransferRecords::State::Unknown;
        if (unclearHere
            && (verdict == TransferRecords::Verdict::Applied
                || (verdict == TransferRecords::Verdict::NotApplied && r.bookedAhead)))
            verdict = TransferRecords::Verdict::Undecidable;
        if (r.bookedAhead && verdict != TransferRecords::Verdict::Undecidable) {
            // Its copies left this PC already: the server took them, or they come back.
            const bool settled = whileOnFile(r.id, [verdict](const TransferRecords::Held& held) {
                if (verdict == TransferRecords::Verdict::NotApplied)
                    return bookBack(held);
                return closeByList(held, SettlementNotes::Decision::Booked);
            });
            if (settled) {
                qCInfo(lcClientUi) << describe(r) << "booked ahead;"
                                   << (verdict == TransferRecords::Verdict::Applied ? "applied by the server"
                                                                                    : "not applied, copies back on this PC");
                if (verdict == TransferRecords::Verdict::Applied) {
                    modLog::WriteLog(modLog::logMovedToQuotaPart, r.UserID, r.FormID, -1, r.Copies, r.FormName, 0, 0,
                                     QString());
                    ++out.booked;
                    out.applied.append(r.id);
                } else {
                    ++out.returned;
                    out.notApplied.append(r.id);
                }
                if (!refreshed.contains(r.FormID))
                    refreshed.append(r.FormID);
            }
            continue;
        }
        switch (verdict) {
        case TransferRecords::Verdict::Applied:
            if (whileOnFile(r.id, [&purchases](const TransferRecords::Held& held) { return bookApplied(held, purchases); })) {
                ++out.booked;
                out.applied.append(r.id);
                if (!refreshed.contains(r.FormID))
                    refreshed.append(r.FormID);
            }
            break;
        case TransferRecords::Verdict::MayStillApply:
            break;
        case TransferRecords::Verdict::NotApplied:
            // Nothing to book: only the record goes, in the hold that found it.
            if (whileOnFile(r.id, [](const TransferRecords::Held& held) {
                    return closeByList(held, SettlementNotes::Decision::NotBooked);
                })) {
                qCInfo(lcClientUi) << describe(r) << "not applied by the server; dropped";
                ++out.dropped;
                out.notApplied.append(r.id);
            }
            break;
        case TransferRecords::Verdict::Undecidable:
            qCWarning(lcClientUi) << describe(r) << "undecidable: purchase quota" << quota.value_or(0) << "was"
                                  << r.QuotaBefore << "," << r.reads.size() << "counts read since the request,"
                                  << (TransferRecords::OtherOfPurchase(r) ? "another record of the purchase open"
                                                                          : "no other record open")
                                  << "; kept and listed for the user";
            // Later transfers of the purchase change its quota too: from now
            // on no count decides it by chance, only a server that never
            // applied it or the user with the support.
            if (!unclearHere)
                TransferRecords::MarkUnclear(r.id);
            out.undecidable.append(r);
            // The counter lists it from now on.
            if (!refreshed.contains(r.FormID))
                refreshed.append(r.FormID);
            break;
        }
    }
    // Told once per run; the records stay listed until they are settled.
    QList<TransferRecords::Record> news;
    for (const TransferRecords::Record& r : std::as_const(out.undecidable)) {
        if (!shownUndecidable().contains(r.id)) {
            shownUndecidable().append(r.id);
            news.append(r);
        }
    }
    if (!news.isEmpty())
        platform::MsgBox(undecidableText(news), platform::vbExclamation, QStringLiteral("Formularübertragung ungeklärt"));
    for (qint32 formId : std::as_const(refreshed)) {
        if (formId == MainWindow::currentForm().CurrentFormID())
            MainWindow::counterView().RefreshCounterValues(formId);
    }
    out.left = TransferRecords::Unresolved(user).size();
    return out;
}

} // namespace TransferResolution
