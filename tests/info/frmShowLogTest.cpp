// The activity-log viewer over a log written by the program's own log writer.
#include "info/frmShowLog.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "startup/modLog.h"
#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace frm_show_log_test {

namespace {

using fvtest::PrintTo;

// Each test gets a fresh data folder with an Fvl subfolder, plus a clock fixed at 1 March 2026
// 09:00. This controls both the writer's timestamps and what the viewer treats as today.
class ShowLogTest : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        DataPath = path(QStringLiteral("data"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvl"));
        clock = std::make_unique<fvtest::ScopedClock>(QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0)));
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: clock, data path, then the environment.
        clock.reset();
        DataPath.clear();
        EnvironmentTest::TearDown();
    }

    // Moves the clock to the given March day. Entries written afterwards carry that time, and
    // windows opened afterwards use it as today.
    void at(int day, int hour = 9) { clock->clock().set(QDateTime(QDate(2026, 3, day), QTime(hour, 0, 0))); }
    /// The whole of a log of |bytes| as the viewer shows it in group
    /// |option| once every part is read, opened on the 5th.
    QString shownWhole(const QByteArray& bytes, int option)
    {
        {
            // The inner scope closes the file before the window reads it. On a failed write the
            // helper records a failure and returns an empty string, which callers detect through
            // HasFailure.
            QFile file(modLog::LogFile());
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                ADD_FAILURE() << "the log could not be written";
                return QString();
            }
        }
        at(5);
        frmShowLog window;
        window.optShow[option]->click();
        // A group with few lines pages in more at once; the parts meet the same way.
        if (option == 0) {
            // The logs passed here span more than one part, so group 0 cannot be complete right
            // after opening.
            EXPECT_FALSE(window.AllLoaded());
        }
        // LoadOlder returns true while it read another part, so this loop stops once the start of
        // the file is reached.
        while (window.LoadOlder()) {
        }
        return window.rtLog_Text();
    }
    /// A line in the writer's form for the codes whose record needs a server (start).
    void appendRaw(const QString& line)
    {
        QFile file(modLog::LogFile());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Lines are written in the writer's encoding with CRLF. This path is used for the start
        // code 0001, whose record the writer cannot produce here.
        file.write(BinaryRecord::toAnsi(line + QStringLiteral("\r\n")));
    }
    /// Three days of activity: starts, a crash, downloads, purchases, an error.
    void writeLog()
    {
        // Day 1 has a start, a download, a code-81 entry and an end. Day 2 has a start with no end
        // and a code-82 entry. Day 3 has a start and a download. The clock is left on the 5th.
        at(1);
        appendRaw(QStringLiteral("0001|2026-03-01 09:00:00|Start|Größe, Ver: 2.1.0012;"));
        modLog::WriteLog(10, 0, 4711, 0, 0, QStringLiteral("Übersicht"), 0, 0, QString());
        modLog::WriteLog(81, 5, 4711, -1, 2, QString(), 0, 0, QString());
        modLog::WriteLog(2, 0, 0, 0, 0, QStringLiteral("Ende"), 0, 0, QString());
        at(2);
        appendRaw(QStringLiteral("0001|2026-03-02 09:00:00|Start|zweiter;"));
        modLog::WriteLog(82, 5, 4711, 0, 1, QStringLiteral("Prüfung"), 0, 0, QString());
        at(3);
        appendRaw(QStringLiteral("0001|2026-03-03 09:00:00|Start|dritter;"));
        modLog::WriteLog(10, 0, 4712, 0, 0, QStringLiteral("Straße"), 0, 0, QString());
        at(5);
    }
    QStringList shownLines(const frmShowLog& window) const
    {
        // Empty lines are skipped, so the blank line after an end entry does not count as a line.
        return window.rtLog->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::unique_ptr<fvtest::ScopedClock> clock;
};

