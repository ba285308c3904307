/*
 * Tests how text records from the server are read. `SplitFormDataToArray` and `readFormRecord`
 * take form lists of "|"-separated fields in ";"-ended records. The form list is sorted, ends at
 * an empty record, and survives a binary write and read through `FormFileRecords`. The
 * single-field readers `ServerFields::amount`, `dateValue`, `wholeNumber` and `strictWholeNumber`
 * are checked case by case, and `SFKunden_Dokumente` reads purchase lists. Expected dates come
 * from `oleDate`, counted with Qt's calendar.
 */
#include "datastore/BinaryRecord.h"
#include "server/ServerRecords.h"

#include <QBuffer>
#include <QDateTime>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace server_records_test {

namespace {

// Date values from Qt's own calendar, so the fast reader is checked against
// an independent count of days.
double oleDate(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0)
{
    // Whole days since 1899-12-30 plus the time as a fraction of a day. For example, 1900-03-01 is
    // 2 + 31 + 28 = 61, since 1900 has no leap day in Qt's calendar, and 10:00 adds 36000 / 86400.
    const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(QDate(y, m, d))) + (hh * 3600 + nn * 60 + ss) / 86400.0;
}

TEST(ServerFormList, ThePartsSingleRecordExample)
{
    // The leading newline does not stop the record being read. The backslash-n in the notes comes
    // back as CR LF, and the two spaces in the article field as two CR LF pairs. The price "12.50"
    // is stored times 10000.
    const QString text = QStringLiteral(
        "\n12|3|A-1|2|Formular A|Zeile\\nzwei|12.50|2008-01-01 00:00:00|||2008-01-01 00:00:00||1|Seite|Neu  Mehr|100|0|1|0|0|0;");
    QList<ServerFormRecord> list;
    ServerRecords::SplitFormDataToArray(text, list);
    ASSERT_EQ(list.size(), 1);
    const ServerFormRecord& r = list.at(0);
    EXPECT_EQ(r.FormId, 12);
    EXPECT_EQ(r.PublisherId, 3);
    EXPECT_EQ(r.FormName, QStringLiteral("A-1"));
    EXPECT_EQ(r.Version, 2);
    EXPECT_EQ(r.FormText, QStringLiteral("Formular A"));
    EXPECT_EQ(r.ChangeNotes, QStringLiteral("Zeile\r\nzwei"));
    EXPECT_EQ(r.Price, 125000);
    EXPECT_DOUBLE_EQ(r.Datum8(), oleDate(2008, 1, 1));
    EXPECT_EQ(r.NichtLieferbarAb(), 0.0);
    EXPECT_DOUBLE_EQ(r.ChangedDate, oleDate(2008, 1, 1));
    EXPECT_EQ(r.MaxCount, 1);
    EXPECT_EQ(r.InfoPage, QStringLiteral("Seite"));
    EXPECT_EQ(r.Status(), 100);
    EXPECT_EQ(r.Locked, -1);
    EXPECT_EQ(r.Flag17(), 0);
    EXPECT_EQ(r.Flag19(), 0);
    EXPECT_EQ(r.Flag20(), 0);
    EXPECT_EQ(r.Flag21(), 0);
    EXPECT_EQ(r.ArticleInfo, QStringLiteral("Neu\r\n\r\nMehr"));
    // One form takes the singular word, any other count the plural.
    EXPECT_EQ(ServerRecords::FormCountText(list.size()), QStringLiteral("1 Formular"));
    EXPECT_EQ(ServerRecords::FormCountText(12), QStringLiteral("12 Formulare"));
}

TEST(ServerFormList, SortsByLowerCaseNumber)
{
    QList<ServerFormRecord> list;
    // The order goes by the lower-cased form name, so "a-0", "A-1", "b-2" regardless of input
    // order.
    ServerRecords::SplitFormDataToArray(QStringLiteral("1|1|b-2;2|1|A-1;3|1|a-0;"), list);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).FormName, QStringLiteral("a-0"));
    EXPECT_EQ(list.at(1).FormName, QStringLiteral("A-1"));
    EXPECT_EQ(list.at(2).FormName, QStringLiteral("b-2"));
}

