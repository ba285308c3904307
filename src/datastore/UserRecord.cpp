/*
 * Holds the process-wide users list and current user, each accessor calling the window-thread
 * check first, and reads and writes the users file's binary records. Each record is a fixed head
 * (18 texts, numbers, dates, two reserved bytes) followed directly by its counter list, which
 * FormCounterList reads and writes itself. readList builds into a local list and replaces the
 * caller's list only when every record parsed. The customer key record likewise commits its fields
 * only after the reader reports success.
 */
#include "datastore/UserRecord.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FileErrors.h"
#include "datastore/StoreTables.h"
#include "platform/RuntimeError.h"
#include "platform/WindowThread.h"

#include <QIODevice>

namespace {

QList<UserRecord> g_users;
UserRecord g_currentUser;
qint32 g_currentUserId = 0;

} // namespace

const UserRecord& CurrentUser()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_currentUser;
}

qint32 CurrentUserID()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_currentUserId;
}

UserRecord& StoreTables::currentUser()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_currentUser;
}

void StoreTables::SetCurrentUser(const UserRecord& user)
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    g_currentUser = user;
}

void StoreTables::SetCurrentUserID(qint32 userId)
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    g_currentUserId = userId;
}

const QList<UserRecord>& Users()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_users;
}

QList<UserRecord>& StoreTables::users()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    return g_users;
}

// Unlike the other accessors, this one skips the window-thread check.
void StoreTables::SetUsersForTest(const QList<UserRecord>& users)
{
    g_users = users;
}

namespace {

// The 18 texts from Company to CustomerKey, in file order.
template <typename Record, typename Visit>
void forEachText(Record& r, Visit&& visit)
{
    // Record may be const or not, so this one list drives both readHead and writeHead and keeps
    // their order identical.
    for (auto* text : {&r.Company, &r.Addition1, &r.Addition2, &r.Role, &r.LastName, &r.FirstName, &r.Street,
                       &r.HouseNumber, &r.PostalCode, &r.City, &r.EMail, &r.Phone1, &r.Phone2, &r.BankText1,
                       &r.BankText2, &r.BankText3, &r.BankText4, &r.CustomerKey})
        visit(*text);
}

char readChar(BinaryRecord::Reader& reader)
{
    const QByteArray c = reader.readBytes(1);
    // An empty read gives '\0' instead of indexing an empty array.
    return c.isEmpty() ? '\0' : c.at(0);
}

// Reads the fields before the counter list.
void readHead(BinaryRecord::Reader& reader, UserRecord& r)
{
    forEachText(r, [&reader](QString& text) { text = reader.readAnsiText16(); });
    r.UserID = reader.readInt32();
    r.AccountStatus = reader.readInt16();
    r.StatusValue1 = reader.readInt16();
    r.StatusValue2 = reader.readInt16();
    r.ReservedChar1 = readChar(reader);
    r.Date1 = reader.readDouble();
    r.Date2 = reader.readDouble();
    r.UserName = reader.readAnsiText16();
    r.Password = reader.readAnsiText16();
    r.LoginFlag = reader.readInt16();
    r.ReservedChar2 = readChar(reader);
}

void writeHead(BinaryRecord::Writer& writer, const UserRecord& r)
{
    forEachText(r, [&writer](const QString& text) { writer.writeAnsiText16(text); });
    writer.writeInt32(r.UserID);
    writer.writeInt16(r.AccountStatus);
    writer.writeInt16(r.StatusValue1);
    writer.writeInt16(r.StatusValue2);
    writer.writeBytes(QByteArrayView(&r.ReservedChar1, 1));
    writer.writeDouble(r.Date1);
    writer.writeDouble(r.Date2);
    writer.writeAnsiText16(r.UserName);
    writer.writeAnsiText16(r.Password);
    writer.writeInt16(r.LoginFlag);
    writer.writeBytes(QByteArrayView(&r.ReservedChar2, 1));
}

} // namespace

// The counter list gets one default record, so a new user's list is never empty.
UserRecord UserRecord::empty()
{
    UserRecord r;
    r.FormCounters.Items.append(FormCounterRecord());
    return r;
}

namespace UserFile {

int readList(QIODevice& device, QList<UserRecord>& list)
{
    BinaryRecord::Reader reader(device);
    return readList(reader, list);
}

int readList(BinaryRecord::Reader& reader, QList<UserRecord>& list)
{
    const qint16 dimensions = reader.readInt16();
    const qint32 count = reader.readInt32();
    reader.readInt32(); // the lower bound; the list always starts at 0
    // All three head values are read before a single ok() check, and a short read returns the
    // reader's own error number.
    if (!reader.ok())
        return reader.error();
    if (dimensions != 1 || count < 0 || count > MaxRecords)
        return FileErrors::InvalidFileFormat;
    // Bounds reserve() against a huge count from a corrupt file: MinimumSize is 84, so with 840
    // bytes left at most 10 records fit, and a count of 11 returns InputPastEnd.
    if (count > reader.bytesLeft() / UserRecord::MinimumSize)
        return platform::Err::InputPastEnd;
    QList<UserRecord> read;
    read.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        UserRecord record;
        readHead(reader, record);
        if (!reader.ok())
            return reader.error();
        // The counter list follows its record's head directly; any non-zero result aborts the
        // whole read.
        if (const int r = record.FormCounters.read(reader))
            return r;
        // Counter lists are capped at the same 16-bit limit as the users list.
        if (record.FormCounters.Items.size() > MaxRecords)
            return FileErrors::InvalidFileFormat;
        read.append(std::move(record));
    }
    // Only here is the caller's list replaced, so every earlier return leaves it as it was.
    list = std::move(read);
    return 0;
}

int writeList(QIODevice& device, const QList<UserRecord>& list)
{
    BinaryRecord::Writer writer(device);
    // The array head holds one dimension, the count and lower bound 0, matching what readList
    // checks.
    writer.writeInt16(1);
    writer.writeInt32(static_cast<qint32>(list.size()));
    writer.writeInt32(0);
    for (const UserRecord& record : list) {
        writeHead(writer, record);
        if (!writer.ok())
            return writer.error();
        if (const int r = record.FormCounters.write(device))
            return r;
    }
    // For an empty list, this is the only check of the array head's writes.
    return writer.error();
}

} // namespace UserFile

int CustomerKeyRecord::read(QIODevice& device)
{
    BinaryRecord::Reader reader(device);
    return read(reader);
}

int CustomerKeyRecord::read(BinaryRecord::Reader& reader)
{
    const double created = reader.readDouble();
    const QString key = reader.readAnsiText16();
    if (!reader.ok())
        return reader.error();
    // Fields change only after both reads succeeded, so a failed read leaves the record as it was.
    Created = created;
    Key = key;
    return 0;
}

int CustomerKeyRecord::write(QIODevice& device) const
{
    BinaryRecord::Writer writer(device);
    writer.writeDouble(Created);
    writer.writeAnsiText16(Key);
    return writer.error();
}
