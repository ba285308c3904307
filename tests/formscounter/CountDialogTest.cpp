// The two count dialogs, on their own and opened by the counter's keys.
#include "CounterTestSupport.h"

#include "formscounter/frmToKontingent.h"
#include "formscounter/frmToPC.h"
#include "support/ScriptedSeams.h"
#include "support/CasePrinter.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace count_dialog_test {

using fvtest::CounterEvents;
using fvtest::CounterHost;

namespace {

// Builds one of the two directions behind the shared CountDialog type, so each table case below is
// checked against both frmToPC (true) and frmToKontingent (false).
std::unique_ptr<CountDialog> makeDialog(bool toPC)
{
    if (toPC)
        return std::make_unique<frmToPC>();
    return std::make_unique<frmToKontingent>();
}

// Fills a dialog as its opener does.
void prepare(CountDialog& dialog, const QString& available, const QString& preset)
{
    // The available count goes into the label first, because applyMaxLength reads it to limit the
    // box: for "7" the box takes one digit, for "123" three.
    dialog.lblVorhanden->setText(available);
    dialog.applyMaxLength();
    // The preset is set only after the limit, so it already obeys it, as it does when the
    // counter's keys open the dialog.
    dialog.txVerschieben->setText(preset);
}

// One row of the table: what is available, what the opener presets, what the user types and what
// the box, the OK key and the error line show afterwards.
struct CountCase {
    QString available;
    QString preset;
    QString typed; // typed after selecting the whole text; empty: nothing typed
    QString text;  // the box's text afterwards
    bool okEnabled;
    bool errorShown;
};

// Parameterised by CountCase; each instance is one row of the Counts table below.
class CountBoxTable : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountBoxTable, EnablesOkOnlyForACountThatIsAvailable)
{
    const CountCase& c = GetParam();
    // Both directions share the box's rules, so one row must give the same outcome in each.
    for (const bool toPC : {true, false}) {
        auto dialog = makeDialog(toPC);
        prepare(*dialog, c.available, c.preset);
        if (!c.typed.isEmpty()) {
            // Selecting everything first makes the typed text replace the preset instead of being
            // added to it.
            dialog->txVerschieben->selectAll();
            QTest::keyClicks(dialog->txVerschieben, c.typed);
        }
        EXPECT_EQ(dialog->txVerschieben->text(), c.text);
        EXPECT_EQ(dialog->cmdOK->isEnabled(), c.okEnabled) << c.available.toStdString() << "/" << c.text.toStdString();
        EXPECT_EQ(!dialog->lblError->isHidden(), c.errorShown);
        // Only a count that may be confirmed becomes the result.
        dialog->cmdOK->click();
        // Example: with "12" available, typing "13" shows the error and gives 0, while "12"
        // enables OK and gives 12; typing "0" gives 0 with no error shown.
        EXPECT_EQ(dialog->Result(), c.okEnabled ? c.text.toInt() : 0);
    }
}

// Each row's test name is built from its available, preset and typed texts.
INSTANTIATE_TEST_SUITE_P(
    Counts, CountBoxTable,
    ::testing::Values(
        // One digit available: a further digit is refused by the length.
        CountCase{QStringLiteral("7"), QStringLiteral("7"), {}, QStringLiteral("7"), true, false},
        CountCase{QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("35"), QStringLiteral("3"), true, false},
        CountCase{QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("13"), QStringLiteral("13"), false, true},
        CountCase{QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), false, false},
        CountCase{QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("12"), true, false},
        // Letters and signs never reach the box.
        CountCase{QStringLiteral("57"), QStringLiteral("1"), QStringLiteral("a4-b"), QStringLiteral("4"), true, false},
        CountCase{QStringLiteral("57"), QStringLiteral("1"), QStringLiteral(" x"), QStringLiteral("1"), true, false},
        // An empty box cannot be confirmed.
        CountCase{QStringLiteral("57"), QString(), {}, QString(), false, false}),
    [](const auto& info) { return fvtest::nameFrom(info, info.param.available, info.param.preset, info.param.typed); });

