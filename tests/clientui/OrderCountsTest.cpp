// What the order dialog counts: "Bisher" counts a copy once, when it is
// bought; quota sums that 32 bits cannot hold are refused; a failed run
// leaves the counter at what it knew; the texts come from the run's state.
#include "OrderFixture.h"

#include "support/CasePrinter.h"

#include <QLabel>

namespace fvtest::order_counts_test {
namespace {

using fvtest::PrintTo;

// Adds two readings of the total bought for form 12: the server's own sum and the client's booking
// record. Each test compares one with the other.
class OrderCountsTest : public OrderTest {
protected:
    /// Copies of form 12 anna bought, over every purchase, as the server counts them.
    qint32 serverBought()
    {
        // Sums "bought" over all of anna's purchases of form 12, quota copies included. The
        // fixture's serverDelivered subtracts the quota, so the two differ whenever copies still
        // sit in the quota.
        qint32 sum = 0;
        for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
            const QJsonObject p = v.toObject();
            if (p.value(QStringLiteral("user")).toString() == QLatin1String("anna")
                && p.value(QStringLiteral("form")).toInt() == kForm)
                sum += p.value(QStringLiteral("bought")).toInt();
        }
        return sum;
    }
    static qint32 bookedTotal()
    {
        const std::optional<FormCounterRecord> r = CopyBooking::Find(CopyBooking::List::Own, kForm);
        // Returns -1 when there is no own record, so a missing booking can never match a server
        // sum of 0.
        return r ? r->TotalBought : -1;
    }
};

// One row: the quota left in each seeded purchase, the quantity typed, and whether delivery goes
// into the quota (option 1) or to this PC (option 0).
struct BoughtCase {
    const char* name;
    QList<qint32> quotas;
    qint32 quantity;
    bool toQuota;
};

class TotalBought : public OrderCountsTest, public ::testing::WithParamInterface<BoughtCase> {};

TEST_P(TotalBought, CountsACopyOnceWhenItIsBought)
{
    const BoughtCase& c = GetParam();
    arrangeQuota(c.quotas);
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    order(d, c.quantity, c.toQuota);
    ASSERT_TRUE(d);
    EXPECT_EQ(bookedTotal(), serverBought());
    EXPECT_EQ(d->lblGekauft()->text(), QStringLiteral("%1 St.").arg(serverBought()));
    // A second dialog reads the same from the server.
    QPointer<frmOrder> again = openDialog();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->boughtSoFar(), bookedTotal());
    delete again.data();
    delete d.data();
}

// In every row, the client's booked total must equal the server's sum and the "Bisher" label text.
const BoughtCase kBoughtCases[] = {
    {"a load from the quota buys nothing", {2}, 2, false},
    {"a purchase into the quota", {}, 3, true},
    {"quota first, the rest bought and loaded", {2}, 5, false},
};

INSTANTIATE_TEST_SUITE_P(Table, TotalBought, ::testing::ValuesIn(kBoughtCases), fvtest::CaseName {});

TEST_F(OrderCountsTest, TheSuccessTextNamesTheOrderedCountNotTheBoxText)
{
    arrangeQuota({2});
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    // Typed with leading zeros: the success text must read "um 2", not "um 002".
    d->txAnzahl()->setText(QStringLiteral("002"));
    d->optKontingent(0)->setChecked(true);
    d->chkWiderruf()->click();
    d->cmdSend_Click();
    // Checked first so that last() is never called on an empty list.
    ASSERT_FALSE(prompt->shown().isEmpty());
    EXPECT_EQ(prompt->shown().last().title, QStringLiteral("Kauf abgeschlossen"));
    EXPECT_TRUE(prompt->shown().last().text.contains(QStringLiteral("A-1 wurde um 2 auf")))
        << prompt->shown().last().text.toStdString();
    delete d.data();
}

TEST_F(OrderCountsTest, AQuotaSumPastThirtyTwoBitsIsRefusedAndNothingIsBoughtOrBooked)
{
    arrangeQuota({});
    const qint32 before = localPaid();
    // Each record carries 2000000000 twice. Two records make 4000000000, past the qint32 maximum
    // of 2147483647.
    const QString big = QStringLiteral("12|%1|1|A-1|12.50|Formular A-1|0|2000000000|2000000000|2026-03-02 10:00:00;");
    server().scriptNext(QStringLiteral("8"), QStringLiteral("raw"),
                        modHTTP::GetExpectedAnswerToken(8) + QLatin1Char(';') + big.arg(31) + big.arg(32));
    QPointer<frmOrder> d = openDialog();
    ASSERT_TRUE(d);
    EXPECT_FALSE(prompt->texts().filter(QStringLiteral("Die Anzahl der Exemplare ist zu groß")).isEmpty());
    // A wrapped sum would show up here as a negative count.
    EXPECT_GE(d->KontingentCount(), 0);
    order(d, 5);
    EXPECT_EQ(countOfKind(4), 0);
    EXPECT_EQ(countOfKind(5), 0);
    EXPECT_EQ(localPaid(), before);
    delete d.data();
}

TEST_F(OrderCountsTest, AFailedQuotaToPcMoveLeavesTheCounterAtWhatItKnew)
{
    arrangeQuota({3});
    // Preset to 3, so a failed run that leaves the counter alone is visible as 3.
    orderSurface->counter->CountKontingent(3);
    server().scriptNth(QStringLiteral("8"), 1, QStringLiteral("status"), QStringLiteral("Fehler"), false, 500);
    // Starts at 99, so -1 afterwards proves the run wrote it.
    qint32 quota = 99;
    frmOrder::RunOrderSilent(nullptr, 2, &quota);
    EXPECT_EQ(quota, -1) << "the fresh quota is unknown";
    EXPECT_EQ(orderSurface->counter->CountKontingent(), 3);
    EXPECT_EQ(countOfKind(5), 0);
}

} // namespace
} // namespace fvtest::order_counts_test