// Nine lines: four from day 1, two from day 2, the crash note, then the day-3 start and download.
// That puts the note at index 6.
TEST_F(ShowLogTest, OpeningShowsEverythingFromTheFirstDayToTodayWithTheCaretAtTheEnd)
{
    writeLog();
    frmShowLog window;
    EXPECT_EQ(window.lblFilename->text(), modLog::LogFile());
    EXPECT_EQ(window.DTvon->date(), QDate(2026, 3, 1));
    EXPECT_EQ(window.dtBis->date(), QDate(2026, 3, 5));
    EXPECT_TRUE(window.optShow[0]->isChecked());
    const QStringList lines = shownLines(window);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines.at(0), QStringLiteral("01.03.2026 09:00:00 Programmstart Größe, Ver: 2.1.0012"));
    EXPECT_EQ(lines.at(1), QStringLiteral("01.03.2026 09:00:00 Download Formular ID=4711 Übersicht"));
    EXPECT_EQ(lines.at(3), QStringLiteral("01.03.2026 09:00:00 Programmende"));
    // The end entry is followed by an empty line; the third start follows a start without end.
    EXPECT_TRUE(window.rtLog->toPlainText().contains(QStringLiteral("Programmende\n\n")));
    EXPECT_EQ(lines.at(6), QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden"));
    EXPECT_EQ(lines.last(), QStringLiteral("03.03.2026 09:00:00 Download Formular ID=4712 Straße"));
    // characterCount includes the final paragraph separator, so characterCount() - 1 is the end of
    // the text.
    EXPECT_EQ(window.rtLog->textCursor().position(), window.rtLog->document()->characterCount() - 1);
    EXPECT_TRUE(window.cmdRefresh->isEnabled());
    EXPECT_TRUE(window.rtLog->isReadOnly());
}

// One group row: the radio-button index and, in order, one substring per expected shown line.
struct GroupRow {
    int option;
    std::vector<const char*> contains;
};

class ShowLogGroupTest : public ShowLogTest, public ::testing::WithParamInterface<GroupRow> {};

TEST_P(ShowLogGroupTest, ShowsOnlyTheGroupsEntries)
{
    writeLog();
    frmShowLog window;
    window.optShow[GetParam().option]->click();
    const QStringList lines = shownLines(window);
    ASSERT_EQ(lines.size(), qsizetype(GetParam().contains.size())) << window.rtLog->toPlainText().toStdString();
    for (size_t i = 0; i < GetParam().contains.size(); ++i)
        EXPECT_TRUE(lines.at(i).contains(QString::fromUtf8(GetParam().contains[i]))) << lines.at(i).toStdString();
    // No start is shown next to another group's entries, so no crash note either.
    if (GetParam().option != 0 && GetParam().option != 4) {
        EXPECT_FALSE(window.rtLog->toPlainText().contains(QStringLiteral("Vermutlich")));
    }
}

// Group 2 shows only the downloads, and group 1 adds the paid-purchase entry between them. Groups
// 3 and 5 match nothing in this log. Group 4 shows starts and ends with the note before the third
// start. Group 6 shows a single entry.
INSTANTIATE_TEST_SUITE_P(
    Groups, ShowLogGroupTest,
    ::testing::Values(GroupRow{2, {"ID=4711", "ID=4712"}},
                      GroupRow{1, {"ID=4711", "Kauf kostenpflichtig", "ID=4712"}},
                      GroupRow{3, {}}, GroupRow{5, {}},
                      GroupRow{4, {"Programmstart", "Programmende", "Programmstart", "Vermutlich", "Programmstart"}},
                      GroupRow{6, {"Nicht in Kontingent verschoben"}}),
    [](const auto& info) { return fvtest::nameFrom(info, "option", info.param.option); });

// On the 2nd alone only the day-2 start and its entry show, giving two lines. Moving From past To
// then empties the view.
TEST_F(ShowLogTest, PeriodFiltersByDayAndAReversedPeriodShowsNothing)
{
    writeLog();
    frmShowLog window;
    window.DTvon->setDate(QDate(2026, 3, 2));
    window.dtBis->setDate(QDate(2026, 3, 2));
    EXPECT_EQ(shownLines(window).size(), 2);
    window.DTvon->setDate(QDate(2026, 3, 3));
    EXPECT_TRUE(window.rtLog->toPlainText().isEmpty());
}