// Only the three labels and the box's position differ by direction. Size 312x161, the frameless
// frame, the error text, the keys, the tooltip and a Result of 0 before any confirmation are
// common to both.
TEST(CountDialog, TheDesignTextsAreThoseOfItsDirection)
{
    frmToPC toPC;
    EXPECT_EQ(toPC.Label1[0]->text(), QStringLiteral("Formulare vom Kontingent zum PC verschieben"));
    EXPECT_EQ(toPC.Label1[1]->text(), QStringLiteral("Im Kontingent verfügbare Formulare:"));
    EXPECT_EQ(toPC.Label1[2]->text(), QStringLiteral("In denPC verschieben:"));
    EXPECT_EQ(toPC.txVerschieben->geometry(), QRect(240, 72, 57, 19));
    frmToKontingent toQuota;
    EXPECT_EQ(toQuota.Label1[0]->text(), QStringLiteral("Formulare vom PC in das Kontingent verschieben"));
    EXPECT_EQ(toQuota.Label1[1]->text(), QStringLiteral("Auf dem PC verfügbare Formulare:"));
    EXPECT_EQ(toQuota.Label1[2]->text(), QStringLiteral("In das Kontingent verschieben:"));
    EXPECT_EQ(toQuota.txVerschieben->geometry(), QRect(240, 40, 57, 19));
    for (CountDialog* d : {static_cast<CountDialog*>(&toPC), static_cast<CountDialog*>(&toQuota)}) {
        EXPECT_EQ(d->size(), QSize(312, 161));
        EXPECT_TRUE(d->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(d->lblError->text(), QStringLiteral("Sie haben mehr Formulare gewählt, als vorhanden sind!"));
        EXPECT_EQ(d->cmdOK->text(), QStringLiteral("&Verschieben"));
        EXPECT_EQ(d->cmdAbbrechen->text(), QStringLiteral("A&bbrechen"));
        EXPECT_EQ(d->txVerschieben->toolTip(), QStringLiteral("Anzahl wählen"));
        EXPECT_EQ(d->Result(), 0);
    }
}

// A pasted text is cut to the box's length: "123" allows three characters, so "12abc" arrives as
// "12a". Result still gives 12 from the leading digits, where QString::toInt would give 0 for the
// whole text.
TEST(CountDialog, PastedTextCountsByItsLeadingNumber)
{
    frmToKontingent dialog;
    prepare(dialog, QStringLiteral("123"), QString());
    QApplication::clipboard()->setText(QStringLiteral("12abc"));
    dialog.txVerschieben->paste();
    EXPECT_EQ(dialog.txVerschieben->text(), QStringLiteral("12a"));
    ASSERT_TRUE(dialog.cmdOK->isEnabled());
    dialog.cmdOK->click();
    EXPECT_EQ(dialog.Result(), 12);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Result is 0 after cancelling even though the preset 4 could have been confirmed, so a caller
// never moves copies after a cancel.
TEST(CountDialog, CancelGivesZeroEvenForAValidCount)
{
    frmToPC dialog;
    prepare(dialog, QStringLiteral("9"), QStringLiteral("4"));
    ASSERT_TRUE(dialog.cmdOK->isEnabled());
    dialog.cmdAbbrechen->click();
    EXPECT_EQ(dialog.Result(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(CountDialog, EscapeCancels)
{
    frmToPC dialog;
    prepare(dialog, QStringLiteral("9"), QStringLiteral("4"));
    // The dialog is shown so that the key press reaches its dialog handling; Escape rejects it
    // just as the cancel key does.
    dialog.show();
    QTest::keyClick(dialog.txVerschieben, Qt::Key_Escape);
    EXPECT_EQ(dialog.Result(), 0);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// A read-only box ignores the typed "5" and keeps the preset "1"; Return still triggers the
// default key and confirms that count.
TEST(CountDialog, ALockedBoxKeepsThePresetAndEnterConfirmsIt)
{
    frmToPC dialog;
    prepare(dialog, QStringLiteral("1"), QStringLiteral("1"));
    dialog.txVerschieben->setReadOnly(true);
    dialog.show();
    QTest::keyClicks(dialog.txVerschieben, QStringLiteral("5"));
    EXPECT_EQ(dialog.txVerschieben->text(), QStringLiteral("1"));
    QTest::keyClick(dialog.txVerschieben, Qt::Key_Return);
    EXPECT_EQ(dialog.Result(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// --- opened by the keys ----------------------------------------------------------------------

class CounterKeys : public ::testing::Test {
protected:
    // Owns the counter under test; CounterEvents records the events it raises.
    CounterHost h;
    // Runs each queued handler in place of a modal loop and takes its return as the dialog's
    // result; with no handler queued the dialog is rejected. shown() lists the class of each
    // dialog opened.
    fvtest::ScriptedShowModal modal;
};

// SetCounters(1, 0) puts one copy in the quota, so the quota key offers exactly that copy,
// read-only and with length 1, in frmToPC. Confirming it raises KeyTopClick and then MoveToPC with
// the form's ID and the count.
TEST_F(CounterKeys, TheQuotaKeyWithOneCopyOffersThatCopyLocked)
{
    h.counter->FormID(4711);
    h.counter->SetCounters(1, 0);
    CounterEvents events(*h.counter);
    QPoint pointer;
    modal.then([&](QDialog& shown) {
        auto& dialog = static_cast<CountDialog&>(shown);
        pointer = QCursor::pos();
        EXPECT_EQ(dialog.lblVorhanden->text(), QStringLiteral("1"));
        EXPECT_EQ(dialog.txVerschieben->text(), QStringLiteral("1"));
        EXPECT_TRUE(dialog.txVerschieben->isReadOnly());
        EXPECT_EQ(dialog.txVerschieben->maxLength(), 1);
        dialog.cmdOK->click();
        return dialog.result();
    });
    h.counter->cmdKontingent->click();
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmToPC")});
    EXPECT_EQ(events.events, (QStringList{QStringLiteral("KeyTopClick"), QStringLiteral("MoveToPC(4711, 1)")}));
}

// The dialog's top-left lies one dialog width left of the pointer and 1.3 times its height above
// it: 312 and qRound(209.3) = 209 pixels.
TEST_F(CounterKeys, TheDialogOpensAboveAndLeftOfThePointer)
{
    h.counter->SetCounters(3, 4);
    QPoint pointer;
    QPoint placed;
    for (const bool quota : {true, false}) {
        modal.then([&](QDialog& dialog) {
            pointer = QCursor::pos();
            placed = dialog.pos();
            return int(QDialog::Rejected);
        });
        (quota ? h.counter->cmdKontingent : h.counter->cmdPC)->click();
        // The PC key's dialog rises a further two quota-key heights; the quota key's dialog does
        // not.
        const int keyRise = quota ? 0 : 2 * h.counter->cmdKontingent->height();
        EXPECT_EQ(placed, QPoint(pointer.x() - 312, pointer.y() - qRound(1.3 * 161) - keyRise));
    }
}

// Four copies on the PC and none in the quota: the PC key presets all 4 in an editable box. Typing
// 3 over them moves 3 to the quota.
TEST_F(CounterKeys, ThePCKeyPresetsAllCopies)
{
    h.counter->FormID(12);
    h.counter->SetCounters(0, 4);
    CounterEvents events(*h.counter);
    modal.then([&](QDialog& shown) {
        auto& dialog = static_cast<CountDialog&>(shown);
        EXPECT_EQ(dialog.lblVorhanden->text(), QStringLiteral("4"));
        EXPECT_EQ(dialog.txVerschieben->text(), QStringLiteral("4"));
        EXPECT_FALSE(dialog.txVerschieben->isReadOnly());
        EXPECT_EQ(dialog.txVerschieben->maxLength(), 1);
        dialog.txVerschieben->selectAll();
        QTest::keyClicks(dialog.txVerschieben, QStringLiteral("3"));
        dialog.cmdOK->click();
        return dialog.result();
    });
    h.counter->cmdPC->click();
    EXPECT_EQ(modal.shown(), QStringList{QStringLiteral("frmToKontingent")});
    EXPECT_EQ(events.events, (QStringList{QStringLiteral("KeyBottomClick"), QStringLiteral("MoveToKontingent(12, 3)")}));
}

// Both dialogs are rejected, one by its cancel key and one by the empty queue, so neither raises a
// move event; only the two key clicks are recorded.
TEST_F(CounterKeys, CancellingRaisesOnlyTheKeyClick)
{
    h.counter->SetCounters(5, 5);
    CounterEvents events(*h.counter);
    modal.then([](QDialog& shown) {
        auto& dialog = static_cast<CountDialog&>(shown);
        dialog.cmdAbbrechen->click();
        return dialog.result();
    });
    h.counter->cmdKontingent->click();
    h.counter->cmdPC->click(); // no handler queued: the dialog is rejected
    EXPECT_EQ(events.events, (QStringList{QStringLiteral("KeyTopClick"), QStringLiteral("KeyBottomClick")}));
}

// The handler writes 99 into the count it receives, yet both counters stay at the 5 set before.
// Neither the written-back value nor the move itself changes the counter's own counts.
TEST_F(CounterKeys, AValueWrittenBackIntoMoveToPCIsIgnored)
{
    h.counter->SetCounters(5, 5);
    CounterEvents events(*h.counter);
    events.onMoveToPC = [](qint32& n) { n = 99; };
    modal.then([](QDialog& shown) {
        auto& dialog = static_cast<CountDialog&>(shown);
        dialog.cmdOK->click();
        return dialog.result();
    });
    h.counter->cmdKontingent->click();
    EXPECT_EQ(h.counter->CountKontingent(), 5);
    EXPECT_EQ(h.counter->CountPC(), 5);
}

} // namespace

} // namespace count_dialog_test
