#include "clientui/QuotaMove.h"

#include "startup/modLog.h"

namespace QuotaMove {

namespace {

class QuotaMoveRunner {
public:
    QuotaMoveRunner(const Move& move, Port& port) : m_move(move), m_port(port) {}

    Outcome run()
    {
        for (const UmsatzRecord& p : m_move.purchases) {
            const qint32 a = p.SaveAnzahl;
            if (a <= 0)
                continue;
            TransferRecords::Record record;
            if (!writeRecord(record, p)) {
                m_out.allTaken = false;
                break;
            }
            const Reply reply = m_port.send(p, a);
            if (reply.answer != Answer::Accepted) {
                m_out.allTaken = false;
                notTaken(record, reply);
                break;
            }
            m_port.log(modLog::logMovedToQuotaPart, p.ID_Formular, a, p.FormularName);
            if (!book(p.ID_Formular, a, record.id))
                continue;
            m_out.moved += a;
            m_port.moved(p.ID_Formular);
        }
        return m_out;
    }

private:
    bool writeRecord(TransferRecords::Record& record, const UmsatzRecord& purchase)
    {
        const std::optional<FormCounterRecord> before = m_port.find(m_move.list, purchase.ID_Formular);
        record = TransferRecords::Record();
        record.kind = TransferRecords::Kind::MoveToQuota;
        record.UserID = m_move.userId;
        record.list = m_move.list;
        record.FormID = purchase.ID_Formular;
        record.FormName = purchase.FormularName;
        record.PurchaseID = purchase.ID_Umsatz;
        record.Copies = purchase.SaveAnzahl;
        record.QuotaBefore = purchase.Kontingent;
        record.PCBefore = before ? before->PCCount : 0;
        int error = 0;
        if (m_port.addRecord(record, &error))
            return true;
        m_out.failure = Failure::RecordNotWritten;
        m_out.error = error;
        return false;
    }

    static void moveOff(FormCounterRecord& r, qint32 copies)
    {
        r.PCCount -= copies;
        r.QuotaCount += copies;
    }

    /// Books a move the server took. A booking the disk refused stays in
    /// memory and is written by the next booking or the closing; its record
    /// stays on disk until then, so a run that ends before brings the move
    /// back at the next start.
    bool book(qint32 formId, qint32 copies, qint64 recordId)
    {
        // A form the list does not hold: the record stays open for the next check.
        if (!m_port.find(m_move.list, formId))
            return false;
        const Booked b = m_port.book(m_move.list, formId, [copies](FormCounterRecord& r) { moveOff(r, copies); });
        if (b.result == Booked::Result::Failed) {
            // Not booked: the record stays open and the next check books it.
            m_port.tell({Notice::Kind::BookingFailed, b.error});
            return false;
        }
        if (b.result == Booked::Result::Saved) {
            m_port.removeRecord(recordId);
        } else {
            m_port.markBookedUnsaved(recordId);
            if (!m_saveFailureTold) {
                m_saveFailureTold = true;
                m_port.tell({Notice::Kind::SaveFailed, QString()});
            }
        }
        // A save that succeeded also wrote what earlier bookings left unsaved.
        m_port.settleRecords();
        m_port.showQuota(formId, b.record.QuotaCount);
        return true;
    }

    void notTaken(const TransferRecords::Record& record, const Reply& reply)
    {
        if (reply.answer == Answer::Refused) {
            // Refused with the server's keyword: nothing moved.
            m_port.removeRecord(record.id);
            m_out.failure = Failure::Refused;
            return;
        }
        // No answer: the server may have taken the copies. Its list tells,
        // now or at the next check.
        const Resolution check = m_port.resolve(record.id);
        if (!check.asked || check.open) {
            // The server may hold them in the quota already: until its list
            // tells, they are not used on this PC either.
            m_out.failure
                = m_port.markBookedAhead(record.id) && bookAhead(record) ? Failure::Pending : Failure::PendingOnPC;
        } else if (check.booked > 0) {
            m_out.failure = Failure::AppliedLate;
            m_out.moved += record.Copies;
        } else {
            m_out.failure = Failure::NotApplied;
        }
    }

    bool bookAhead(const TransferRecords::Record& record)
    {
        const qint32 copies = record.Copies;
        const Booked b
            = m_port.book(m_move.list, record.FormID, [copies](FormCounterRecord& r) { moveOff(r, copies); });
        if (b.result == Booked::Result::Failed) {
            m_port.tell({Notice::Kind::BookingFailed, b.error});
            return false;
        }
        m_port.showQuota(record.FormID, b.record.QuotaCount);
        // Off this PC until settled: the counter must not offer them for printing.
        m_port.moved(record.FormID);
        return true;
    }

    const Move& m_move;
    Port& m_port;
    Outcome m_out;
    bool m_saveFailureTold = false;
};

} // namespace

Outcome carryOut(const Move& move, Port& port)
{
    return QuotaMoveRunner(move, port).run();
}

} // namespace QuotaMove
