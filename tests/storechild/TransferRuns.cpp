/*
 * Runs the program's load from a quota and its refused move to a quota through OrderRun::carryOut
 * and QuotaMove::carryOut, with ports that store records as the stores do but play the server's
 * answer. Each port's addRecord keeps the id of the record just saved; its send prints "bereit"
 * with that id and stops the process, so the test can change the stores while the request is out.
 * Once continued, send returns the scripted answer, and the run's notices or outcome decide the
 * one line printed.
 */
#include "TransferRuns.h"

#include "clientui/OrderRun.h"
#include "clientui/QuotaMove.h"
#include "clientui/StoresPorts.h"
#include "datastore/CopyBooking.h"
#include "datastore/TransferRecords.h"

#include <csignal>
#include <cstdio>

namespace storechild {

namespace {

// Says the record's id and stops, as a laptop suspended with its request out
// would; the answer it then reads is |answer|.
OrderRun::Reply stopWithRequestOut(qint64 id, OrderRun::Answer answer)
{
    // Flushed before stopping so the waiting test reads the id while the process is stopped; a
    // piped stdout would otherwise keep it buffered.
    std::printf("bereit %lld\n", static_cast<long long>(id));
    std::fflush(stdout);
    // SIGSTOP suspends the process until the test sends SIGCONT.
    std::raise(SIGSTOP);
    return {answer, answer == OrderRun::Answer::Refused ? QStringLiteral("nokontingent") : QString(), 0};
}

// The program's order run on the stores, with the server's answer played.
class LoadPort final : public OrderRunOnTheStores {
public:
    OrderRun::Reply send(const OrderRun::Step&) override
    {
        return stopWithRequestOut(m_id, OrderRun::Answer::Accepted);
    }
    void show(const OrderRun::Progress&) override {}
    // The run calls addRecord before send, so m_id holds the record's id by the time send prints
    // it; before that it is 0.
    bool addRecord(TransferRecords::Record& record, int* error) override
    {
        const bool added = OrderRunOnTheStores::addRecord(record, error);
        m_id = record.id;
        return added;
    }
    std::optional<QList<UmsatzRecord>> quotaNow(qint32) override { return std::nullopt; }
    void noteRead(qint64, std::optional<qint32>) override {}
    // Notices go to stderr; the two flags collect which verdict the notices gave, for
    // loadFromQuota to read after the run.
    void tell(const OrderRun::Notice& notice) override
    {
        std::fprintf(stderr, "Hinweis %d: %s\n", int(notice.kind), qPrintable(notice.text));
        if (notice.kind == OrderRun::Notice::Kind::SettledElsewhere
            || notice.kind == OrderRun::Notice::Kind::DeliveredSettledElsewhere)
            m_settledElsewhere = true;
        if (notice.kind == OrderRun::Notice::Kind::NotSentUndecided
            || notice.kind == OrderRun::Notice::Kind::DeliveredUndecided)
            m_undecided = true;
    }
    void log(qint32, qint32, qint32) override {}

    bool m_settledElsewhere = false;
    bool m_undecided = false;

private:
    qint64 m_id = 0;
};

class MovePort final : public QuotaMoveOnTheStores {
public:
    QuotaMove::Reply send(const UmsatzRecord&, qint32) override
    {
        return stopWithRequestOut(m_id, OrderRun::Answer::Refused);
    }
    bool addRecord(TransferRecords::Record& record, int* error) override
    {
        const bool added = QuotaMoveOnTheStores::addRecord(record, error);
        m_id = record.id;
        return added;
    }

    QuotaMove::Resolution resolve(qint64) override { return {}; }
    void tell(const QuotaMove::Notice& notice) override
    {
        std::fprintf(stderr, "Hinweis %d: %s\n", int(notice.kind), qPrintable(notice.text));
    }
    void log(qint32, qint32, qint32, const QString&) override {}
    void showQuota(qint32, qint32) override {}
    void moved(qint32) override {}

private:
    qint64 m_id = 0;
};

} // namespace

int loadFromQuota(qint32 userId, qint32 form)
{
    OrderRun::Order order;
    UmsatzRecord purchase;
    purchase.ID_Umsatz = 9;
    purchase.ID_Formular = form;
    purchase.Kontingent = 5;
    order.quotaList = {purchase};
    order.quotaCount = 5;
    order.quantity = 2;
    order.list = CopyBooking::List::Own;
    order.userId = userId;
    order.formId = form;
    order.formName = QStringLiteral("vom zweiten Programm");
    LoadPort port;
    const OrderRun::Outcome out = OrderRun::carryOut(order, port);
    // Settled elsewhere is checked first, so it wins when both flags were set.
    if (port.m_settledElsewhere)
        std::puts("abgeschlossen");
    else if (port.m_undecided)
        std::puts("ungeklaert");
    else
        std::printf("geliefert %d\n", int(out.delivered));
    // Always 0: the verdict is in the printed line.
    return 0;
}

int moveRefused(qint32 userId, qint32 form)
{
    QuotaMove::Move move;
    UmsatzRecord purchase;
    purchase.ID_Umsatz = 9;
    purchase.ID_Formular = form;
    purchase.FormularName = QStringLiteral("vom zweiten Programm");
    purchase.SaveAnzahl = 2;
    move.purchases = {purchase};
    move.list = CopyBooking::List::Own;
    move.userId = userId;
    MovePort port;
    const QuotaMove::Outcome out = QuotaMove::carryOut(move, port);
    // Here the verdict comes from the outcome's failure rather than from notices; any other
    // failure prints as its number.
    if (out.failure == QuotaMove::Failure::SettledElsewhere)
        std::puts("abgeschlossen");
    else if (out.failure == QuotaMove::Failure::Undecided)
        std::puts("ungeklaert");
    else
        std::printf("ergebnis %d\n", int(out.failure));
    return 0;
}

} // namespace storechild
