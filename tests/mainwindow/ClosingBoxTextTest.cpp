// The closing box for bookings the disk still refuses: a print's or an
// output's use is "Verbrauch"; a delivery is "Lieferung" and a move apart,
// both named as coming back with the next start.
#include "datastore/CipherKeys.h"
#include "datastore/CopyBooking.h"
#include "datastore/ProgramState.h"
#include "datastore/TransferRecords.h"
#include "mainwindow/mdfMain.h"
#include "support/CasePrinter.h"
#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace closing_box_text_test {

namespace {

using fvtest::PrintTo;

// One row of the table: name names the case, and the two kinds say which bookings transfer() adds
// for forms 101 and 102 before the closing text is built.
struct BoxCase {
    const char* name;
    /// Per form 101, 102: 0 a print, 5 a delivery, 20 a move to the quota.
    int kind101;
    int kind102; ///< -1: no second form
    // Fragments separated by '|'; each one must appear in the text.
    const char* expected;
    // Fragments separated by '|'; none may appear. Because of SkipEmptyParts, "" checks nothing.
    const char* absent;
};

class ClosingBoxText : public fvtest::EnvironmentTest, public ::testing::WithParamInterface<BoxCase> {
protected:
    // The cipher keys and the data folder with its Fvs subfolder are set up first. Reset here and
    // again in TearDown keeps the transfer records of one case out of the next.
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        CipherKeys::setKeys(QStringLiteral("ClosingFileKey-0123456789"),
                            QStringLiteral("ClosingPasswordKey-0123456789abcdefghijk"));
        DataPath = path(QStringLiteral("daten"));
        QDir().mkpath(DataPath + QStringLiteral("/Fvs"));
        TransferRecords::Reset();
    }
    void TearDown() override
    {
        TransferRecords::Reset();
        CipherKeys::reset();
        EnvironmentTest::TearDown();
    }
    // An unsaved own-list booking for user 7. Its name "Nr <id>" and PCCount 4 are what the
    // expected texts quote, as in "Nr 101: 4 Exemplare verfügbar".
    static CopyBooking::UnsavedForm form(qint32 id)
    {
        CopyBooking::UnsavedForm f;
        f.list = CopyBooking::List::Own;
        f.UserID = 7;
        f.FormID = id;
        f.FormName = QStringLiteral("Nr %1").arg(id);
        f.PCCount = 4;
        return f;
    }
    // Kind 0 adds no record, so the form counts as a plain use ("Verbrauch"). Kind 5 adds a Load
    // record and any other nonzero kind adds a MoveToQuota record, each for user 7 and the same
    // form, marked as booked but unsaved.
    static void transfer(qint32 id, int kind)
    {
        if (kind == 0)
            return;
        TransferRecords::Record r;
        r.kind = kind == 5 ? TransferRecords::Kind::Load : TransferRecords::Kind::MoveToQuota;
        r.UserID = 7;
        r.FormID = id;
        r.PurchaseID = 1;
        r.Copies = 2;
        // An ASSERT inside a void helper returns only from the helper. The failure is recorded,
        // but the calling test body goes on.
        ASSERT_TRUE(TransferRecords::Add(r));
        TransferRecords::MarkBookedUnsaved(r.id);
    }
};

// Form 101 is always in the list; form 102 joins only when kind102 is 0 or more. For "a print and
// a delivery", 101 gets no record and 102 gets a Load record, so the text must hold a Verbrauch
// block naming Nr 101 and a Lieferung block naming Nr 102.
TEST_P(ClosingBoxText, NamesWhatWasNotSaved)
{
    const BoxCase& c = GetParam();
    QList<CopyBooking::UnsavedForm> forms {form(101)};
    transfer(101, c.kind101);
    if (c.kind102 >= 0) {
        forms << form(102);
        transfer(102, c.kind102);
    }
    const QString text = mdfMain::unsavedAtCloseText(forms);
    for (const QString& part : QString::fromUtf8(c.expected).split(QLatin1Char('|')))
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in\n" << text.toStdString();
    for (const QString& part : QString::fromUtf8(c.absent).split(QLatin1Char('|'), Qt::SkipEmptyParts))
        EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in\n" << text.toStdString();
}

// Each single-form row also lists the other headings under absent, so a delivery or a move may not
// be reported as a use, nor the reverse.
const BoxCase kBoxCases[] = {
    {"a print", 0, -1, "Der Verbrauch folgender Formulare konnte nicht gespeichert werden:\r\n\r\nNr 101: 4 Exemplare verfügbar",
     "Lieferung|Verschieben"},
    {"a delivery", 5, -1,
     "Die Lieferung folgender Formulare konnte nicht gespeichert werden:\r\n\r\nNr 101: 4 Exemplare verfügbar|beim nächsten Start",
     "Verbrauch"},
    {"a move", 20, -1, "Das Verschieben folgender Formulare in das Kontingent|Nr 101|beim nächsten Start", "Verbrauch"},
    {"a print and a delivery", 0, 5,
     "Der Verbrauch folgender Formulare konnte nicht gespeichert werden:\r\n\r\nNr 101|Die Lieferung folgender "
     "Formulare konnte nicht gespeichert werden:\r\n\r\nNr 102",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ClosingBoxText, ::testing::ValuesIn(kBoxCases), fvtest::CaseName {});

} // namespace

} // namespace closing_box_text_test
