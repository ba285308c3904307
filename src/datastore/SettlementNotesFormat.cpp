// The settled entries' layout, shared by the stores of work in flight and
// apart from their keeping, so that the fuzz build takes it alone.
#include "datastore/SettlementNotes.h"

#include "datastore/BinaryRecord.h"

#include <QtEndian>

namespace SettlementNotes {

namespace {

// Owner text fields are capped at this many bytes: encodeSettled cuts them with left(), and
// readSettledText refuses any longer length.
constexpr int kMaxSettledOwnerBytes = 255;

// Writes the low `bytes` bytes of `value`, least significant first; higher bytes are dropped. For
// example, value 0x0102 with bytes 2 appends 0x02 then 0x01.
void putSettledInt(QByteArray& out, qint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((quint64(value) >> (8 * i)) & 0xff));
}

void putSettledText(QByteArray& out, const QByteArray& text)
{
    // A 2-byte length prefix; callers pass at most 255 bytes, so it always fits.
    putSettledInt(out, text.size(), 2);
    out.append(text);
}

qint64 readSettledInt64(BinaryRecord::Reader& reader)
{
    const QByteArray b = reader.readBytes(8);
    // A short read yields 0 rather than failing here; the caller's later reader.ok() check rejects
    // it.
    return b.size() == 8 ? qFromLittleEndian<qint64>(b.constData()) : 0;
}

bool readSettledText(BinaryRecord::Reader& reader, QByteArray& out)
{
    const quint16 bytes = reader.readUInt16();
    // A length the encoder never writes ends the decode before any bytes are read.
    if (bytes > kMaxSettledOwnerBytes)
        return false;
    out = reader.readBytes(bytes);
    return true;
}

bool knownDecision(char c)
{
    return c == char(Decision::Settled) || c == char(Decision::Booked) || c == char(Decision::NotBooked)
        || c == char(Decision::GivenBack);
}

bool knownBy(char c)
{
    return c == char(By::Unknown) || c == char(By::Start) || c == char(By::List) || c == char(By::User);
}

} // namespace

void encodeSettled(QByteArray& out, const QList<Settled>& settled)
{
    // decodeSettled refuses a count above kMaxSettled.
    putSettledInt(out, settled.size(), 2);
    for (const Settled& s : settled) {
        putSettledInt(out, qint64(s.id), 8);
        putSettledText(out, s.owner.computerField().left(kMaxSettledOwnerBytes));
        putSettledText(out, s.owner.bootField().left(kMaxSettledOwnerBytes));
        putSettledInt(out, s.owner.pid, 4);
        putSettledInt(out, s.owner.started, 8);
        out.append(char(s.what.decision));
        out.append(char(s.what.by));
        putSettledInt(out, s.notedMs, 8);
    }
}

bool decodeSettled(BinaryRecord::Reader& reader, QList<Settled>& out)
{
    // Entries are collected in `read`, so `out` keeps its old content on every failure path.
    const quint16 count = reader.readUInt16();
    if (!reader.ok() || count > kMaxSettled)
        return false;
    QList<Settled> read;
    for (quint16 i = 0; i < count; ++i) {
        Settled s;
        s.id = quint64(readSettledInt64(reader));
        QByteArray computer, boot;
        if (!readSettledText(reader, computer) || !readSettledText(reader, boot))
            return false;
        // Fields this layout could not have written would name another run.
        if (!s.owner.setFields(computer, boot) && reader.ok())
            return false;
        s.owner.pid = reader.readInt32();
        s.owner.started = readSettledInt64(reader);
        // The decision and the decider are two single bytes read together; both must be known
        // values.
        const QByteArray what = reader.readBytes(2);
        s.notedMs = readSettledInt64(reader);
        // An id of 0 is refused, along with any earlier short read.
        if (!reader.ok() || what.size() != 2 || !knownDecision(what.at(0)) || !knownBy(what.at(1)) || s.id == 0)
            return false;
        s.what = {Decision(what.at(0)), By(what.at(1))};
        read.append(s);
    }
    out = read;
    return true;
}

} // namespace SettlementNotes
