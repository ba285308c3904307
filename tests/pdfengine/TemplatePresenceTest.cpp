// Whether there is a template to load, asked each time the main window
// decides its commands: answered again only when the template folder's
// entries changed, and from a bounded look at a folder others may fill.
#include "pdfengine/TemplateFolder.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "support/PlantedEntries.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fvtest::template_presence_test {

namespace {

class TemplatePresence : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        SystemData.Clear();
        DataPath = path(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(TemplateFolder::path()));
    }
    void TearDown() override
    {
        DataPath.clear();
        EnvironmentTest::TearDown();
    }
    static QString in(const QString& name) { return TemplateFolder::path() + QLatin1Char('/') + name; }

    TemplateFolder::Presence presence;
};

TEST_F(TemplatePresence, FollowsTemplatesAddedAndRemovedByAnyProgram)
{
    EXPECT_FALSE(presence.any());
    writeBytes(in(QStringLiteral("notiz.txt")), "x");
    EXPECT_FALSE(presence.any());
    writeBytes(in(QStringLiteral("Brief.fvt")), "x");
    EXPECT_TRUE(presence.any());
    ASSERT_TRUE(QFile::remove(in(QStringLiteral("Brief.fvt"))));
    EXPECT_FALSE(presence.any());
}

TEST_F(TemplatePresence, ALinkAtATemplatesNameIsNone)
{
    const Victim victim = Victim::make(path(QStringLiteral("woanders/geheim.fvt")));
    ASSERT_TRUE(plant(Planted::LinkToVictim, in(QStringLiteral("Brief.fvt")), victim.path, QString()));
    EXPECT_FALSE(presence.any());
}

// Another user filled the folder with more entries than one look takes: the
// command is offered, and the template window, which reads the folder whole
// when the user opens it, tells what is there.
TEST_F(TemplatePresence, AFolderFilledBeyondOneLookCountsAsHoldingOne)
{
    const int fd = ::open(QFile::encodeName(TemplateFolder::path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 2500; ++i) {
        const int made = ::openat(fd, QByteArray::number(i).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(made, 0);
        ::close(made);
    }
    ::close(fd);
    EXPECT_TRUE(presence.any());
    EXPECT_TRUE(TemplateFolder::templates().isEmpty());
}

} // namespace

} // namespace fvtest::template_presence_test
