#pragma once

#include "server/ServerRecords.h"

#include <QList>

/// The order dialog's run as plain data: which requests an order of copies
/// makes, in which order, before any of them is sent. The dialog carries the
/// steps out and books what the server confirms.
namespace OrderRun {

struct Step {
    enum class Kind {
        LoadFromQuota, ///< kind 5 on a purchase with copies in the quota
        Buy,           ///< kind 4: a new purchase of `copies`
        LoadBought,    ///< kind 5 on the new purchase (its id known only after Buy)
    };
    Kind kind = Kind::LoadFromQuota;
    /// The purchase (0 for Buy and LoadBought: not known yet).
    qint32 purchase = 0;
    qint32 copies = 0;
    /// The purchase's copies in the quota before the step, as last read.
    qint32 quotaBefore = 0;

    bool operator==(const Step&) const = default;
};

/// Why the plan stops short of what was asked.
enum class Shortfall {
    None,
    SilentNeverBuys, ///< a silent run only moves copies out of the quota
    NoPermission,    ///< the account may not buy
};

struct Plan {
    QList<Step> steps;
    Shortfall shortfall = Shortfall::None;
    /// Copies the plan leaves out (Shortfall's copies).
    qint32 missing = 0;

    bool operator==(const Plan&) const = default;
};

/// The steps for `quantity` copies: to this PC first from the purchases in
/// the quota (in list order), the rest bought and loaded; into the quota
/// only bought.
Plan plan(const QList<UmsatzRecord>& quota, qint32 quantity, bool toPC, bool silent, bool mayBuy);

} // namespace OrderRun
