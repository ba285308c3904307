#include "clientui/OrderRun.h"

#include "datastore/BinaryRecord.h"
#include "platform/Clock.h"
#include "platform/RuntimeError.h"
#include "server/OrderAnswers.h"
#include "startup/modLog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace OrderRun {

Plan plan(const QList<UmsatzRecord>& quota, qint32 quantity, bool toPC, bool silent, bool mayBuy)
{
    Plan out;
    qint32 left = std::max(quantity, 0);
    if (toPC) {
        for (const UmsatzRecord& entry : quota) {
            if (left < 1)
                break;
            const qint32 copies = std::min(left, entry.Kontingent);
            if (copies < 1)
                continue;
            out.steps << Step {Step::Kind::LoadFromQuota, entry.ID_Umsatz, copies, entry.Kontingent};
            left -= copies;
        }
    }
    if (left < 1)
        return out;
    if (silent) {
        out.shortfall = Shortfall::SilentNeverBuys;
        out.missing = left;
        return out;
    }
    if (!mayBuy) {
        out.shortfall = Shortfall::NoPermission;
        out.missing = left;
        return out;
    }
    out.steps << Step {Step::Kind::Buy, 0, left, 0};
    if (toPC)
        out.steps << Step {Step::Kind::LoadBought, 0, left, left};
    return out;
}

Answer answerOf(RequestKind kind, const modHTTP::RequestAnswer& answer)
{
    switch (OrderAnswers::transferVerdict(kind, answer)) {
    case OrderAnswers::TransferVerdict::Accepted:
        return Answer::Accepted;
    case OrderAnswers::TransferVerdict::NothingDone:
        return Answer::Refused;
    case OrderAnswers::TransferVerdict::Unclear:
        break;
    }
    return Answer::NoAnswer;
}

namespace {

using Change = std::function<void(FormCounterRecord&)>;

// One order being carried out: the counts as they move and what was told.
class OrderRunner {
public:
    OrderRunner(const Order& order, Port& port) : m_order(order), m_port(port)
    {
        m_out.quota = order.quotaCount;
        m_left = std::max(order.quantity, 0);
    }

    Outcome run()
    {
        const Plan planned = plan(m_order.quotaList, m_order.quantity, m_order.toPC, m_order.silent, m_order.mayBuy);
        const bool fromQuota = m_order.quotaCount > 0 && m_order.toPC;
        if (fromQuota)
            show(Stage::LoadingFromQuota, 0);
        for (const Step& step : planned.steps) {
            if (!fromQuota || step.kind != Step::Kind::LoadFromQuota)
                break;
            if (!loadFromQuota(step))
                return stop();
            show(Stage::LoadedFromQuota, step.copies);
            if (m_left < 1)
                break;
        }
        show(Stage::QuotaDone, 0);
        logQuotaLoads();
        if (m_left < 1)
            return done();

        // What is left is bought, unless the run may not buy.
        if (m_order.silent) {
            m_out.shortfall = Shortfall::SilentNeverBuys;
            return stop();
        }
        if (!m_order.mayBuy) {
            m_out.shortfall = Shortfall::NoPermission;
            m_port.tell({Notice::Kind::NoPermission, m_left, QString()});
            m_port.log(modLog::logNotAuthorised, -1, m_left);
            return stop();
        }
        show(Stage::Buying, m_left);
        const Reply bought = m_port.send(Step {Step::Kind::Buy, 0, m_left, 0});
        if (bought.answer != Answer::Accepted) {
            // A purchase the server may have made lands in the quota: the
            // user has to know before buying again.
            if (bought.answer != Answer::Refused)
                m_port.tell({Notice::Kind::PurchaseUnclear, m_left, QString()});
            return stop();
        }
        if (bought.purchase < 1) {
            m_port.tell({Notice::Kind::PurchaseRefused, 0, QString()});
            return stop();
        }
        m_purchaseMade = true;
        m_out.quota += m_left;
        m_out.bought = m_left;
        show(Stage::Bought, m_left);
        if (!m_order.toPC)
            return done();

        show(Stage::LoadingBought, m_left);
        const Step load {Step::Kind::LoadBought, bought.purchase, m_left, m_left};
        TransferRecords::Record record;
        if (!writeRecord(record, load) || !confirmed(record))
            return stop();
        const Reply reply = m_port.send(load);
        if (reply.answer != Answer::Accepted) {
            checkUnanswered(record, reply);
            tellUnclear(record, reply);
            return stop();
        }
        m_port.log(modLog::logPaidPurchase, load.purchase, load.copies);
        // The server moved them out of the quota, whoever books them here.
        m_out.quota -= load.copies;
        if (!bookDelivered(record))
            return stop();
        delivered(load.copies);
        show(Stage::LoadedBought, load.copies);
        return done();
    }

private:
    void show(Stage stage, qint32 copies)
    {
        m_port.show({stage, m_out.quota, m_out.delivered, m_out.bought, copies});
    }

