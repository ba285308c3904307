#include "clientui/QuotaMove.h"

#include "startup/modLog.h"

#include <QHash>

#include <algorithm>

namespace QuotaMove {

namespace {

class QuotaMoveRunner {
public:
    QuotaMoveRunner(const Move& move, Port& port) : m_move(move), m_port(port) {}

    Outcome run()
    {
        for (const UmsatzRecord& p : m_move.purchases) {
            // The server's list, read right before the move, is what the
            // quota holds: the list on this PC knows only the moves it made.
            m_quotaOnServer[p.ID_Formular] += std::max(0, p.Kontingent);
            const qint32 a = p.SaveAnzahl;
            if (a <= 0)
                continue;
            m_out.asked += a;
        }
        for (const UmsatzRecord& p : m_move.purchases) {
            const qint32 a = p.SaveAnzahl;
            if (a <= 0)
                continue;
            TransferRecords::Record record;
            if (!writeRecord(record, p)) {
                m_out.allTaken = false;
                break;
            }
            // The copies leave this PC before the request goes out: whatever
            // becomes of its answer, they are never usable here and in the
            // quota at once.
            if (!bookAhead(record)) {
                m_out.allTaken = false;
                break;
            }
            // Another program may have settled the move meanwhile (this run
            // stopped, taken for gone): then it is not this run's to send.
            if (!confirmed(record))
                break;
            const Reply reply = m_port.send(p, a);
            if (reply.answer != Answer::Accepted) {
                m_out.allTaken = false;
                notTaken(record, reply);
                break;
            }
            m_port.log(modLog::logMovedToQuotaPart, p.ID_Formular, a, p.FormularName);
            m_quotaOnServer[p.ID_Formular] += a;
            // Booked already; the record goes once that booking is on disk.
            if (m_aheadSaved)
                m_port.removeRecord(record.id);
            else
                m_port.markBookedUnsaved(record.id);
            m_port.settleRecords();
            m_out.moved += a;
        }
        return m_out;
    }

private:
    bool writeRecord(TransferRecords::Record& record, const UmsatzRecord& purchase)
    {
        const std::optional<FormCounterRecord> before = m_port.find(m_move.list, purchase.ID_Formular);
        if (!before || before->PCCount < purchase.SaveAnzahl) {
            // The copies are not (or no longer) on this PC: nothing to move.
            m_out.failure = Failure::NotOnPC;
            return false;
        }
        record = TransferRecords::Record();
        record.kind = TransferRecords::Kind::MoveToQuota;
        record.UserID = m_move.userId;
        record.list = m_move.list;
        record.FormID = purchase.ID_Formular;
        record.FormName = purchase.FormularName;
        record.PurchaseID = purchase.ID_Umsatz;
        record.Copies = purchase.SaveAnzahl;
        record.QuotaBefore = purchase.Kontingent;
        record.PCBefore = before->PCCount;
        // On record before the copies leave: a start after a kill keeps them off
        // this PC until the server's list settles the move.
        record.bookedAhead = true;
        int error = 0;
        if (m_port.addRecord(record, &error))
            return true;
        m_out.failure = Failure::RecordNotWritten;
        m_out.error = error;
        return false;
    }

    // Each booking names the move: a list that names it holds it already.
    // The quota count becomes what the server holds once it takes the move.
    static void moveOff(FormCounterRecord& r, qint32 copies, qint32 quotaAfter, const TransferRecords::Held& held)
    {
        if (TransferRecords::NamedIn(r, held.id()))
            return;
        r.PCCount -= copies;
        r.QuotaCount = quotaAfter;
        TransferRecords::NameInBooking(r, held);
    }

    static void moveBack(FormCounterRecord& r, qint32 copies, const TransferRecords::Held& held)
    {
        if (TransferRecords::SettledIn(r, held.id()))
            return;
        r.PCCount += copies;
        r.QuotaCount = std::max(0, r.QuotaCount - copies);
        TransferRecords::NameSettled(r, held);
    }

