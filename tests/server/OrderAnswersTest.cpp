/*
 * Tests the readers for semicolon-separated server answers whose records have pipe-separated
 * fields. It covers purchase quota lists, document status records, status texts, purchase numbers,
 * the update file list, and the reset of the server forms list. The helpers purchase and
 * formRecord build records with only the fields under test varied. Parameterized cases list inputs
 * next to the expected results, and the comments in each case table record edge cases such as a
 * missing final semicolon.
 */
#include "server/OrderAnswers.h"
#include "server/ServerFormsList.h"
#include "support/CasePrinter.h"

#include <gtest/gtest.h>

namespace order_answers_test {

namespace {

using fvtest::PrintTo;

// A kind-8 record: form, purchase, publisher, bought, in quota.
QString purchase(int form, int id, int publisher, int bought, int quota)
{
    // Fields by index: 0 form, 1 purchase, 2 publisher, 7 bought, 8 quota, 9 date; the rest are
    // fixed fillers.
    return QStringLiteral("%1|%2|%3|D-%1|2.50|Formular|0|%4|%5|2026-01-02 10:00:00")
        .arg(form)
        .arg(id)
        .arg(publisher)
        .arg(bought)
        .arg(quota);
}

struct QuotaCase {
    const char* name;
    QString answer;
    qint32 formId;
    // Only records of the form and publisher with copies left are kept.
    QList<qint32> keptPurchases; // purchase IDs in list order
    // Sum of the quota fields of the kept records.
    qint32 quota;
    // Sum of bought over every record of the form, whatever the publisher or quota.
    qint32 bought;
};

class QuotaListReader : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(QuotaListReader, KeepsThisFormsPurchasesWithCopiesLeft)
{
    const QuotaCase& c = GetParam();
    // The last argument is the publisher that must match; other publishers still add to
    // boughtSoFar.
    const OrderAnswers::QuotaList list = OrderAnswers::readQuotaList(c.answer, c.formId, 1);
    QList<qint32> kept;
    for (const UmsatzRecord& r : list.records)
        kept << r.ID_Umsatz;
    EXPECT_EQ(kept, c.keptPurchases);
    EXPECT_EQ(list.quotaCount, c.quota);
    EXPECT_EQ(list.boughtSoFar, c.bought);
}

// several_in_answer_order traced: records 12 (bought 5, quota 2) and 11 (3, 3) match form 7, and
// 13 is form 8, so the kept list is {12, 11}, quota 2+3=5 and bought 5+3=8. A negative requested
// form id matches the positive one.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuotaListReader,
    ::testing::Values(
        QuotaCase { "nothing_bought", QString(), 7, {}, 0, 0 },
        QuotaCase { "blanks_only", QStringLiteral("   "), 7, {}, 0, 0 },
        QuotaCase { "one_purchase", purchase(7, 11, 1, 10, 3) + u';', 7, { 11 }, 3, 10 },
        QuotaCase { "used_up_counts_as_bought", purchase(7, 11, 1, 10, 0) + u';', 7, {}, 0, 10 },
        QuotaCase { "other_publisher_counts_as_bought", purchase(7, 11, 2, 4, 4) + u';', 7, {}, 0, 4 },
        QuotaCase { "other_form_ignored", purchase(8, 11, 1, 4, 4) + u';', 7, {}, 0, 0 },
        QuotaCase { "several_in_answer_order",
                    purchase(7, 12, 1, 5, 2) + u';' + purchase(8, 13, 1, 9, 9) + u';' + purchase(7, 11, 1, 3, 3) + u';',
                    7, { 12, 11 }, 5, 8 },
        // Without the closing ";" the last record loses its last character:
        // the date field, so the record still counts.
        QuotaCase { "last_record_without_semicolon", purchase(7, 11, 1, 10, 3), 7, { 11 }, 3, 10 },
        // A record cut into its quota field: "3" becomes "" and the copies go.
        QuotaCase { "cut_record_loses_quota", QStringLiteral("7|11|1|D|1|F|0|10|3"), 7, {}, 0, 10 },
        QuotaCase { "negative_form_id_matches", purchase(7, 11, 1, 6, 2) + u';', -7, { 11 }, 2, 6 },
        QuotaCase { "blanks_around_fields", QStringLiteral(" 7 | 11 | 1 |D|1|F|0| 6 | 2 |x;"), 7, { 11 }, 2, 6 },
        QuotaCase { "empty_records_skipped", QStringLiteral(";;") + purchase(7, 11, 1, 1, 1) + u';', 7, { 11 }, 1, 1 }),
    fvtest::CaseName{});

// A kind-14 record with the form id, version and status set.
QString formRecord(int id, int version, int status)
{
    // Fields by index: 0 form id, 3 version, 15 status; 21 fields in all.
    return QStringLiteral("%1|1|D-%1|%2|Formular|Info|2.50|2026-01-01 00:00:00||||||Seite|Neu|%3|0|0|0|0|0")
        .arg(id)
        .arg(version)
        .arg(status);
}

struct StatusCase {
    const char* name;
    QString answer;
    qint32 formId;
    bool found;
    qint16 status;
    qint32 version;
};

class DocumentStatusReader : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DocumentStatusReader, FindsTheFormsRecord)
{
    const StatusCase& c = GetParam();
    // status is 0 when no record matches.
    const OrderAnswers::DocumentStatus s = OrderAnswers::readDocumentStatus(c.answer, c.formId);
    EXPECT_EQ(s.found, c.found);
    EXPECT_EQ(s.status, c.status);
    if (c.found) {
        EXPECT_EQ(s.record.Version, c.version);
    }
}