    void delivered(qint32 copies) { m_out.delivered += copies; }

    bool loadFromQuota(const Step& step)
    {
        TransferRecords::Record record;
        if (!writeRecord(record, step) || !confirmed(record))
            return false;
        const Reply reply = m_port.send(step);
        if (reply.answer != Answer::Accepted) {
            checkUnanswered(record, reply);
            tellUnclear(record, reply);
            return false;
        }
        // The server has moved the copies: they are ours now, unless another
        // program settled the load meanwhile. The quota is smaller either way.
        m_out.quota -= step.copies;
        if (!bookDelivered(record))
            return false;
        delivered(step.copies);
        loadedFromQuota(step);
        m_left -= step.copies;
        return true;
    }

    void loadedFromQuota(const Step& step)
    {
        for (QuotaLoad& load : m_quotaLoads) {
            if (load.purchase == step.purchase) {
                load.copies += step.copies;
                return;
            }
        }
        m_quotaLoads.append({step.purchase, step.copies});
    }

    /// One line per purchase the copies came from: the log names the
    /// purchase, as the server's own records do.
    void logQuotaLoads()
    {
        if (!m_quotaLogged) {
            for (const QuotaLoad& load : std::as_const(m_quotaLoads))
                m_port.log(modLog::logLoadedFromQuota, load.purchase, load.copies);
        }
        m_quotaLogged = true;
    }

    bool writeRecord(TransferRecords::Record& record, const Step& step)
    {
        const std::optional<FormCounterRecord> before = m_port.find(m_order.list, m_order.formId);
        record = TransferRecords::Record();
        record.kind = TransferRecords::Kind::Load;
        record.UserID = m_order.userId;
        record.list = m_order.list;
        record.FormID = std::abs(m_order.formId);
        record.FormName = m_order.formName;
        record.PurchaseID = step.purchase;
        record.Copies = step.copies;
        record.QuotaBefore = step.quotaBefore;
        record.PCBefore = before ? before->PCCount : 0;
        int error = 0;
        if (m_port.addRecord(record, &error))
            return true;
        m_port.tell({Notice::Kind::RecordNotWritten, error, QString()});
        return false;
    }

    /// Whether the load's record still stands right before its request.
    /// Another program may have taken this run for gone (stopped, suspended)
    /// and settled it meanwhile: then the load is not this run's to send.
    bool confirmed(const TransferRecords::Record& record)
    {
        const TransferRecords::Standing standing = m_port.stands(record.id);
        if (standing == TransferRecords::Standing::Stands)
            return true;
        if (standing == TransferRecords::Standing::SettledElsewhere) {
            // Its settlement is the other program's: the record stays as it left it.
            m_port.tell({Notice::Kind::SettledElsewhere, record.Copies, QString()});
            return false;
        }
        // Not sent, so nothing can have moved: the record has nothing left to
        // settle (a store that cannot be written keeps it until the next
        // write or start, whose check finds nothing moved).
        m_port.removeRecord(record.id);
        m_port.tell({standing == TransferRecords::Standing::Undecided ? Notice::Kind::NotSentUndecided
                                                                      : Notice::Kind::NotConfirmed,
                     record.Copies, QString()});
        return false;
    }

