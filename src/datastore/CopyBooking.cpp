/*
 * Books changes of paid form copies into the shared stock or a user's own list, and tracks which
 * bookings have not reached disk yet. bookIn takes the list's file lock, re-reads the file through
 * Refresh, applies the caller's change to the record, and rolls back when the count would fall
 * below 0. Otherwise it marks the list unsaved and calls SaveUnsaved. The run's UnsavedBookings
 * holds two flags and the pending entries; SaveUnsaved clears a flag and its entries only after a
 * successful write, and Unsaved, ReloadStock, KeepUsersUnsaved and Reset read or change that same
 * state.
 */
#include "datastore/CopyBooking.h"

#include "datastore/FileErrors.h"
#include "datastore/FormCounterList.h"
#include "datastore/Logging.h"
#include "datastore/StoreLock.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "platform/WindowThread.h"

#include <cstdlib>
#include <limits>

namespace CopyBooking {

namespace {

// One booking not yet written: its list, its user (0 for the stock) and its form.
struct Pending {
    List list;
    qint32 userId;
    qint32 formId;
};

// "Invalid procedure call": a booking for nobody.
constexpr int kNoSuchUserError = 5;

// What this run booked that no file holds yet. The run owns it.
struct UnsavedBookings {
    bool stock = false;
    bool users = false;
    QList<Pending> pending;
};

// Every function here reaches the unsaved flags and pending entries through this accessor.
UnsavedBookings& unsaved()
{
    return platform::runObject<UnsavedBookings>();
}

// Negative IDs find the same record as their positive value: -17 looks up 17.
qint32 absolute(qint32 formId)
{
    // -2^31 has no positive value; no form carries it, so it finds nothing.
    return formId == std::numeric_limits<qint32>::min() ? formId : std::abs(formId);
}

// Linear search by UserID; the first match wins, and -1 means no such user.
qsizetype userIndex(qint32 userId)
{
    for (qsizetype i = 0; i < Users().size(); ++i) {
        if (Users().at(i).UserID == userId)
            return i;
    }
    return -1;
}

// Returns a pointer into list.Items, so it is valid only until that list is changed.
const FormCounterRecord* recordIn(const FormCounterList& list, qint32 formId)
{
    for (const FormCounterRecord& r : list.Items) {
        if (r.FormID == formId)
            return &r;
    }
    return nullptr;
}

// The users file holds every user's list: writing any record's user writes
// the whole table as it is in memory.
bool saveUsers(qint32 userId)
{
    // An empty table writes nothing and returns false. Otherwise the record passed is userId's, or
    // index 0 when userId is absent.
    if (Users().isEmpty())
        return false;
    const qsizetype i = userIndex(userId);
    UserRecord record = Users().at(i >= 0 ? i : 0);
    return modFileOperations::SaveUserData(record, false);
}

// Drops every pending entry of the list, whatever its user or form; called once that list's file
// was written.
void forget(List list)
{
    unsaved().pending.removeIf([list](const Pending& p) { return p.list == list; });
}

// A repeated (list, user, form) is kept once, so Unsaved lists each form in the order of its first
// booking.
void remember(List list, qint32 userId, qint32 formId)
{
    for (const Pending& p : std::as_const(unsaved().pending)) {
        if (p.list == list && p.userId == userId && p.formId == formId)
            return;
    }
    unsaved().pending.append({list, userId, formId});
}

} // namespace

namespace {

// The record of form |FormID| in the stock or in |userId|'s own list.
std::optional<FormCounterRecord> findIn(List list, qint32 userId, qint32 FormID)
{
    const qint32 id = absolute(FormID);
    const FormCounterRecord* found = nullptr;
    if (list == List::Shared) {
        found = recordIn(FormsStock(), id);
    } else {
        const qsizetype u = userIndex(userId);
        if (u >= 0)
            found = recordIn(Users().at(u).FormCounters, id);
    }
    // A record found for id 0 is still reported as absent.
    if (!found || id == 0)
        return std::nullopt;
    return *found;
}

// Declared ahead so Book and BookFor, defined before it, can call it.
Outcome bookIn(List list, qint32 listUser, qint32 FormID, const std::function<void(FormCounterRecord&)>& change);

} // namespace

std::optional<FormCounterRecord> Find(List list, qint32 FormID)
{
    return findIn(list, CurrentUserID(), FormID);
}

bool KnownFromFile(List list)
{
    return list == List::Shared ? modFileOperations::StockKnownFromFile() : modFileOperations::UsersKnownFromFile();
}

QString NoCopiesLeftText()
{
    return QStringLiteral("Die bezahlten Exemplare dieses Formulars sind nicht mehr vorhanden: Sie wurden inzwischen "
                          "verbraucht, auch von einem anderen Programm im selben Datenordner. Es wurde nichts "
                          "gebucht.");
}

QString BusyText()
{
    return QStringLiteral("Die Formularanzahl kann gerade nicht gebucht werden: Die Datei im Datenordner ist von einem "
                          "anderen Programm gesperrt oder nicht lesbar. Es wurde nichts gebucht. Bitte versuchen Sie es "
                          "in einem Moment noch einmal.");
}

QString BusyText(const Outcome& outcome)
{
    if (!outcome.lockRefused)
        return QStringLiteral("Die Formularanzahl kann gerade nicht gebucht werden: Die Datei mit den Formularzählern "
                              "im Datenordner konnte nicht gelesen werden. Es wurde nichts gebucht.");
    return QStringLiteral("Die Formularanzahl kann gerade nicht gebucht werden. Es wurde nichts gebucht.\r\n\r\n")
        + outcome.lockRefused.text();
}

QString NoSuchUserText()
{
    return QStringLiteral("Die Buchung ist nicht möglich: Der angemeldete Benutzer fehlt in der Benutzerdatei. Es wurde "
                          "nichts gebucht. Bitte melden Sie sich erneut an; besteht der Fehler weiter, wenden Sie sich "
                          "bitte an den Support.");
}

Outcome Book(List list, qint32 FormID, const std::function<void(FormCounterRecord&)>& change)
{
    // Shared bookings carry user 0; Own takes the current user at the moment of the call.
    return bookIn(list, list == List::Own ? CurrentUserID() : 0, FormID, change);
}

Outcome BookFor(qint32 UserID, qint32 FormID, const std::function<void(FormCounterRecord&)>& change)
{
    return bookIn(List::Own, UserID, FormID, change);
}

namespace {

Outcome bookIn(List list, qint32 listUser, qint32 FormID, const std::function<void(FormCounterRecord&)>& change)
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    const qint32 id = absolute(FormID);
    Outcome outcome;
    qint32 userId = 0;
    // The count is checked on the file as it is now: another program of the
    // data folder may have used copies since this one read it. The lock is
    // held until the booking is written (the write takes it again).
    const StoreLock lock(list == List::Shared ? modFileOperations::FormsStockFile() : modFileOperations::UsersFile());
    // Without the file as it is now the count cannot be checked: memory may
    // be behind another program's bookings, and a change applied to it would
    // reach the file below 0 later. Nothing changes then.
    const int reread = lock.held() ? Refresh(list) : FileErrors::PathFileAccess;
    // A lock not held counts as FileErrors::PathFileAccess, so waits is set both for a refused
    // lock and for a failed Refresh; lockRefused tells the two apart.
    if (reread != 0) {
        qCWarning(lcDatastore) << "Buchung zurückgestellt: Datei gesperrt oder nicht lesbar, Fehler" << reread;
        outcome.waits = true;
        outcome.lockRefused = lock.refusal();
        // The record as it is in memory, or a default record when the list holds none.
        outcome.record = findIn(list, listUser, id).value_or(FormCounterRecord {});
        return outcome;
    }
    // Whether the change would use copies the list no longer holds.
    const auto usesMissing = [](const FormCounterRecord& before, const FormCounterRecord& after) {
        // Example: before 2, after -1 is refused; before -3, after -2 is allowed (it raises a
        // negative count); before 1, after 0 is allowed.
        return after.PCCount < 0 && after.PCCount < before.PCCount;
    };
    if (list == List::Shared) {
        // A full copy taken before FindOrAddFormCounter may append a record, so a refusal restores
        // both the count and the list's size.
        const FormCounterList held = StoreTables::formsStock();
        const qint32 r = modFileOperations::FindOrAddFormCounter(StoreTables::formsStock(), id);
        FormCounterRecord& record = StoreTables::formsStock().Items[r];
        const FormCounterRecord before = record;
        // A newly added record gets the absolute ID before the change sees it.
        record.FormID = id;
        change(record);
        if (usesMissing(before, record)) {
            StoreTables::formsStock() = held;
            outcome.refused = true;
            outcome.record = before;
            return outcome;
        }
        outcome.record = record;
        unsaved().stock = true;
        remember(list, 0, id);
    } else {
        // Never booked to a record of nobody: the copies would be lost to
        // the user, and the next save would write them into a stranger's list.
        const qsizetype u = listUser > 0 ? userIndex(listUser) : -1;
        if (u < 0)
            throw platform::RuntimeError(kNoSuchUserError, NoSuchUserText(),
                                         QStringLiteral("CopyBooking"));
        // A reference into the users table: the change goes straight into memory.
        UserRecord& user = StoreTables::users()[u];
        const FormCounterList held = user.FormCounters;
        const qint32 r = modFileOperations::FindOrAddFormCounter(user.FormCounters, id);
        FormCounterRecord& record = user.FormCounters.Items[r];
        const FormCounterRecord before = record;
        record.FormID = id;
        change(record);
        if (usesMissing(before, record)) {
            user.FormCounters = held;
            outcome.refused = true;
            outcome.record = before;
            return outcome;
        }
        outcome.record = record;
        userId = user.UserID;
        unsaved().users = true;
        remember(list, userId, id);
    }
    // Writes every unsaved list, not just this one; saved reflects only this list's flag.
    SaveUnsaved();
    outcome.saved = !IsUnsaved(list);
    // The save re-read the file: the record now also holds what another
    // program in this data folder booked meanwhile.
    if (list == List::Shared) {
        // Looked up again by ID rather than through the earlier reference.
        if (const FormCounterRecord* record = recordIn(FormsStock(), id))
            outcome.record = *record;
    } else if (const qsizetype u = userIndex(userId); u >= 0) {
        // Only the current user's record is copied into CurrentUser; BookFor for another user
        // leaves it as it is.
        if (userId == CurrentUserID())
            StoreTables::SetCurrentUser(Users().at(u));
        if (const FormCounterRecord* record = recordIn(Users().at(u).FormCounters, id))
            outcome.record = *record;
    }
    return outcome;
}

} // namespace

