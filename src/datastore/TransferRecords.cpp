#include "datastore/TransferRecords.h"

#include "datastore/BinaryRecord.h"
#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/FormCounterList.h"
#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QIODevice>
#include <QtEndian>

namespace TransferRecords {

namespace {

constexpr char kTransferMagic[4] = {'F', 'V', 'T', 'R'};
constexpr quint16 kTransferVersion = 1;
constexpr int kTransferHashBytes = 20;
// A handful of transfers is in flight at a time; far more means the file is not ours.
constexpr quint16 kMaxTransferRecords = 4096;
constexpr int kMaxNameBytes = 255;

struct Memory {
    QList<Entry> entries;
    /// Records that ended but whose removal the disk refused: never written again.
    QList<qint64> gone;
    qint64 lastId = 0;
};

Memory& memory()
{
    static Memory m;
    return m;
}

void putInt(QByteArray& out, qint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((quint64(value) >> (8 * i)) & 0xff));
}

QByteArray encode(const QList<Entry>& entries)
{
    QByteArray body(kTransferMagic, 4);
    putInt(body, kTransferVersion, 2);
    putInt(body, entries.size(), 2);
    for (const Entry& e : entries) {
        const Record& r = e.record;
        putInt(body, r.id, 8);
        putInt(body, qint32(r.kind), 4);
        putInt(body, r.UserID, 4);
        putInt(body, (r.list == CopyBooking::List::Shared ? 1 : 0) | (r.bookedAhead ? 2 : 0), 2);
        putInt(body, r.FormID, 4);
        putInt(body, r.PurchaseID, 4);
        putInt(body, r.Copies, 4);
        putInt(body, r.QuotaBefore, 4);
        putInt(body, r.PCBefore, 4);
        putInt(body, r.time.toMSecsSinceEpoch(), 8);
        const QByteArray name = r.FormName.toUtf8().left(kMaxNameBytes);
        putInt(body, name.size(), 2);
        body.append(name);
    }
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha1);
}

qint64 readTransferInt64(BinaryRecord::Reader& reader)
{
    const QByteArray b = reader.readBytes(8);
    return b.size() == 8 ? qFromLittleEndian<qint64>(b.constData()) : 0;
}

int decode(QByteArrayView plain, QList<Entry>& out)
{
    if (plain.size() < 4 + 2 + 2 + kTransferHashBytes)
        return FileErrors::InvalidFileFormat;
    const QByteArrayView body = plain.first(plain.size() - kTransferHashBytes);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != plain.last(kTransferHashBytes))
        return FileErrors::InvalidFileFormat;
    BinaryRecord::Reader reader(body);
    if (reader.readBytes(4) != QByteArray(kTransferMagic, 4) || reader.readUInt16() != kTransferVersion)
        return FileErrors::InvalidFileFormat;
    const quint16 count = reader.readUInt16();
    if (count > kMaxTransferRecords)
        return FileErrors::InvalidFileFormat;
    QList<Entry> entries;
    for (quint16 i = 0; i < count && reader.ok(); ++i) {
        Record r;
        r.id = readTransferInt64(reader);
        const qint32 kind = reader.readInt32();
        r.UserID = reader.readInt32();
        const quint16 list = reader.readUInt16();
        r.FormID = reader.readInt32();
        r.PurchaseID = reader.readInt32();
        r.Copies = reader.readInt32();
        r.QuotaBefore = reader.readInt32();
        r.PCBefore = reader.readInt32();
        r.time = QDateTime::fromMSecsSinceEpoch(readTransferInt64(reader), Qt::UTC);
        const quint16 nameBytes = reader.readUInt16();
        if (nameBytes > kMaxNameBytes)
            return FileErrors::InvalidFileFormat;
        r.FormName = QString::fromUtf8(reader.readBytes(nameBytes));
        if (!reader.ok())
            break;
        if ((kind != qint32(Kind::Load) && kind != qint32(Kind::MoveToQuota)) || list > 3 || r.Copies < 1
            || r.id < 1 || ((list & 2) && kind != qint32(Kind::MoveToQuota)))
            return FileErrors::InvalidFileFormat;
        r.kind = Kind(kind);
        r.list = (list & 1) ? CopyBooking::List::Shared : CopyBooking::List::Own;
        r.bookedAhead = (list & 2) != 0;
        entries.append({r, State::Open});
    }
    if (!reader.ok())
        return reader.error();
    if (!reader.atEnd())
        return FileErrors::InvalidFileFormat;
    out = entries;
    return 0;
}

int writeStore(const QList<Entry>& entries)
{
    QList<Entry> kept;
    for (const Entry& e : entries) {
        if (!memory().gone.contains(e.record.id))
            kept.append(e);
    }
    const QByteArray plain = encode(kept);
    return EncryptedDataFile::write(
        File(), [&plain](QIODevice& out) { return out.write(plain) == plain.size() ? 0 : 61; }, CipherKeys::FileKey());
}

/// The paid copies on this PC that the record's list holds now.
qint32 countNow(const Record& r)
{
    const FormCounterList* list = nullptr;
    if (r.list == CopyBooking::List::Shared) {
        list = &FormsStock;
    } else {
        for (const UserRecord& u : std::as_const(Users)) {
            if (u.UserID == r.UserID)
                list = &u.FormCounters;
        }
    }
    if (!list)
        return 0;
    for (const FormCounterRecord& c : list->Items) {
        if (c.FormID == r.FormID && r.FormID != 0)
            return c.PCCount;
    }
    return 0;
}

qint32 signedCopies(const Record& r)
{
    return r.kind == Kind::Load ? r.Copies : -r.Copies;
}

} // namespace

QString File()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Fvf.syq"));
}

