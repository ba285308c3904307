#pragma once

#include "datastore/FormCounterList.h"
#include "datastore/FormCounterRecord.h"
#include "datastore/StoreLock.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

/// Changes of paid copies (prints, PDF outputs, deliveries, moves to the
/// server quota) in the current user's own list or the shared forms stock.
///
/// A booking changes the record in memory and writes its file at once. When
/// the write fails the change stays in memory, the list counts as unsaved,
/// and every later booking, `SaveUnsaved()` and the program's closing write it
/// again, so copies the user paid for or used are never lost nor booked twice.
/// The stock is never reloaded over an unsaved booking (`ReloadStock`).
/// Callers show their own messages. The window's thread's: a booking and a
/// save check (`platform::WindowThread::expect`).
namespace CopyBooking {

/// Which list a booking goes to: the counter's `PrivatePublic` (True: the
/// current user's own list, False: the shared forms stock).
enum class List { Own, Shared };

inline List listOf(bool privatePublic)
{
    return privatePublic ? List::Own : List::Shared;
}

/// The list as it is in memory: the shared stock, or user |userId|'s own
/// list; null when no such user is in the users table.
const FormCounterList* ListInMemory(List list, qint32 userId);

/// The record of form |FormID| in the list, as it is in memory; nothing when
/// the list holds none. Own: the list of the user CurrentUserID.
std::optional<FormCounterRecord> Find(List list, qint32 FormID);

/// What a booking left behind.
struct Outcome {
    /// The changed record as it now is in memory.
    FormCounterRecord record;
    /// The changed list (and every list left unsaved before) is on disk.
    bool saved = false;
    /// Refused: the change would have used paid copies the list no longer
    /// holds (its count below 0), checked on the file as it is now. Nothing
    /// was changed; `record` is the record as it is; NoCopiesLeftText() says why.
    bool refused = false;
    /// The list's file could not be locked or read again (another program
    /// holds it, it does not read): the count could not be checked, so
    /// nothing was changed, in memory or on disk; `record` is the record as
    /// it is. BusyText() says why. The booking is to be tried again later.
    bool waits = false;
    /// Of a booking that waits: why the list's lock was not taken (empty
    /// where the lock was taken and the file did not read).
    StoreLock::Refused lockRefused;
};

/// Changes the record of form |FormID| in the list (a record is added with
/// that FormID when there is none), then writes every unsaved list: Own
/// through `SaveUserData` (the current user's record, which also becomes
/// `CurrentUser`), Shared through `SaveFormsData`. Under the list's lock the
/// file is read again first (`Refresh`), and a change that lowers the count
/// below 0 is refused (`Outcome::refused`). A lock not obtained or a file that
/// could not be read again changes nothing (`Outcome::waits`); a failed
/// write leaves the change in memory and the list unsaved.
/// Throws platform::RuntimeError 6 when a list has no room for another record,
/// and 5 (NoSuchUserText()) for the own list of a user who is not in the
/// users table; nothing is changed then.
Outcome Book(List list, qint32 FormID, const std::function<void(FormCounterRecord&)>& change);
/// As Book, in the own list of user |UserID| rather than the current user's:
/// an output settled for the user who made it, whoever is logged in by now.
/// The current user stays who it is; the booked record becomes `CurrentUser`
/// only when it is the current user's.
Outcome BookFor(qint32 UserID, qint32 FormID, const std::function<void(FormCounterRecord&)>& change);

/// Notes the form's status on the forms server (FormCounterRecord::ServerStatus)
/// in the shared stock's record of |FormID| in memory, adding a record when
/// there is none; no paid copy changes, so nothing is written: the next save
/// carries it. Throws platform::RuntimeError 6 when the stock has no room.
void NoteServerStatus(qint32 FormID, qint16 status);

/// Reads the list's file again when another program of the data folder wrote
/// it meanwhile, keeping this program's unsaved bookings (see
/// modFileOperations::RefreshFormsData). 0 or the error number; a lock not
/// taken is said in *refused.
int Refresh(List list, StoreLock::Refused* refused = nullptr);

/// Whether the list in memory is what its file held when this run last read
/// it (or there is no file): a list that did not read tells nothing of what
/// was booked into it.
bool KnownFromFile(List list);

/// The message of a refused booking (Outcome::refused).
QString NoCopiesLeftText();
/// The message of a booking that waits (Outcome::waits) where its cause is
/// not known.
QString BusyText();
/// The message of this booking that waits, naming its cause.
QString BusyText(const Outcome& outcome);
/// The message of a booking for a user who is not in the users table.
QString NoSuchUserText();

/// Writes every list left unsaved by an earlier booking. True when nothing is
/// left unsaved afterwards (also when nothing was).
bool SaveUnsaved();

/// Whether a booking of this list has not reached its file yet.
bool IsUnsaved(List list);
bool HasUnsaved();

/// Reloads the shared stock from its file (`LoadFormsData`) after trying to
/// write unsaved bookings, but never over a stock booking still unsaved: the
/// file would bring back copies already used. True when the stock was read.
bool ReloadStock();

/// A form whose booking has not reached its file.
struct UnsavedForm {
    List list = List::Shared;
    qint32 UserID = 0; ///< the list's user (Own); 0 for the stock
    qint32 FormID = 0;
    QString FormName;
    qint32 PCCount = 0; ///< paid copies on this PC as kept in memory
};

/// The forms with unsaved bookings, in the order of their first booking.
QList<UnsavedForm> Unsaved();

/// Marks the users file unsaved after another writer failed to save the users
/// table, so the next booking and the closing write it again.
void KeepUsersUnsaved();

/// Forgets every unsaved mark (tests; a fresh data folder).
void Reset();

} // namespace CopyBooking
