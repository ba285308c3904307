#include "clientui/TransferReport.h"

#include "datastore/ProcessOwner.h"
#include "datastore/UserRecord.h"
#include "formscounter/FormsCounterControl.h"
#include "mainwindow/roles/MainWindowRoles.h"
#include "server/OrderAnswers.h"
#include "server/modHTTP.h"
#include "startup/modLog.h"

#include <algorithm>
#include <limits>

namespace TransferReport {

QString settledText(const TransferResolution::Outcome& outcome)
{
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

void afterLogin(const TransferResolution::Outcome& outcome)
{
    const QString text = settledText(outcome);
    if (text.isEmpty())
        return;
    const qint32 formId = MainWindow::currentForm().CurrentFormID();
    FormsCounterControl* counter = MainWindow::counterView().FormsCounter();
    if (formId > 0) {
        // The PC's count from the lists the settlement booked into.
        MainWindow::counterView().RefreshCounterValues(formId);
        // The quota as the server counts it now; without its answer the
        // counter keeps what it showed.
        const modHTTP::RequestAnswer answer = modHTTP::Send(
            nullptr, RequestKind::QuotaList, modHTTP::LoginValues().add(QStringLiteral("Leer"), QStringLiteral("true")));
        if (answer.acceptedAs(RequestKind::QuotaList)) {
            const OrderAnswers::QuotaList list = OrderAnswers::readQuotaList(
                answer.body, formId, MainWindow::currentForm().CurrentPublisherId());
            if (list.fitsInt32()) {
                MainWindow::counterView().CountKontingent(qint32(list.quotaCount));
                if (counter)
                    counter->CountKontingent(qint32(list.quotaCount));
            }
        }
    }
    if (counter)
        counter->MeldungShow(text);
    const QString name = CurrentUser.FirstName + QLatin1Char(' ') + CurrentUser.LastName;
    modLog::WriteLog(modLog::logServerLogin, CurrentUser.UserID, formId, outcome.booked + outcome.returned, outcome.dropped,
                     name + QStringLiteral(": ") + text, -1, -1, QString());
}

QList<TransferRecords::Record> unclearOf(CopyBooking::List list, qint32 formId)
{
    QList<TransferRecords::Record> out;
    if (formId <= 0)
        return out;
    for (const TransferRecords::Entry& e : TransferRecords::Entries()) {
        const TransferRecords::Record& r = e.record;
        if ((e.state == TransferRecords::State::Unknown || TransferRecords::LeftForUnreadList(r.id)) && r.list == list
            && r.FormID == formId
            && (list == CopyBooking::List::Shared || r.UserID == CurrentUserID))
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
    if (record.owner.computer.isEmpty())
        return QStringLiteral("unbekannt");
    if (record.owner.computer != ProcessOwner::self().computer)
        return QStringLiteral("anderer PC");
    switch (record.owner.liveness()) {
    case ProcessOwner::Liveness::Self:
        return QStringLiteral("dieser PC, dieses Programm");
    case ProcessOwner::Liveness::Alive:
        return QStringLiteral("dieser PC, Programm läuft");
    case ProcessOwner::Liveness::Gone:
    case ProcessOwner::Liveness::OtherComputer:
        break;
    }
    return QStringLiteral("dieser PC, Programm beendet");
}

QString knownText(const TransferRecords::Record& record)
{
    if (TransferRecords::LeftForUnreadList(record.id))
        return QStringLiteral("Formularzähler dieses PCs nicht lesbar, noch nicht geprüft");
    QStringList known;
    if (!record.reads.isEmpty()) {
        QStringList counts;
        for (const TransferRecords::Record::ListRead& read : record.reads)
            counts << QString::number(read.quota);
        known << QStringLiteral("Kontingent vorher ") + QString::number(record.QuotaBefore)
                + QStringLiteral(", laut Kaufliste seither ") + counts.join(QStringLiteral(", "));
    }
    if (TransferRecords::OtherOfPurchase(record))
        known << QStringLiteral("weitere offene Übertragung desselben Kaufs");
    if (record.reads.isEmpty())
        known << QStringLiteral("Zähler dieses PCs passt zu keinem Ergebnis");
    return known.join(QStringLiteral("; "));
}

bool showUnclear(CopyBooking::List list, qint32 formId)
{
    const QString line = unclearLine(unclearOf(list, formId));
    FormsCounterControl* counter = MainWindow::counterView().FormsCounter();
    if (line.isEmpty() || !counter)
        return false;
    counter->MeldungShow(line);
    return true;
}

bool showUnclearOfOpenForm()
{
    FormsCounterControl* counter = MainWindow::counterView().FormsCounter();
    return counter && showUnclear(CopyBooking::listOf(counter->PrivatePublic()), MainWindow::currentForm().CurrentFormID());
}

} // namespace TransferReport
