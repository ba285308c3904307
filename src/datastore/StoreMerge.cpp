/*
 * Merges three states of a table (base, mine and fresh) into fresh, record by record. `users`
 * walks this program's user records and skips any that equal their base record. For each other one
 * it finds or makes the matching record in fresh, replaces the account data when that changed, and
 * hands the record's counters to `counters`. `counters` does the same for each form record through
 * `applyRecord`, which adds count differences and takes every other changed field. A record
 * missing from base is compared against an empty one with the same number, so every value it holds
 * counts as a change.
 */
#include "datastore/StoreMerge.h"

#include "datastore/OutputEvidence.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace StoreMerge {

namespace {

// Returns a pointer into `list` that stays valid only while the list is unchanged; where numbers
// repeat, the first match wins.
template <typename T, typename Key>
const T* findIn(const QList<T>& list, Key key, Key T::*field)
{
    const auto it = std::find_if(list.begin(), list.end(), [&](const T& item) { return item.*field == key; });
    return it == list.end() ? nullptr : &*it;
}

// Adds this program's change to the file's value in 64 bits, then clamps the sum to the qint32
// range. For example, file 10, mine 7 and base 5 give 12; a sum above 2147483647 stops there.
qint32 addDifference(qint32 value, qint32 mine, qint32 base)
{
    const qint64 sum = qint64(value) + (qint64(mine) - qint64(base));
    return qint32(std::clamp<qint64>(sum, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Only a value this program changed overwrites the file's, so a value it left alone keeps what the
// other program wrote.
template <typename V>
void takeChanged(V& value, const V& mine, const V& base)
{
    if (mine != base)
        value = mine;
}

void applyRecord(FormCounterRecord& r, const FormCounterRecord& m, const FormCounterRecord& b)
{
    r.PCCount = addDifference(r.PCCount, m.PCCount, b.PCCount);
    r.TotalBought = addDifference(r.TotalBought, m.TotalBought, b.TotalBought);
    takeChanged(r.FormName, m.FormName, b.FormName);
    takeChanged(r.LastPurchaseCount, m.LastPurchaseCount, b.LastPurchaseCount);
    takeChanged(r.QuotaCount, m.QuotaCount, b.QuotaCount);
    takeChanged(r.LastPrintDate, m.LastPrintDate, b.LastPrintDate);
    takeChanged(r.LastPurchaseDate, m.LastPurchaseDate, b.LastPurchaseDate);
    takeChanged(r.Reserved1, m.Reserved1, b.Reserved1);
    takeChanged(r.Reserved2, m.Reserved2, b.Reserved2);
    takeChanged(r.ServerStatus, m.ServerStatus, b.ServerStatus);
    takeChanged(r.ReservedChar, m.ReservedChar, b.ReservedChar);
    takeChanged(r.ReservedBlock, m.ReservedBlock, b.ReservedBlock);
    takeChanged(r.ReservedText1, m.ReservedText1, b.ReservedText1);
    takeChanged(r.ReservedText2, m.ReservedText2, b.ReservedText2);
    // The outputs both programs booked are all named.
    r.ReservedText3 = OutputEvidence::merged(b.ReservedText3, m.ReservedText3, r.ReservedText3);
}

// The user's account data without the counters: replaced as a whole when
// this program changed any of it (a status save, a new password hash).
UserRecord accountOf(UserRecord record)
{
    record.FormCounters = {};
    return record;
}

} // namespace

FormCounterList counters(const FormCounterList& base, const FormCounterList& mine, FormCounterList fresh)
{
    takeChanged(fresh.Version, mine.Version, base.Version);
    for (const FormCounterRecord& m : mine.Items) {
        // FormID 0 marks the free placeholder record, which is never merged.
        if (m.FormID == 0)
            continue;
        FormCounterRecord none;
        none.FormID = m.FormID;
        const FormCounterRecord* found = findIn(base.Items, m.FormID, &FormCounterRecord::FormID);
        const FormCounterRecord& b = found ? *found : none;
        // An unchanged record leaves fresh's record as the other program wrote it.
        if (m == b)
            continue;
        auto it = std::find_if(fresh.Items.begin(), fresh.Items.end(),
                               [&m](const FormCounterRecord& r) { return r.FormID == m.FormID; });
        // A record new to fresh starts as `none`, the same value used as base. So with r and b
        // equal, applyRecord yields mine's counts: 0 + (7 - 0) = 7.
        if (it == fresh.Items.end()) {
            // The one free record of an empty list is taken, as a booking would.
            if (fresh.Items.size() == 1 && fresh.Items.at(0).FormID == 0) {
                it = fresh.Items.begin();
            } else {
                fresh.Items.append(FormCounterRecord());
                it = fresh.Items.end() - 1;
            }
            *it = none;
        }
        applyRecord(*it, m, b);
    }
    return fresh;
}

QList<UserRecord> users(const QList<UserRecord>& base, const QList<UserRecord>& mine, QList<UserRecord> fresh)
{
    // An empty list gets the empty record, so the free-slot rule below can take that record as it
    // would in a file.
    if (fresh.isEmpty())
        fresh.append(UserRecord::empty());
    for (const UserRecord& m : mine) {
        UserRecord none = UserRecord::empty();
        none.UserID = m.UserID;
        none.FormCounters.Items.clear();
        const UserRecord* found = findIn(base, m.UserID, &UserRecord::UserID);
        const UserRecord& b = found ? *found : none;
        if (m == b)
            continue;
        auto it = std::find_if(fresh.begin(), fresh.end(), [&m](const UserRecord& r) { return r.UserID == m.UserID; });
        if (it == fresh.end()) {
            if (fresh.size() == 1 && fresh.at(0).UserID == 0) {
                it = fresh.begin();
            } else {
                fresh.append(UserRecord());
                it = fresh.end() - 1;
            }
            *it = none;
        }
        // Kept before the account copy below can overwrite the record with mine, so the counters
        // merge onto the file's counters rather than this program's.
        const FormCounterList held = it->FormCounters;
        if (accountOf(m) != accountOf(b))
            *it = m;
        it->FormCounters = counters(b.FormCounters, m.FormCounters, held);
        // A user's counter list keeps at least one record, the free one, as an empty list would
        // hold.
        if (it->FormCounters.Items.isEmpty())
            it->FormCounters.Items.append(FormCounterRecord());
    }
    return fresh;
}

QByteArray bytesOf(const QString& file)
{
    QFile f;
    if (!platform::SafeFile::open(f, file, QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    // A read error part-way through gives empty bytes, never partial content that a caller could
    // match against bytes it stored.
    return f.error() == QFileDevice::NoError ? bytes : QByteArray();
}

} // namespace StoreMerge
