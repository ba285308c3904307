/*
 * Keeps an ordered list of key/value records, with case-insensitive key lookup through an
 * open-addressing hash index kept beside the list. Add, Item and Remove find records through
 * indexOfKey. The index maps each distinct folded key text to the first record holding it, so a
 * removal or a load rebuilds it because positions shift. Non-text keys are stored as their decimal
 * text; text keys compare case-insensitively and other keys exactly. Save and the loads hand the
 * record list to DataCollectionFile.
 */
#include "datastore/clsDataCollection.h"

#include "datastore/FileErrors.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QVarLengthArray>

#include <cmath>

namespace {

const QString kCollectionSource = QStringLiteral("clsDataCollection");

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString;
}

bool isSignedIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isUnsignedIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// The decimal text under which a non-text key is stored and compared.
QString keyText(const QVariant& key)
{
    // Signed and unsigned keys are converted separately, so a large unsigned key such as 2^64-1
    // keeps its value instead of turning negative.
    if (isSignedIntegral(key))
        return QString::number(key.toLongLong());
    if (isUnsignedIntegral(key))
        return QString::number(key.toULongLong());
    // A Missing key gets empty key text; any other type uses QVariant's own text conversion.
    if (clsDataCollection::IsMissing(key))
        return QString();
    return key.toString();
}

// A hash of the key text with each character case-folded as QString::compare
// does for Qt::CaseInsensitive, so that keys equal under that compare hash alike.
quint32 foldedHash(const QString& key)
{
    QVarLengthArray<char16_t, 64> folded;
    folded.reserve(key.size());
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c.isHighSurrogate() && i + 1 < key.size() && key.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::toCaseFolded(QChar::surrogateToUcs4(c, key.at(i + 1)));
            for (const char16_t part : QChar::fromUcs4(code))
                folded.append(part);
            ++i;
            continue;
        }
        const char16_t unit = c.unicode();
        // ASCII letters fold by adding 32 ('A' 0x41 becomes 'a' 0x61). Other units use Unicode
        // case folding, and a surrogate pair is folded above as one code point.
        if (unit < 0x80)
            folded.append(unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit);
        else
            folded.append(c.toCaseFolded().unicode());
    }
    const size_t hash = qHashBits(folded.constData(), size_t(folded.size()) * sizeof(char16_t));
    // Mixes the high half into the low one, so the 32-bit hash keeps bits from both.
    return quint32(hash ^ (hash >> 32));
}

bool sameKeyText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The text under which a lookup key is filed in the index.
QString lookupText(const QVariant& key)
{
    // Text keys keep their own text and anything else becomes keyText, so the integer 5 and the
    // text "5" hash to the same slot.
    return isText(key) ? key.toString() : keyText(key);
}

bool keyMatches(const QString& stored, const QVariant& key)
{
    // Text keys match case-insensitively, while other keys must equal the stored text exactly: the
    // truth value true matches a stored "true" but not "TRUE".
    if (isText(key))
        return stored.compare(key.toString(), Qt::CaseInsensitive) == 0;
    return stored == keyText(key);
}

// Position 1..count of an integral (or, where allowed, integral-valued
// floating) index; 0 when it is none.
qint64 positionOf(const QVariant& index, bool allowFloating, qsizetype count)
{
    qint64 position = 0;
    if (isSignedIntegral(index)) {
        position = index.toLongLong();
    } else if (isUnsignedIntegral(index)) {
        const quint64 u = index.toULongLong();
        // An unsigned value above count becomes 0 here, before the cast to qint64 could turn a
        // value above 2^63 negative.
        position = u > quint64(count) ? 0 : qint64(u);
    } else if (allowFloating && isFloating(index)) {
        const double d = index.toDouble();
        // A floating index counts only when it is whole and in range: 2.0 gives position 2, while
        // 2.5 or NaN gives 0.
        if (std::isfinite(d) && d == std::trunc(d) && d >= 1 && d <= double(count))
            position = qint64(d);
    }
    return position >= 1 && position <= count ? position : 0;
}

} // namespace

