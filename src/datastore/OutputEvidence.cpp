#include "datastore/OutputEvidence.h"

#include <QList>
#include <QStringList>

#include <algorithm>

namespace OutputEvidence {

namespace {

const QString kOutputEvidencePrefix = QStringLiteral("FVA:");
constexpr QChar kCutMark = QLatin1Char('~');

// The ids a text names, oldest first, and the latest time an id pushed out
// was made (0: none went).
struct Named {
    QList<quint64> ids;
    qint64 cutMs = 0;
};

Named namedIn(const QString& text)
{
    Named named;
    if (!text.startsWith(kOutputEvidencePrefix))
        return named;
    const QStringList parts = text.mid(kOutputEvidencePrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool ok = false;
        if (part.startsWith(kCutMark)) {
            const qint64 cut = part.mid(1).toLongLong(&ok, 16);
            if (ok)
                named.cutMs = std::max(named.cutMs, cut);
            continue;
        }
        const quint64 id = part.toULongLong(&ok, 16);
        if (ok && id != 0 && !named.ids.contains(id))
            named.ids.append(id);
    }
    return named;
}

// Past the bound the oldest go, and the cut says how late one that went was made.
QString textOf(Named named)
{
    while (named.ids.size() > kMostNamed) {
        named.cutMs = std::max(named.cutMs, madeMs(named.ids.first()));
        named.ids.removeFirst();
    }
    if (named.ids.isEmpty() && named.cutMs == 0)
        return {};
    QStringList parts;
    if (named.cutMs > 0)
        parts.append(kCutMark + QString::number(named.cutMs, 16));
    for (quint64 id : std::as_const(named.ids))
        parts.append(QString::number(id, 16));
    return kOutputEvidencePrefix + parts.join(QLatin1Char(','));
}

} // namespace

QString withOutput(const QString& text, quint64 id)
{
    Named named = namedIn(text);
    named.ids.removeAll(id);
    named.ids.append(id);
    return textOf(named);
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
    return id != 0 && namedIn(text).ids.contains(id);
}

bool absenceProves(const QString& text, quint64 id)
{
    const Named named = namedIn(text);
    // An id is pushed out only after every one named before it: had this one
    // been named and pushed out, the cut would be as late as it at least.
    return !named.ids.contains(id) && (named.cutMs == 0 || madeMs(id) > named.cutMs);
}

QString merged(const QString& base, const QString& mine, const QString& fresh)
{
    if (mine == base)
        return fresh;
    // Text that names no outputs is another writer's: the change replaces it.
    if (!mine.startsWith(kOutputEvidencePrefix))
        return mine;
    const Named before = namedIn(base);
    const Named kept = namedIn(mine);
    Named out = namedIn(fresh);
    out.ids.removeIf([&](quint64 id) { return before.ids.contains(id) && !kept.ids.contains(id); });
    for (quint64 id : kept.ids) {
        if (!before.ids.contains(id) && !out.ids.contains(id))
            out.ids.append(id);
    }
    out.cutMs = std::max(out.cutMs, kept.cutMs);
    return textOf(out);
}

} // namespace OutputEvidence
