#include "platform/RunObjects.h"

#include <QString>
#include <QStringList>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Notes what ended, in order, into a list that outlives the owners.
QStringList* g_ended = nullptr;

struct Counter {
    int value = 0;
};

struct EndsFirst {
    ~EndsFirst()
    {
        if (g_ended)
            g_ended->append(QStringLiteral("first-made"));
    }
};

struct UsesEarlierAsItEnds {
    UsesEarlierAsItEnds() { platform::runObject<EndsFirst>(); }
    ~UsesEarlierAsItEnds()
    {
        // The earlier object is still there while this one ends.
        platform::runObject<Counter>().value += 1;
        if (g_ended)
            g_ended->append(QStringLiteral("later-made"));
    }
};

class RunObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { g_ended = &m_ended; }
    void TearDown() override { g_ended = nullptr; }

    QStringList m_ended;
};

TEST_F(RunObjectsTest, AnObjectIsMadeOnceAndKeptForItsOwner)
{
    platform::RunObjects owner;
    platform::runObject<Counter>().value = 7;
    EXPECT_EQ(platform::runObject<Counter>().value, 7);
    EXPECT_EQ(&platform::runObject<Counter>(), &platform::runObject<Counter>());
}

TEST_F(RunObjectsTest, AnInnerOwnerStandsInAndTheOuterComesBackUnchanged)
{
    platform::RunObjects outer;
    platform::runObject<Counter>().value = 3;
    {
        platform::RunObjects inner;
        EXPECT_EQ(platform::runObject<Counter>().value, 0);
        platform::runObject<Counter>().value = 99;
    }
    EXPECT_EQ(platform::runObject<Counter>().value, 3);
}

TEST_F(RunObjectsTest, ObjectsEndTheLastMadeFirstWhileTheirOwnerStillAnswers)
{
    {
        platform::RunObjects owner;
        platform::runObject<Counter>();
        platform::runObject<UsesEarlierAsItEnds>();
    }
    EXPECT_EQ(m_ended, (QStringList {QStringLiteral("later-made"), QStringLiteral("first-made")}));
}

TEST_F(RunObjectsTest, ThreadsAskingAtOnceGetTheOneObject)
{
    platform::RunObjects owner;
    std::vector<Counter*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &platform::runObject<Counter>(); });
    for (std::thread& t : threads)
        t.join();
    for (Counter* c : seen)
        EXPECT_EQ(c, &platform::runObject<Counter>());
}

} // namespace
