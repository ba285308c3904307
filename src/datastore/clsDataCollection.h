#pragma once

#include "datastore/DataCollectionFile.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

/// The program's small key-value store: an ordered list of records (key text,
/// value), found by position (from 1) or by key, with a default for a missing
/// key, optional text replacement on reading, and a binary file.
///
/// Keys: a text key matches a stored key without regard to case (Windows-1252
/// letters included, so "Ä" matches "ä"); any other key matches the stored key
/// that equals its decimal text exactly (12 matches "12"). Values are qint16,
/// qint32, QDateTime, QString or bool, the types the file can hold; a 16-bit
/// value must be made with QVariant::fromValue(qint16(...)), since QVariant(short)
/// becomes a 32-bit int.
///
/// Errors that reach the caller are platform::RuntimeError: -70000 for a bad
/// position in Item and Remove, -70001 for an unknown key, 70000 for a bad
/// position in Key, and the file errors of Load.
class clsDataCollection {
public:
    /// Marker of a value that was not given: the default of Item's DefaultValue
    /// and the result of a failed key lookup without a default. It is neither
    /// empty (invalid) nor a number nor a text.
    struct MissingValue {
        bool operator==(const MissingValue&) const { return true; }
    };
    static QVariant Missing();
    static bool IsMissing(const QVariant& value);

    /// Sets the value of the first record whose key matches Key (its key text
    /// becomes the text of Key), or appends a record.
    void Add(const QVariant& Value, const QVariant& Key = QVariant());

    /// Number of records.
    qint32 count() const;

    /// With ByKey: the value of the first record whose key matches Index; when
    /// none does, DefaultValue, except that an empty (invalid) DefaultValue
    /// raises -70001 "Key unknown <Index>". Without ByKey, Index is an integer
    /// position 1..count, else -70000 "Wrong Index". Text results pass through
    /// the replacement of ReplaceWhat by ReplaceWith when either is given.
    QVariant Item(const QVariant& Index, bool ByKey = false, const QVariant& DefaultValue = Missing(),
                  const QString& ReplaceWhat = QString(), const QString& ReplaceWith = QString()) const;

    /// Removes a record: by position for a number without ByKey (-70000 "Wrong
    /// index" outside 1..count), else by key (-70001 "Key unknown"). Removing
    /// the last record leaves the collection empty.
    void Remove(const QVariant& Index, bool ByKey = false);

    /// Key text of the record at Index (1..count), else 70000 "Index unknown".
    QString Key(qint32 Index) const;

    /// Writes the collection to FileName through a temporary file. Returns 0;
    /// -1 for an empty collection; 13 or 6 for a value or text the file cannot
    /// hold; else the file error's number. On any failure FileName stays as it was.
    qint32 Save(const QString& FileName) const;

    /// Replaces the records by those of FileName when it holds one or more;
    /// keeps them otherwise. Returns 0; a file that cannot be opened, read or
    /// understood raises its error (53 when missing) and the records stay.
    qint32 Load(const QString& FileName);
    /// As Load, for a file that must be read whole: bytes after the last
    /// record, or after a count below 1, raise 321 and the records stay.
    qint32 LoadWhole(const QString& FileName);

    /// Removes every record.
    void Clear();

    /// Has no effect.
    void DataDebug() const;

    /// Size in bytes of the collection's file.
    qint32 Length() const;

private:
    QVariant ReplaceInValue(const QVariant& value, const QString& ReplaceWhat,
                            const QString& ReplaceWith) const;
    void RemoveAt(qsizetype position);
    qsizetype indexOfKey(const QVariant& key) const;
    void indexRecord(qsizetype position);
    void rebuildIndex();
    qint32 load(const QString& FileName, bool whole);

    QList<DataCollectionFile::Record> m_records;
    // An open-addressing table of the first record of each key text, equal
    // meaning equal without regard to case, so that a lookup costs the same
    // however many records there are. Every key rule matches only keys that
    // are equal in that sense. A slot holds the key's hash and its position.
    // Eight bytes, so that the table of a large collection stays in the cache.
    struct Slot {
        quint32 hash = 0;
        qint32 position = -1;
    };
    std::vector<Slot> m_index;
    qsizetype m_indexed = 0;
};

Q_DECLARE_METATYPE(clsDataCollection::MissingValue)