    void settle(const TransferRecords::Record& record, bool saved)
    {
        // The record goes only once the booking is on disk: a run that ends
        // before (kill, full disk until the end) finds it at the next start.
        if (saved)
            m_port.removeRecord(record.id);
        else
            m_port.markBookedUnsaved(record.id);
        // A save that succeeded also wrote what earlier bookings left unsaved.
        m_port.settleRecords();
    }

    /// Books into the order's list; whether it was saved, nothing when it
    /// could not be booked.
    std::optional<bool> book(const Change& change)
    {
        const Booked b = m_port.book(m_order.list, m_order.formId, change);
        if (b.result == Booked::Result::Failed || b.result == Booked::Result::Refused) {
            m_port.tell({Notice::Kind::BookingFailed, 0, b.error});
            return std::nullopt;
        }
        m_out.booked = true;
        m_out.bookedPC = b.record.PCCount;
        const bool saved = b.result == Booked::Result::Saved;
        if (!saved && !m_saveFailureTold) {
            m_saveFailureTold = true;
            m_port.tell({Notice::Kind::SaveFailed, 0, QString()});
        }
        return saved;
    }

    /// A load's copies, named by its transfer: a list that names it holds
    /// them already and gets nothing more.
    static void deliver(FormCounterRecord& r, qint32 copies, const TransferRecords::Held& held)
    {
        if (TransferRecords::NamedIn(r, held.id()))
            return;
        r.PCCount += copies;
        TransferRecords::NameInBooking(r, held);
    }

    /// Books the delivered copies and settles the record in one hold of the
    /// store's lock, only while the record is this run's: a program that
    /// took this run for gone may have settled the load meanwhile (and a
    /// later booking of the form dropped its name). False when the copies
    /// are not this run's to book.
    bool bookDelivered(const TransferRecords::Record& record)
    {
        const qint32 copies = record.Copies;
        TransferRecords::Decided decided;
        const TransferRecords::Standing standing = m_port.whileStands(
            record.id,
            [&](const TransferRecords::Held& held) {
                const std::optional<bool> saved
                    = book([copies, &held](FormCounterRecord& r) { deliver(r, copies, held); });
                // Not booked at all: the record stays open and the next check books it.
                if (saved)
                    settle(record, *saved);
            },
            &decided);
        if (standing == TransferRecords::Standing::Stands)
            return true;
        if (standing == TransferRecords::Standing::SettledElsewhere) {
            m_port.tell({Notice::Kind::DeliveredSettledElsewhere, copies,
                         decided ? SettlementNotes::Text(*decided) : QString()});
            return false;
        }
        if (standing == TransferRecords::Standing::Undecided) {
            // Neither booked nor dropped: the server's list or the user settles it.
            m_port.tell({Notice::Kind::DeliveredUndecided, copies, QString()});
            return false;
        }
        // The record could not be confirmed: it stays for the next check,
        // which books the load by the server's list.
        m_port.tell({Notice::Kind::BookingFailed, 0, CopyBooking::BusyText()});
        return false;
    }

    /// After a load whose answer proved nothing: what is known of it.
    void tellUnclear(const TransferRecords::Record& record, const Reply& reply)
    {
        if (reply.answer == Answer::Refused)
            return;
        if (m_standing == TransferRecords::Standing::SettledElsewhere) {
            m_port.tell({Notice::Kind::UnansweredSettledElsewhere, record.Copies, m_decidedText});
            return;
        }
        // Its record went with a lost file: the list books nothing it shows done.
        if (m_standing == TransferRecords::Standing::Undecided && m_seenInList) {
            m_port.tell({Notice::Kind::DeliveredUndecided, record.Copies, QString()});
            return;
        }
        m_port.tell({m_seenInList ? Notice::Kind::LoadSeen : Notice::Kind::LoadUnclear, record.Copies, QString()});
    }