// A minus sign on either the answer's id or the requested id still matches, and a missing form or
// empty answer gives found false with status 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, DocumentStatusReader,
    ::testing::Values(StatusCase { "only_record", formRecord(7, 3, 100) + u';', 7, true, 100, 3 },
                      StatusCase { "second_record", formRecord(6, 1, 10) + u';' + formRecord(7, 4, 150) + u';', 7, true,
                                   150, 4 },
                      StatusCase { "no_closing_semicolon", formRecord(7, 2, 30), 7, true, 30, 2 },
                      StatusCase { "negative_id_in_answer", formRecord(-7, 2, 100) + u';', 7, true, 100, 2 },
                      StatusCase { "negative_current_id", formRecord(7, 2, 100) + u';', -7, true, 100, 2 },
                      StatusCase { "form_missing", formRecord(6, 1, 100) + u';', 7, false, 0, 0 },
                      StatusCase { "empty_answer", QString(), 7, false, 0, 0 }), fvtest::CaseName{});

// Reading stops at the matching record; with no match, record keeps the last one parsed, here form
// 8.
TEST(DocumentStatusReader, StopsAtTheFormAndKeepsTheLastRecordReadOtherwise)
{
    const QString answer = formRecord(7, 2, 100) + u';' + formRecord(8, 9, 100) + u';';
    EXPECT_EQ(OrderAnswers::readDocumentStatus(answer, 7).record.FormId, 7);
    const OrderAnswers::DocumentStatus missing = OrderAnswers::readDocumentStatus(answer, 5);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.record.FormId, 8);
}

struct TextCase {
    const char* name;
    qint32 status;
    const char* text;
};

class NotDeliverableText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NotDeliverableText, ByStatus)
{
    EXPECT_EQ(OrderAnswers::notDeliverableText(GetParam().status), QString::fromUtf8(GetParam().text));
}

// Statuses 10, 30, 50 and 70 have texts, with 30, 50 and 70 sharing one; 20, 40, 60 and 90 give an
// empty text.
INSTANTIATE_TEST_SUITE_P(
    Statuses, NotDeliverableText,
    ::testing::Values(TextCase { "s10", 10, "Dieses Formular ist nicht mehr auf dem Formularserver vorhanden." },
                      TextCase { "s30", 30, "Dieses Formular kann zur Zeit nicht geladen werden." },
                      TextCase { "s50", 50, "Dieses Formular kann zur Zeit nicht geladen werden." },
                      TextCase { "s70", 70, "Dieses Formular kann zur Zeit nicht geladen werden." },
                      TextCase { "s20", 20, "" }, TextCase { "s40", 40, "" }, TextCase { "s60", 60, "" },
                      TextCase { "s90", 90, "" }), fvtest::CaseName{});

