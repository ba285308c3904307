// The panel's writer of record containers.
#include "adspanel/QMBPublic.h"

#include "adspanel/AdPack.h"
#include "datastore/CipherKeys.h"
#include "platform/AtomicFile.h"
#include "platform/CaughtError.h"
#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes of a record's file; empty for a record without fields, which
// makes no file.
QByteArray recordBytes(const AdRecord& record)
{
    // Fields are read with indices 1 through count(); a count of 0 or less leaves the list empty
    // and makes no bytes.
    QList<DataCollectionFile::Record> fields;
    for (qint32 i = 1; i <= record.count(); ++i)
        fields.append({record.Key(i), record.Item(i)});
    // Both callers read empty bytes as "nothing to add", so a record without fields and a nonzero
    // result from write are treated alike.
    if (fields.isEmpty())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (DataCollectionFile::write(buffer, fields) != 0)
        return {};
    return bytes;
}

} // namespace

// Reads any existing container, decrypts it first when Encrypt is set, parses it into header and
// parts, adds the record as one more part and writes the whole file again. Header is used only
// when no file exists or the file is empty, because a parsed container keeps its own header. A
// failure at any step returns and leaves the file as it was.
void QMBPublic::AppendAdRecord(const QString& Header, const AdRecord& Record, const QString& Destination, bool Encrypt)
{
    if (!m_initialized)
        return;
    try {
        const QByteArray part = recordBytes(Record);
        if (part.isEmpty())
            return;
        QByteArray bytes;
        QFile in;
        if (QFile::exists(Destination)) {
            // A file that cannot be opened or is larger than MaxPackBytes is left alone rather
            // than replaced.
            if (!platform::SafeFile::open(in, Destination, QIODevice::ReadOnly) || in.size() > AdPack::MaxPackBytes)
                return;
            bytes = in.readAll();
        }
        const QString key = CipherKeys::FileKey();
        AdPack::Serial serial{Header.toLatin1(), {}};
        if (!bytes.isEmpty()) {
            // A container that does not decrypt stays as it is: encrypting it
            // once more would bury its parts.
            if (Encrypt) {
                const std::optional<QByteArray> plain = AdPack::decrypt(bytes, key);
                if (!plain)
                    return;
                bytes = *plain;
            }
            // With Encrypt false the existing bytes are parsed as they are, so a plain container
            // stays plain.
            std::optional<AdPack::Serial> existing = AdPack::parseSerial(bytes);
            if (!existing)
                return;
            serial = std::move(*existing);
        }
        serial.parts.append(part);
        QByteArray out = AdPack::buildSerial(serial.header, serial.parts);
        if (Encrypt)
            out = AdPack::encrypt(out, key);
        if (!out.isEmpty())
            platform::AtomicFile::writeAll(Destination, out, platform::AtomicFile::Sync::Yes);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// Replaces the destination with a new encrypted container that has one part per record yielding
// bytes, in the order of Records. An empty Records list returns without touching the file, but a
// list whose records all yield nothing removes it.
void QMBPublic::WriteAdPack(const QString& Header, const QList<AdRecord>& Records, const QString& Destination)
{
    if (!m_initialized || Records.isEmpty())
        return;
    try {
        QList<QByteArray> parts;
        for (const AdRecord& record : Records) {
            const QByteArray part = recordBytes(record);
            if (!part.isEmpty())
                parts.append(part);
        }
        if (parts.isEmpty()) {
            // What another member of the folder's group put at the name stays.
            platform::SafeFile::removeFile(Destination);
            return;
        }
        // Unlike AppendAdRecord this always encrypts, with the same file key.
        const QByteArray out = AdPack::encrypt(AdPack::buildSerial(Header.toLatin1(), parts), CipherKeys::FileKey());
        if (!out.isEmpty())
            platform::AtomicFile::writeAll(Destination, out, platform::AtomicFile::Sync::Yes);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}
