#include "clientui/TransferReport.h"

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
    const qint32 settled = outcome.booked + outcome.dropped;
    if (settled <= 0)
        return QString();
    QString text = settled == 1 ? QStringLiteral("Eine offene Formularübertragung wurde mit dem Formularserver abgeglichen")
                                : QString::number(settled)
            + QStringLiteral(" offene Formularübertragungen wurden mit dem Formularserver abgeglichen");
    if (outcome.booked > 0 && outcome.dropped > 0)
        text += QStringLiteral(" (") + QString::number(outcome.booked) + QStringLiteral(" gebucht, ")
            + QString::number(outcome.dropped) + QStringLiteral(" nicht ausgeführt)");
    else if (outcome.dropped > 0)
        text += QStringLiteral(" (nicht ausgeführt)");
    else
        text += QStringLiteral(" und gebucht");
    return text + QLatin1Char('.');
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
    const QString name = CurrentUser().FirstName + QLatin1Char(' ') + CurrentUser().LastName;
    modLog::WriteLog(modLog::logServerLogin, CurrentUser().UserID, formId, outcome.booked, outcome.dropped,
                     name + QStringLiteral(": ") + text, -1, -1, QString());
}

QList<TransferRecords::Record> unclearOf(CopyBooking::List list, qint32 formId)
{
    QList<TransferRecords::Record> out;
    if (formId <= 0)
        return out;
    for (const TransferRecords::Entry& e : TransferRecords::Entries()) {
        const TransferRecords::Record& r = e.record;
        if (e.state == TransferRecords::State::Unknown && r.list == list && r.FormID == formId
            && (list == CopyBooking::List::Shared || r.UserID == CurrentUserID()))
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

QString unclearList(const QList<TransferRecords::Record>& records)
{
    if (records.isEmpty())
        return QString();
    QString text = QStringLiteral("Ungeklärte Formularübertragungen (Ferrovant prüft sie bei jeder Verbindung mit "
                                  "dem Formularserver):");
    for (const TransferRecords::Record& r : records) {
        text += QLatin1Char('\n') + QStringLiteral("Formular ")
            + (r.FormName.isEmpty() ? QString::number(r.FormID) : r.FormName) + QStringLiteral(": ")
            + transferReportCopies(r.Copies)
            + (r.kind == TransferRecords::Kind::Load ? QStringLiteral(" auf diesen PC")
                                                     : QStringLiteral(" in das Kontingent"))
            + QStringLiteral(", ") + transferReportDay(r);
    }
    return text;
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
