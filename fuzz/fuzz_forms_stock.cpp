// Forms stock files (current and old layout) and users files from arbitrary
// bytes: a failed read leaves the list alone; a list that was read writes,
// reads back and writes again to the same bytes (compared as bytes: dates may
// be NaN).
#include "FuzzFiles.h"

#include "datastore/BinaryRecord.h"
#include "datastore/FormCounterList.h"
#include "datastore/OldFormCounterRecord.h"
#include "datastore/UserRecord.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

namespace {

void currentLayout(QByteArray input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    FormCounterList list;
    list.Version = -7;
    if (list.read(buffer) != 0) {
        FUZZ_CHECK(list.Version == -7 && list.Items.isEmpty());
        return;
    }

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(list.write(out) == 0);
    out.close();
    QBuffer back(&written);
    back.open(QIODevice::ReadOnly);
    FormCounterList again;
    FUZZ_CHECK(again.read(back) == 0);
    QByteArray rewritten;
    QBuffer out2(&rewritten);
    out2.open(QIODevice::WriteOnly);
    FUZZ_CHECK(again.write(out2) == 0);
    FUZZ_CHECK(rewritten == written);
}

void oldLayout(QByteArray input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QList<OldFormCounterRecord> list(3);
    if (OldFormCounterRecord::readList(buffer, list) != 0)
        FUZZ_CHECK(list.size() == 3);
}

QByteArray writtenUsers(const QList<UserRecord>& list)
{
    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(UserFile::writeList(out, list) == 0);
    return written;
}

void usersLayout(QByteArray input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QList<UserRecord> list(2);
    list[1].UserID = 5;
    // The in-memory reader that the program uses must agree with the device reader.
    BinaryRecord::Reader memory{QByteArrayView(input)};
    QList<UserRecord> viaMemory;
    const bool memoryRead = UserFile::readList(memory, viaMemory) == 0;
    if (UserFile::readList(buffer, list) != 0) {
        FUZZ_CHECK(list.size() == 2 && list.at(1).UserID == 5);
        FUZZ_CHECK(!memoryRead);
        return;
    }
    FUZZ_CHECK(memoryRead && memory.bytesLeft() == input.size() - buffer.pos());
    FUZZ_CHECK(writtenUsers(viaMemory) == writtenUsers(list));
    FUZZ_CHECK(list.size() <= UserFile::MaxRecords);
    const QByteArray written = writtenUsers(list);
    QByteArray copy = written;
    QBuffer back(&copy);
    back.open(QIODevice::ReadOnly);
    QList<UserRecord> again;
    FUZZ_CHECK(UserFile::readList(back, again) == 0 && back.atEnd());
    FUZZ_CHECK(writtenUsers(again) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    currentLayout(input);
    oldLayout(input);
    usersLayout(input);
    return 0;
}
