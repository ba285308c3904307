// The update notice: its texts, the buttons of each button set and the
// action each button reports.
#include "updatenotice/UpdateNotice.h"

#include "platform/OleColor.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace update_notice_test {

namespace {

// Builds a notice control on a host widget and reaches its form's parts by object name; every test
// starts from a fresh host and control.
class UpdateNoticeTest : public ::testing::Test {
protected:
    void show(qint32 buttons, const QString& help = QStringLiteral("Hilfe"), qint32 back = 0x8080FF)
    {
        QString message = QStringLiteral("Meldung <b>fett</b>");
        QString text2 = QStringLiteral("Zweiter");
        // Left empty so that the third label has nothing to show and should be hidden.
        QString text3;
        // Passes an empty string for the fourth argument and the given help text and colour for
        // the last two.
        notice->ShowNotice(message, text2, buttons, QString(), text3, help, back);
    }
    // Returns null if the form has no push button of that name, so a wrong name fails the test by
    // a null dereference.
    QPushButton* button(const char* name) const { return form()->findChild<QPushButton*>(QLatin1String(name)); }
    QLabel* text(const char* name) const { return form()->findChild<QLabel*>(QLatin1String(name)); }
    QWidget* form() const { return notice->NoticeForm(); }

    QWidget host;
    // Created with `host` as its parent, so the host's destruction also ends the control unless a
    // test deletes it first.
    UpdateNoticeControl* notice = createUpdateNotice(&host);
};

// One button set: its bits and the button texts expected to show, in the fixed order the test
// checks the buttons.
struct SetCase {
    const char* name;
    qint32 set;
    QStringList shown;
};

class ButtonSets : public UpdateNoticeTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ButtonSets, ShowTheButtonsOfTheirBits)
{
    show(GetParam().set);
    QStringList shown;
    // A button counts as shown when it is not hidden; each name must exist on the form.
    for (const char* name : {"cmdHelp", "cmdUpdate", "cmdMoveAndUpdate", "cmdClose"})
        if (!button(name)->isHidden())
            shown << button(name)->text();
    EXPECT_EQ(shown, GetParam().shown);
}

// Set 15 shows all four buttons, 9 only help and close, 4 only the move-and-update button, and 0
// none.
INSTANTIATE_TEST_SUITE_P(
    Sets, ButtonSets,
    ::testing::Values(SetCase {"user", 9, {QStringLiteral("Hilfe"), QStringLiteral("Schließen")}},
                      SetCase {"administrator",
                               15,
                               {QStringLiteral("Hilfe"), QStringLiteral("Update starten"),
                                QStringLiteral("Formulare ins Kontingent übertragen und Update starten"),
                                QStringLiteral("Schließen")}},
                      SetCase {"none", 0, {}},
                      SetCase {"moveOnly", 4, {QStringLiteral("Formulare ins Kontingent übertragen und Update starten")}}),
    [](const auto& i) { return std::string(i.param.name); });

// Which button is clicked and the value NoticeAction should carry for it; the close button is
// expected to report nothing.
struct ActionCase {
    const char* button;
    qint16 action; // 0: none
};

class ButtonActions : public UpdateNoticeTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ButtonActions, ReportTheirAction)
{
    // Set 15 shows every button, so each case can click its own.
    show(15);
    QSignalSpy spy(notice, &UpdateNoticeControl::NoticeAction);
    button(GetParam().button)->click();
    // The close button emits no action and hides the form itself.
    if (GetParam().action == 0) {
        EXPECT_EQ(spy.count(), 0);
        EXPECT_FALSE(form()->isVisible());
        return;
    }
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().first().value<qint16>(), GetParam().action);
    // The handler closes the notice, not the button.
    EXPECT_TRUE(form()->isVisible());
    notice->CloseNotice();
    EXPECT_FALSE(form()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonActions,
                         ::testing::Values(ActionCase {"cmdHelp", 3}, ActionCase {"cmdUpdate", 1},
                                           ActionCase {"cmdMoveAndUpdate", 4}, ActionCase {"cmdClose", 0}),
                         [](const auto& i) { return std::string(i.param.button); });

TEST_F(UpdateNoticeTest, ShowsTheTextsAsPlainTextAndHidesAnEmptyOne)
{
    show(9, QStringLiteral("Anleitung"), 0x8080FF);
    EXPECT_TRUE(form()->isVisible());
    // The bold tag stays in the text unrendered, because the label's format is plain text.
    EXPECT_EQ(text("lblMessage")->text(), QStringLiteral("Meldung <b>fett</b>"));
    EXPECT_EQ(text("lblMessage")->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("lblText2")->text(), QStringLiteral("Zweiter"));
    EXPECT_TRUE(text("lblText3")->isHidden());
    EXPECT_EQ(button("cmdHelp")->text(), QStringLiteral("Anleitung"));
    QLabel* band = form()->findChild<QLabel*>(QStringLiteral("band"));
    // The band's background, converted back with OleColor::fromColor, must equal the colour value
    // passed to ShowNotice.
    EXPECT_EQ(OleColor::fromColor(band->palette().color(QPalette::Window)), 0x8080FF);
}

TEST_F(UpdateNoticeTest, TheNoticeGoesWithTheControl)
{
    // The QPointer turns null when the form is destroyed, which is how the test sees that deleting
    // the control takes the form with it.
    QPointer<QWidget> f = form();
    ASSERT_TRUE(f);
    delete notice;
    EXPECT_TRUE(f.isNull());
}

} // namespace

} // namespace update_notice_test