// cmdZeitraum resets From to the first entry's day and To to today, leaving group 2 checked. Group
// 2 goes from one download back to two.
TEST_F(ShowLogTest, ResetRestoresTheFullPeriodAndKeepsTheGroup)
{
    writeLog();
    frmShowLog window;
    window.optShow[2]->click();
    window.DTvon->setDate(QDate(2026, 3, 3));
    EXPECT_EQ(shownLines(window).size(), 1);
    window.cmdZeitraum->click();
    EXPECT_EQ(window.DTvon->date(), QDate(2026, 3, 1));
    EXPECT_EQ(window.dtBis->date(), QDate(2026, 3, 5));
    EXPECT_TRUE(window.optShow[2]->isChecked());
    EXPECT_EQ(shownLines(window).size(), 2);
}

// cmdRefresh re-filters what was read at opening but does not reread the file; only a newly opened
// window sees the added entry.
TEST_F(ShowLogTest, LinesWrittenWhileOpenAppearOnlyAtTheNextOpening)
{
    writeLog();
    frmShowLog window;
    modLog::WriteLog(10, 0, 9999, 0, 0, QString(), 0, 0, QString());
    window.cmdRefresh->click();
    EXPECT_FALSE(window.rtLog->toPlainText().contains(QStringLiteral("9999")));
    frmShowLog again;
    EXPECT_TRUE(again.rtLog->toPlainText().contains(QStringLiteral("9999")));
}

// With no log there is no first date to restore, so reset leaves From as the user set it and only
// moves To to today, the 1st.
TEST_F(ShowLogTest, MissingLogOpensEmptyAndResetKeepsTheFromDate)
{
    frmShowLog window;
    EXPECT_EQ(window.EntryCount(), 0);
    EXPECT_TRUE(window.rtLog->toPlainText().isEmpty());
    window.DTvon->setDate(QDate(2025, 1, 1));
    window.dtBis->setDate(QDate(2025, 2, 1));
    window.cmdZeitraum->click();
    EXPECT_EQ(window.DTvon->date(), QDate(2025, 1, 1));
    EXPECT_EQ(window.dtBis->date(), QDate(2026, 3, 1));
}

// The first line's date cannot be read, so the From picker takes the 4th from the valid entry.
// Even with the period widened to January the broken line stays hidden, leaving one line.
TEST_F(ShowLogTest, FirstEntryWithoutADateKeepsThePickersAndSkipsTheEntry)
{
    appendRaw(QStringLiteral("0010|kaputt|1;"));
    at(4);
    modLog::WriteLog(10, 0, 4711, 0, 0, QString(), 0, 0, QString());
    frmShowLog window;
    EXPECT_EQ(window.DTvon->date(), QDate(2026, 3, 4));
    window.DTvon->setDate(QDate(2026, 1, 1));
    EXPECT_EQ(shownLines(window).size(), 1);
}

// ------------------------------------------------------------ logs larger than a part

/// Appends `count` download entries of the given day, form ids from `firstId` on,
/// as the writer writes them.
QByteArray downloads(int day, int firstId, int count)
{
    QByteArray bytes;
    // Reserves about 64 bytes per line as an estimate, to avoid repeated growth.
    bytes.reserve(qsizetype(count) * 64);
    // Pads the day to two digits, so day 1 becomes "01" in the timestamp.
    const QByteArray date = QStringLiteral("2026-03-%1 09:00:00").arg(day, 2, 10, QLatin1Char('0')).toLatin1();
    for (int i = 0; i < count; ++i)
        bytes += "0010|" + date + "|" + QByteArray::number(firstId + i) + "|Gr\xf6\xdf" "e;\r\n";
    return bytes;
}

