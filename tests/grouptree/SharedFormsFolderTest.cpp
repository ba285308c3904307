// The group tree's file steps in a forms folder inside a shared data folder,
// where another member of the folder's group has put a link or a pipe at a
// form's or a group's name: the step is refused with its error number, what
// was planted stays as it is, and nothing reaches the folder or file the
// link points at.
#include "grouptree/GroupTreeFiles.h"
#include "platform/Folders.h"
#include "support/CasePrinter.h"
#include "support/PlantedEntries.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace fvtest::shared_forms_folder_test {

namespace {

using fvtest::PrintTo;

enum class Step { Rename,
                  Move,
                  MoveReplacing,
                  MakeFolder };

struct PlantedCase {
    const char* name;
    Planted kind;
    /// Where it is planted, below the forms folder.
    const char* at;
    /// Links point at the victim's folder, else at its file.
    bool linkToFolder;
    Step step;
    const char* from; ///< below the forms folder
    const char* to;   ///< below the forms folder; MakeFolder makes `from`
    int error;
};

const PlantedCase kPlantedCases[] = {
    {"FormThatIsALinkIsNotRenamed", Planted::LinkToVictim, "G/Notiz.pdf", false, Step::Rename, "G/Notiz.pdf",
     "G/Brief.pdf", 75},
    {"GroupThatIsALinkIsNotRenamed", Planted::LinkToVictim, "L", true, Step::Rename, "L", "M", 75},
    {"FormIsNotRenamedIntoAGroupThatIsALink", Planted::LinkToVictim, "L", true, Step::Rename, "G/Miete.pdf",
     "L/Miete.pdf", 76},
    {"FormThatIsALinkIsNotMoved", Planted::LinkToVictim, "G/Notiz.pdf", false, Step::Move, "G/Notiz.pdf",
     "H/Notiz.pdf", 75},
    {"FormIsNotMovedIntoAGroupThatIsALink", Planted::LinkToVictim, "L", true, Step::Move, "G/Miete.pdf",
     "L/Miete.pdf", 76},
    {"ReplacingMoveLeavesALink", Planted::LinkToVictim, "H/Miete.pdf", false, Step::MoveReplacing, "G/Miete.pdf",
     "H/Miete.pdf", 75},
    {"ReplacingMoveLeavesAPipe", Planted::Pipe, "H/Miete.pdf", false, Step::MoveReplacing, "G/Miete.pdf",
     "H/Miete.pdf", 75},
    {"NoGroupIsMadeInAFolderThatIsALink", Planted::LinkToVictim, "L", true, Step::MakeFolder, "L/Neu", "", 76},
};

class SharedFormsFolder : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        const QString data = path(QStringLiteral("daten"));
        m_forms = data + QStringLiteral("/Formulare");
        ASSERT_TRUE(QDir().mkpath(m_forms + QStringLiteral("/G")));
        ASSERT_TRUE(QDir().mkpath(m_forms + QStringLiteral("/H")));
        ::chmod(QFile::encodeName(data).constData(), 02770);
        platform::Folders::setDataFolder(data, true);
        writeBytes(at(QStringLiteral("G/Miete.pdf")), "%PDF-1.4 Miete");
        m_victim = VictimFolder::make(path(QStringLiteral("opfer")));
    }
    void TearDown() override
    {
        platform::Folders::setDataFolder(QString(), false);
        EnvironmentTest::TearDown();
    }

    QString at(const QString& relative) const { return m_forms + QLatin1Char('/') + relative; }

    QString m_forms;
    VictimFolder m_victim;
    ScriptedPrompt prompt;
};

class PlantedInFormsFolder : public SharedFormsFolder, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedInFormsFolder, StepIsRefusedAndNothingOfTheVictimChanges)
{
    const PlantedCase& c = GetParam();
    const QString planted = at(QString::fromUtf8(c.at));
    ASSERT_TRUE(plant(c.kind, planted, c.linkToFolder ? m_victim.path : m_victim.file.path, QString()));
    const char kind = entryKind(planted);
    const QString from = at(QString::fromUtf8(c.from));
    const QString to = at(QString::fromUtf8(c.to));

    int error = 0;
    switch (c.step) {
    case Step::Rename: error = GroupTreeFiles::renamePath(from, to); break;
    case Step::Move: error = GroupTreeFiles::moveFile(from, to, false); break;
    case Step::MoveReplacing: error = GroupTreeFiles::moveFile(from, to, true); break;
    case Step::MakeFolder: error = GroupTreeFiles::makeFolder(from); break;
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(entryKind(planted), kind);
    const QString made = c.step == Step::MakeFolder ? from : to;
    if (made != planted) {
        EXPECT_EQ(entryKind(made), '-');
    }
    EXPECT_EQ(readBytes(at(QStringLiteral("G/Miete.pdf"))), QByteArray("%PDF-1.4 Miete"));
    EXPECT_EQ(m_victim.changes(), std::string());
}

INSTANTIATE_TEST_SUITE_P(Steps, PlantedInFormsFolder, ::testing::ValuesIn(kPlantedCases), CaseName {});

// A group made in a shared forms folder is its colleagues' as well, whatever
// the umask of the user who made it.
TEST_F(SharedFormsFolder, NewGroupIsOpenToTheDataFoldersGroup)
{
    const mode_t oldMask = ::umask(022);
    const int error = GroupTreeFiles::makeFolder(at(QStringLiteral("Neu")));
    ::umask(oldMask);
    ASSERT_EQ(error, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(at(QStringLiteral("Neu"))).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, mode_t(02770));
}

} // namespace

} // namespace fvtest::shared_forms_folder_test