void NoteServerStatus(qint32 FormID, qint16 status)
{
    // No lock, no refresh and no unsaved mark here. FormID is used as given, not through absolute.
    FormCounterList& stock = StoreTables::formsStock();
    FormCounterRecord& r = stock.Items[modFileOperations::FindOrAddFormCounter(stock, FormID)];
    // Only a record whose FormID is 0 takes this FormID.
    if (r.FormID == 0)
        r.FormID = FormID;
    r.ServerStatus = status;
}

int Refresh(List list, StoreLock::Refused* refused)
{
    return list == List::Shared ? modFileOperations::RefreshFormsData(refused)
                                : modFileOperations::RefreshUserData(refused);
}

bool SaveUnsaved()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    if (unsaved().users) {
        // The users flag covers the whole table, but only one record is passed: the user of the
        // first Own pending entry, else the current user.
        qint32 userId = CurrentUserID();
        for (const Pending& p : std::as_const(unsaved().pending)) {
            if (p.list == List::Own) {
                userId = p.userId;
                break;
            }
        }
        // On failure the flag and the pending entries stay, so the next booking or call writes
        // them again.
        if (saveUsers(userId)) {
            unsaved().users = false;
            forget(List::Own);
        }
    }
    // The stock is written only when flagged.
    if (unsaved().stock && modFileOperations::SaveFormsData()) {
        unsaved().stock = false;
        forget(List::Shared);
    }
    // True also when nothing was unsaved to begin with.
    return !HasUnsaved();
}