TEST(ServerFormList, EqualNumbersKeepTheirOrder)
{
    QList<ServerFormRecord> list;
    // "x", "X" and "x" compare equal in lower case and keep their input order 1, 2, 4 behind "a".
    ServerRecords::SplitFormDataToArray(QStringLiteral("1|1|x;2|1|X;3|1|a;4|1|x"), list);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.at(0).FormId, 3);
    EXPECT_EQ(list.at(1).FormId, 1);
    EXPECT_EQ(list.at(2).FormId, 2);
    EXPECT_EQ(list.at(3).FormId, 4);
}

TEST(ServerFormList, TheFirstEmptyRecordEndsTheList)
{
    QList<ServerFormRecord> list;
    // "x" is read as a record whose id field is not a number, so the id is 0 and the name empty.
    // The empty record after it ends the list, so "y" is never read.
    ServerRecords::SplitFormDataToArray(QStringLiteral("x;;y"), list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).FormName, QString());
    EXPECT_EQ(list.at(0).FormId, 0);

    // A lone ";" still gives one record, an empty one, replacing the previous list.
    ServerRecords::SplitFormDataToArray(QStringLiteral(";"), list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).Status(), 0);
}

TEST(ServerFormList, EmptyTextLeavesTheList)
{
    QList<ServerFormRecord> list(2);
    list[0].FormId = 5;
    // Null text returns without touching the list: both records stay.
    ServerRecords::SplitFormDataToArray(QString(), list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).FormId, 5);
}

TEST(ServerFormList, StatusOutside16BitsIsZero)
{
    // 40000 does not fit 16 signed bits and reads as 0; -30 does and is kept.
    EXPECT_EQ(ServerRecords::readFormRecord(QStringLiteral("1|1|a|1|b||0||||||1|||40000")).Status(), 0);
    EXPECT_EQ(ServerRecords::readFormRecord(QStringLiteral("1|1|a|1|b||0||||||1|||-30")).Status(), -30);
}

TEST(ServerFormList, ServerRecordKeepsTheHeaderBytes)
{
    // Every field is set, so the round trip through the binary writer and reader is compared as a
    // whole with `operator==`.
    const ServerFormRecord r = ServerRecords::readFormRecord(
        QStringLiteral("7|2|N|3|B|i|1.5|2001-02-03|2002-03-04 05:06:07|2003-01-01|2004-01-01|2005-01-01|4|p|c|55|1|1|1|0|1"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    BinaryRecord::Writer w(buffer);
    FormFileRecords::write(w, r);
    ASSERT_TRUE(w.ok());
    buffer.close();
    buffer.open(QIODevice::ReadOnly);
    BinaryRecord::Reader rd(buffer);
    ServerFormRecord back;
    FormFileRecords::read(rd, back);
    ASSERT_TRUE(rd.ok());
    EXPECT_EQ(back, r);
    EXPECT_DOUBLE_EQ(back.NichtLieferbarAb(), oleDate(2002, 3, 4, 5, 6, 7));
    EXPECT_EQ(back.Status(), 55);
    EXPECT_EQ(back.Flag17(), -1);
    EXPECT_EQ(back.Flag21(), -1);
    EXPECT_EQ(back.Flag20(), 0);
    EXPECT_DOUBLE_EQ(back.Datum12(), oleDate(2005, 1, 1));
}

struct AmountCase {
    const char* text;
    qint64 value;
};

class AmountTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountTest, ReadsPointOrCommaAsDecimal)
{
    // Amounts are stored times 10000 with "." or "," as the decimal mark. A text holding both,
    // such as "1.000,5", or no number reads as 0.
    EXPECT_EQ(ServerFields::amount(QString::fromUtf8(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmountTest,
                         ::testing::Values(AmountCase { "7.50", 75000 }, AmountCase { "7,50", 75000 },
                                           AmountCase { "1000", 10000000 }, AmountCase { "abc", 0 },
                                           AmountCase { "", 0 }, AmountCase { "1.000,5", 0 },
                                           AmountCase { "-2.25", -22500 }),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.text)); });

struct DateCase {
    const char* text;
    double value;
};

class DateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTest, ReadsTheServersDates)
{
    // Read forms include ISO dates and day.month.year, each with an optional time; the German form
    // also accepts a time without seconds. An impossible date (2023-02-29, month 13, hour 24),
    // trailing text, or an empty string gives 0.0, the same value as 1899-12-30 itself.
    EXPECT_DOUBLE_EQ(ServerFields::dateValue(QString::fromUtf8(GetParam().text)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTest,
    ::testing::Values(DateCase { "2008-02-01 10:00:00", oleDate(2008, 2, 1, 10) },
                      DateCase { "2008-02-01", oleDate(2008, 2, 1) },
                      DateCase { "1899-12-30", 0.0 }, DateCase { "1900-03-01", oleDate(1900, 3, 1) },
                      DateCase { "29.02.2024 23:59:59", oleDate(2024, 2, 29, 23, 59, 59) },
                      DateCase { "01.02.2008 10:00", oleDate(2008, 2, 1, 10) },
                      DateCase { "2023-02-29", 0.0 }, DateCase { "2008-13-01", 0.0 },
                      DateCase { "2008-01-01 24:00:00", 0.0 }, DateCase { "2008-01-01x", 0.0 },
                      DateCase { "", 0.0 }, DateCase { "abc", 0.0 }, DateCase { "9999-12-31", oleDate(9999, 12, 31) }),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.text); });

