/*
 * Tests Processes::ReadIniValue and Processes::IniFileName, which read a key from section FV of
 * the file "<ProgramName>.ini" in the install folder. SetUp points InstallPath at the
 * environment's "program" folder and sets ProgramName. TearDown clears InstallPath and resets
 * ProgramName, because both are program-wide values that later tests would otherwise inherit.
 * writeIni places a file in that folder.
 */
#include "datastore/ProgramState.h"
#include "startup/ProcessesIni.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace processes_ini_test {

namespace {

class ProcessesIniTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        InstallPath = path(QStringLiteral("program"));
        ProgramName = QStringLiteral("Ferrovant");
    }
    void TearDown() override
    {
        InstallPath.clear();
        ProgramName = QStringLiteral("Ferrovant");
        EnvironmentTest::TearDown();
    }
    void writeIni(const QString& name, const QByteArray& bytes)
    {
        writeFile(QStringLiteral("program/") + name, bytes);
    }
};

// With no ini file, the result is 255 blanks, and the given default is not used.
TEST_F(ProcessesIniTest, NoIniFile_Gives255Blanks)
{
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QString()), QString(255, QLatin1Char(' ')));
}

// When the file exists but lacks the key, the default is returned trimmed: " std " becomes "std".
TEST_F(ProcessesIniTest, KeyMissing_GivesTheDefault)
{
    writeIni(QStringLiteral("Ferrovant.ini"), "[FV]\r\nWrongReaders=1\r\n");
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QString()), QString());
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QStringLiteral(" std ")), QStringLiteral("std"));
}

// Section and key names match without regard to case ("[fv]", "reader"). A key of the same name in
// another section is ignored, and the value is trimmed at both ends while the blanks inside it are
// kept.
TEST_F(ProcessesIniTest, Value_ReadTrimmedFromSectionFVOfTheNamedFile)
{
    writeIni(QStringLiteral("Formularmeister.ini"),
             "[Other]\r\nReader=falsch\r\n[fv]\r\nreader=  /opt/Reader 9/acroread  \r\n");
    ProgramName = QStringLiteral("Formularmeister");
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QString()),
              QStringLiteral("/opt/Reader 9/acroread"));
    EXPECT_EQ(Processes::IniFileName(), path(QStringLiteral("program/Formularmeister.ini")));
}

// A 400-character value comes back cut to 254 characters.
TEST_F(ProcessesIniTest, LongValue_CutTo254Characters)
{
    writeIni(QStringLiteral("Ferrovant.ini"), "[FV]\r\nReader=" + QByteArray(400, 'x') + "\r\n");
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QString()), QString(254, QLatin1Char('x')));
}

// A ProgramName that contains a path gives an empty file name, so the read acts as if no file
// existed, giving 255 blanks, rather than reading fremd.ini one folder up.
TEST_F(ProcessesIniTest, ProgramNameWithAPath_ReadsNoOtherFolder)
{
    writeIni(QStringLiteral("Ferrovant.ini"), "[FV]\r\nReader=eigen\r\n");
    writeFile(QStringLiteral("fremd.ini"), "[FV]\r\nReader=fremd\r\n");
    ProgramName = QStringLiteral("../fremd");
    EXPECT_TRUE(Processes::IniFileName().isEmpty());
    EXPECT_EQ(Processes::ReadIniValue(QStringLiteral("Reader"), QString()), QString(255, QLatin1Char(' ')));
}

} // namespace

} // namespace processes_ini_test