bool IsUnsaved(List list)
{
    return list == List::Shared ? unsaved().stock : unsaved().users;
}

bool HasUnsaved()
{
    return unsaved().stock || unsaved().users;
}

bool ReloadStock()
{
    // The save is tried first; a stock booking still unsaved then blocks the load, which would
    // replace it with the file's older count.
    SaveUnsaved();
    if (unsaved().stock)
        return false;
    return modFileOperations::LoadFormsData();
}

QList<UnsavedForm> Unsaved()
{
    QList<UnsavedForm> forms;
    // Name and count are taken from memory now; an entry whose user or record is gone keeps an
    // empty name and a count of 0.
    for (const Pending& p : std::as_const(unsaved().pending)) {
        UnsavedForm form;
        form.list = p.list;
        form.UserID = p.userId;
        form.FormID = p.formId;
        const FormCounterRecord* record = nullptr;
        if (p.list == List::Shared) {
            record = recordIn(FormsStock(), p.formId);
        } else {
            const qsizetype u = userIndex(p.userId);
            if (u >= 0)
                record = recordIn(Users().at(u).FormCounters, p.formId);
        }
        if (record) {
            form.FormName = record->FormName;
            form.PCCount = record->PCCount;
        }
        forms.append(form);
    }
    return forms;
}

void KeepUsersUnsaved()
{
    // Sets only the flag, with no pending entry: Unsaved does not show it, and SaveUnsaved,
    // finding no Own entry, writes the table with the current user's record.
    unsaved().users = true;
}

void Reset()
{
    // Clears the marks without writing anything; bookings held only in memory are no longer
    // tracked.
    unsaved().stock = false;
    unsaved().users = false;
    unsaved().pending.clear();
}

// Returns a pointer into the in-memory table, for the first user with a matching ID.
const FormCounterList* ListInMemory(List list, qint32 userId)
{
    if (list == List::Shared)
        return &FormsStock();
    for (const UserRecord& u : Users()) {
        if (u.UserID == userId)
            return &u.FormCounters;
    }
    return nullptr;
}

} // namespace CopyBooking