struct NumberCase {
    const char* text;
    qint32 whole;
    qint32 strict;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, ReadsLeadingOrWholeNumbers)
{
    // `wholeNumber` takes a leading number, so "12abc" gives 12, while `strictWholeNumber` needs
    // the whole text and gives 0. Both round halves to even (2.5 to 2, 3.5 to 4), ignore outer
    // spaces, and give 0 for a value beyond 32 bits.
    EXPECT_EQ(ServerFields::wholeNumber(QString::fromUtf8(GetParam().text)), GetParam().whole);
    EXPECT_EQ(ServerFields::strictWholeNumber(QString::fromUtf8(GetParam().text)), GetParam().strict);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberTest,
                         ::testing::Values(NumberCase { "12", 12, 12 }, NumberCase { "12abc", 12, 0 },
                                           NumberCase { "x", 0, 0 }, NumberCase { "2.5", 2, 2 },
                                           NumberCase { "3.5", 4, 4 }, NumberCase { "99999999999", 0, 0 },
                                           NumberCase { "", 0, 0 }, NumberCase { " 7 ", 7, 7 }),
    [](const auto& info) { return fvtest::nameFrom(info, fvtest::spelled(info.param.text)); });

TEST(PurchaseList, ThePartsSingleRecordWithAndWithoutClosingSemicolon)
{
    for (const QString& text : { QStringLiteral("5|9|3|F1|12.50|Bez|x|4|1|2008-02-01 10:00:00"),
                                 QStringLiteral("5|9|3|F1|12.50|Bez|x|4|1|2008-02-01 10:00:00;") }) {
        // The first field is the form id (5) and the second the purchase id (9). The price stays
        // text, the non-numeric "x" reads as 0, and `SaveAnzahl` does not come from the text and
        // stays 0; a closing ";" adds no record.
        const QList<UmsatzRecord> list = ServerRecords::SFKunden_Dokumente(text);
        ASSERT_EQ(list.size(), 1);
        const UmsatzRecord& r = list.at(0);
        EXPECT_EQ(r.ID_Umsatz, 9);
        EXPECT_EQ(r.ID_Verlag, 3);
        EXPECT_EQ(r.ID_Formular, 5);
        EXPECT_EQ(r.FormularName, QStringLiteral("F1"));
        EXPECT_EQ(r.Einzelpreis, QStringLiteral("12.50"));
        EXPECT_EQ(r.Feld7, 0);
        EXPECT_EQ(r.AnzahlKauf, 4);
        EXPECT_EQ(r.Kontingent, 1);
        EXPECT_DOUBLE_EQ(r.Kaufdatum, oleDate(2008, 2, 1, 10));
        EXPECT_EQ(r.SaveAnzahl, 0);
    }
}

TEST(PurchaseList, ReadsEveryRecordAndTheEmptyFirstOne)
{
    // Spaces around records are allowed, and a blank rest after the last ";" is no record. Empty
    // text still gives one default record. A leading ";" gives an empty record before "1|2", so
    // two.
    EXPECT_EQ(ServerRecords::SFKunden_Dokumente(QStringLiteral(" 1|2 ; 3|4 ;  ")).size(), 2);
    const QList<UmsatzRecord> empty = ServerRecords::SFKunden_Dokumente(QString());
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.at(0), UmsatzRecord());
    EXPECT_EQ(ServerRecords::SFKunden_Dokumente(QStringLiteral(";1|2")).size(), 2);
}

} // namespace

} // namespace server_records_test