QVariant clsDataCollection::Missing()
{
    return QVariant::fromValue(MissingValue{});
}

bool clsDataCollection::IsMissing(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<MissingValue>();
}

void clsDataCollection::Add(const QVariant& Value, const QVariant& Key)
{
    // A match replaces the value and takes the new key's spelling, so adding "ABC" over "abc"
    // keeps the position but stores "ABC".
    const qsizetype at = indexOfKey(Key);
    const QString text = lookupText(Key);
    if (at >= 0) {
        // The new key text matched the old one, so it folds alike: the index stays.
        m_records[at].Key = text;
        m_records[at].Value = Value;
        return;
    }
    m_records.append({text, Value});
    indexRecord(m_records.size() - 1);
}

qint32 clsDataCollection::count() const
{
    return static_cast<qint32>(m_records.size());
}

QVariant clsDataCollection::Item(const QVariant& Index, bool ByKey, const QVariant& DefaultValue,
                                 const QString& ReplaceWhat, const QString& ReplaceWith) const
{
    if (ByKey) {
        const qsizetype at = indexOfKey(Index);
        if (at >= 0)
            return ReplaceInValue(m_records[at].Value, ReplaceWhat, ReplaceWith);
        // An invalid DefaultValue means no default was given, so an unknown key throws -70001.
        if (!DefaultValue.isValid())
            throw platform::RuntimeError(-70001, QStringLiteral("Key unknown ") + keyText(Index), kCollectionSource);
        return ReplaceInValue(DefaultValue, ReplaceWhat, ReplaceWith);
    }
    // Positions are 1-based and, unlike in Remove, only integral indices are accepted here.
    const qint64 position = positionOf(Index, false, m_records.size());
    if (position == 0)
        throw platform::RuntimeError(-70000, QStringLiteral("Wrong Index"), kCollectionSource);
    return ReplaceInValue(m_records[position - 1].Value, ReplaceWhat, ReplaceWith);
}

void clsDataCollection::Remove(const QVariant& Index, bool ByKey)
{
    // A numeric index with ByKey false removes by position, and floating indices are allowed.
    // Anything else, including text with ByKey false, is looked up as a key.
    const bool numeric = isSignedIntegral(Index) || isUnsignedIntegral(Index) || isFloating(Index);
    if (!ByKey && numeric) {
        const qint64 position = positionOf(Index, true, m_records.size());
        if (position == 0)
            throw platform::RuntimeError(-70000, QStringLiteral("Wrong index"), kCollectionSource);
        RemoveAt(position - 1);
        return;
    }
    const qsizetype at = indexOfKey(Index);
    if (at < 0)
        throw platform::RuntimeError(-70001, QStringLiteral("Key unknown"), kCollectionSource);
    RemoveAt(at);
}

QString clsDataCollection::Key(qint32 Index) const
{
    if (Index < 1 || Index > m_records.size())
        throw platform::RuntimeError(70000, QStringLiteral("Index unknown"), kCollectionSource);
    return m_records[Index - 1].Key;
}

qint32 clsDataCollection::Save(const QString& FileName) const
{
    // An empty collection writes nothing and returns -1, leaving any existing file alone.
    if (m_records.isEmpty())
        return -1;
    platform::AtomicFile file(FileName);
    if (!file.open())
        return FileErrors::openError(FileName, true);
    // A write error returns before commit(), so a half-written file is never committed.
    if (const int error = DataCollectionFile::write(file, m_records))
        return error;
    if (!file.commit())
        return file.error();
    return 0;
}

qint32 clsDataCollection::Load(const QString& FileName)
{
    return load(FileName, false);
}

qint32 clsDataCollection::LoadWhole(const QString& FileName)
{
    return load(FileName, true);
}