namespace {

int readFile(const QString& path, QList<Entry>& loaded)
{
    return EncryptedDataFile::read(
        path, [&loaded](QByteArrayView plain, BinaryRecord::Reader& reader) {
            // The whole content is ours to check: the reader counts it as used.
            reader.skip(plain.size());
            return decode(plain, loaded);
        },
        CipherKeys::FileKey());
}

} // namespace

QList<Record> Read(int* error)
{
    QList<Entry> loaded;
    const int r = readFile(File(), loaded);
    if (error)
        *error = r;
    QList<Record> out;
    for (const Entry& e : std::as_const(loaded))
        out.append(e.record);
    return out;
}

qsizetype Load()
{
    Memory& m = memory();
    m = Memory();
    const QString path = File();
    if (!QFileInfo(path).isFile())
        return 0;
    QList<Entry> loaded;
    const int r = readFile(path, loaded);
    if (r != 0) {
        if (EncryptedDataFile::isDamaged(r))
            EncryptedDataFile::keepDamagedAndReport(
                path, QStringLiteral("Die Aufzeichnung laufender Formularübertragungen konnte nicht gelesen werden. "
                                     "Bitte gleichen Sie Ihre Formulare mit dem Server ab."));
        else
            qCWarning(lcDatastore) << "transfer records not read, error" << r;
        return 0;
    }
    bool changed = false;
    for (Entry& e : loaded) {
        m.lastId = std::max(m.lastId, e.record.id);
        const qint32 now = countNow(e.record);
        if (e.record.bookedAhead) {
            // Marked before its booking: the count tells whether the booking
            // happened; either way the server's list decides the rest.
            if (now == e.record.PCBefore) {
                e.record.bookedAhead = false;
                changed = true;
            }
            e.state = now == e.record.PCBefore + signedCopies(e.record) || now == e.record.PCBefore ? State::Open
                                                                                                    : State::Unknown;
            m.entries.append(e);
            continue;
        }
        if (now == e.record.PCBefore + signedCopies(e.record)) {
            // Booked and saved before the run ended; only the removal was missing.
            qCInfo(lcDatastore) << "transfer" << e.record.id << "of form" << e.record.FormID
                                << "was booked before; record dropped";
            m.gone.append(e.record.id);
            changed = true;
            continue;
        }
        e.state = now == e.record.PCBefore ? State::Open : State::Unknown;
        m.entries.append(e);
    }
    if (changed && writeStore(m.entries) == 0)
        m.gone.clear();
    return m.entries.size();
}

bool Add(Record& record, int* error)
{
    Memory& m = memory();
    record.id = std::max(m.lastId, platform::now().toMSecsSinceEpoch()) + 1;
    record.time = platform::now().toUTC();
    QList<Entry> next = m.entries;
    next.append({record, State::Open});
    const int r = writeStore(next);
    if (error)
        *error = r;
    if (r != 0) {
        qCWarning(lcDatastore) << "transfer record not written, error" << r;
        return false;
    }
    m.lastId = record.id;
    m.entries = next;
    m.gone.clear();
    return true;
}

void Remove(qint64 id)
{
    Memory& m = memory();
    const qsizetype before = m.entries.size();
    m.entries.removeIf([id](const Entry& e) { return e.record.id == id; });
    if (m.entries.size() == before)
        return;
    if (!m.gone.contains(id))
        m.gone.append(id);
    if (writeStore(m.entries) == 0)
        m.gone.clear();
}

bool MarkBookedAhead(qint64 id)
{
    Memory& m = memory();
    QList<Entry> next = m.entries;
    bool found = false;
    for (Entry& e : next) {
        if (e.record.id == id) {
            e.record.bookedAhead = true;
            found = true;
        }
    }
    if (!found || writeStore(next) != 0)
        return false;
    m.entries = next;
    m.gone.clear();
    return true;
}

void MarkBookedUnsaved(qint64 id)
{
    for (Entry& e : memory().entries) {
        if (e.record.id == id)
            e.state = State::BookedUnsaved;
    }
}

void Settle()
{
    QList<qint64> done;
    for (const Entry& e : std::as_const(memory().entries)) {
        if (e.state == State::BookedUnsaved && !CopyBooking::IsUnsaved(e.record.list))
            done.append(e.record.id);
    }
    for (qint64 id : done)
        Remove(id);
}

QList<Entry> Entries()
{
    return memory().entries;
}

QList<Entry> Unresolved(qint32 userId)
{
    QList<Entry> out;
    for (const Entry& e : std::as_const(memory().entries)) {
        if (e.record.UserID == userId && e.state != State::BookedUnsaved)
            out.append(e);
    }
    return out;
}

std::optional<Kind> UnsavedTransfer(CopyBooking::List list, qint32 userId, qint32 formId)
{
    for (const Entry& e : std::as_const(memory().entries)) {
        const Record& r = e.record;
        if (e.state == State::BookedUnsaved && r.list == list && r.FormID == formId
            && (list == CopyBooking::List::Shared || r.UserID == userId))
            return r.kind;
    }
    return std::nullopt;
}

Verdict decide(const Record& record, std::optional<qint32> quotaNow, const QDateTime& now, qint64 serverHoldsSecs)
{
    const qint64 quota = quotaNow.value_or(0);
    const qint64 before = record.QuotaBefore;
    const qint64 after = before - qint64(signedCopies(record));
    if (quota == after)
        return Verdict::Applied;
    if (quota != before)
        return Verdict::Undecidable;
    // A clock set back since the record was written must not keep it for ever.
    const qint64 age = now.isValid() && record.time.isValid() ? record.time.secsTo(now) : serverHoldsSecs;
    return age >= 0 && age < serverHoldsSecs ? Verdict::MayStillApply : Verdict::NotApplied;
}

void Reset()
{
    memory() = Memory();
}

} // namespace TransferRecords
