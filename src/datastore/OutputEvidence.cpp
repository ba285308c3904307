#include "datastore/OutputEvidence.h"

#include <QStringList>

namespace OutputEvidence {

namespace {

const QString kOutputEvidencePrefix = QStringLiteral("FVA:");

QList<quint64> idsOf(const QString& text)
{
    QList<quint64> ids;
    if (!text.startsWith(kOutputEvidencePrefix))
        return ids;
    const QStringList parts = text.mid(kOutputEvidencePrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        const quint64 id = part.toULongLong(&ok, 16);
        if (ok && id != 0)
            ids.append(id);
    }
    return ids;
}

QString textOf(QList<quint64> ids)
{
    if (ids.isEmpty())
        return {};
    while (ids.size() > Kept)
        ids.removeFirst();
    QStringList parts;
    for (quint64 id : std::as_const(ids))
        parts.append(QString::number(id, 16));
    return kOutputEvidencePrefix + parts.join(QLatin1Char(','));
}

} // namespace

QString withOutput(const QString& text, quint64 id)
{
    QList<quint64> ids = idsOf(text);
    ids.removeAll(id);
    ids.append(id);
    return textOf(ids);
}

bool names(const QString& text, quint64 id)
{
    return id != 0 && idsOf(text).contains(id);
}

QString merged(const QString& base, const QString& mine, const QString& fresh)
{
    if (mine == base)
        return fresh;
    // Text that names no outputs is another writer's: the change replaces it.
    if (!mine.startsWith(kOutputEvidencePrefix))
        return mine;
    const QList<quint64> before = idsOf(base);
    QList<quint64> ids = idsOf(fresh);
    for (quint64 id : idsOf(mine)) {
        if (!before.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    return textOf(ids);
}

} // namespace OutputEvidence