qint32 clsDataCollection::load(const QString& FileName, bool whole)
{
    QFile file;
    if (!platform::SafeFile::open(file, FileName, QIODevice::ReadOnly)) {
        const int number = FileErrors::openError(FileName, false);
        throw platform::RuntimeError(number, FileErrors::description(number), kCollectionSource);
    }
    // The index is rebuilt before the error check, so it matches whatever m_records holds when the
    // exception leaves.
    const int error = whole ? DataCollectionFile::readWhole(file, m_records) : DataCollectionFile::read(file, m_records);
    rebuildIndex();
    if (error != 0)
        throw platform::RuntimeError(error, FileErrors::description(error), kCollectionSource);
    return 0;
}

void clsDataCollection::Clear()
{
    m_records.clear();
    m_index.clear();
    m_indexed = 0;
}

void clsDataCollection::DataDebug() const
{
}

qint32 clsDataCollection::Length() const
{
    return static_cast<qint32>(std::min<qint64>(DataCollectionFile::size(m_records),
                                                 std::numeric_limits<qint32>::max()));
}

QVariant clsDataCollection::ReplaceInValue(const QVariant& value, const QString& ReplaceWhat,
                                           const QString& ReplaceWith) const
{
    // Returns the value unchanged when both replace texts are empty or the value is not a
    // non-empty text.
    if ((ReplaceWhat.isEmpty() && ReplaceWith.isEmpty()) || !isText(value) || value.toString().isEmpty())
        return value;
    return FVF().ReplaceAll(value.toString(), ReplaceWhat, ReplaceWith);
}

void clsDataCollection::RemoveAt(qsizetype position)
{
    m_records.removeAt(position);
    // The records behind it moved up by one.
    rebuildIndex();
}

qsizetype clsDataCollection::indexOfKey(const QVariant& key) const
{
    // Before the first Add the index is empty, so every lookup misses.
    if (m_index.empty())
        return -1;
    const QString text = lookupText(key);
    const quint32 hash = foldedHash(text);
    const size_t mask = m_index.size() - 1;
    qsizetype first = -1;
    // Linear probing from hash & mask: because the table stays at most half full, an empty slot
    // ends every miss.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_index[i];
        if (slot.position < 0)
            return -1;
        if (slot.hash == hash && sameKeyText(m_records[slot.position].Key, text)) {
            first = slot.position;
            break;
        }
    }
    if (isText(key) || keyMatches(m_records[first].Key, key))
        return first;
    // Only a key that the exact rule compares (a number, a truth value) can
    // miss the first record of its key text and match a later one, which a
    // file or an earlier Add may have left there.
    for (qsizetype i = first + 1; i < m_records.size(); ++i) {
        if (keyMatches(m_records[i].Key, key))
            return i;
    }
    return -1;
}

void clsDataCollection::indexRecord(qsizetype position)
{
    // At most half full, so that a probe ends soon at an empty slot.
    if (size_t(m_indexed + 1) * 2 > m_index.size()) {
        std::vector<Slot> old(std::max<size_t>(16, m_index.size() * 2));
        old.swap(m_index);
        const size_t mask = m_index.size() - 1;
        for (const Slot& slot : old) {
            if (slot.position < 0)
                continue;
            // Slots are placed again by their stored hash, so no key text is hashed a second time.
            size_t i = slot.hash & mask;
            while (m_index[i].position >= 0)
                i = (i + 1) & mask;
            m_index[i] = slot;
        }
    }
    const QString& text = m_records[position].Key;
    const quint32 hash = foldedHash(text);
    const size_t mask = m_index.size() - 1;
    size_t i = hash & mask;
    for (; m_index[i].position >= 0; i = (i + 1) & mask) {
        if (m_index[i].hash == hash && sameKeyText(m_records[m_index[i].position].Key, text))
            return; // an earlier record has this key text
    }
    // m_indexed counts distinct key texts, not records, because duplicate texts return above.
    m_index[i] = {hash, qint32(position)};
    ++m_indexed;
}

void clsDataCollection::rebuildIndex()
{
    m_index.clear();
    m_indexed = 0;
    for (qsizetype i = 0; i < m_records.size(); ++i)
        indexRecord(i);
}