struct IdCase {
    const char* name;
    QString answer;
    qint32 id;
};

class PurchaseAnswer : public ::testing::TestWithParam<IdCase> {};

TEST_P(PurchaseAnswer, LeadingNumberIsThePurchase)
{
    // Only a leading number counts, so "17 ok" gives 17 and text without digits gives 0.
    EXPECT_EQ(OrderAnswers::purchaseId(GetParam().answer), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Answers, PurchaseAnswer,
                         ::testing::Values(IdCase { "number", QStringLiteral("42"), 42 },
                                           IdCase { "number_and_text", QStringLiteral("17 ok"), 17 },
                                           IdCase { "document_status_error", QStringLiteral("DocumentStatusError"), 0 },
                                           IdCase { "empty", QString(), 0 }), fvtest::CaseName{});

TEST(UpdateList, NoUpdateIsExactAndCaseSensitive)
{
    // Only the exact string "noUpdate" counts; a different case or a trailing separator does not.
    EXPECT_TRUE(OrderAnswers::isNoUpdate(QStringLiteral("noUpdate")));
    EXPECT_FALSE(OrderAnswers::isNoUpdate(QStringLiteral("noupdate")));
    EXPECT_FALSE(OrderAnswers::isNoUpdate(QStringLiteral("noUpdate;")));
}

struct UpdateCase {
    const char* name;
    QString text;
    QStringList firstTexts; // text1 of each entry
};

class UpdateListReader : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(UpdateListReader, OneEntryPerRecord)
{
    QStringList firsts;
    for (const OrderAnswers::UpdateRecord& r : OrderAnswers::MakeUpdateFileList(GetParam().text))
        firsts << r.text1;
    EXPECT_EQ(firsts, GetParam().firstTexts);
}

// A last record without ";" still gives an entry, blanks around records are trimmed, and a
// trailing blank after the last ";" adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateListReader,
    ::testing::Values(UpdateCase { "closed", QStringLiteral("a|b|2026-01-01|d|e|f;g|h|x|j|k|l;"), { "a", "g" } },
                      UpdateCase { "last_without_semicolon", QStringLiteral("a|b|2026-01-01|d|e|f;g|h"), { "a", "g" } },
                      UpdateCase { "blanks_around", QStringLiteral("  a|b ;  g|h  ; "), { "a", "g" } },
                      UpdateCase { "empty", QString(), {} }), fvtest::CaseName{});

TEST(UpdateListReader, ReadsAllSixFieldsAndSkipsAnUnreadableDate)
{
    // The second record's date field is not a date.
    const QList<OrderAnswers::UpdateRecord> list =
        OrderAnswers::MakeUpdateFileList(QStringLiteral("a|b|2026-01-02|d|e|f;g|h|kein Datum|j|k|l;"));
    ASSERT_EQ(list.size(), 2);
    // The date is stored as the value of ServerFields::dateValue for the text, and the other five
    // text fields are stored unchanged.
    EXPECT_EQ(list.at(0), (OrderAnswers::UpdateRecord { "a", "b", ServerFields::dateValue(QStringLiteral("2026-01-02")),
                                                        "d", "e", "f" }));
    EXPECT_GT(list.at(0).date, 0.0);
    // An unreadable date is stored as 0.0 and the record is kept.
    EXPECT_EQ(list.at(1).date, 0.0);
    EXPECT_EQ(list.at(1).text6, QStringLiteral("l"));
}

TEST(ServerFormsList, ResetLeavesOneEmptyElement)
{
    // Two records are loaded first so the test shows reset replaces them.
    ServerFormsList::forms() = { ServerRecords::readFormRecord(formRecord(7, 1, 100)),
                                 ServerRecords::readFormRecord(formRecord(8, 1, 100)) };
    ServerFormsList::reset();
    // Reset leaves one default-constructed record, not an empty list.
    ASSERT_EQ(ServerFormsList::forms().size(), 1);
    EXPECT_EQ(ServerFormsList::forms().at(0), ServerFormRecord());
}

} // namespace

} // namespace order_answers_test
