#include "datastore/clsDataCollection.h"

#include "datastore/FileErrors.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"

#include <QFile>

#include <cmath>

namespace {

const QString kSource = QStringLiteral("clsDataCollection");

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
    if (isSignedIntegral(key))
        return QString::number(key.toLongLong());
    if (isUnsignedIntegral(key))
        return QString::number(key.toULongLong());
    if (clsDataCollection::IsMissing(key))
        return QString();
    return key.toString();
}

bool keyMatches(const QString& stored, const QVariant& key)
{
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
        position = u > quint64(count) ? 0 : qint64(u);
    } else if (allowFloating && isFloating(index)) {
        const double d = index.toDouble();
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
    const qsizetype at = indexOfKey(Key);
    const QString text = isText(Key) ? Key.toString() : keyText(Key);
    if (at >= 0) {
        m_records[at].Key = text;
        m_records[at].Value = Value;
        return;
    }
    m_records.append({text, Value});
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
        if (!DefaultValue.isValid())
            throw platform::RuntimeError(-70001, QStringLiteral("Key unknown ") + keyText(Index), kSource);
        return ReplaceInValue(DefaultValue, ReplaceWhat, ReplaceWith);
    }
    const qint64 position = positionOf(Index, false, m_records.size());
    if (position == 0)
        throw platform::RuntimeError(-70000, QStringLiteral("Wrong Index"), kSource);
    return ReplaceInValue(m_records[position - 1].Value, ReplaceWhat, ReplaceWith);
}

void clsDataCollection::Remove(const QVariant& Index, bool ByKey)
{
    const bool numeric = isSignedIntegral(Index) || isUnsignedIntegral(Index) || isFloating(Index);
    if (!ByKey && numeric) {
        const qint64 position = positionOf(Index, true, m_records.size());
        if (position == 0)
            throw platform::RuntimeError(-70000, QStringLiteral("Wrong index"), kSource);
        RemoveAt(position - 1);
        return;
    }
    const qsizetype at = indexOfKey(Index);
    if (at < 0)
        throw platform::RuntimeError(-70001, QStringLiteral("Key unknown"), kSource);
    RemoveAt(at);
}

QString clsDataCollection::Key(qint32 Index) const
{
    if (Index < 1 || Index > m_records.size())
        throw platform::RuntimeError(70000, QStringLiteral("Index unknown"), kSource);
    return m_records[Index - 1].Key;
}

qint32 clsDataCollection::Save(const QString& FileName) const
{
    if (m_records.isEmpty())
        return -1;
    platform::AtomicFile file(FileName);
    if (!file.open())
        return FileErrors::openError(FileName, true);
    if (const int error = DataCollectionFile::write(file, m_records))
        return error;
    if (!file.commit())
        return file.error();
    return 0;
}

qint32 clsDataCollection::Load(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        const int number = FileErrors::openError(FileName, false);
        throw platform::RuntimeError(number, FileErrors::description(number), kSource);
    }
    const int error = DataCollectionFile::read(file, m_records);
    if (error != 0)
        throw platform::RuntimeError(error, FileErrors::description(error), kSource);
    return 0;
}

void clsDataCollection::Clear()
{
    m_records.clear();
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
    if ((ReplaceWhat.isEmpty() && ReplaceWith.isEmpty()) || !isText(value) || value.toString().isEmpty())
        return value;
    try {
        return FVF().ReplaceAll(value.toString(), ReplaceWhat, ReplaceWith);
    } catch (const std::exception&) {
        return value;
    }
}

void clsDataCollection::RemoveAt(qsizetype position)
{
    m_records.removeAt(position);
}

qsizetype clsDataCollection::indexOfKey(const QVariant& key) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (keyMatches(m_records[i].Key, key))
            return i;
    }
    return -1;
}