    /// After a failed load: a refusal drops the record; otherwise the
    /// server's list is read at once and the read kept with the record. It
    /// decides nothing yet: the server may still apply the request, and
    /// another transfer of the purchase (the user's other computer) may have
    /// moved as many copies; later reads that disagree leave it unclear.
    void checkUnanswered(const TransferRecords::Record& record, const Reply& reply)
    {
        if (reply.answer == Answer::Refused) {
            // The server said no: nothing moved.
            m_port.removeRecord(record.id);
            return;
        }
        const std::optional<QList<UmsatzRecord>> quota = m_port.quotaNow(record.FormID);
        if (!quota) {
            lookWhetherItStands(record);
            return;
        }
        std::optional<qint32> left;
        for (const UmsatzRecord& r : *quota) {
            if (r.ID_Umsatz == record.PurchaseID)
                left = r.Kontingent;
        }
        m_port.noteRead(record.id, left);
        m_seenInList = left.value_or(0) == record.QuotaBefore - record.Copies;
        lookWhetherItStands(record);
    }

    /// A run stopped while its request was out may find its record settled
    /// by another program meanwhile: what the list shows is then not this
    /// run's to book, and the user reads who settled it.
    void lookWhetherItStands(const TransferRecords::Record& record)
    {
        TransferRecords::Decided decided;
        m_standing = m_port.whileStands(
            record.id, [](const TransferRecords::Held&) {}, &decided);
        m_decidedText = decided ? SettlementNotes::Text(*decided) : QString();
    }

    void bookFields()
    {
        // A copy counts as bought once, when it is bought: a load from the
        // quota moves copies bought before.
        const qint32 total = qint32(std::clamp<qint64>(qint64(m_order.boughtSoFar) + m_out.bought, 0,
                                                       std::numeric_limits<qint32>::max()));
        const QString name = m_order.formName;
        const qint32 delivered = m_out.delivered;
        const qint32 quota = std::max(m_out.quota, 0);
        const double at = BinaryRecord::toOleDate(platform::now());
        m_out.fieldsBooked = book([=](FormCounterRecord& r) {
            r.LastPurchaseCount = delivered;
            r.TotalBought = total;
            r.FormName = name;
            r.LastPurchaseDate = at;
            r.QuotaCount = quota;
        }).has_value();
    }

    Outcome done()
    {
        if (m_out.delivered > 0 || m_purchaseMade)
            bookFields();
        m_out.end = End::Done;
        return m_out;
    }

    Outcome stop()
    {
        // The copies delivered before the run stopped are booked already;
        // their record gets its other fields as at a normal end.
        logQuotaLoads();
        if (m_out.delivered > 0 || m_purchaseMade)
            bookFields();
        m_out.end = End::Stopped;
        return m_out;
    }

    const Order& m_order;
    Port& m_port;
    Outcome m_out;
    qint32 m_left = 0;
    struct QuotaLoad {
        qint32 purchase = 0;
        qint32 copies = 0;
    };
    QList<QuotaLoad> m_quotaLoads;
    bool m_quotaLogged = false;
    bool m_purchaseMade = false;
    bool m_saveFailureTold = false;
    /// The last unanswered load was found done in the server's list.
    /// The list read after the last failed load showed it done.
    bool m_seenInList = false;
    /// Where the load's record stood after an answer that proved nothing.
    TransferRecords::Standing m_standing = TransferRecords::Standing::Stands;
    /// What another program decided of it, in the user's words.
    QString m_decidedText;
};

} // namespace

Outcome carryOut(const Order& order, Port& port)
{
    return OrderRunner(order, port).run();
}

Booked bookInStores(CopyBooking::List list, qint32 formId, const std::function<void(FormCounterRecord&)>& change)
{
    Booked out;
    try {
        const CopyBooking::Outcome o = CopyBooking::Book(list, formId, change);
        out.record = o.record;
        if (o.waits) {
            // Nothing was booked: the transfer's record keeps it for the next check.
            out.result = Booked::Result::Failed;
            out.error = CopyBooking::BusyText(o);
        } else if (o.refused) {
            out.result = Booked::Result::Refused;
            out.error = CopyBooking::NoCopiesLeftText();
        } else {
            out.result = o.saved ? Booked::Result::Saved : Booked::Result::Unsaved;
        }
    } catch (const platform::RuntimeError& e) {
        out.error = e.description();
    }
    return out;
}

} // namespace OrderRun
