#pragma once

#include "datastore/CopyBooking.h"
#include "datastore/FormCounterRecord.h"
#include "datastore/TransferRecords.h"
#include "server/ServerRecords.h"
#include "server/modHTTP.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

/// The order dialog's run as plain data: which requests an order of copies
/// makes, in which order (`plan`), and the run itself (`carryOut`), which
/// sends them, books what the server confirms and keeps the transfer records,
/// through a Port the dialog implements. The dialog only renders its stages.
namespace OrderRun {

struct Step {
    enum class Kind {
        LoadFromQuota, ///< kind 5 on a purchase with copies in the quota
        Buy,           ///< kind 4: a new purchase of `copies`
        LoadBought,    ///< kind 5 on the new purchase (its id known only after Buy)
    };
    Kind kind = Kind::LoadFromQuota;
    /// The purchase (0 for Buy and LoadBought: not known yet).
    qint32 purchase = 0;
    qint32 copies = 0;
    /// The purchase's copies in the quota before the step, as last read.
    qint32 quotaBefore = 0;

    bool operator==(const Step&) const = default;
};

/// Why the plan stops short of what was asked.
enum class Shortfall {
    None,
    SilentNeverBuys, ///< a silent run only moves copies out of the quota
    NoPermission,    ///< the account may not buy
};

struct Plan {
    QList<Step> steps;
    Shortfall shortfall = Shortfall::None;
    /// Copies the plan leaves out (Shortfall's copies).
    qint32 missing = 0;

    bool operator==(const Plan&) const = default;
};

/// The steps for `quantity` copies: to this PC first from the purchases in
/// the quota (in list order), the rest bought and loaded; into the quota
/// only bought.
Plan plan(const QList<UmsatzRecord>& quota, qint32 quantity, bool toPC, bool silent, bool mayBuy);

} // namespace OrderRun

namespace OrderRun {

/// How one request of the run ended.
enum class Answer {
    Accepted,      ///< the server answered and applied it
    Refused,       ///< the server said no with its error keyword: nothing moved
    NoAnswer,      ///< time-out, dropped connection, HTTP error, garbage: it may have been applied
    AnswerRefused, ///< an answer came that the dialog did not take: it may have been applied
};

/// The run's reading of a typed answer of kind 4, 5 or 20.
Answer answerOf(RequestKind kind, const modHTTP::RequestAnswer& answer);

struct Reply {
    Answer answer = Answer::NoAnswer;
    /// The server's error keyword of a refusal.
    QString keyword;
    /// The new purchase of an accepted Buy (below 1: the server bought nothing).
    qint32 purchase = 0;
};

/// Where the run stands; the dialog renders each stage as it comes.
enum class Stage {
    LoadingFromQuota, ///< before the loads from the quota
    LoadedFromQuota,  ///< one load from the quota booked (`copies`)
    QuotaDone,        ///< the loads from the quota are over
    Buying,           ///< before the purchase
    Bought,           ///< the purchase is made
    LoadingBought,    ///< before the load of the bought copies
    LoadedBought,     ///< the bought copies are booked
};

struct Progress {
    Stage stage = Stage::LoadingFromQuota;
    /// The form's copies in the quota as the run knows them now.
    qint32 quota = 0;
    /// Copies delivered to this PC so far.
    qint32 delivered = 0;
    /// Copies bought by this run.
    qint32 bought = 0;
    /// The copies of the step the stage belongs to.
    qint32 copies = 0;
};

/// A booking's result.
struct Booked {
    /// Saved: on disk. Unsaved: the change is right and waits in memory for
    /// the next write. Refused: the store said no (the copies it would use are
    /// no longer there, read under the lock): nothing was changed, so there
    /// is nothing to book back. Failed: not booked at all.
    enum class Result {
        Saved,
        Unsaved,
        Refused,
        Failed,
    };
    Result result = Result::Failed;
    /// The record as it is in memory after the change (Refused: as it is).
    FormCounterRecord record;
    /// Why it failed (Failed, Refused).
    QString error;
};

/// What the user is told during the run.
struct Notice {
    enum class Kind {
        RecordNotWritten, ///< the transfer could not be recorded: its request was not sent (`number`: error)
        SaveFailed,       ///< a booking stays in memory only for now
        BookingFailed,    ///< a change could not be booked at all (`text`)
        NoPermission,     ///< the account may not buy (`number`: copies left out)
        PurchaseRefused,  ///< the server answered a purchase without one
        PurchaseUnclear,  ///< the purchase's answer proves nothing: it may have been made (`number`: copies)
        LoadUnclear,      ///< a load's answer proves nothing and the server's list did not settle it (`number`: copies)
        LoadSeen,         ///< a load's answer proves nothing, the server's list shows it done now: booked once
                          ///< the server can no longer change it and later reads agree (`number`: copies)
        SettledElsewhere, ///< another program settled the load before its request: not sent (`number`: copies)
        NotConfirmed,     ///< the load's record could not be read before its request: not sent (`number`: copies)
        /// The server delivered, but another program had settled the load
        /// meanwhile: nothing booked here (`number`: copies; `text`: what the
        /// other program decided, empty when it took the run over and the
        /// server's list settles it)
        DeliveredSettledElsewhere,
        /// The load's record went with a lost file and nothing tells whether
        /// another program settled it: not sent (`number`: copies)
        NotSentUndecided,
        /// A load's answer proved nothing, and another program had settled
        /// the load meanwhile (this run taken for gone): nothing is booked
        /// here, whatever the list shows (`number`: copies; `text`: what the
        /// other program decided, empty when it took the run over and the
        /// server's list settles it)
        UnansweredSettledElsewhere,
        /// The server delivered, but the load's record went with a lost file
        /// meanwhile and nothing tells whether another program settled it:
        /// nothing booked here; it stays listed as unclear (`number`: copies)
        DeliveredUndecided,
    };
    Kind kind = Kind::SaveFailed;
    qint32 number = 0;
    QString text;

