/*
 * Drives the test server's scripting. Each parameterised case may script the first kind-5 request
 * with a mode, value, apply flag and status. It then loads one copy from purchase 9 and checks
 * whether the load failed and which quota the server state shows afterwards. SetUp reseeds the
 * server, so every test starts from the seeded purchases, where purchase 9 has a quota of 1. Two
 * fixed tests cover the rest: one shows a count of 2 aiming the script at the second load, and one
 * checks the state listing and that a reseed restores it.
 */
#include "ServerFixture.h"

#include "support/CasePrinter.h"

namespace test_server_scripts_test {

// The test server's scripts: an answer is scripted after the request changed
// the purchases, unless told not to apply it; a count picks a later request.

namespace {

using fvtest::PrintTo;

// One case: the mode and value given to scriptNth (an empty mode scripts nothing), whether the
// script's change to the purchases is applied, the HTTP status it answers with, the quota of
// purchase 9 expected afterwards, and whether the load is expected to fail.
struct ScriptCase {
    const char* name;
    const char* mode; // empty: no script
    const char* value;
    bool apply;
    int status;
    qint32 quotaAfter;
    bool error;
};

class TestServerScripts : public fvtest::ServerTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // Reseeding after the base SetUp undoes what earlier cases did to the purchases. Without
        // it, a quota already drawn to 0 would break the precondition every case asserts first.
        server().reseed();
    }
    // Walks the "purchases" array of the server state and returns the "quota" of the entry whose
    // "id" matches. It returns -1 when no entry matches, so a missing purchase fails every quota
    // comparison instead of passing as 0.
    qint32 quotaOf(qint32 purchase)
    {
        for (const QJsonValue& v : server().state().value(QStringLiteral("purchases")).toArray()) {
            if (v.toObject().value(QStringLiteral("id")).toInt() == purchase)
                return v.toObject().value(QStringLiteral("quota")).toInt();
        }
        return -1;
    }
    // Sends request kind 5 to load count copies of purchase 9 and returns true unless it failed.
    // flushDeletes runs first, so a requester the failed transfer deleted is really gone. The
    // QPointer is then null and the delete does nothing; after a success the receiver is deleted
    // here.
    bool load(qint32 count)
    {
        // A failed transfer deletes its requester later: it lives on the heap.
        QPointer<fvtest::Receiver> r = new fvtest::Receiver;
        const bool ok = !send(r, 5, annaParams() + QStringLiteral("&ID_Umsatz=9&LoadAnzahl=%1&Kunden_Key=k").arg(count)).failed();
        flushDeletes();
        delete r;
        return ok;
    }
};

TEST_P(TestServerScripts, LoadFromTheQuota)
{
    const ScriptCase& c = GetParam();
    // With one copy left, a load of one that changes the purchases brings the quota to 0.
    ASSERT_EQ(quotaOf(9), 1);
    if (*c.mode)
        server().scriptNth(QStringLiteral("5"), 1, QString::fromLatin1(c.mode), QString::fromLatin1(c.value), c.apply,
                           c.status);
    // Traced case by case: unscripted and delaybefore succeed with quota 0. Keyword, status 500
    // and drop all fail. Their quota is 0 when the change is applied and stays 1 when it is not,
    // so a failed answer does not by itself undo the change.
    EXPECT_EQ(load(1), !c.error);
    EXPECT_EQ(quotaOf(9), c.quotaAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TestServerScripts,
    ::testing::Values(ScriptCase { "unscripted", "", "", true, 200, 0, false },
                      ScriptCase { "keyword_applied", "keyword", "umsatzstatuserror", true, 200, 0, true },
                      ScriptCase { "keyword_not_applied", "keyword", "umsatzstatuserror", false, 200, 1, true },
                      ScriptCase { "status_500_applied", "status", "Fehler", true, 500, 0, true },
                      ScriptCase { "status_500_not_applied", "status", "Fehler", false, 500, 1, true },
                      ScriptCase { "drop_applied", "drop", "", true, 200, 0, true },
                      ScriptCase { "delay_before_applying", "delaybefore", "", true, 200, 0, false }),
    fvtest::CaseName{});

TEST_F(TestServerScripts, CountHitsTheSecondRequestOfTheKind)
{
    fvtest::Receiver r;
    // Back into the quota first, so two loads of one copy each can run.
    ASSERT_FALSE(send(&r, 20, annaParams() + QStringLiteral("&ID_Umsatz=9&SaveAnzahl=1&Kunden_Key=k")).failed());
    ASSERT_EQ(quotaOf(9), 2);
    // Count 2 aims the script at the second kind-5 request, and false keeps the change from being
    // applied. So the first load succeeds (2 to 1), the second fails and leaves 1.
    server().scriptNth(QStringLiteral("5"), 2, QStringLiteral("keyword"), QStringLiteral("umsatzstatuserror"), false);
    EXPECT_TRUE(load(1));
    EXPECT_EQ(quotaOf(9), 1);
    EXPECT_FALSE(load(1));
    EXPECT_EQ(quotaOf(9), 1);
    // The script is used up: the next load goes through.
    EXPECT_TRUE(load(1));
    EXPECT_EQ(quotaOf(9), 0);
}

TEST_F(TestServerScripts, StateListsEveryPurchaseAndReseedRestoresIt)
{
    const QJsonArray before = server().state().value(QStringLiteral("purchases")).toArray();
    // The seed holds exactly one purchase: anna's, of form 12, with 4 bought.
    ASSERT_EQ(before.size(), 1);
    const QJsonObject p = before.at(0).toObject();
    EXPECT_EQ(p.value(QStringLiteral("user")).toString(), QStringLiteral("anna"));
    EXPECT_EQ(p.value(QStringLiteral("form")).toInt(), 12);
    EXPECT_EQ(p.value(QStringLiteral("bought")).toInt(), 4);
    fvtest::Receiver r;
    // Request kind 4 buys 3 copies of form 12, which appends a second purchase whose quota is 3.
    ASSERT_FALSE(send(&r, 4, annaParams() + QStringLiteral("&ID_Formular=12&Anzahl=3&Kunden_Key=k&ID_Verlag=1")).failed());
    const QJsonArray after = server().state().value(QStringLiteral("purchases")).toArray();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(1).toObject().value(QStringLiteral("quota")).toInt(), 3);
    server().reseed();
    // After reseed the whole array equals the seeded one, so the added purchase is gone and the
    // first is unchanged.
    EXPECT_EQ(server().state().value(QStringLiteral("purchases")).toArray(), before);
}

} // namespace

} // namespace test_server_scripts_test