// 100000 lines are more than one part. After opening, the last shown line is ID 199999 (100000 +
// 99999), the newest entry.
TEST_F(ShowLogTest, ALargeLogShowsItsNewestPartAtOnceAndOlderPartsInOrderOnDemand)
{
    constexpr int kLines = 100000;
    {
        QFile file(modLog::LogFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(downloads(1, 100000, kLines)) > 0);
    }
    const qint64 size = QFileInfo(modLog::LogFile()).size();
    frmShowLog window;
    // Opening read the newest part only.
    EXPECT_LT(window.EntryCount(), kLines);
    EXPECT_LT(window.LoadedBytes(), size);
    EXPECT_FALSE(window.AllLoaded());
    QStringList lines = shownLines(window);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("01.03.2026 09:00:00 Download Formular ID=199999 Größe"));
    EXPECT_EQ(window.rtLog->textCursor().position(), window.rtLog->document()->characterCount() - 1);

    while (window.LoadOlder()) {
    }
    EXPECT_TRUE(window.AllLoaded());
    EXPECT_EQ(window.EntryCount(), kLines);
    EXPECT_EQ(window.LoadedBytes(), size);
    lines = shownLines(window);
    ASSERT_EQ(lines.size(), kLines);
    // No line lost, doubled or cut where one part meets the next.
    for (int i = 0; i < kLines; ++i) {
        if (lines.at(i) != QStringLiteral("01.03.2026 09:00:00 Download Formular ID=%1 Größe").arg(100000 + i)) {
            ADD_FAILURE() << "line " << i << ": " << lines.at(i).toStdString();
            break;
        }
    }
    // The caret stayed with the newest entries.
    EXPECT_EQ(window.rtLog->textCursor().position(), window.rtLog->document()->characterCount() - 1);
}

TEST_F(ShowLogTest, ReachingTheTopOfTheShownWindowPagesInTheNextOlderPartAndKeepsTheView)
{
    {
        QFile file(modLog::LogFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.write(downloads(1, 100000, 100000)) > 0);
    }
    frmShowLog window;
    window.show();
    // Lets the queued layout and scrolling work run so the scroll bar reflects the shown text.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QScrollBar* bar = window.rtLog->verticalScrollBar();
    // Shown with the newest entries in view, nothing older read meanwhile.
    const qint64 atOpening = window.LoadedBytes();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 0);

    // Jumping to the top is what triggers paging. topLine is captured first, to check that the
    // view stays on it afterwards.
    bar->setValue(bar->minimum());
    const QString topLine = window.rtLog->document()->firstBlock().text();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(window.LoadedBytes(), atOpening);
    // The line the user looked at stays where it was; the older part lies above it.
    EXPECT_GT(bar->value(), bar->minimum());
    // The point (5,5) lies at the top-left of the viewport, so its block is the line the user sees
    // at the top.
    EXPECT_EQ(window.rtLog->cursorForPosition(QPoint(5, 5)).block().text(), topLine);
    // Until the user scrolls up again, nothing more is read.
    const qint64 afterOne = window.LoadedBytes();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(window.LoadedBytes(), afterOne);
}

// One crash-note row: whether the first run ends, the group option, and the number of notes
// expected.
struct CrashNoteCase {
    const char* name;
    /// The older part holds a start and, with this, its end.
    bool olderPartEnds;
    int option;
    int notes;
};

class ShowLogCrashNoteTest : public ShowLogTest, public ::testing::WithParamInterface<CrashNoteCase> {};

TEST_P(ShowLogCrashNoteTest, AStartLeftOpenInAnOlderPartMarksTheNextStart)
{
    const CrashNoteCase& c = GetParam();
    // The log is a day-1 start, an optional end, 90000 downloads, a day-2 start and ten more
    // downloads. The note must appear before the day-2 start only when the day-1 start has no end,
    // even though parts meet in between.
    QByteArray bytes = "0001|2026-03-01 09:00:00|Start|erster;\r\n";
    if (c.olderPartEnds)
        bytes += "0002|2026-03-01 10:00:00|Ende;\r\n";
    // More than two parts of other entries between the two starts.
    bytes += downloads(1, 100000, 90000);
    bytes += "0001|2026-03-02 09:00:00|Start|zweiter;\r\n";
    bytes += downloads(2, 300000, 10);
    const QString text = shownWhole(bytes, c.option);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(text.count(QStringLiteral("Vermutlich Programmabbruch")), c.notes);
    if (c.notes == 1) {
        EXPECT_TRUE(text.contains(QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden\n\n"
                                                 "02.03.2026 09:00:00 Programmstart zweiter")))
            << text.left(300).toStdString();
    }
    // The oldest part must also be shown, so the text begins with the day-1 start.
    EXPECT_TRUE(text.startsWith(QStringLiteral("01.03.2026 09:00:00 Programmstart erster")));
}

