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

QString textOf(const QList<quint64>& ids)
{
    if (ids.isEmpty())
        return {};
    QStringList parts;
    for (quint64 id : ids)
        parts.append(QString::number(id, 16));
    return kOutputEvidencePrefix + parts.join(QLatin1Char(','));
}

LiveIds& liveIds()
{
    static LiveIds live;
    return live;
}

} // namespace

void setLiveIds(LiveIds live)
{
    liveIds() = std::move(live);
}

QString withOutput(const QString& text, quint64 id)
{
    QList<quint64> ids = idsOf(text);
    ids.removeAll(id);
    // Never by age or number: an id goes once no record could be resolved
    // against it any more.
    const std::optional<Live> live = liveIds() ? liveIds()() : std::nullopt;
    if (live)
        ids.removeIf([&live](quint64 named) {
            return !live->ids.contains(named) && madeMs(named) >= live->keepMadeBeforeMs;
        });
    ids.append(id);
    return textOf(ids);
}

qint64 madeMs(quint64 named)
{
    // Ids stay below 2^57 for centuries; an output's settlement sets bits 57
    // to 63, a transfer's marks set bit 63 (and 62) and leave 57 to 61 clear.
    constexpr quint64 kIdBits = (quint64(1) << 57) - 1;
    if (named <= kIdBits)
        return qint64(named >> 16);
    if ((named >> 57) == 0x7f)
        return qint64((~named) >> 16);
    return qint64((named & kIdBits) >> 16);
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
    const QList<quint64> kept = idsOf(mine);
    QList<quint64> ids = idsOf(fresh);
    ids.removeIf([&](quint64 id) { return before.contains(id) && !kept.contains(id); });
    for (quint64 id : kept) {
        if (!before.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    return textOf(ids);
}

} // namespace OutputEvidence
