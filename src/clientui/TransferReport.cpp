/*
 * Turns transfer records and server answers into the German texts of the forms counter's message
 * row and of the activity log. After a login, afterLogin joins what the settlement against the
 * server's purchase lists decided with the transfers still open. It shows one short line in the
 * row and logs the full text. showQuotaOf reads a quota-list answer into the counter, but only for
 * the form still shown. showUnclear picks, for one form and list, the unclear transfers first and
 * otherwise those still open, and writes one row line. Each text is built anew from
 * TransferRecords, the outcome and the current form; the functions keep no state of their own
 * between calls.
 */
#include "clientui/TransferReport.h"

#include "clientui/ClientWindowRoles.h"
#include "datastore/ProcessOwner.h"
#include "datastore/UserRecord.h"
#include "formscounter/FormsCounterControl.h"
#include "platform/Clock.h"
#include "server/OrderAnswers.h"
#include "server/modHTTP.h"
#include "startup/MainWindowRoles.h"
#include "startup/modLog.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace TransferReport {

namespace {

// The singular noun is used only for exactly one; zero and negative counts take the plural, e.g.
// "0 Formulare".
QString copiesText(qint32 copies)
{
    return QString::number(copies) + (copies == 1 ? QStringLiteral(" Formular") : QStringLiteral(" Formulare"));
}

QString transfersText(qint32 transfers)
{
    return QString::number(transfers)
        + (transfers == 1 ? QStringLiteral(" Übertragung") : QStringLiteral(" Übertragungen"));
}

// The minute a time falls in, rounded up: "from" never names a minute
// before the time.
QString clockOf(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    // Example: 10:14:30.250 gains 30 s to 10:15:00.250, then loses 250 ms to 10:15:00.000 and
    // reads 10:15; a whole 10:14:00.000 stays 10:14.
    const bool whole = t.second() == 0 && t.msec() == 0;
    return (whole ? local : local.addSecs(60 - t.second()).addMSecs(-t.msec())).toString(QStringLiteral("HH:mm"));
}

} // namespace

QString settledText(const TransferResolution::Outcome& outcome)
{
    // The three counts are separate verdicts and are added. With none of them the caller gets an
    // empty string and shows nothing.
    const qint32 settled = outcome.booked + outcome.returned + outcome.dropped;
    if (settled <= 0)
        return QString();
    // The verdict is the server's purchase list's, not a confirmation of the
    // transfer: the words say so.
    QString text = settled == 1
        ? QStringLiteral("Eine offene Formularübertragung wurde mit der Kaufliste des Formularservers abgeglichen: ")
        : QString::number(settled)
            + QStringLiteral(" offene Formularübertragungen wurden mit der Kaufliste des Formularservers abgeglichen: ");
    QStringList parts;
    // With a single settled transfer exactly one count is 1, so its part has no number. Example:
    // booked 2 and returned 1 give settled 3 and two parts joined by "; ", closed by a full stop.
    if (outcome.booked > 0)
        parts << (settled == 1 ? QStringLiteral("laut Liste ausgeführt und gebucht")
                               : QString::number(outcome.booked) + QStringLiteral(" laut Liste ausgeführt und gebucht"));
    if (outcome.returned > 0)
        parts << (settled == 1 ? QStringLiteral("laut Liste nicht ausgeführt, die Formulare sind wieder auf diesem PC")
                               : QString::number(outcome.returned)
                          + QStringLiteral(" laut Liste nicht ausgeführt, ihre Formulare sind wieder auf diesem PC"));
    if (outcome.dropped > 0)
        parts << (settled == 1 ? QStringLiteral("laut Liste nicht ausgeführt")
                               : QString::number(outcome.dropped) + QStringLiteral(" laut Liste nicht ausgeführt"));
    return text + parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}

QString settledLine(const TransferResolution::Outcome& outcome)
{
    // A move given back to this PC was not carried out either.
    const qint32 notDone = outcome.returned + outcome.dropped;
    // Example: booked 2 and notDone 3 read "Abgeglichen: 2 Übertragungen gebucht, 3 nicht
    // ausgeführt". Booked 0 and notDone 1 read "Abgeglichen: 1 Übertragung nicht ausgeführt".
    if (outcome.booked + notDone <= 0)
        return QString();
    QString line = QStringLiteral("Abgeglichen: ");
    if (outcome.booked > 0)
        line += transfersText(outcome.booked) + QStringLiteral(" gebucht");
    if (outcome.booked > 0 && notDone > 0)
        line += QStringLiteral(", ") + QString::number(notDone) + QStringLiteral(" nicht ausgeführt");
    else if (notDone > 0)
        line += transfersText(notDone) + QStringLiteral(" nicht ausgeführt");
    return line;
}

