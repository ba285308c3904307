// The users list: one row per users-table entry with name, status word and last login.
#include "clientui/frmUserInfo.h"
#include "datastore/BinaryRecord.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"

#include <QLabel>

#include <gtest/gtest.h>
#include "support/CasePrinter.h"

namespace fvtest::frm_user_info_test {
namespace {

// A status code and the word the users list shows for it; codes other than 10, 20, 50, 70 and 100
// give an empty word.
struct WordCase {
    qint32 status;
    const char* word;
};

class UserInfoWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(UserInfoWord, StatusCodeGivesItsWord)
{
    EXPECT_EQ(frmUserInfo::StatusWord(GetParam().status), QString::fromUtf8(GetParam().word));
}

INSTANTIATE_TEST_SUITE_P(Codes, UserInfoWord,
                         ::testing::Values(WordCase {10, "Gelöscht"}, WordCase {20, "Gesperrt"},
                                           WordCase {50, "Neu angemeldet"}, WordCase {70, "Kontingentkauf"},
                                           WordCase {100, "Uneingeschränkt"}, WordCase {200, ""}, WordCase {0, ""}),
    [](const auto& info) { return fvtest::nameFrom(info, "status", info.param.status); });

TEST(UserInfo, OneRowPerEntryAlsoForAnEmptyOne)
{
    // The form reads the users table while it is constructed, so the table is swapped in just for
    // construction and restored before any check.
    const QList<UserRecord> saved = Users();
    UserRecord anna = UserRecord::empty();
    anna.UserID = 501;
    anna.LastName = QStringLiteral("Muster");
    anna.FirstName = QStringLiteral("Anna");
    anna.AccountStatus = 70;
    anna.Date1 = BinaryRecord::toOleDate(QDateTime(QDate(2026, 3, 2), QTime(14, 5)));
    UserRecord otto = anna;
    otto.AccountStatus = 200;
    // An empty record, one with status 70 and a copy with the unknown status 200, giving three
    // rows.
    StoreTables::SetUsersForTest({UserRecord::empty(), anna, otto});
    frmUserInfo w;
    StoreTables::SetUsersForTest(saved);
    ASSERT_EQ(w.rowCount(), 3);
    // The empty record gives a name of just the separating space, no status word, and date 0,
    // which in OLE dates is 30.12.1899 00:00.
    EXPECT_EQ(w.lblUser(0)->text(), QStringLiteral(" "));
    EXPECT_EQ(w.lblStatus(0)->text(), QString());
    EXPECT_EQ(w.lblDatum(0)->text(), QStringLiteral("30.12.1899 00:00"));
    EXPECT_EQ(w.lblUser(1)->text(), QStringLiteral("Muster Anna"));
    EXPECT_EQ(w.lblStatus(1)->text(), QStringLiteral("Kontingentkauf"));
    EXPECT_EQ(w.lblDatum(1)->text(), QStringLiteral("02.03.2026 14:05"));
    EXPECT_EQ(w.lblStatus(2)->text(), QString());
}

} // namespace
} // namespace fvtest::frm_user_info_test
