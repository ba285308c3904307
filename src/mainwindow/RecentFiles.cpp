/*
 * Keeps the recent-files list as a plain QStringList with the newest path first, and turns it into
 * a fixed-size binary store and back. Find compares paths through ComparisonKey and moves a hit to
 * the top. Add builds on Find, so a path already listed moves up instead of appearing twice.
 * Remove takes 1-based menu positions. Encode always writes MaxEntries length-prefixed UTF-8
 * texts, and Decode accepts only bytes that parse into exactly that many, so a round trip always
 * yields ten slots, empty where no path was kept.
 */
#include "mainwindow/RecentFiles.h"

#include "datastore/ProgramState.h"
#include "platform/Paths.h"
#include "platform/ProductFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

namespace RecentFiles {

QString StorePath()
{
    return platform::joinPath(DataPath, ProductFolders::System, QStringLiteral("Ofl.rda"));
}

QString ComparisonKey(const QString& path)
{
    const QFileInfo info(path);
    // canonicalFilePath is empty for a file that does not exist, so the cleaned absolute path is
    // used instead; e.g. a missing "a/../b.pdf" gives "<current folder>/b.pdf".
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool Find(QStringList& list, const QString& path)
{
    const QString key = ComparisonKey(path);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (ComparisonKey(list.at(i)) == key) {
            // move(i, 0) shifts the entries before i down by one: finding C in [A, B, C] gives [C,
            // A, B].
            list.move(i, 0);
            return true;
        }
    }
    return false;
}

void Add(QStringList& list, const QString& path)
{
    if (path.isEmpty() || Find(list, path))
        return;
    list.prepend(path);
    // After the prepend the list can hold MaxEntries + 1 paths; the last one, the oldest, goes.
    while (list.size() > MaxEntries)
        list.removeLast();
}

void Remove(QStringList& list, qint32 position)
{
    if (position >= 1 && position <= list.size())
        list.removeAt(position - 1);
}

QString Caption(qint32 position, const QString& path)
{
    QString shown = path;
    // The leading "&<n>" makes the digit the menu accelerator, and a doubled "&" shows as a
    // literal one: position 3 with "R&D.pdf" gives "&3 R&&D.pdf".
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QLatin1Char('&') + QString::number(position) + QLatin1Char(' ') + shown;
}

QByteArray Encode(const QStringList& list)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < MaxEntries; ++i) {
        const QByteArray text = list.value(i).toUtf8();
        char length[4];
        qToLittleEndian<qint32>(static_cast<qint32>(text.size()), length);
        bytes.append(length, sizeof length);
        bytes.append(text);
    }
    return bytes;
}

bool Decode(const QByteArray& bytes, QStringList* texts)
{
    texts->clear();
    QStringList read;
    qsizetype at = 0;
    for (qsizetype i = 0; i < MaxEntries; ++i) {
        if (bytes.size() - at < 4)
            return false;
        const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + at);
        at += 4;
        // These bounds come before the slice, so a negative or oversized length never reads past
        // the buffer.
        if (length < 0 || length > MaxTextBytes || length > bytes.size() - at)
            return false;
        // A leading byte-order mark is part of the stored text, not a marker;
        // stateless, so a sequence cut short at the text's end is an error
        // instead of being held back for more input.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        QString text = utf8(QByteArrayView(bytes).sliced(at, length));
        if (utf8.hasError())
            return false;
        read.append(text);
        at += length;
    }
    // Bytes left over after the tenth text also mean a damaged store; texts is assigned only here,
    // so it stays cleared on every failure.
    if (at != bytes.size())
        return false;
    *texts = read;
    return true;
}

} // namespace RecentFiles