// Told on this computer's clock from the record's age as measured on one
// clock: the record's own time may come from another computer's.
QDateTime decidedFrom(const TransferRecords::Record& record)
{
    // Example: a hold of 600 s and a proven age of 450000 ms leave 150000 ms, so the result is now
    // plus 2.5 minutes. A record older than the hold gives now itself, never a past time.
    const qint64 leftMs = TransferResolution::serverHoldsSecs() * 1000 - TransferRecords::ProvenAgeMs(record.id);
    return platform::now().addMSecs(std::max<qint64>(leftMs, 0));
}

// Lists only the current user's open records of a form the outcome names as pending whose hold
// still runs past `now`. A record whose time is up is left to the next connection and is not
// listed.
QList<TransferRecords::Record> waitingOf(const TransferResolution::Outcome& outcome, const QDateTime& now)
{
    QList<TransferRecords::Record> out;
    if (outcome.pending.isEmpty())
        return out;
    for (const TransferRecords::Entry& e : TransferRecords::Unresolved(CurrentUserID())) {
        const TransferRecords::Record& r = e.record;
        if (e.state == TransferRecords::State::Open && outcome.pending.contains(r.FormID) && decidedFrom(r) > now)
            out.append(r);
    }
    return out;
}

// Writes one group of sentences per record, joined by spaces, using the form's number when its
// name is empty. A record booked ahead adds that its copies count neither on this PC nor in the
// quota until then.
QString waitingText(const QList<TransferRecords::Record>& records)
{
    QString text;
    for (const TransferRecords::Record& r : records) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringLiteral("Die Übertragung von ") + QString::number(r.Copies)
            + (r.Copies == 1 ? QStringLiteral(" Formular ") : QStringLiteral(" Formularen "))
            + (r.FormName.isEmpty() ? QString::number(r.FormID) : r.FormName)
            + (r.kind == TransferRecords::Kind::Load ? QStringLiteral(" auf diesen PC")
                                                     : QStringLiteral(" in das Kontingent"))
            + QStringLiteral(" ist noch offen: Der Formularserver kann sie bis ") + clockOf(decidedFrom(r))
            + QStringLiteral(" Uhr noch ausführen, danach gleicht Ferrovant sie bei der nächsten Verbindung ab.");
        if (r.bookedAhead)
            text += QStringLiteral(" Bis dahin ") + (r.Copies == 1 ? QStringLiteral("zählt es") : QStringLiteral("zählen sie"))
                + QStringLiteral(" weder auf diesem PC noch im Kontingent.");
    }
    return text;
}

QString waitingLine(const QList<TransferRecords::Record>& records)
{
    if (records.isEmpty())
        return QString();
    // Copies are summed in 64 bits and clamped into qint32 for the text, so many large records
    // cannot wrap the count. The clock time is the latest decision time among them, when all can
    // be settled.
    qint64 copies = 0;
    QDateTime last = decidedFrom(records.first());
    for (const TransferRecords::Record& r : records) {
        copies += r.Copies;
        last = std::max(last, decidedFrom(r));
    }
    return QStringLiteral("Offen: ") + copiesText(qint32(std::clamp<qint64>(copies, 0, std::numeric_limits<qint32>::max())))
        + QStringLiteral(", Abgleich ab ") + clockOf(last) + QStringLiteral(" Uhr");
}

void showQuotaOnServer(qint32 formId)
{
    // The answer returned by modHTTP::Send goes straight to showQuotaOf, which drops it if another
    // form is shown by then.
    showQuotaOf(formId, modHTTP::Send(nullptr, RequestKind::QuotaList, modHTTP::LoginValues().add(QStringLiteral("Leer"), QStringLiteral("true"))));
}

// False when another form is shown, when the answer is not an accepted quota list, or when its
// count does not fit qint32. In the latter two cases the row is set to unknown rather than keep an
// old count; QuotaCheck::take then shows its own message.
bool showQuotaOf(qint32 formId, const modHTTP::RequestAnswer& answer)
{
    // Only while the form asked about is still the one shown.
    if (formId != MainWindow::currentForm().CurrentFormID())
        return false;
    // Without the server's answer the quota is not known.
    std::optional<qint32> quota;
    if (answer.acceptedAs(RequestKind::QuotaList)) {
        const OrderAnswers::QuotaList list
            = OrderAnswers::readQuotaList(answer.body, formId, MainWindow::currentForm().CurrentPublisherId());
        if (list.fitsInt32())
            quota = qint32(list.quotaCount);
    }
    FormsCounterControl* counter = MainWindow::counterControl().FormsCounter();
    if (quota) {
        // The counter view takes the count even when there is no counter control; the control
        // takes it only when one exists.
        MainWindow::counterView().CountKontingent(*quota);
        if (counter)
            counter->CountKontingent(*quota);
    } else if (counter) {
        counter->KontingentUnknown();
    }
    return quota.has_value();
}