    /// Takes the move's copies off this PC before its request. False when
    /// that could not be booked and saved: then nothing goes out and the
    /// record is gone again.
    bool bookAhead(const TransferRecords::Record& record)
    {
        const qint32 copies = record.Copies;
        const qint32 quotaAfter = m_quotaOnServer.value(record.FormID) + copies;
        Booked b;
        Booked back;
        // Only while the record stands: a program that took this run for
        // gone and settled the move gave nothing back for it, so copies
        // taken after that would be lost to both.
        const TransferRecords::Standing standing
            = m_port.whileStands(record.id, [&](const TransferRecords::Held& held) {
                  b = m_port.book(m_move.list, record.FormID, [copies, quotaAfter, &held](FormCounterRecord& r) {
                      moveOff(r, copies, quotaAfter, held);
                  });
                  if (b.result == Booked::Result::Failed || b.result == Booked::Result::Refused) {
                      m_port.removeRecord(record.id);
                  } else if (b.result == Booked::Result::Unsaved) {
                      // A move must not go out on copies only memory has set
                      // aside: they come back at once, and the record with them.
                      back = m_port.book(m_move.list, record.FormID,
                                         [copies, &held](FormCounterRecord& r) { moveBack(r, copies, held); });
                      if (back.result != Booked::Result::Failed && back.result != Booked::Result::Refused)
                          m_port.removeRecord(record.id);
                  }
              });
        if (standing != TransferRecords::Standing::Stands) {
            if (standing == TransferRecords::Standing::SettledElsewhere) {
                m_out.failure = Failure::SettledElsewhere;
            } else {
                // Nothing was set aside: the record has nothing to settle.
                m_port.removeRecord(record.id);
                m_out.failure = Failure::NotConfirmed;
            }
            m_port.moved(record.FormID);
            return false;
        }
        if (b.result == Booked::Result::Failed) {
            m_port.tell({Notice::Kind::BookingFailed, b.error});
            m_out.failure = Failure::NotBooked;
            return false;
        }
        if (b.result == Booked::Result::Refused) {
            // The file, read under its lock, no longer holds the copies
            // (another program used them): nothing was booked, so nothing
            // comes back, and nothing goes out.
            m_out.failure = Failure::NotOnPC;
            m_port.showQuota(record.FormID, b.record.QuotaCount);
            m_port.moved(record.FormID);
            return false;
        }
        if (b.result == Booked::Result::Unsaved) {
            if (back.result == Booked::Result::Failed || back.result == Booked::Result::Refused)
                m_port.tell({Notice::Kind::BookingFailed, back.error});
            tellSaveFailure();
            m_out.failure = Failure::NotBooked;
            m_port.showQuota(record.FormID, back.record.QuotaCount);
            m_port.moved(record.FormID);
            return false;
        }
        m_aheadSaved = true;
        m_port.showQuota(record.FormID, b.record.QuotaCount);
        // Off this PC from now: the counter must not offer them for printing.
        m_port.moved(record.FormID);
        return true;
    }

    bool confirmed(const TransferRecords::Record& record)
    {
        const TransferRecords::Standing standing = m_port.stands(record.id);
        if (standing == TransferRecords::Standing::Stands)
            return true;
        m_out.allTaken = false;
        m_out.failure = standing == TransferRecords::Standing::SettledElsewhere ? Failure::SettledElsewhere
            : standing == TransferRecords::Standing::Undecided                  ? Failure::Undecided
                                                                                : Failure::NotConfirmed;
        // What the other program's settlement did to the counts shows.
        m_port.moved(record.FormID);
        return false;
    }

    /// Gives back the copies of a move the server did not take, and settles
    /// its record, in one hold of the store's lock while the move is this
    /// run's: a settlement elsewhere gave them back already.
    void giveBack(const TransferRecords::Record& record)
    {
        const qint32 copies = record.Copies;
        Booked b;
        const TransferRecords::Standing standing
            = m_port.whileStands(record.id, [&](const TransferRecords::Held& held) {
                  b = m_port.book(m_move.list, record.FormID,
                                  [copies, &held](FormCounterRecord& r) { moveBack(r, copies, held); });
                  if (b.result == Booked::Result::Saved)
                      m_port.removeRecord(record.id);
                  else if (b.result == Booked::Result::Unsaved)
                      m_port.markBookedUnsaved(record.id);
              });
        if (standing == TransferRecords::Standing::SettledElsewhere) {
            m_port.moved(record.FormID);
            return;
        }
        if (standing == TransferRecords::Standing::Undecided) {
            // Nothing given back: the copies stay set aside until it is settled.
            m_out.failure = Failure::Undecided;
            m_port.moved(record.FormID);
            return;
        }
        if (standing == TransferRecords::Standing::Unknown) {
            // Not confirmed: the record, where it is still on file, gives
            // them back at the next check.
            m_port.tell({Notice::Kind::BookingFailed, CopyBooking::BusyText()});
            return;
        }
        if (b.result == Booked::Result::Failed || b.result == Booked::Result::Refused) {
            // The record stays booked ahead: the next check gives them back.
            m_port.tell({Notice::Kind::BookingFailed, b.error});
            return;
        }
        if (b.result == Booked::Result::Unsaved)
            tellSaveFailure();
        m_port.settleRecords();
        m_port.showQuota(record.FormID, b.record.QuotaCount);
        m_port.moved(record.FormID);
    }

    void tellSaveFailure()
    {
        if (m_saveFailureTold)
            return;
        m_saveFailureTold = true;
        m_port.tell({Notice::Kind::SaveFailed, QString()});
    }

    void notTaken(const TransferRecords::Record& record, const Reply& reply)
    {
        if (reply.answer == Answer::Refused) {
            // Refused with the server's keyword: nothing moved.
            giveBack(record);
            if (m_out.failure != Failure::Undecided)
                m_out.failure = Failure::Refused;
            return;
        }
        // No answer that proves anything: the server may have taken the
        // copies. Its list tells, now or at the next check; until then they
        // stay off this PC.
        const Resolution check = m_port.resolve(record.id);
        if (!check.asked || check.open) {
            m_out.failure = Failure::Pending;
        } else if (check.applied) {
            m_out.failure = Failure::AppliedLate;
            m_out.moved += record.Copies;
            m_port.log(modLog::logMovedToQuotaPart, record.FormID, record.Copies, record.FormName);
        } else {
            m_out.failure = Failure::NotApplied;
        }
    }

    const Move& m_move;
    Port& m_port;
    Outcome m_out;
    /// Copies of each form in the quota on the server, as far as this run knows.
    QHash<qint32, qint32> m_quotaOnServer;
    bool m_saveFailureTold = false;
    /// The last booking ahead reached its file.
    bool m_aheadSaved = false;
};

} // namespace

Outcome carryOut(const Move& move, Port& port)
{
    return QuotaMoveRunner(move, port).run();
}

} // namespace QuotaMove
