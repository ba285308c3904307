#pragma once

#include "clientui/OrderRun.h"

/// The reconciliation window's move of paid copies from this PC back into the
/// server quota (kind 20), as plain data: each purchase's request, the typed
/// answer, the booking of what the server took and the transfer record
/// around it, through a Port the window implements.
namespace QuotaMove {

using OrderRun::Answer;
using OrderRun::Booked;
using OrderRun::Reply;

/// What the server's purchase lists said about a move whose answer was lost.
struct Resolution {
    /// The server's list was read.
    bool asked = false;
    /// The move's record is still open afterwards.
    bool open = false;
    /// Copies the check booked.
    qint32 booked = 0;
    /// The move's record was settled as taken by the server (else, when not
    /// open, as not taken: its copies are back on this PC).
    bool applied = false;
};

/// Why the run stopped before its last purchase.
enum class Failure {
    None,
    RecordNotWritten, ///< the move could not be recorded: its request was not sent (`error`)
    NotOnPC,          ///< the list no longer holds the copies: nothing was sent
    NotBooked,        ///< the copies could not be set aside (booked and saved): nothing was sent
    Refused,          ///< the server refused it: nothing moved, the copies are back
    Pending,          ///< no clear answer, not yet decided; the copies are off this PC until it is
    AppliedLate,      ///< no clear answer, but the server's list shows the move
    NotApplied,       ///< no clear answer, and the server's list shows nothing moved: the copies are back
    SettledElsewhere, ///< another program settled the move before its request: nothing was sent nor given back
    NotConfirmed,     ///< the move's record could not be read before its request: nothing was sent
    /// The move's record went with a lost file and nothing tells whether
    /// another program settled it: nothing was sent nor given back; it is
    /// listed as unclear, its copies set aside until it is settled
    Undecided,
};

struct Notice {
    enum class Kind {
        SaveFailed,    ///< a booking stays in memory only for now
        BookingFailed, ///< a change could not be booked at all (`text`)
    };
    Kind kind = Kind::SaveFailed;
    QString text;

    bool operator==(const Notice&) const = default;
};

class Port {
public:
    virtual ~Port() = default;
    /// Sends kind 20 for `copies` of `purchase`.
    virtual Reply send(const UmsatzRecord& purchase, qint32 copies) = 0;
    virtual std::optional<FormCounterRecord> find(CopyBooking::List list, qint32 formId) = 0;
    virtual Booked book(CopyBooking::List list, qint32 formId,
                        const std::function<void(FormCounterRecord&)>& change) = 0;
    virtual bool addRecord(TransferRecords::Record& record, int* error) = 0;
    virtual void removeRecord(qint64 id) = 0;
    virtual void markBookedUnsaved(qint64 id) = 0;
    virtual void settleRecords() = 0;
    /// Whether the move's record still stands (on file, this run's,
    /// undecided) right before its request or its give-back.
    virtual TransferRecords::Standing stands(qint64 id) = 0;
    /// Runs `act` with the record only while it stands, and before another
    /// program can settle it (under the store's lock): a booking that rests on
    /// the record and its settlement happen in that hold. Says where it stood.
    virtual TransferRecords::Standing whileStands(qint64 id, const std::function<void(const TransferRecords::Held&)>& act)
        = 0;
    /// Resolves the user's open records against the server's lists now.
    virtual Resolution resolve(qint64 id) = 0;
    virtual void tell(const Notice& notice) = 0;
    virtual void log(qint32 code, qint32 formId, qint32 copies, const QString& formName) = 0;
    /// The form's quota count after a booking.
    virtual void showQuota(qint32 formId, qint32 quota) = 0;
    /// A move of the form was booked.
    virtual void moved(qint32 formId) = 0;
};

struct Move {
    /// The purchases with the copies to move in SaveAnzahl (0: none).
    QList<UmsatzRecord> purchases;
    CopyBooking::List list = CopyBooking::List::Own;
    qint32 userId = 0;
};

struct Outcome {
    /// Copies asked to move (every purchase's SaveAnzahl).
    qint32 asked = 0;
    /// Copies the server took and that are booked off this PC.
    qint32 moved = 0;
    /// Every move asked for was taken by the server.
    bool allTaken = true;
    Failure failure = Failure::None;
    /// The error number of RecordNotWritten.
    int error = 0;
};

/// Moves the copies purchase by purchase, each booked off this PC (with its
/// record marked so) before its request; the first move not taken ends the run.
Outcome carryOut(const Move& move, Port& port);

} // namespace QuotaMove
