// The order run's steps as plain data: what an order of copies asks the
// server for, in which order, before anything is sent.
#include "clientui/OrderRun.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

namespace order_run_test {

namespace {

using fvtest::PrintTo;
using OrderRun::Shortfall;
using Kind = OrderRun::Step::Kind;

// A purchase row of form 12 with the given id and the copies left in its quota.
UmsatzRecord purchase(qint32 id, qint32 quota)
{
    UmsatzRecord r;
    r.ID_Umsatz = id;
    r.ID_Formular = 12;
    r.Kontingent = quota;
    return r;
}

// Inputs to plan and the plan it must return; rows fill the fields by position, so the field order
// is the row order.
struct PlanCase {
    const char* name;
    QList<UmsatzRecord> quota;
    qint32 quantity;
    bool toPC;
    bool silent;
    bool mayBuy;
    OrderRun::Plan expected;
};

class OrderRunPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(OrderRunPlan, StepsInTheOrderTheyGoOut)
{
    const PlanCase& c = GetParam();
    // plan only computes the steps; nothing is sent.
    EXPECT_EQ(OrderRun::plan(c.quota, c.quantity, c.toPC, c.silent, c.mayBuy), c.expected);
}

// Each step gives kind, purchase, copies and the quota before. Quota 2 with an order of 5 loads 2
// from purchase 7, buys 3 and loads those 3, with no shortfall. A silent run or one without
// permission stops after the quota: 3 of 5, shortfall 2.
const PlanCase kPlanCases[] = {
    {"quota covers all", {purchase(7, 5)}, 4, true, false, true, {{{Kind::LoadFromQuota, 7, 4, 5}}, Shortfall::None, 0}},
    {"several purchases in list order",
     {purchase(7, 2), purchase(8, 3)},
     4,
     true,
     false,
     true,
     {{{Kind::LoadFromQuota, 7, 2, 2}, {Kind::LoadFromQuota, 8, 2, 3}}, Shortfall::None, 0}},
    {"an empty purchase is skipped",
     {purchase(7, 0), purchase(8, 3)},
     1,
     true,
     false,
     true,
     {{{Kind::LoadFromQuota, 8, 1, 3}}, Shortfall::None, 0}},
    {"the rest is bought and loaded",
     {purchase(7, 2)},
     5,
     true,
     false,
     true,
     {{{Kind::LoadFromQuota, 7, 2, 2}, {Kind::Buy, 0, 3, 0}, {Kind::LoadBought, 0, 3, 3}}, Shortfall::None, 0}},
    {"into the quota only buys", {purchase(7, 2)}, 3, false, false, true, {{{Kind::Buy, 0, 3, 0}}, Shortfall::None, 0}},
    {"a silent run never buys",
     {purchase(7, 3)},
     5,
     true,
     true,
     true,
     {{{Kind::LoadFromQuota, 7, 3, 3}}, Shortfall::SilentNeverBuys, 2}},
    {"without permission nothing is bought",
     {purchase(7, 3)},
     5,
     true,
     false,
     false,
     {{{Kind::LoadFromQuota, 7, 3, 3}}, Shortfall::NoPermission, 2}},
    {"nothing asked, nothing planned", {purchase(7, 3)}, 0, true, false, true, {{}, Shortfall::None, 0}},
    {"a negative count plans nothing", {}, -4, true, false, true, {{}, Shortfall::None, 0}},
};

// Each row becomes a test named after its name field.
INSTANTIATE_TEST_SUITE_P(Table, OrderRunPlan, ::testing::ValuesIn(kPlanCases), fvtest::CaseName {});

} // namespace

} // namespace order_run_test
