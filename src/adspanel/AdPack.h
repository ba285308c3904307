#pragma once

#include "datastore/DataCollectionFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

/// The ad files of the work folder, read and built in memory: serial
/// containers, ad packs (".apk", ".syb") and ad containers (".ad", and each ad
/// inside a pack). Plain functions on decrypted bytes, so the readers can be
/// driven by raw bytes; every count and length is checked against the bytes
/// left before it is used.
namespace AdPack {

/// Largest pack file read or downloaded. The store holds every accepted ad, so
/// it gets the same room as a download.
inline constexpr qint64 MaxPackBytes = 32 * 1024 * 1024;
/// Header of the store and of packs without an id table.
inline constexpr char StoreHeader[] = "AdPackClient001";
/// Header prefix of every pack; its last three characters are the version.
inline constexpr char PackHeaderPrefix[] = "AdPackClient";

/// A serial container: header bytes and its parts in order.
struct Serial {
    QByteArray header;
    QList<QByteArray> parts;
};

/// Parses a whole serial container (32-bit little-endian header length,
/// header, part count, then per part a length and its bytes). nullopt when a
/// length or count does not fit the bytes or bytes follow the last part.
std::optional<Serial> parseSerial(const QByteArray& bytes);
/// The bytes of a serial container; an empty header becomes "QMB01".
QByteArray buildSerial(const QByteArray& header, const QList<QByteArray>& parts);

/// Version of a pack header: the value of its last three characters when they
/// are digits, else 0; 0 as well for a header not beginning with the prefix.
int headerVersion(const QByteArray& header);

/// A decrypted pack.
struct Pack {
    /// Present from version 2 on (may be empty: a count of 0).
    std::optional<QList<qint32>> idTable;
    /// The ad containers, each still encrypted by itself.
    QList<QByteArray> ads;
};

/// Reads a decrypted pack. nullopt when it is no serial container or its id
/// table does not fit its part (a negative count, or more ids than bytes).
std::optional<Pack> readPack(const QByteArray& decrypted);
/// The bytes of a pack: with ids the header names version 2 and part 1 holds
/// the id table.
QByteArray buildPack(const QList<QByteArray>& encryptedAds, const std::optional<QList<qint32>>& ids = std::nullopt,
                     const QByteArray& header = {});

/// A decrypted ad container.
struct Ad {
    QList<DataCollectionFile::Record> record;
    std::optional<QByteArray> banner; ///< part 2 when present
};

/// Reads a decrypted ad container. nullopt when it is no serial container, it
/// has no part 1, or part 1 is no record collection.
std::optional<Ad> readAdContainer(const QByteArray& decrypted);
/// The bytes of an ad container (header "AdContainer").
QByteArray buildAdContainer(const QList<DataCollectionFile::Record>& record,
                            const std::optional<QByteArray>& banner = std::nullopt);

/// The data cipher on bytes held in memory (DES ECB with the file key and the
/// padding of the data files): the same bytes modCryptoSys writes to files.
QByteArray encrypt(const QByteArray& plain, const QString& key);
/// nullopt when the length is no whole number of blocks, the padding is not
/// valid, or the key is too short.
std::optional<QByteArray> decrypt(const QByteArray& cipher, const QString& key);

} // namespace AdPack
