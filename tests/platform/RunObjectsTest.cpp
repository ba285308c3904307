#include "platform/RunObjects.h"

#include "platform/Clock.h"
#include "platform/Credentials.h"
#include "platform/FilePicker.h"
#include "platform/KeyState.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"
#include "platform/ui/ShowModal.h"
#include "support/CasePrinter.h"
#include "support/ScopedKeyState.h"
#include "support/ScriptedSeams.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Notes what ended, in order, into a list that outlives the owners.
QStringList* g_ended = nullptr;

// The zero start value lets a test recognise a freshly made object by reading 0.
struct Counter {
    int value = 0;
};

// Writes only while a fixture has set g_ended, so destruction outside a test records nothing.
struct EndsFirst {
    ~EndsFirst()
    {
        if (g_ended)
            g_ended->append(QStringLiteral("first-made"));
    }
};

struct UsesEarlierAsItEnds {
    // EndsFirst completes inside this constructor, before this object does, so it counts as made
    // first.
    UsesEarlierAsItEnds() { platform::runObject<EndsFirst>(); }
    // Asking for Counter here checks that the owner still hands out existing objects during its
    // own teardown.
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
    // Points the shared list at this test's member, and TearDown clears it before m_ended is
    // destroyed.
    void SetUp() override { g_ended = &m_ended; }
    void TearDown() override { g_ended = nullptr; }

    QStringList m_ended;
};

TEST_F(RunObjectsTest, AnObjectIsMadeOnceAndKeptForItsOwner)
{
    platform::RunObjects owner;
    platform::runObject<Counter>().value = 7;
    EXPECT_EQ(platform::runObject<Counter>().value, 7);
    // Equal addresses show the second call returned the kept object rather than a copy.
    EXPECT_EQ(&platform::runObject<Counter>(), &platform::runObject<Counter>());
}

TEST_F(RunObjectsTest, AnInnerOwnerStandsInAndTheOuterComesBackUnchanged)
{
    platform::RunObjects outer;
    platform::runObject<Counter>().value = 3;
    {
        platform::RunObjects inner;
        // The inner owner starts with its own Counter, hence 0 and not the outer 3.
        EXPECT_EQ(platform::runObject<Counter>().value, 0);
        platform::runObject<Counter>().value = 99;
    }
    // The inner 99 went away with the inner owner.
    EXPECT_EQ(platform::runObject<Counter>().value, 3);
}

TEST_F(RunObjectsTest, ObjectsEndTheLastMadeFirstWhileTheirOwnerStillAnswers)
{
    {
        platform::RunObjects owner;
        platform::runObject<Counter>();
        platform::runObject<UsesEarlierAsItEnds>();
    }
    // UsesEarlierAsItEnds completed after EndsFirst, so it ends first.
    EXPECT_EQ(m_ended, (QStringList {QStringLiteral("later-made"), QStringLiteral("first-made")}));
}

TEST_F(RunObjectsTest, ThreadsAskingAtOnceGetTheOneObject)
{
    platform::RunObjects owner;
    // Each thread writes only its own slot, so the vector needs no lock.
    std::vector<Counter*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &platform::runObject<Counter>(); });
    for (std::thread& t : threads)
        t.join();
    // The comparison runs only after every join, so all writes are visible here.
    for (Counter* c : seen)
        EXPECT_EQ(c, &platform::runObject<Counter>());
}

// A seam the run installs a stand-in for: the stand-in is the run's, so a
// fresh owner answers with the seam's default and the outer run's stand-in
// answers again once the fresh owner is gone.
struct SeamCase {
    const char* name;
    // Installs a stand-in for as long as the holder lives.
    std::shared_ptr<void> (*standIn)();
    // The implementation that answers now.
    const void* (*answering)();
};
using fvtest::PrintTo;

class SeamsOfARun : public ::testing::TestWithParam<SeamCase> {};

TEST_P(SeamsOfARun, AFreshOwnerAnswersWithTheDefaultAndTheOuterStandInComesBack)
{
    const SeamCase& c = GetParam();
    const void* byDefault = c.answering();
    const std::shared_ptr<void> standIn = c.standIn();
    const void* installed = c.answering();
    ASSERT_NE(installed, byDefault);
    {
        platform::RunObjects fresh;
        EXPECT_NE(c.answering(), installed) << "the outer run's stand-in answered in a fresh run";
    }
    EXPECT_EQ(c.answering(), installed);
}

INSTANTIATE_TEST_SUITE_P(
    Seams, SeamsOfARun,
    ::testing::Values(
        SeamCase {"Prompt", [] { return std::shared_ptr<void>(std::make_shared<fvtest::ScriptedPrompt>()); },
                  []() -> const void* { return &platform::prompt(); }},
        SeamCase {"FilePicker", [] { return std::shared_ptr<void>(std::make_shared<fvtest::ScriptedFilePicker>()); },
                  []() -> const void* { return &platform::filePicker(); }},
        SeamCase {"ShowModal", [] { return std::shared_ptr<void>(std::make_shared<fvtest::ScriptedShowModal>()); },
                  []() -> const void* { return &platform::showModal(); }},
        SeamCase {"Shell", [] { return std::shared_ptr<void>(std::make_shared<fvtest::RecordingShell>()); },
                  []() -> const void* { return &platform::shell(); }},
        SeamCase {"Clock",
                  [] {
                      // Any fixed time works, since only the answering object's address is
                      // compared.
                      return std::shared_ptr<void>(
                          std::make_shared<fvtest::ScopedClock>(QDateTime(QDate(2024, 5, 6), QTime(7, 8))));
                  },
                  []() -> const void* { return &platform::clock(); }},
        SeamCase {"KeyState",
                  [] { return std::shared_ptr<void>(std::make_shared<platform::ScopedKeyState>(Qt::ShiftModifier)); },
                  []() -> const void* { return &platform::keyState(); }},
        SeamCase {"Credentials",
                  [] { return std::shared_ptr<void>(std::make_shared<fvtest::MemoryCredentials>()); },
                  []() -> const void* { return &platform::credentials(); }}),
    fvtest::CaseName {});

} // namespace