INSTANTIATE_TEST_SUITE_P(Starts, ShowLogCrashNoteTest,
                         ::testing::ValuesIn(std::vector<CrashNoteCase>{
                             {"OpenStartEverything", false, 0, 1},
                             {"OpenStartStartsAndEnds", false, 4, 1},
                             {"EndedStartEverything", true, 0, 0},
                         }),
                         fvtest::CaseName{});

// Two programs on one data folder: their starts and ends interleave, and a
// run's end may lie parts away from its start.
struct RunsAcrossPartsCase {
    // One row: the raw lines before and after the 90000 downloads, the group option, and the start
    // expected to carry the single note.
    const char* name;
    /// Lines of the day before the other entries and after them.
    const char* older;
    const char* newer;
    int option;
    /// The start the one note stands before; none expected when null.
    const char* notedStart;
};

class ShowLogRunsAcrossPartsTest : public ShowLogTest, public ::testing::WithParamInterface<RunsAcrossPartsCase> {};

TEST_P(ShowLogRunsAcrossPartsTest, AStartIsNotedOnlyWhenItsRunNeverEnds)
{
    const RunsAcrossPartsCase& c = GetParam();
    QByteArray bytes = c.older;
    bytes += downloads(1, 100000, 90000);
    bytes += c.newer;
    const QString text = shownWhole(bytes, c.option);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(text.count(QStringLiteral("Vermutlich Programmabbruch")), c.notedStart ? 1 : 0) << text.left(300).toStdString();
    if (c.notedStart) {
        EXPECT_TRUE(text.contains(QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden\n\n")
                                  + QString::fromUtf8(c.notedStart)))
            << text.toStdString().substr(text.size() - 400);
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("01.03.2026 09:00:00 Programmstart erster")));
}

// The day is stringized into "0" plus one digit, so only days 1 to 9 fit. The last field pairs an
// end with its start: an end with an unmatched id closes nothing.
#define RUN_START(day, text, id) "0001|2026-03-0" #day " 09:00:00|Start|" text ", Ver: 2.1.0012|" id ";\r\n"
#define RUN_END(day, id) "0002|2026-03-0" #day " 10:00:00|End||" id ";\r\n"

// In NeverEndsWhileAnotherRunEnds the end "xx" matches no start, so "aa" stays open and the next
// start gets the note. In OneNeverEndsWithinANewerPart, "bb" never ends, so the note lands before
// "vierter". In OneOfTwoNeverEnds, "bb" stays open, so the note lands before "dritter".
INSTANTIATE_TEST_SUITE_P(
    Runs, ShowLogRunsAcrossPartsTest,
    ::testing::ValuesIn(std::vector<RunsAcrossPartsCase> {
        {"BothEndInANewerPart", RUN_START(1, "erster", "aa") RUN_START(1, "zweiter", "bb"),
         RUN_END(2, "bb") RUN_END(2, "aa") RUN_START(2, "dritter", "cc") RUN_END(2, "cc"), 0, nullptr},
        {"BothEndInANewerPartStartsAndEnds", RUN_START(1, "erster", "aa") RUN_START(1, "zweiter", "bb"),
         RUN_END(2, "bb") RUN_END(2, "aa"), 4, nullptr},
        {"EndsAfterTheNextStart", RUN_START(1, "erster", "aa"),
         RUN_START(2, "zweiter", "bb") RUN_END(2, "aa") RUN_END(2, "bb"), 0, nullptr},
        {"NeverEndsWhileAnotherRunEnds", RUN_START(1, "erster", "aa"),
         RUN_END(2, "xx") RUN_START(2, "zweiter", "bb") RUN_END(2, "bb"), 0, "02.03.2026 09:00:00 Programmstart zweiter"},
        {"NeverEndsWhileAnotherRunEndsStartsAndEnds", RUN_START(1, "erster", "aa"),
         RUN_END(2, "xx") RUN_START(2, "zweiter", "bb") RUN_END(2, "bb"), 4, "02.03.2026 09:00:00 Programmstart zweiter"},
        {"OneNeverEndsWithinANewerPart", RUN_START(1, "erster", "aa") RUN_END(1, "aa"),
         RUN_START(2, "zweiter", "xx") RUN_START(2, "dritter", "bb") RUN_END(2, "xx") RUN_START(2, "vierter", "cc") RUN_END(2, "cc"), 0, "02.03.2026 09:00:00 Programmstart vierter"},
        {"OneOfTwoNeverEnds", RUN_START(1, "erster", "aa") RUN_START(1, "zweiter", "bb"),
         RUN_END(2, "aa") RUN_START(2, "dritter", "cc") RUN_END(2, "cc"), 0, "02.03.2026 09:00:00 Programmstart dritter"},
    }),
    fvtest::CaseName {});

