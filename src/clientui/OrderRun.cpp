#include "clientui/OrderRun.h"

#include <algorithm>

namespace OrderRun {

Plan plan(const QList<UmsatzRecord>& quota, qint32 quantity, bool toPC, bool silent, bool mayBuy)
{
    Plan out;
    qint32 left = std::max(quantity, 0);
    if (toPC) {
        for (const UmsatzRecord& entry : quota) {
            if (left < 1)
                break;
            const qint32 copies = std::min(left, entry.Kontingent);
            if (copies < 1)
                continue;
            out.steps << Step {Step::Kind::LoadFromQuota, entry.ID_Umsatz, copies, entry.Kontingent};
            left -= copies;
        }
    }
    if (left < 1)
        return out;
    if (silent) {
        out.shortfall = Shortfall::SilentNeverBuys;
        out.missing = left;
        return out;
    }
    if (!mayBuy) {
        out.shortfall = Shortfall::NoPermission;
        out.missing = left;
        return out;
    }
    out.steps << Step {Step::Kind::Buy, 0, left, 0};
    if (toPC)
        out.steps << Step {Step::Kind::LoadBought, 0, left, left};
    return out;
}

} // namespace OrderRun