void afterLogin(const TransferResolution::Outcome& outcome)
{
    const QString settled = settledText(outcome);
    const QList<TransferRecords::Record> waiting = waitingOf(outcome, platform::now());
    // Nothing is reported when no record was settled and none still waits.
    if (settled.isEmpty() && waiting.isEmpty())
        return;
    const qint32 formId = MainWindow::currentForm().CurrentFormID();
    FormsCounterControl* counter = MainWindow::counterControl().FormsCounter();
    // Refreshing and asking the quota happen only for a shown form and only after a settlement,
    // since waiting records alone changed no count.
    if (formId > 0 && !settled.isEmpty()) {
        // The PC's count from the lists the settlement booked into.
        MainWindow::counterView().RefreshCounterValues(formId);
        // The settlement may have changed the quota.
        showQuotaOnServer(formId);
    }
    // One line in the counter's row: the settlement, else what still waits;
    // the activity log gets every word of both.
    if (counter)
        counter->MeldungShow(!settled.isEmpty() ? settledLine(outcome) : waitingLine(waiting));
    // The log entry holds the user's full name and both texts, joined by one space only when both
    // exist. Its two counts are booked plus returned, then dropped.
    const QString name = CurrentUser().FirstName + QLatin1Char(' ') + CurrentUser().LastName;
    const QString said = settled + (settled.isEmpty() || waiting.isEmpty() ? QString() : QStringLiteral(" "))
        + waitingText(waiting);
    modLog::WriteLog(modLog::logServerLogin, CurrentUser().UserID, formId, outcome.booked + outcome.returned, outcome.dropped,
                     name + QStringLiteral(": ") + said, -1, -1, QString());
}

namespace {

/// Whether the counter of |list| speaks for |r|: a transfer of that list
/// (the logged-in user's own, or any of the shared stock), or one of the
/// logged-in user's in the other list, since it changes the quota the row
/// shows for that user.
bool counterSpeaksFor(const TransferRecords::Record& r, CopyBooking::List list)
{
    // On the same list, the own list matches only the current user's records and the shared list
    // matches anyone's. From the other list only the current user's records match, and none when
    // nobody is logged in (ID 0 or below).
    if (r.list == list)
        return list == CopyBooking::List::Shared || r.UserID == CurrentUserID();
    return CurrentUserID() > 0 && r.UserID == CurrentUserID();
}

} // namespace

QList<TransferRecords::Record> unclearOf(CopyBooking::List list, qint32 formId)
{
    QList<TransferRecords::Record> out;
    if (formId <= 0)
        return out;
    // A record is unclear when its state is Unknown or it was left because this PC's counter list
    // could not be read, whatever its age.
    for (const TransferRecords::Entry& e : TransferRecords::Entries()) {
        const TransferRecords::Record& r = e.record;
        if ((e.state == TransferRecords::State::Unknown || TransferRecords::LeftForUnreadList(r.id))
            && r.FormID == formId && counterSpeaksFor(r, list))
            out.append(r);
    }
    return out;
}

