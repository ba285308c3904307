#pragma once
// Builds the ad files of the ads panel for tests, written from the file
// layout itself rather than through the panel's own writers: serial
// containers by hand, records through the data store's record file, the
// cipher through the data store's file cipher. Header-only, so only the
// test programs that use it link the data store.

#include "datastore/DataCollectionFile.h"
#include "datastore/modCryptoSys.h"

#include <QBuffer>
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <optional>

namespace fvtest {

inline QByteArray le32(qint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    return QByteArray(raw, 4);
}

/// A serial container: header length, header, part count, then length and bytes per part.
inline QByteArray serialBytes(const QByteArray& header, const QList<QByteArray>& parts)
{
    QByteArray out = le32(static_cast<qint32>(header.size())) + header + le32(static_cast<qint32>(parts.size()));
    for (const QByteArray& part : parts)
        out += le32(static_cast<qint32>(part.size())) + part;
    return out;
}

/// Encrypts bytes with the data store's file cipher (through scratch files).
inline QByteArray encryptBytes(const QByteArray& plain, const QString& key)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("plain"));
    const QString out = dir.filePath(QStringLiteral("cipher"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(plain) != plain.size())
        return {};
    f.close();
    if (modCryptoSys::EncryptFile(in, out, key) != 0)
        return {};
    QFile r(out);
    return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
}

/// One ad: its fields and an optional banner file.
struct TestAd {
    QList<DataCollectionFile::Record> fields;
    std::optional<QByteArray> banner;

    TestAd& set(const QString& key, const QVariant& value)
    {
        for (auto& r : fields)
            if (r.Key == key) {
                r.Value = value;
                return *this;
            }
        fields.append({key, value});
        return *this;
    }

    /// A running picture ad: id, customer 0, active, last day far ahead.
    static TestAd picture(qint32 id, qint32 serial = 1)
    {
        TestAd ad;
        ad.set(QStringLiteral("ID_AD"), id)
            .set(QStringLiteral("ID_Kunde"), 0)
            .set(QStringLiteral("Bezeichnung"), QStringLiteral("Anzeige %1").arg(id))
            .set(QStringLiteral("SerNr"), serial)
            .set(QStringLiteral("LogoFileType"), QStringLiteral("jpg"))
            .set(QStringLiteral("BackColor"), 0x00FFFFFF)
            .set(QStringLiteral("URL"), QStringLiteral("www.example.org"))
            .set(QStringLiteral("DateStop"), QDateTime(QDate(2099, 12, 31), QTime(0, 0)));
        return ad;
    }

    QByteArray recordBytes() const
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        DataCollectionFile::write(buffer, fields);
        return bytes;
    }

    /// The decrypted ad container.
    QByteArray containerPlain() const
    {
        QList<QByteArray> parts{recordBytes()};
        if (banner)
            parts.append(*banner);
        return serialBytes("Ad", parts);
    }

    /// The ad container as a ".ad" file or a pack part holds it.
    QByteArray container(const QString& key) const { return encryptBytes(containerPlain(), key); }
};

/// The decrypted bytes of a pack: with ids, version 2 and the id table in part 1.
inline QByteArray packPlain(const QList<TestAd>& ads, const QString& key,
                            const std::optional<QList<qint32>>& ids = std::nullopt,
                            const QByteArray& header = QByteArray())
{
    QList<QByteArray> parts;
    if (ids) {
        QByteArray table = le32(static_cast<qint32>(ids->size()));
        for (qint32 id : *ids)
            table += le32(id);
        parts.append(table);
    }
    for (const TestAd& ad : ads)
        parts.append(ad.container(key));
    const QByteArray head = !header.isEmpty() ? header : ids ? QByteArray("AdPackClient002") : QByteArray("AdPackClient001");
    return serialBytes(head, parts);
}

/// A pack file's bytes (".apk" or ".syb").
inline QByteArray packFile(const QList<TestAd>& ads, const QString& key,
                           const std::optional<QList<qint32>>& ids = std::nullopt,
                           const QByteArray& header = QByteArray())
{
    return encryptBytes(packPlain(ads, key, ids, header), key);
}

} // namespace fvtest