    bool operator==(const Notice&) const = default;
};

/// What the run needs of the world: the server, the lists of paid copies,
/// the transfer records, the user and the log.
class Port {
public:
    virtual ~Port() = default;
    /// Sends the step's request (kind 5 for the loads, 4 for the purchase;
    /// LoadBought carries the new purchase).
    virtual Reply send(const Step& step) = 0;
    /// Shows the stage. The dialog's opener keeps it until the run has
    /// returned, so there is always one to show it.
    virtual void show(const Progress& progress) = 0;
    virtual std::optional<FormCounterRecord> find(CopyBooking::List list, qint32 formId) = 0;
    virtual Booked book(CopyBooking::List list, qint32 formId,
                        const std::function<void(FormCounterRecord&)>& change) = 0;
    virtual bool addRecord(TransferRecords::Record& record, int* error) = 0;
    virtual void removeRecord(qint64 id) = 0;
    virtual void markBookedUnsaved(qint64 id) = 0;
    virtual void settleRecords() = 0;
    /// Whether the load's record still stands (on file, this run's,
    /// undecided) right before its request.
    virtual TransferRecords::Standing stands(qint64 id) = 0;
    /// Runs `act` with the record only while it stands, under the store's
    /// lock: the booking that rests on it and its settlement happen in that
    /// hold. Says where it stood, and what another program decided.
    virtual TransferRecords::Standing whileStands(qint64 id, const std::function<void(const TransferRecords::Held&)>& act,
                                                  TransferRecords::Decided* decided)
        = 0;
    /// The server's quota list of the form, asked after a load went without
    /// answer; nothing when it did not answer either.
    virtual std::optional<QList<UmsatzRecord>> quotaNow(qint32 formId) = 0;
    /// Keeps with record |id| what that list showed of its purchase's quota
    /// (nothing: the purchase is not listed).
    virtual void noteRead(qint64 id, std::optional<qint32> quota) = 0;
    virtual void tell(const Notice& notice) = 0;
    virtual void log(qint32 code, qint32 purchase, qint32 copies) = 0;
};

/// The order as the dialog took it.
struct Order {
    QList<UmsatzRecord> quotaList;
    /// The form's copies in the quota (the server's count).
    qint32 quotaCount = 0;
    /// Copies of the form bought before (the server's count).
    qint32 boughtSoFar = 0;
    qint32 quantity = 0;
    bool toPC = true;
    bool silent = false;
    bool mayBuy = true;
    CopyBooking::List list = CopyBooking::List::Own;
    qint32 userId = 0;
    /// The form as the main window names it (the lists book under this id).
    qint32 formId = 0;
    QString formName;
};

enum class End {
    Done,    ///< every step went through
    Stopped, ///< the run stopped short; what was delivered is booked
};

struct Outcome {
    End end = End::Done;
    /// Why the plan left copies out (the run stops there).
    Shortfall shortfall = Shortfall::None;
    qint32 delivered = 0;
    qint32 quota = 0;
    qint32 bought = 0;
    /// Something was booked into the order's list; `bookedPC` is its paid count then.
    bool booked = false;
    qint32 bookedPC = 0;
    /// The record's purchase fields were booked.
    bool fieldsBooked = false;
};

/// Carries the order out: every step's request, the booking of what the
/// server confirmed (at once, so a run that ends early keeps it), the
/// transfer record around each load and the log.
Outcome carryOut(const Order& order, Port& port);

/// A booking in the program's stores as the ports of the order run and the
/// quota move make it: saved, held unsaved, or failed with the store's reason.
Booked bookInStores(CopyBooking::List list, qint32 formId, const std::function<void(FormCounterRecord&)>& change);

} // namespace OrderRun