namespace {

QString transferReportDay(const TransferRecords::Record& r)
{
    return r.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString transferReportCopies(qint32 copies)
{
    return QString::number(copies) + (copies == 1 ? QStringLiteral(" Formular") : QStringLiteral(" Formulare"));
}

} // namespace

QString unclearLine(const QList<TransferRecords::Record>& records)
{
    if (records.isEmpty())
        return QString();
    // The day shown is that of the earliest record by its time. The copies are summed and clamped
    // as in waitingLine.
    qint64 copies = 0;
    const TransferRecords::Record* first = &records.first();
    for (const TransferRecords::Record& r : records) {
        copies += r.Copies;
        if (r.time < first->time)
            first = &r;
    }
    // Short enough for the row: the box at the settlement and the
    // reconciliation window say the rest.
    return QStringLiteral("Ungeklärt: ")
        + transferReportCopies(qint32(std::clamp<qint64>(copies, 0, std::numeric_limits<qint32>::max())))
        + QStringLiteral(" vom ") + transferReportDay(*first);
}

QString directionText(const TransferRecords::Record& record)
{
    return record.kind == TransferRecords::Kind::Load ? QStringLiteral("auf diesen PC")
                                                      : QStringLiteral("in das Kontingent");
}

QString ownerText(const TransferRecords::Record& record)
{
    // An owner with no computer recorded is unknown, and one on another computer is judged no
    // further.
    if (record.owner.computer.isEmpty())
        return QStringLiteral("unbekannt");
    if (!record.owner.sameComputer(ProcessOwner::self()))
        return QStringLiteral("anderer PC");
    switch (record.owner.liveness()) {
    case ProcessOwner::Liveness::Self:
        return QStringLiteral("dieser PC, dieses Programm");
    case ProcessOwner::Liveness::Alive:
        return QStringLiteral("dieser PC, Programm läuft");
    // Unseen falls to the same heartbeat test as another computer: not yet gone reads as running,
    // gone reads as ended.
    case ProcessOwner::Liveness::Unseen:
        // Its heartbeat tells, as another computer's does.
        if (!ownerIsGone(record.owner, TransferRecords::File()))
            return QStringLiteral("dieser PC, Programm läuft");
        break;
    case ProcessOwner::Liveness::Gone:
    case ProcessOwner::Liveness::OtherComputer:
        break;
    }
    return QStringLiteral("dieser PC, Programm beendet");
}

QString knownText(const TransferRecords::Record& record)
{
    // A record left for an unread list has not been compared yet, so nothing else is said of it.
    if (TransferRecords::LeftForUnreadList(record.id))
        return QStringLiteral("Formularzähler dieses PCs nicht lesbar, noch nicht geprüft");
    QStringList known;
    if (!record.reads.isEmpty()) {
        QStringList counts;
        for (const TransferRecords::Record::ListRead& read : record.reads)
            counts << QString::number(read.quota);
        // Example: quota 5 before and reads of 5 and 8 give "Kontingent vorher 5, laut Kaufliste
        // seither 5, 8".
        known << QStringLiteral("Kontingent vorher ") + QString::number(record.QuotaBefore)
                + QStringLiteral(", laut Kaufliste seither ") + counts.join(QStringLiteral(", "));
    }
    if (TransferRecords::OtherOfPurchase(record))
        known << QStringLiteral("weitere offene Übertragung desselben Kaufs");
    // Without any read, the note says this PC's counter fits no outcome. The parts are joined by
    // semicolons.
    if (record.reads.isEmpty())
        known << QStringLiteral("Zähler dieses PCs passt zu keinem Ergebnis");
    return known.join(QStringLiteral("; "));
}

QList<TransferRecords::Record> inFlightOf(CopyBooking::List list, qint32 formId)
{
    QList<TransferRecords::Record> out;
    if (formId <= 0)
        return out;
    for (const TransferRecords::Entry& e : TransferRecords::Entries()) {
        const TransferRecords::Record& r = e.record;
        // Takes open records not left for an unread list. unclearOf takes Unknown or left records,
        // so no record appears in both lists.
        if (e.state == TransferRecords::State::Open && !TransferRecords::LeftForUnreadList(r.id) && r.FormID == formId
            && counterSpeaksFor(r, list))
            out.append(r);
    }
    return out;
}

QString inFlightLine(const QList<TransferRecords::Record>& records, const QDateTime& now)
{
    if (records.isEmpty())
        return QString();
    qint64 copies = 0;
    bool stillHeld = false;
    for (const TransferRecords::Record& r : records) {
        copies += r.Copies;
        // One record still inside its hold is enough for waitingLine's form with a clock time,
        // which names the latest decision time.
        stillHeld = stillHeld || decidedFrom(r) > now;
    }
    if (stillHeld)
        return waitingLine(records);
    // Past its time a clock time would only move on with the clock.
    return QStringLiteral("Offen: ")
        + copiesText(qint32(std::clamp<qint64>(copies, 0, std::numeric_limits<qint32>::max())))
        + QStringLiteral(", Abgleich bei der nächsten Verbindung");
}

bool showUnclear(CopyBooking::List list, qint32 formId)
{
    // An unclear transfer goes first; open ones are shown only when no unclear one exists for the
    // form.
    QString line = unclearLine(unclearOf(list, formId));
    // Copies a transfer still carries count nowhere yet: the row says so
    // rather than show a count the server may no longer hold.
    if (line.isEmpty())
        line = inFlightLine(inFlightOf(list, formId), platform::now());
    FormsCounterControl* counter = MainWindow::counterControl().FormsCounter();
    // False when there is nothing to say or no counter control; true once the line is in the row.
    if (line.isEmpty() || !counter)
        return false;
    counter->MeldungShow(line);
    return true;
}

bool showUnclearOfOpenForm()
{
    FormsCounterControl* counter = MainWindow::counterControl().FormsCounter();
    // The list follows the counter's private/public setting and the form is the one shown. Without
    // a counter control nothing is shown.
    return counter && showUnclear(CopyBooking::listOf(counter->PrivatePublic()), MainWindow::currentForm().CurrentFormID());
}

} // namespace TransferReport