#undef RUN_START
#undef RUN_END

TEST_F(ShowLogTest, ShowOpensModallyThroughTheSeam)
{
    // Records which dialogs Show opens modally; here exactly one named frmShowLog is expected.
    fvtest::ScriptedShowModal modal;
    frmShowLog::Show(nullptr);
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmShowLog")});
}

// --- the numbers written are the numbers shown -----------------------------------------

struct WrittenCase {
    const char* name;
    qint32 code, A, B, C, D;
    const char* text;
    const char* shown; ///< the viewer's line after the time
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

class ShowLogWrittenTest : public ShowLogTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(ShowLogWrittenTest, TheOpenWindowShowsTheNumbersTheWriterWrote)
{
    const WrittenCase& c = GetParam();
    // Writes one entry at the fixed 1 March 09:00, passing -1 for the two numbers after the text.
    modLog::WriteLog(c.code, c.A, c.B, c.C, c.D, QString::fromUtf8(c.text), -1, -1, QString());
    QString shown;
    fvtest::ScriptedShowModal modal;
    // The seam runs the real dialog. A zero-delay timer fires once exec's loop runs, copies the
    // shown text and rejects, so exec returns.
    modal.then([&shown](QDialog& d) {
        QTimer::singleShot(0, &d, [&d, &shown] {
            shown = static_cast<frmShowLog&>(d).rtLog->toPlainText();
            d.reject();
        });
        return d.exec();
    });
    frmShowLog::Show(nullptr);
    EXPECT_EQ(shown.trimmed().toStdString(), "01.03.2026 09:00:00 " + std::string(c.shown));
}

// Code 51 with -1 for B, C and D shows only the customer. With values set, the text follows the
// customer. Code 50 reads like code 51. Code 86 lists customer, form, purchase and count, then the
// text with the call ID appended as shown.
INSTANTIATE_TEST_SUITE_P(
    Entries, ShowLogWrittenTest,
    ::testing::Values(
        WrittenCase {"FailedLogin", 51, 501, -1, -1, -1, "", "Ferrovant-Login IDKunde=501"},
        WrittenCase {"SettledAfterLogin", 51, 501, 12, 2, 0, "Anna Muster: abgeglichen",
                     "Ferrovant-Login IDKunde=501 Anna Muster: abgeglichen"},
        WrittenCase {"CustomerData", 50, 501, -1, -1, -1, "", "Ferrovant-Login IDKunde=501"},
        WrittenCase {"LoadFromTheQuota", 86, 501, 12, 7, 3, "Anna Muster",
                     "Vom Kontingent geladen IDKunde=501, IDFormular=12, IDKauf=7, Anzahl=3, , Info=Anna MusterIDCall=-1,"}),
    fvtest::CaseName {});

} // namespace

} // namespace frm_show_log_test
