// The purchases export and the menu settings of the configuration.
#include "DataStoreFixture.h"

#include "datastore/BinaryRecord.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"

#include <QMap>

#include <gtest/gtest.h>

namespace purchases_export_test {

namespace {

using fvtest::PrintTo;

// The header every expected file starts with: seven quoted column names separated by semicolons
// and ended by CRLF. The Empty case expects this line alone.
const QByteArray kHeader =
    "\"Verlag\";\"Formular-Name\";\"Bezeichnung\";\"Einzelpreis\";\"Anzahl Kauf\";\"Kontingent\";\"Kaufdatum\"\r\n";

class PurchasesExportTest : public fvtest::DataStoreTest {
protected:
    void SetUp() override
    {
        DataStoreTest::SetUp();
        VerlagRecord publisher;
        // Records whose third field is 7 take this publisher's name in the first column. Record 12
        // in TwoRecords names publisher 8, which is not in the list, so its column is an empty
        // quoted text.
        publisher.VerlagID = 7;
        publisher.Name1 = QStringLiteral("Verlag Müller");
        Verlage.append(publisher);
    }
    static QString exportFile() { return DataPath + QStringLiteral("/Umsatz.csv"); }
};

// The answer holds records separated by ';' with fields separated by '|'. In the expected lines
// only the 3rd, 4th, 6th, 5th, 8th, 9th and 10th fields appear, in that order.
struct ExportCase {
    const char* name;
    const char* answer; // UTF-8
    QByteArray lines;   // after the header, Windows-1252
};

class PurchasesExportRows : public PurchasesExportTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(PurchasesExportRows, WritesOneLinePerRecordAfterTheHeader)
{
    const ExportCase& c = GetParam();
    // A return of 0 is success. The file's bytes must be exactly the header plus the case's lines,
    // CR and Windows-1252 umlauts included.
    EXPECT_EQ(modFileOperations::ExportUmsatz(QString::fromUtf8(c.answer)), 0);
    EXPECT_EQ(readFile(exportFile()), kHeader + c.lines);
}

// Some cases write a byte and the next letter as separate escapes or literals, for example "\xFC"
// "fung", because a following hex digit would otherwise extend the escape. Going by the cases:
// "12.50" is written "12,50". An empty record between ";;" ends the export, so record 12 after it
// is dropped. A record cut off after its fourth field leaves the remaining text columns as "" and
// the number columns empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurchasesExportRows,
    ::testing::Values(
        ExportCase {"Empty", "", {}},
        ExportCase {"TwoRecords",
                    "11|1|7|F-11|12.50|Antrag|0|3|2|2024-03-05 14:07:09;12|2|8|F-12|3|Meldung|0|1|0|2024-03-06",
                    "\"Verlag M\xFCller\";\"F-11\";\"Antrag\";\"12,50\";3;2;05.03.2024 14:07:09\r\n"
                    "\"\";\"F-12\";\"Meldung\";\"3\";1;0;06.03.2024\r\n"},
        ExportCase {"StopsAtTheFirstEmptyRecord", "11|1|7|F-11|1.5|A|0|1|0|2024-03-05;;12|2|7|F-12|2|B|0|1|0|x",
                    "\"Verlag M\xFCller\";\"F-11\";\"A\";\"1,5\";1;0;05.03.2024\r\n"},
        ExportCase {"QuoteIsDoubled", "11|1|7|Form \"A\"|1|Der \"große\" Antrag|0|1|0|2024-03-05",
                    "\"Verlag M\xFCller\";\"Form \"\"A\"\"\";\"Der \"\"gro\xDF\x65\"\" Antrag\";\"1\";1;0;05.03.2024\r\n"},
        ExportCase {"UmlautInWindows1252", "11|1|7|Prüfung|1|Übersicht|0|1|0|2024-03-05",
                    "\"Verlag M\xFCller\";\"Pr\xFC" "fung\";\"\xDC\x62\x65rsicht\";\"1\";1;0;05.03.2024\r\n"},
        ExportCase {"ShortRecord", "11|1|7|F-11", "\"Verlag M\xFCller\";\"F-11\";\"\";\"\";;;\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateCase {
    const char* name;
    const char* date;
    const char* expected;
};

class PurchasesExportDates : public ::testing::TestWithParam<DateCase> {};

// The server's date is turned into dd.MM.yyyy with HH:mm:ss after it. A time of 00:00:00 is left
// off, a missing seconds part becomes :00, and "5.3.2024" is also accepted. An impossible day or
// hour, a non-date and an empty text come back unchanged.
TEST_P(PurchasesExportDates, ReadsTheServersDateByHand)
{
    EXPECT_EQ(modFileOperations::UmsatzDateText(QString::fromUtf8(GetParam().date)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, PurchasesExportDates,
                         ::testing::Values(DateCase {"WithTime", "2024-03-05 14:07:09", "05.03.2024 14:07:09"},
                                           DateCase {"DateOnly", "2024-03-05", "05.03.2024"},
                                           DateCase {"Midnight", "2024-03-05 00:00:00", "05.03.2024"},
                                           DateCase {"WithoutSeconds", "2024-3-5 9:07", "05.03.2024 09:07:00"},
                                           DateCase {"GermanDate", "5.3.2024", "05.03.2024"},
                                           DateCase {"NoSuchDay", "2024-02-30 10:00:00", "2024-02-30 10:00:00"},
                                           DateCase {"NoSuchHour", "2024-02-03 25:00:00", "2024-02-03 25:00:00"},
                                           DateCase {"NoDate", "gestern", "gestern"},
                                           DateCase {"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PurchasesExportTest, FullDiskAtTheLastByte_KeepsThePreviousFileAndReportsIt)
{
    const QByteArray old = kHeader + "\"alt\";\"F\";\"B\";\"1\";1;0;01.01.2020\r\n";
    fvtest::writeBytes(exportFile(), old);
    const QString answer = QStringLiteral("11|1|7|F-11|12.50|Antrag|0|3|2|2024-03-05 14:07:09");
    // The length in bytes of the complete new file: the header plus the one expected line. The
    // write failure below is placed one byte before that end.
    const qint64 size = kHeader.size() + QByteArray("\"Verlag M\xFCller\";\"F-11\";\"Antrag\";\"12,50\";3;2;05.03.2024 14:07:09\r\n").size();
    {
        platform::ScopedWriteFailure full(size - 1);
        // The export reports 61 instead of 0 when the disk refuses its last byte.
        EXPECT_EQ(modFileOperations::ExportUmsatz(answer), 61);
    }
    EXPECT_EQ(readFile(exportFile()), old);
    // QDir::Hidden is included so that a left-over hidden temporary file would also show in this
    // list; Umsatz.csv must be the only file.
    EXPECT_EQ(QDir(DataPath).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("Umsatz.csv")});
    // Room again: the same export goes through whole.
    EXPECT_EQ(modFileOperations::ExportUmsatz(answer), 0);
    EXPECT_EQ(readFile(exportFile()).size(), size);
}

class MenuSettingsTest : public ::testing::Test {
protected:
    // SystemData is cleared after each test so the items added here do not reach other tests.
    void TearDown() override { SystemData.Clear(); }
};

TEST_F(MenuSettingsTest, EntriesShowExactlyWhileTheirItemHoldsSomething)
{
    using Entry = modFileOperations::MenuSettings::Entry;
    SystemData.Clear();
    SystemData.Add(QStringLiteral("https://a.example/aktuell"), 17);
    SystemData.Add(QString(), 400);
    SystemData.Add(QStringLiteral("https://a.example/news"), 499);

    const modFileOperations::MenuSettings first = modFileOperations::MenuSettingsOf(QStringLiteral("Entworfen"));
    // Item 17 switches on mFerrovantAktuell and item 499 switches on mFerrovantNews. Item 400 is
    // added with an empty text.
    EXPECT_EQ(first.caption, QStringLiteral("Entworfen")) << "without item 105 the label keeps its caption";
    EXPECT_EQ(first.entries, (QList<Entry> {{QStringLiteral("mFerrovantAktuell"), true}, {QStringLiteral("mLatestFormNews"), false}, {QStringLiteral("mFerrovantNews"), true}, {QStringLiteral("mServerStatus"), false}}));

    SystemData.Clear();
    SystemData.Add(QStringLiteral("Hinweis des Herausgebers"), 105);
    SystemData.Add(QStringLiteral("https://a.example/status"), 47);
    const modFileOperations::MenuSettings second = modFileOperations::MenuSettingsOf(QStringLiteral("Entworfen"));
    // With item 105 present, its text replaces the caption. Only item 47 is set, so only
    // mServerStatus is shown.
    EXPECT_EQ(second.caption, QStringLiteral("Hinweis des Herausgebers"));
    EXPECT_EQ(second.entries, (QList<Entry> {{QStringLiteral("mFerrovantAktuell"), false}, {QStringLiteral("mLatestFormNews"), false}, {QStringLiteral("mFerrovantNews"), false}, {QStringLiteral("mServerStatus"), true}}));
}

} // namespace

} // namespace purchases_export_test
