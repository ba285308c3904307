/*
 * Drives the form-script library through a real document: the fixture opens a one-page form, takes
 * its text field Vorname, and either runs a named field event on the document's script host or
 * evaluates an expression directly on its engine. Parameterised tables set the exact results of
 * the number, date, time, special-format, range and calculation functions, the util helpers and
 * app.alert, including the boxes a ScriptedPrompt records. Further tests check that a document's
 * own definitions outlive the library's deferred second module and that each engine has its own
 * library. They also check that loops of alerts and huge inputs stay within the script time limit,
 * and that the library installs in a bare QJSEngine from byte code alone and from text alone.
 */
#include "ViewerFixture.h"

#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"
#include "viewer/FieldValue.h"
#include "viewer/FormScriptLibrary.h"
#include "viewer/ScriptAppObject.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QJSEngine>
#include <QThread>

namespace form_script_library_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

// The standard form-script functions as the field actions of real forms call
// them, on a text field of an open form.
class FormScriptLibraryTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // An ASSERT here ends the test before any case runs against a form or field that is not
        // there.
        ASSERT_TRUE(open(TestForms::OnePage));
        field = doc().fieldIndex(QStringLiteral("Vorname"));
        ASSERT_GE(field, 0);
    }

    // Builds a Field event as a field action receives it: change, selStart and selEnd describe a
    // keystroke still being typed, and willCommit marks the keystroke event sent when the entry is
    // committed. The result reports whether the script ran, its error, rc, and the value and
    // change as the script left them.
    viewer::ScriptHost::EventResult run(const char* eventName, const QString& script, const QVariant& value,
                                        const QString& change = QString(), int selStart = -1, int selEnd = -1,
                                        bool willCommit = false)
    {
        viewer::ScriptHost::Event e;
        e.name = QString::fromLatin1(eventName);
        e.type = QStringLiteral("Field");
        e.field = field;
        e.value = value;
        e.change = change;
        e.selStart = selStart;
        e.selEnd = selEnd;
        e.willCommit = willCommit;
        return doc().scripts().runEvent(script, e);
    }

    // Evaluates outside any event, within a ScriptHost::Run scope on the document's own engine, so
    // the expression sees whatever library and globals that document has.
    QString evaluate(const QString& expression)
    {
        viewer::ScriptHost::Run watch(doc().scripts());
        const QJSValue v = doc().scripts().engine().evaluate(expression);
        // A JavaScript null comes back as the word "null", which the cases expect as text.
        return v.isNull() ? QStringLiteral("null") : v.toString();
    }

    // Records every box the scripts open, in order; the tests read shown() and texts() and steer
    // it with answer() and tickNextCheckBox().
    ScriptedPrompt prompt;
    int field = -1;
};

// ------------------------------------------------------------ format, keystroke, validate

struct EventCase {
    const char* name;
    const char* event; // "Format", "Keystroke", "Validate"
    const char* script;
    QVariant value;
    const char* change = nullptr; // a keystroke while typing; null: a commit
    int selStart = -1;
    int selEnd = -1;
    // Expected event.rc afterwards: false means the action refused the keystroke, the commit or
    // the value.
    bool rc = true;
    const char* shown = nullptr; // event.value afterwards (null: not checked)
    // True when exactly one box must open; false requires that none opens.
    bool alert = false;
    const char* newChange = nullptr; // event.change afterwards (null: not checked)
};

class LibraryEventTest : public FormScriptLibraryTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(LibraryEventTest, Action_GivesTheDocumentedResult)
{
    const EventCase& c = GetParam();
    // A case with no change is a commit, and willCommit goes only to Keystroke, the one event here
    // that tells typing from committing.
    const bool typing = c.change != nullptr;
    const auto r = run(c.event, QString::fromUtf8(c.script), c.value, typing ? QString::fromUtf8(c.change) : QString(),
                       c.selStart, c.selEnd, !typing && QByteArray(c.event) == "Keystroke");
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(r.rc, c.rc);
    if (c.shown) {
        // Compared through FieldValue::text, so a numeric result such as 1234.56 matches the text
        // "1234.56".
        EXPECT_EQ(viewer::FieldValue::text(r.value), QString::fromUtf8(c.shown));
    }
    if (c.newChange) {
        EXPECT_EQ(r.change, QString::fromUtf8(c.newChange));
    }
    // On failure the message lists the texts of all boxes shown, joined with |.
    EXPECT_EQ(prompt.shown().size(), c.alert ? 1 : 0) << prompt.texts().join(QLatin1Char('|')).toStdString();
    if (c.alert && !prompt.shown().isEmpty()) {
        EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehler"));
        // A complaint about a field names it, so the user knows which to mend.
        const QString text = prompt.texts().first();
        // Only complaints that mention a field are required to carry the bracketed field name.
        if (text.contains(QStringLiteral("Feld"))) {
            EXPECT_TRUE(text.contains(QStringLiteral("[ Vorname ]"))) << text.toStdString();
        }
    }
}

// A date that does not fit names the field's format as German users write it.
struct DateFormatNameCase {
    const char* name;
    const char* script;
    // A date the format cannot accept, committed as a whole.
    const char* typed;
    const char* shown; // the format as the complaint names it
};

class DateFormatNameTest : public FormScriptLibraryTest, public ::testing::WithParamInterface<DateFormatNameCase> {};

TEST_P(DateFormatNameTest, ComplaintNamesTheFormatInGermanLetters)
{
    // Sent with willCommit set and no change, so the whole text is checked, refused, and the
    // refusal opens one box.
    const auto r = run("Keystroke", QString::fromUtf8(GetParam().script), QString::fromUtf8(GetParam().typed),
                       QString(), -1, -1, true);
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_FALSE(r.rc);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.texts().first().contains(QStringLiteral("muss dem Format ") + QString::fromUtf8(GetParam().shown)
                                                + QStringLiteral(" entsprechen.")))
        << prompt.texts().first().toStdString();
}

// The format letters are translated: d becomes T, y becomes J, H becomes h, a month's m becomes M
// and a minute's M becomes m, so "dd.mm.yyyy HH:MM" reads "TT.MM.JJJJ hh:mm".
INSTANTIATE_TEST_SUITE_P(
    Formats, DateFormatNameTest,
    ::testing::Values(DateFormatNameCase {"Date", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");", "31.02.2026", "TT.MM.JJJJ"},
                      DateFormatNameCase {"DateAndTime", "AFDate_KeystrokeEx(\"dd.mm.yyyy HH:MM\");", "31.02.2026 10:00",
                                          "TT.MM.JJJJ hh:mm"},
                      DateFormatNameCase {"ShortYearMonthName", "AFDate_KeystrokeEx(\"d. mmm yy\");", "31. Feb 26",
                                          "T. MMM JJ"}),
    fvtest::CaseName {});

// Two decimals, separator style 2 (point groups, decimal comma), a minus for negatives, and " €"
// appended, so 1234.5 shows as "1.234,50 €".
const char* const kEuro = "AFNumber_Format(2, 2, 0, 0, \" €\", false);";

// Separator styles as the cases show them: 0 comma groups and decimal point, 1 no groups and a
// point, 2 point groups and a comma, 3 no groups and a comma, 4 apostrophe groups and a point.
// Negative styles: 0 minus, 1 red without minus, 2 parentheses, 3 red in parentheses. A value that
// rounds to zero, such as -0.001 at two decimals, loses its minus, and a text that is no number
// shows unchanged. AFPercent_Format multiplies by 100, so 0.1234 at one decimal shows as "12,3%".
INSTANTIATE_TEST_SUITE_P(
    Numbers, LibraryEventTest,
    ::testing::Values(
        EventCase{"GermanAmount", "Format", kEuro, 1234.5, nullptr, -1, -1, true, "1.234,50 €"},
        EventCase{"GermanAmountFromText", "Format", kEuro, QStringLiteral("1.234,56"), nullptr, -1, -1, true,
                  "1.234,56 €"},
        EventCase{"CommaWithoutGroups", "Format", "AFNumber_Format(2, 3, 0, 0, \"\", false);", 1234.5, nullptr, -1,
                  -1, true, "1234,50"},
        EventCase{"CommaGroupsDotDecimal", "Format", "AFNumber_Format(2, 0, 0, 0, \"$\", true);", 1234567.891,
                  nullptr, -1, -1, true, "$1,234,567.89"},
        EventCase{"DotWithoutGroups", "Format", "AFNumber_Format(1, 1, 0, 0, \"\", false);", -1234.56, nullptr, -1,
                  -1, true, "-1234.6"},
        EventCase{"Apostrophes", "Format", "AFNumber_Format(2, 4, 0, 0, \"\", false);", 1234567.5, nullptr, -1, -1,
                  true, "1'234'567.50"},
        EventCase{"NoDecimalsRounds", "Format", "AFNumber_Format(0, 2, 0, 0, \"\", false);", 1234.5, nullptr, -1,
                  -1, true, "1.235"},
        EventCase{"NegativeParentheses", "Format", "AFNumber_Format(2, 2, 2, 0, \" €\", false);", -5, nullptr, -1,
                  -1, true, "(5,00 €)"},
        EventCase{"NegativeRedShowsNoMinus", "Format", "AFNumber_Format(2, 2, 1, 0, \"\", false);", -5, nullptr,
                  -1, -1, true, "5,00"},
        EventCase{"NegativeRedParentheses", "Format", "AFNumber_Format(2, 2, 3, 0, \"\", false);", -5, nullptr, -1,
                  -1, true, "(5,00)"},
        EventCase{"NegativeMinusBeforeCurrency", "Format", "AFNumber_Format(2, 0, 0, 0, \"$\", true);", -5, nullptr,
                  -1, -1, true, "-$5.00"},
        EventCase{"RoundedToZeroHasNoMinus", "Format", "AFNumber_Format(2, 0, 0, 0, \"\", false);", -0.001, nullptr,
                  -1, -1, true, "0.00"},
        EventCase{"EmptyStaysEmpty", "Format", kEuro, QString(), nullptr, -1, -1, true, ""},
        EventCase{"TextThatIsNoNumberStays", "Format", kEuro, QStringLiteral("abc"), nullptr, -1, -1, true, "abc"},
        EventCase{"Percent", "Format", "AFPercent_Format(1, 2);", 0.1234, nullptr, -1, -1, true, "12,3%"},
        EventCase{"PercentPrepended", "Format", "AFPercent_Format(0, 0, true);", 12.5, nullptr, -1, -1, true,
                  "%1,250"},
        // Typing: the text the change would make must be a number begun in the form's notation.
        EventCase{"TypedDecimalCommaInGermanStyle", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
                  QStringLiteral("2"), ",", 1, 1, true},
        EventCase{"TypedDecimalCommaInDotStyle", "Keystroke", "AFNumber_Keystroke(2, 1, 0, 0, \"\", false);",
                  QStringLiteral("2"), ",", 1, 1, false},
        EventCase{"TypedLetter", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);", QStringLiteral("12"),
                  "a", 2, 2, false},
        EventCase{"TypedSecondComma", "Keystroke", "AFNumber_Keystroke(2, 3, 0, 0, \"\", false);",
                  QStringLiteral("1,5"), ",", 3, 3, false},
        EventCase{"TypedOverSelection", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
                  QStringLiteral("1x5"), ",", 1, 2, true},
        EventCase{"TypedMinusFirst", "Keystroke", "AFPercent_Keystroke(2, 2);", QString(), "-", 0, 0, true},
        // Committing: the value is stored as a plain number.
        EventCase{"CommittedGermanAmount", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
                  QStringLiteral("2,50"), nullptr, -1, -1, true, "2,50"},
        EventCase{"CommittedGermanGroups", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
                  QStringLiteral("1.234,56"), nullptr, -1, -1, true, "1234.56"},
        EventCase{"CommittedStyleThree", "Keystroke", "AFNumber_Keystroke(2, 3, 0, 0, \"\", false);",
                  QStringLiteral("1234,5"), nullptr, -1, -1, true, "1234,5"},
        EventCase{"CommittedGroupsInStyleThree", "Keystroke", "AFNumber_Keystroke(2, 3, 0, 0, \"\", false);",
                  QStringLiteral("1.234,56"), nullptr, -1, -1, false, nullptr, true},
        EventCase{"CommittedBadGroups", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
                  QStringLiteral("1.23.456"), nullptr, -1, -1, false, nullptr, true},
        EventCase{"CommittedStoredValueInGermanStyle", "Keystroke",
                  "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);", QStringLiteral("1234.5"), nullptr, -1, -1, true,
                  "1234.5"},
        EventCase{"CommittedPointGroupInGermanStyle", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
                  QStringLiteral("1.234"), nullptr, -1, -1, true, "1234"},
        EventCase{"CommittedCommaInDotStyle", "Keystroke", "AFNumber_Keystroke(2, 0, 0, 0, \"\", false);",
                  QStringLiteral("2,50"), nullptr, -1, -1, false, nullptr, true},
        EventCase{"CommittedDotStyleGroups", "Keystroke", "AFNumber_Keystroke(2, 0, 0, 0, \"\", false);",
                  QStringLiteral("-1,234.5"), nullptr, -1, -1, true, "-1234.5"},
        EventCase{"CommittedApostrophes", "Keystroke", "AFNumber_Keystroke(2, 4, 0, 0, \"\", false);",
                  QStringLiteral("1'234.5"), nullptr, -1, -1, true, "1234.5"},
        EventCase{"CommittedEmpty", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);", QString(), nullptr,
                  -1, -1, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Dates, LibraryEventTest,
    ::testing::Values(
        EventCase{"GermanDate", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("31.12.2026"), nullptr,
                  -1, -1, true, "31.12.2026"},
        EventCase{"MonthName", "Format", "AFDate_FormatEx(\"d. mmmm yyyy\");", QStringLiteral("3.3.2026"), nullptr,
                  -1, -1, true, "3. März 2026"},
        EventCase{"WeekdayName", "Format", "AFDate_FormatEx(\"dddd, d. mmm yy\");", QStringLiteral("14.12.2026"),
                  nullptr, -1, -1, true, "Montag, 14. Dez 26"},
        EventCase{"TypedGermanMonthName", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");",
                  QStringLiteral("3. März 2026"), nullptr, -1, -1, true, "03.03.2026"},
        EventCase{"TypedEnglishMonthName", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");",
                  QStringLiteral("3 October 2026"), nullptr, -1, -1, true, "03.10.2026"},
        EventCase{"DigitsOnly", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("31122026"), nullptr,
                  -1, -1, true, "31.12.2026"},
        EventCase{"TwoDigitYear", "Format", "AFDate_FormatEx(\"mm/dd/yyyy\");", QStringLiteral("12/31/26"), nullptr,
                  -1, -1, true, "12/31/2026"},
        EventCase{"WithTime", "Format", "AFDate_FormatEx(\"dd.mm.yyyy HH:MM\");", QStringLiteral("31.12.2026 14:05"),
                  nullptr, -1, -1, true, "31.12.2026 14:05"},
        EventCase{"LegacyIndex", "Format", "AFDate_Format(2);", QStringLiteral("12/31/2026"), nullptr, -1, -1, true,
                  "12/31/26"},
        EventCase{"ImpossibleDateShowsAsTyped", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");",
                  QStringLiteral("31.02.2026"), nullptr, -1, -1, true, "31.02.2026"},
        EventCase{"CommittedDate", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");", QStringLiteral("31.12.2026"),
                  nullptr, -1, -1, true, "31.12.2026"},
        EventCase{"CommittedLeapDay", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");",
                  QStringLiteral("29.02.2024"), nullptr, -1, -1, true},
        EventCase{"CommittedImpossibleDate", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");",
                  QStringLiteral("31.02.2026"), nullptr, -1, -1, false, nullptr, true},
        EventCase{"CommittedNoLeapDay", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");",
                  QStringLiteral("29.02.2026"), nullptr, -1, -1, false, nullptr, true},
        EventCase{"CommittedMonthThirteen", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");",
                  QStringLiteral("01.13.2026"), nullptr, -1, -1, false, nullptr, true},
        EventCase{"CommittedUnknownWord", "Keystroke", "AFDate_Keystroke(0);", QStringLiteral("12/Foo"), nullptr, -1,
                  -1, false, nullptr, true},
        EventCase{"TypedDateCharacter", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");", QStringLiteral("31"), ".",
                  2, 2, true},
        EventCase{"TypedOtherCharacter", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");", QStringLiteral("31"),
                  "#", 2, 2, false},
        EventCase{"Time24", "Format", "AFTime_Format(0);", QStringLiteral("9:5"), nullptr, -1, -1, true, "09:05"},
        EventCase{"Time12", "Format", "AFTime_Format(1);", QStringLiteral("14:05"), nullptr, -1, -1, true,
                  "2:05 pm"},
        EventCase{"TimeSeconds", "Format", "AFTime_Format(2);", QStringLiteral("2:30:07 pm"), nullptr, -1, -1, true,
                  "14:30:07"},
        EventCase{"TimeOwnFormat", "Format", "AFTime_FormatEx(\"HH.MM\");", QStringLiteral("7:45"), nullptr, -1, -1,
                  true, "07.45"},
        EventCase{"CommittedImpossibleTime", "Keystroke", "AFTime_Keystroke(0);", QStringLiteral("25:00"), nullptr,
                  -1, -1, false, nullptr, true},
        EventCase{"CommittedTime", "Keystroke", "AFTime_Keystroke(3);", QStringLiteral("11:59:59 pm"), nullptr, -1,
                  -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// AFSpecial_Format indices 0 to 3 are zip code, zip+4, phone and social security number; a
// seven-digit phone gets no area code. In a mask, 9 takes a digit, A a letter, O a letter or digit
// and X any character. When the next mask place is a literal, a typed digit gets the literal put
// before it, so the change becomes ".3". A commit shorter than the mask is refused with a box.
INSTANTIATE_TEST_SUITE_P(
    Special, LibraryEventTest,
    ::testing::Values(
        EventCase{"Zip", "Format", "AFSpecial_Format(0);", QStringLiteral("12345"), nullptr, -1, -1, true, "12345"},
        EventCase{"ZipPlusFour", "Format", "AFSpecial_Format(1);", QStringLiteral("123456789"), nullptr, -1, -1, true,
                  "12345-6789"},
        EventCase{"Phone", "Format", "AFSpecial_Format(2);", QStringLiteral("1234567890"), nullptr, -1, -1, true,
                  "(123) 456-7890"},
        EventCase{"ShortPhone", "Format", "AFSpecial_Format(2);", QStringLiteral("4567890"), nullptr, -1, -1, true,
                  "456-7890"},
        EventCase{"SocialSecurity", "Format", "AFSpecial_Format(3);", QStringLiteral("123456789"), nullptr, -1, -1,
                  true, "123-45-6789"},
        EventCase{"ZipTooShort", "Keystroke", "AFSpecial_Keystroke(0);", QStringLiteral("1234"), nullptr, -1, -1,
                  false, nullptr, true},
        EventCase{"ZipComplete", "Keystroke", "AFSpecial_Keystroke(0);", QStringLiteral("12345"), nullptr, -1, -1,
                  true},
        EventCase{"ZipTypedLetter", "Keystroke", "AFSpecial_Keystroke(0);", QStringLiteral("12"), "a", 2, 2, false},
        EventCase{"ZipTypedSixthDigit", "Keystroke", "AFSpecial_Keystroke(0);", QStringLiteral("12345"), "6", 5, 5,
                  false},
        EventCase{"MaskInsertsLiteral", "Keystroke", "AFSpecial_KeystrokeEx(\"99.99.9999\");", QStringLiteral("12"),
                  "3", 2, 2, true, nullptr, false, ".3"},
        EventCase{"MaskTypedLiteral", "Keystroke", "AFSpecial_KeystrokeEx(\"99.99.9999\");", QStringLiteral("12"),
                  ".", 2, 2, true, nullptr, false, "."},
        EventCase{"MaskRefusesLetterForDigit", "Keystroke", "AFSpecial_KeystrokeEx(\"AA-999\");", QString(), "1", 0,
                  0, false},
        EventCase{"MaskRefusesPastItsEnd", "Keystroke", "AFSpecial_KeystrokeEx(\"AA-999\");",
                  QStringLiteral("AB-123"), "4", 6, 6, false},
        EventCase{"MaskAlphanumericAndAny", "Keystroke", "AFSpecial_KeystrokeEx(\"OOX\");", QStringLiteral("a1"),
                  "#", 2, 2, true},
        EventCase{"MaskCommitComplete", "Keystroke", "AFSpecial_KeystrokeEx(\"99.99.9999\");",
                  QStringLiteral("12.34.5678"), nullptr, -1, -1, true, "12.34.5678"},
        EventCase{"MaskCommitIncomplete", "Keystroke", "AFSpecial_KeystrokeEx(\"99.99.9999\");",
                  QStringLiteral("12.34"), nullptr, -1, -1, false, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments are: check the lower bound, the lower bound, check the upper bound, the upper
// bound. Both bounds are inclusive (100 passes), only bounds switched on apply, and an empty value
// is not checked.
INSTANTIATE_TEST_SUITE_P(
    Ranges, LibraryEventTest,
    ::testing::Values(
        EventCase{"InsideBoth", "Validate", "AFRange_Validate(true, 0, true, 100);", 50, nullptr, -1, -1, true},
        EventCase{"AboveBoth", "Validate", "AFRange_Validate(true, 0, true, 100);", 150, nullptr, -1, -1, false,
                  nullptr, true},
        EventCase{"BelowLower", "Validate", "AFRange_Validate(true, 0.5, false, 0);", 0.25, nullptr, -1, -1, false,
                  nullptr, true},
        EventCase{"OnTheBound", "Validate", "AFRange_Validate(true, 0, true, 100);", 100, nullptr, -1, -1, true},
        EventCase{"AboveUpper", "Validate", "AFRange_Validate(false, 0, true, 10);", 11, nullptr, -1, -1, false,
                  nullptr, true},
        EventCase{"EmptyPasses", "Validate", "AFRange_Validate(true, 0, true, 100);", QString(), nullptr, -1, -1,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// What other viewers accept, as their own tests expect it.
const EventCase kLenientCases[] = {
    // Dates: ordinals, month names anywhere, other characters, a time after the date.
    {"OrdinalAndMonthName", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("3rd of May 2025"), nullptr,
     -1, -1, true, "03.05.2025"},
    {"GermanOrdinalMonthName", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("3. Mai 2025"), nullptr,
     -1, -1, true, "03.05.2025"},
    {"YearBeforeMonthName", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("2025, 3. Mai"), nullptr,
     -1, -1, true, "03.05.2025"},
    {"MonthNameAndDayOnly", "Format", "AFDate_FormatEx(\"d. mmmm\");", QStringLiteral("Mar 7"), nullptr, -1, -1,
     true, "7. März"},
    {"CharactersBetweenAndAfter", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("7 - 3 - 25 xyz"),
     nullptr, -1, -1, true, "07.03.2025"},
    {"WordsBetween", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("7 foo 3 bar 2025"), nullptr, -1,
     -1, true, "07.03.2025"},
    {"TimeAfterTheDate", "Format", "AFDate_FormatEx(\"dd.mm.yyyy\");", QStringLiteral("31.12.2026 14:05"), nullptr,
     -1, -1, true, "31.12.2026"},
    {"TwentyFourHourTimeWithPm", "Format", "AFDate_FormatEx(\"dd.mm.yyyy HH:MM:ss\");",
     QStringLiteral("1.2.2025 21:15:00 pm"), nullptr, -1, -1, true, "01.02.2025 21:15:00"},
    {"TwelveHourTimeWithPm", "Format", "AFDate_FormatEx(\"dd.mm.yyyy HH:MM\");", QStringLiteral("1.2.2025 9:15 pm"),
     nullptr, -1, -1, true, "01.02.2025 21:15"},
    {"TimeFieldTwentyFourHourWithPm", "Format", "AFTime_Format(2);", QStringLiteral("21:15:00 pm"), nullptr, -1, -1,
     true, "21:15:00"},
    {"EnglishInputGermanOutput", "Format", "AFDate_FormatEx(\"d. mmmm yyyy\");", QStringLiteral("October 3rd, 2026"),
     nullptr, -1, -1, true, "3. Oktober 2026"},
    // A date with more parts than its format: the year is read, not taken for an hour.
    {"YearBeyondTheFormat", "Format", "AFDate_FormatEx(\"d/m\");", QStringLiteral("25/06/2024"), nullptr, -1, -1,
     true, "25/6"},
    {"OrdinalMonthNameYearBeyondTheFormat", "Format", "AFDate_FormatEx(\"d/m\");", QStringLiteral("25th June 2024"),
     nullptr, -1, -1, true, "25/6"},
    {"TwoDigitYearAndWordsBeyondTheFormat", "Format", "AFDate_FormatEx(\"d/m\");",
     QStringLiteral("25 - 06 - 24 bleh"), nullptr, -1, -1, true, "25/6"},
    {"YearBeyondAMonthNameFormat", "Format", "AFDate_FormatEx(\"d-mmm\");", QStringLiteral("25/06/2024"), nullptr,
     -1, -1, true, "25-Jun"},
    {"LeapDayOfTheTypedYear", "Format", "AFDate_FormatEx(\"d/m\");", QStringLiteral("29/02/2024"), nullptr, -1, -1,
     true, "29/2"},
    {"JavaScriptDateText", "Format", "AFDate_Format(0);", QStringLiteral("Sun Apr 15 2007 03:14:15"), nullptr, -1, -1,
     true, "4/15"},
    {"JavaScriptDateTextWithZone", "Format", "AFDate_Format(0);",
     QStringLiteral("Sun Apr 15 2007 03:14:15 GMT+0200 (Mitteleuropäische Sommerzeit)"), nullptr, -1, -1, true,
     "4/15"},
    {"CommittedYearBeyondTheFormat", "Keystroke", "AFDate_KeystrokeEx(\"d/m\");", QStringLiteral("25/06/2024"),
     nullptr, -1, -1, true, "25/06/2024"},
    {"CommittedOrdinalMonthNameYear", "Keystroke", "AFDate_KeystrokeEx(\"d/m\");", QStringLiteral("25th June 2024"),
     nullptr, -1, -1, true, "25th June 2024"},
    {"CommittedTwoDigitYearAndWords", "Keystroke", "AFDate_KeystrokeEx(\"d/m\");",
     QStringLiteral("25 - 06 - 24 bleh"), nullptr, -1, -1, true, "25 - 06 - 24 bleh"},
    {"CommittedYearBeyondAMonthNameFormat", "Keystroke", "AFDate_KeystrokeEx(\"d-mmm\");",
     QStringLiteral("25/06/2024"), nullptr, -1, -1, true, "25/06/2024"},
    {"CommittedWithWords", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");", QStringLiteral("am 7. März 2025"),
     nullptr, -1, -1, true, "am 7. März 2025"},
    {"CommittedStillNoSuchDay", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");", QStringLiteral("30. Feb 2025"),
     nullptr, -1, -1, false, nullptr, true},
    {"CommittedTooManyNumbers", "Keystroke", "AFDate_KeystrokeEx(\"dd.mm.yyyy\");",
     QStringLiteral("1.2.2025 1 2 3 4"), nullptr, -1, -1, false, nullptr, true},
    // The legacy date formats by index format as their patterns do.
    {"LegacyIndexShortMonth", "Format", "AFDate_Format(5);", QStringLiteral("7.3.2025"), nullptr, -1, -1, true,
     "7-Mär-25"},
    {"LegacyIndexLongDate", "Format", "AFDate_Format(11);", QStringLiteral("3/7/2025"), nullptr, -1, -1, true,
     "März 7, 2025"},
    {"LegacyIndexWithTime", "Format", "AFDate_Format(12);", QStringLiteral("3/7/25 21:05"), nullptr, -1, -1, true,
     "3/7/25 9:05 pm"},
    {"LegacyIndexAsText", "Format", "AFDate_Format(\"7\");", QStringLiteral("2025/3/7"), nullptr, -1, -1, true,
     "25-03-07"},
    // A number or percent committed keeps what was typed where it reads as that number.
    {"CommittedCommaKeptAsTyped", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);", QStringLiteral("3,75"),
     nullptr, -1, -1, true, "3,75"},
    {"CommittedPlusKeptAsTyped", "Keystroke", "AFNumber_Keystroke(2, 0, 0, 0, \"\", false);", QStringLiteral("+3.75"),
     nullptr, -1, -1, true, "+3.75"},
    {"CommittedPercentKeptAsTyped", "Keystroke", "AFPercent_Keystroke(2, 2);", QStringLiteral("3,75"), nullptr, -1, -1,
     true, "3,75"},
    {"CommittedGroupsStoredPlain", "Keystroke", "AFNumber_Keystroke(2, 2, 0, 0, \"\", false);",
     QStringLiteral("1.234,5"), nullptr, -1, -1, true, "1234.5"},
    {"TypedCommaShownFormatted", "Format", kEuro, QStringLiteral("3,75"), nullptr, -1, -1, true, "3,75 €"},
    {"TypedPlusShownFormatted", "Format", "AFNumber_Format(2, 0, 0, 0, \"\", false);", QStringLiteral("+3.75"),
     nullptr, -1, -1, true, "3.75"},
    {"TypedPercentShownFormatted", "Format", "AFPercent_Format(1, 2);", QStringLiteral("0,375"), nullptr, -1, -1, true,
     "37,5%"},
};

// On commit, a date with more parts than its format is kept as typed when it holds a real date,
// while Format writes only the format's parts. A 12-hour time with pm gains 12 hours, but an hour
// of 13 or more keeps its value despite the pm. Too many numbers, or a day that does not exist,
// are still refused.
INSTANTIATE_TEST_SUITE_P(Lenient, LibraryEventTest, ::testing::ValuesIn(kLenientCases), fvtest::CaseName{});

TEST_F(FormScriptLibraryTest, RangeAlert_SaysTheBoundsInGerman)
{
    // A bound of 0.5 must appear with a decimal comma in the German complaint.
    run("Validate", QStringLiteral("AFRange_Validate(true, 0.5, true, 100);"), 150);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Ungültiger Wert: Der Wert muss größer als oder gleich 0,5 und kleiner als oder gleich "
                             "100 sein."));
}

TEST_F(FormScriptLibraryTest, NegativeInRed_SetsTheFieldsTextColourAndBlackAgain)
{
    // Style 1 shows a negative in red without a minus, so the colour is the only sign of it.
    const QString script = QStringLiteral("AFNumber_Format(2, 2, 1, 0, \"\", false);");
    run("Format", script, -5);
    // A negative value makes the field's text colour red.
    EXPECT_EQ(doc().textColor(field), (QVariantList{QStringLiteral("RGB"), 1, 0, 0}));
    run("Format", script, 5);
    // A positive value sets it back to black as grey level 0, so the red does not outlive the
    // negative value.
    EXPECT_EQ(doc().textColor(field), (QVariantList{QStringLiteral("G"), 0}));
}

TEST_F(FormScriptLibraryTest, FieldFormat_SeesTheStoredTextSoLeadingZerosStay)
{
    // A zip format on the field must get the stored text rather than a number made from it, or the
    // leading zero would not show.
    doc().setAction(field, QStringLiteral("Format"), QStringLiteral("AFSpecial_Format(0);"));
    doc().setValue(field, QStringLiteral("01234"), viewer::ValueOrigin::Script);
    EXPECT_EQ(doc().shownText(field), QStringLiteral("01234"));
    // The stored value keeps the zero as well as the shown text.
    EXPECT_EQ(doc().valueAsString(field), QStringLiteral("01234"));
}

// ------------------------------------------------------------ util and helpers

struct ExpressionCase {
    const char* name;
    const char* expression;
    // The expression's value as text; "null" where it gives null.
    const char* result;
};

class LibraryExpressionTest : public FormScriptLibraryTest, public ::testing::WithParamInterface<ExpressionCase> {};

TEST_P(LibraryExpressionTest, Expression_GivesTheDocumentedResult)
{
    EXPECT_EQ(evaluate(QString::fromUtf8(GetParam().expression)), QString::fromUtf8(GetParam().result));
}

INSTANTIATE_TEST_SUITE_P(
    Util, LibraryExpressionTest,
    ::testing::Values(
        ExpressionCase{"PrintfGerman", "util.printf('%,2.2f', 1234.5)", "1.234,50"},
        ExpressionCase{"PrintfCommaGroups", "util.printf('%,0d', 1234567)", "1,234,567"},
        ExpressionCase{"PrintfNoSeparatorComma", "util.printf('%,3.1f', 1234.56)", "1234,6"},
        ExpressionCase{"PrintfApostrophes", "util.printf('%,4d', 1234567)", "1'234'567"},
        ExpressionCase{"PrintfDefaultHasNoGroups", "util.printf('%d', 1234567.9)", "1234567"},
        ExpressionCase{"PrintfZeroPadded", "util.printf('%05d', 42)", "00042"},
        ExpressionCase{"PrintfWidth", "util.printf('%8.2f|', 3.14159)", "    3.14|"},
        ExpressionCase{"PrintfPlus", "util.printf('%+d %+d', 5, -5)", "+5 -5"},
        ExpressionCase{"PrintfStrings", "util.printf('%s-%s', 'a', 7)", "a-7"},
        ExpressionCase{"PrintfHex", "util.printf('%x', 255)", "FF"},
        ExpressionCase{"PrintfPercent", "util.printf('%d%%', 5)", "5%"},
        ExpressionCase{"PrintdGerman", "util.printd('dd.mm.yyyy', new Date(2026, 11, 31))", "31.12.2026"},
        ExpressionCase{"PrintdNames", "util.printd('dddd, d. mmmm yyyy', new Date(2026, 2, 5))",
                       "Donnerstag, 5. März 2026"},
        ExpressionCase{"PrintdShortNames", "util.printd('ddd d. mmm yy', new Date(2026, 11, 31))", "Do 31. Dez 26"},
        ExpressionCase{"PrintdTime", "util.printd('h:MM tt', new Date(2026, 0, 1, 13, 5))", "1:05 pm"},
        ExpressionCase{"PrintdIndexZero", "util.printd(0, new Date(2026, 11, 31, 13, 5, 9))", "D:20261231130509"},
        ExpressionCase{"PrintdIndexOne", "util.printd(1, new Date(2026, 11, 31, 13, 5, 9))", "2026.12.31 13:05:09"},
        ExpressionCase{"PrintdEscaped", "util.printd('\\\\d\\\\d dd', new Date(2026, 11, 31))", "dd 31"},
        ExpressionCase{"ScandGerman", "util.printd('yyyy-mm-dd', util.scand('dd.mm.yyyy', '31.12.2026'))",
                       "2026-12-31"},
        ExpressionCase{"ScandImpossible", "util.scand('dd.mm.yyyy', '31.04.2026')", "null"},
        ExpressionCase{"PrintxZip", "util.printx('99999-9999', '123456789')", "12345-6789"},
        ExpressionCase{"PrintxSkipsOtherCharacters", "util.printx('(999) 999-9999', 'Tel 123/456 7890')",
                       "(123) 456-7890"},
        ExpressionCase{"PrintxUpperCase", "util.printx('>AAA', 'a1bc')", "ABC"},
        ExpressionCase{"PrintxLowerRest", "util.printx('?<*', 'ABC')", "Abc"},
        ExpressionCase{"PrintxAlphanumeric", "util.printx('XX-XX', '-a1b2')", "a1-b2"},
        ExpressionCase{"PrintxEscaped", "util.printx('\\\\99', '5')", "95"},
        ExpressionCase{"MakeNumberComma", "AFMakeNumber('2,5')", "2.5"},
        ExpressionCase{"MakeNumberBlanks", "AFMakeNumber(' 12 ')", "12"},
        ExpressionCase{"MakeNumberNone", "AFMakeNumber('12a')", "null"},
        ExpressionCase{"ExtractNums", "AFExtractNums('12-34.5').join('|')", "12|34|5"},
        ExpressionCase{"MergeChange", "AFMergeChange({value: 'abcd', change: 'XY', selStart: 1, selEnd: 3})",
                       "aXYd"},
        ExpressionCase{"MergeChangeOnCommit", "AFMergeChange({value: 'abcd', change: 'XY', willCommit: true})",
                       "abcd"},
        ExpressionCase{"ParseDateOrder", "util.printd('yyyy-mm-dd', AFParseDateEx('12/31/2026', 'mdy'))",
                       "2026-12-31"},
        ExpressionCase{"Colours", "color.equal(color.red, ['RGB', 1, 0, 0])", "true"}),
    [](const auto& info) { return std::string(info.param.name); });

// What other viewers read and write through util, as their own tests expect it.
const ExpressionCase kPeerUtilCases[] = {
    {"ScandDigitsWithLettersBetween", "util.printd('yyyy-mm-dd HH:MM', util.scand('mmddyyyy', '12x31x2026'))",
     "2026-12-31 12:00"},
    {"ScandDigitsInOneRun", "util.printd('yyyy-mm-dd', util.scand('mmddyyyy', '12312026'))", "2026-12-31"},
    {"ScandNumericFormatZero", "util.printd('yyyy-mm-dd HH:MM:ss', util.scand(0, 'D:20261231130509'))",
     "2026-12-31 13:05:09"},
    {"ScandNumericFormatTwo", "util.printd('yyyy-mm-dd HH:MM:ss', util.scand(2, '12/31/26 1:05:09 pm'))",
     "2026-12-31 13:05:09"},
    {"ScandNoonWithoutTime", "util.printd('HH:MM:ss', util.scand('dd.mm.yyyy', '31.12.2026'))", "12:00:00"},
    {"ScandTimeOfTheFormat", "util.printd('HH:MM', util.scand('dd.mm.yyyy HH:MM', '31.12.2026 08:15'))", "08:15"},
    {"ScandNoSuchDay", "util.scand('mmddyyyy', '02302026')", "null"},
    {"PrintfHexPrefix", "util.printf('%#x', 255)", "0xFF"},
    {"PrintfHexPrefixZeroPadded", "util.printf('%#06x', 255)", "0x00FF"},
    {"PrintfSeparatorThenFlags", "util.printf('%,0+8.3f|', 3.14159)", "+  3.142|"},
    {"PrintfSignBeforeThePadding", "util.printf('%,0+8.3f', 1.234567)", "+  1.235"},
    {"PrintfSeparatorFlagsGroups", "util.printf('%,0+8.3f', 1234.5)", "+1,234.500"},
    {"PrintfFlagsThenSeparator", "util.printf('%+,2 10.2f|', -1234.5)", "- 1.234,50|"},
    {"PrintfZeroAndPlus", "util.printf('%0+8.2f', 3.14159)", "+0003.14"},
    {"PrintfLeftJustified", "util.printf('%-6d|', 42)", "42    |"},
    {"PrintfLeftBeatsZero", "util.printf('%-06d|', 42)", "42    |"},
};

// scand gives noon when the text has no time, reads digit runs by the format's widths, skips
// letters between them, takes numbered formats as printd does, and returns null for a day that
// does not exist. In printf, flags and the separator may come in either order, the sign goes
// before any padding, and - (left justify) overrides 0.
INSTANTIATE_TEST_SUITE_P(PeerUtil, LibraryExpressionTest, ::testing::ValuesIn(kPeerUtilCases), fvtest::CaseName{});

// ------------------------------------------------------------ calculation

struct CalculateCase {
    const char* name;
    const char* script;
    const char* result;
};

class SimpleCalculateTest : public FormScriptLibraryTest, public ::testing::WithParamInterface<CalculateCase> {};

TEST_P(SimpleCalculateTest, Function_OverTheNamedFields)
{
    // Vorname holds 3 and Nachname 4,5, whose comma must read as a decimal, so SUM gives 7.5, PRD
    // 13.5 and AVG 3.75.
    doc().setValue(doc().fieldIndex(QStringLiteral("Vorname")), QStringLiteral("3"), viewer::ValueOrigin::Script);
    doc().setValue(doc().fieldIndex(QStringLiteral("Nachname")), QStringLiteral("4,5"), viewer::ValueOrigin::Script);
    // Calculate starts from an empty value; the function's result replaces it.
    const auto r = run("Calculate", QString::fromUtf8(GetParam().script), QString());
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(viewer::FieldValue::text(r.value), QString::fromUtf8(GetParam().result));
}

// Field names may come as an array or as one comma-separated text, and a name with no field adds
// nothing. NoBinaryNoise first leaves 0.1 + 0.2, with its rounding residue, in event.value, and
// the last SUM must still print as exactly 3.
INSTANTIATE_TEST_SUITE_P(
    Functions, SimpleCalculateTest,
    ::testing::Values(CalculateCase{"Sum", "AFSimple_Calculate('SUM', ['Vorname', 'Nachname']);", "7.5"},
                      CalculateCase{"SumOfNamesInText", "AFSimple_Calculate('SUM', 'Vorname, Nachname');", "7.5"},
                      CalculateCase{"Product", "AFSimple_Calculate('PRD', ['Vorname', 'Nachname']);", "13.5"},
                      CalculateCase{"Average", "AFSimple_Calculate('AVG', ['Vorname', 'Nachname']);", "3.75"},
                      CalculateCase{"Minimum", "AFSimple_Calculate('MIN', ['Vorname', 'Nachname']);", "3"},
                      CalculateCase{"Maximum", "AFSimple_Calculate('MAX', ['Vorname', 'Nachname']);", "4.5"},
                      CalculateCase{"UnknownNameAddsNothing", "AFSimple_Calculate('SUM', ['Vorname', 'Gibtsnicht']);",
                                    "3"},
                      CalculateCase{"NoBinaryNoise", "event.value = 0; AFSimple_Calculate('SUM', []);"
                                                     "event.value = AFMakeNumber('0.1') + 0.2;"
                                                     "AFSimple_Calculate('SUM', ['Vorname']);",
                                    "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ loading at first use

// Dates, times, special formats and util load when a script first reads
// one of their names. A document that defines one of those names itself
// keeps its own, whenever the rest arrives.
struct OwnFunctionCase {
    const char* name;
    const char* documentScript;
    const char* firstUse; // run as an action before the check, or null
};

class OwnFunctionTest : public FormScriptLibraryTest, public ::testing::WithParamInterface<OwnFunctionCase> {};

TEST_P(OwnFunctionTest, StaysTheDocumentsWhenTheRestLoads)
{
    const OwnFunctionCase& c = GetParam();
    // start() runs the document's own script before any action, the way the scripts of an opening
    // document run.
    doc().scripts().start({QString::fromUtf8(c.documentScript)});
    if (c.firstUse) {
        // An action that reads a util name makes the deferred part load before the check.
        ASSERT_TRUE(run("Format", QString::fromUtf8(c.firstUse), QStringLiteral("x")).ran);
    }
    const auto r = run("Format", QStringLiteral("AFDate_FormatEx('dd.mm.yyyy');"), QStringLiteral("7.3.2025"));
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    // The document's function, not the library's, set event.value.
    EXPECT_EQ(r.value.toString(), QStringLiteral("eigen"));
    // The library's other names came with the rest all the same.
    EXPECT_EQ(evaluate(QStringLiteral("util.printd('dd.mm.yyyy', new Date(2025, 2, 7))")),
              QStringLiteral("07.03.2025"));
}

// A declaration and an assignment made before the deferred part loads, a declaration followed by
// loading through another name, and an assignment made after loading.
const OwnFunctionCase kOwnFunctionCases[] = {
    {"DeclaredBeforeAnyUse", "function AFDate_FormatEx(f) { event.value = 'eigen'; }", nullptr},
    {"AssignedBeforeAnyUse", "AFDate_FormatEx = function (f) { event.value = 'eigen'; };", nullptr},
    {"DeclaredThenTheRestLoadedByAnotherName", "function AFDate_FormatEx(f) { event.value = 'eigen'; }",
     "event.value = util.printd('yyyy', new Date());"},
    {"AssignedAfterTheRestLoaded", "util.printd('yyyy', new Date()); "
                                   "AFDate_FormatEx = function (f) { event.value = 'eigen'; };",
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Library, OwnFunctionTest, ::testing::ValuesIn(kOwnFunctionCases), fvtest::CaseName{});

// Each engine has its own instance of the library: a second form's dates,
// loaded after the first form replaced the date format with its own, are the
// library's, and the first form keeps its own.
TEST_F(FormScriptLibraryTest, SecondForm_HasItsOwnLibrary)
{
    const QString script = QStringLiteral("AFDate_FormatEx('dd.mm.yyyy');");
    const QString typed = QStringLiteral("7.3.2025");
    doc().scripts().start({QStringLiteral("function AFDate_FormatEx(f) { event.value = 'eigen'; }")});
    // The first form runs its own AFDate_FormatEx.
    EXPECT_EQ(run("Format", script, typed).value.toString(), QStringLiteral("eigen"));
    viewer::ViewerAVDoc second;
    // The second form opens in the fixture's container, and the call must return -1.
    ASSERT_EQ(second.OpenInWindowEx(writeForm(TestForms::ManyFields), container.get(), 2, 1, 0, 7, 5, 50, 0, 0), -1);
    viewer::ViewerDocument& other = *second.document();
    viewer::ScriptHost::Event e;
    e.name = QStringLiteral("Format");
    e.type = QStringLiteral("Field");
    e.field = other.fieldIndex(QStringLiteral("Feld002"));
    e.value = typed;
    ASSERT_GE(e.field, 0);
    // Feld002 of the second form formats through the library's own AFDate_FormatEx, giving
    // 07.03.2025.
    EXPECT_EQ(other.scripts().runEvent(script, e).value.toString(), QStringLiteral("07.03.2025"));
    // The first form keeps its own definition after the second engine loaded its library.
    EXPECT_EQ(run("Format", script, typed).value.toString(), QStringLiteral("eigen"));
    // The second document is closed inside the test, before the fixture tears down.
    second.Close(-1);
}

// ------------------------------------------------------------ app.alert

TEST_F(FormScriptLibraryTest, Alert_GoesThroughThePromptWithAGermanTitle)
{
    // Every box is answered No, yet only the Yes/No question (type 2) can return it as 3; the
    // boxes with OK alone return 1.
    prompt.answer(platform::vbNo);
    EXPECT_EQ(evaluate(QStringLiteral("app.alert('Frage?', 2, 2)")), QStringLiteral("3"));
    // The object form names its arguments cMsg and nIcon instead of passing them in order.
    EXPECT_EQ(evaluate(QStringLiteral("app.alert({cMsg: 'Achtung', nIcon: 1})")), QStringLiteral("1"));
    EXPECT_EQ(evaluate(QStringLiteral("app.alert('Eigener Titel', 3, 0, 'Hinweis')")), QStringLiteral("1"));
    EXPECT_EQ(evaluate(QStringLiteral("app.alert('Kaputt')")), QStringLiteral("1"));
    // Without a title argument the title is Warnung, except for icon 0, the default, which gives
    // Fehler with the critical icon.
    ASSERT_EQ(prompt.shown().size(), 4);
    EXPECT_EQ(prompt.shown().at(0).text, QStringLiteral("Frage?"));
    EXPECT_EQ(prompt.shown().at(0).buttons(), platform::vbYesNo);
    EXPECT_EQ(prompt.shown().at(0).icon(), platform::vbQuestion);
    EXPECT_EQ(prompt.shown().at(0).title, QStringLiteral("Warnung"));
    EXPECT_EQ(prompt.shown().at(1).text, QStringLiteral("Achtung"));
    EXPECT_EQ(prompt.shown().at(1).title, QStringLiteral("Warnung"));
    EXPECT_EQ(prompt.shown().at(2).title, QStringLiteral("Hinweis"));
    EXPECT_EQ(prompt.shown().at(3).title, QStringLiteral("Fehler"));
    EXPECT_EQ(prompt.shown().at(3).icon(), platform::vbCritical);
}

TEST_F(FormScriptLibraryTest, AlertsInALoop_EndWithinTheBudget)
{
    // A 300 ms limit: the endless loop must be stopped (ran is false) well inside 3 s.
    viewer::ScriptHost::setTimeLimit(300);
    QElapsedTimer t;
    t.start();
    const auto r = run("Format", QStringLiteral("for (;;) app.alert('Noch einmal');"), QString());
    EXPECT_FALSE(r.ran);
    EXPECT_LT(t.elapsed(), 3000);
    // More than one box opens before the stop, but never more than BoxesPerRun in one run.
    EXPECT_GT(prompt.shown().size(), 1);
    EXPECT_LE(prompt.shown().size(), viewer::ScriptAppObject::BoxesPerRun);
}

TEST_F(FormScriptLibraryTest, AlertsInALoop_AreBoundedWhateverTheUserAnswers)
{
    // A user who answers slowly gives the loop no extra time: the bound holds alone.
    struct SlowReader final : platform::Prompt {
        // Takes the place of the platform prompt while it lives and clears it on destruction.
        SlowReader() { platform::setPrompt(this); }
        ~SlowReader() override { platform::setPrompt(nullptr); }
        int ask(const platform::PromptRequest&) override
        {
            // Counts the boxes that actually reach the user.
            ++count;
            QThread::msleep(150);
            return platform::vbOK;
        }
        int count = 0;
    } reader;
    // Fifty alerts at 150 ms each would take 7.5 s against a 300 ms limit. The script still ends
    // with i at 50, because time in a box is not charged and, after BoxesPerRun boxes, alerts
    // return without showing one.
    viewer::ScriptHost::setTimeLimit(300);
    const auto r = run("Format", QStringLiteral("for (var i = 0; i < 50; ++i) app.alert('Noch einmal'); event.value = i;"),
                       QString());
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(viewer::FieldValue::text(r.value), QStringLiteral("50"));
    EXPECT_EQ(reader.count, viewer::ScriptAppObject::BoxesPerRun);
}

TEST_F(FormScriptLibraryTest, FromTheThirdBox_TheDocumentCanBeSilencedUntilItIsClosed)
{
    const QString once = QStringLiteral("app.alert('Meldung');");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run("Format", once, QString()).ran);
    ASSERT_EQ(prompt.shown().size(), 3);
    EXPECT_TRUE(prompt.shown().at(0).checkBox.isEmpty());
    EXPECT_TRUE(prompt.shown().at(1).checkBox.isEmpty());
    // From the third box on, each box offers to silence the document.
    EXPECT_EQ(prompt.shown().at(2).checkBox, QStringLiteral("Keine weiteren Meldungen dieses Formulars anzeigen"));

    // Left unticked, the boxes go on, each offering the check box.
    ASSERT_TRUE(run("Format", once, QString()).ran);
    ASSERT_EQ(prompt.shown().size(), 4);
    // An unticked check box changes nothing, and the next box offers it again.
    EXPECT_FALSE(prompt.shown().at(3).checkBox.isEmpty());

    // Ticking it on the fifth box silences the document: later alerts open no box.
    prompt.tickNextCheckBox();
    ASSERT_TRUE(run("Format", once, QString()).ran);
    ASSERT_EQ(prompt.shown().size(), 5);
    // A question answered by nobody gets the box's default answer.
    EXPECT_EQ(evaluate(QStringLiteral("app.alert('Frage?', 2, 2)")), QStringLiteral("4"));
    ASSERT_TRUE(run("Format", once, QString()).ran);
    // No box was added by either alert after the tick.
    EXPECT_EQ(prompt.shown().size(), 5);

    // The same form opened again may speak again.
    avdoc->Close(1);
    ASSERT_TRUE(open(TestForms::OnePage));
    // The field is looked up again in the reopened document.
    field = doc().fieldIndex(QStringLiteral("Vorname"));
    ASSERT_TRUE(run("Format", once, QString()).ran);
    EXPECT_EQ(prompt.shown().size(), 6);
    // The first box of the reopened form has no check box again.
    EXPECT_TRUE(prompt.shown().last().checkBox.isEmpty());
}

TEST_F(FormScriptLibraryTest, TimeTheAlertIsOpen_DoesNotCountAgainstTheScript)
{
    viewer::ScriptHost::setTimeLimit(300);
    struct SlowReader final : platform::Prompt {
        SlowReader() { platform::setPrompt(this); }
        ~SlowReader() override { platform::setPrompt(nullptr); }
        int ask(const platform::PromptRequest&) override
        {
            // A box open for 500 ms, longer than the whole 300 ms limit; the script must still go
            // on to set event.value.
            QThread::msleep(500);
            return platform::vbOK;
        }
    } reader;
    const auto r = run("Format", QStringLiteral("app.alert('Bitte lesen'); event.value = 'weiter';"), QString());
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(viewer::FieldValue::text(r.value), QStringLiteral("weiter"));
}

// ------------------------------------------------------------ hostile input

struct LimitCase {
    const char* name;
    const char* event;
    QString script;
    QVariant value;
};

class LibraryLimitTest : public FormScriptLibraryTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LibraryLimitTest, HugeInput_EndsWithinTheBudget)
{
    QElapsedTimer t;
    t.start();
    const auto r = run(GetParam().event, GetParam().script, GetParam().value);
    // Each case may finish or be stopped, but must end within the time limit plus 500 ms.
    EXPECT_LT(t.elapsed(), viewer::ScriptHost::timeLimit() + 500);
    // A run that did not finish must report why.
    EXPECT_TRUE(r.ran || !r.error.isEmpty());
}

// Values, date formats, printf formats and masks of 10 000 characters, and an endless loop of
// formatters, whose only end is the time limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, LibraryLimitTest,
    ::testing::Values(
        LimitCase{"TenThousandDigitsFormatted", "Format", QStringLiteral("AFNumber_Format(2, 2, 0, 0, ' €', false);"),
                  QString(10000, QLatin1Char('9'))},
        LimitCase{"TenThousandDigitsCommitted", "Keystroke",
                  QStringLiteral("AFNumber_Keystroke(2, 2, 0, 0, '', false);"), QString(10000, QLatin1Char('9'))},
        LimitCase{"TenThousandDigitsAsDate", "Keystroke", QStringLiteral("AFDate_KeystrokeEx('dd.mm.yyyy');"),
                  QString(10000, QLatin1Char('1'))},
        LimitCase{"LongDateFormat", "Format",
                  QStringLiteral("AFDate_FormatEx('") + QString(10000, QLatin1Char('d')) + QStringLiteral("');"),
                  QStringLiteral("31.12.2026")},
        LimitCase{"LongPrintf", "Format",
                  QStringLiteral("event.value = util.printf('") + QString(5000, QLatin1Char('%'))
                      + QString(5000, QLatin1Char('d')) + QStringLiteral("', 1);"),
                  QString()},
        LimitCase{"LongMask", "Keystroke",
                  QStringLiteral("AFSpecial_KeystrokeEx('") + QString(10000, QLatin1Char('9')) + QStringLiteral("');"),
                  QString(10000, QLatin1Char('1'))},
        LimitCase{"FormattersInALoop", "Format",
                  QStringLiteral("for (;;) { AFNumber_Format(2, 2, 0, 0, ' €', false); event.value = 1234.5; "
                                 "util.printd('dd.mm.yyyy', new Date()); }"),
                  1234.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormScriptLibraryTest, HugeNumber_IsShownAsTypedAndRefusedOnCommit)
{
    const QString digits(10000, QLatin1Char('9'));
    // Ten thousand nines come back from Format as typed, not as a formatted number.
    EXPECT_EQ(viewer::FieldValue::text(run("Format", QStringLiteral("AFNumber_Format(2, 2, 0, 0, '', false);"),
                                           digits).value),
              digits);
    // Committing the same digits as a number refuses them with rc false.
    const auto r = run("Keystroke", QStringLiteral("AFNumber_Keystroke(2, 2, 0, 0, '', false);"), digits, QString(),
                       -1, -1, true);
    EXPECT_FALSE(r.rc);
}

// The library is two JavaScript modules compiled in twice: as byte code the
// build makes, which every engine links, and as text, which an engine
// compiles where the running Qt refuses that byte code. A broken build or a
// syntax error would leave every form without the functions, and the form
// tests above would only see their missing effects. The second module loads
// when a script first reads one of its names, so that is done while only
// one of the two forms is there.
struct LibraryLoadCase {
    const char* name;
    // The text is taken out of the resources: only the byte code can load.
    bool textDropped;
    // The modules come from a copy of the text outside the resources, for
    // which there is no byte code.
    bool copyOfText;
};

} // namespace

} // namespace form_script_library_test

// Outside any namespace, as the resource functions are.
static void dropLibraryText()
{
    // Unregisters the viewer_scripts resources, so their files, the library's text among them, are
    // no longer found under :/.
    Q_CLEANUP_RESOURCE(viewer_scripts);
}

static void restoreLibraryText()
{
    // Registers the viewer_scripts resources again, so the text of the library is found once more.
    Q_INIT_RESOURCE(viewer_scripts);
}

namespace form_script_library_test {

namespace {

// ByteCodeAlone loads from :/viewer with the text gone; TextAlone loads from a temporary copy of
// the text.
const LibraryLoadCase kLibraryLoadCases[] = {
    {"ByteCodeAlone", true, false},
    {"TextAlone", false, true},
};

class FormScriptLibraryLoad : public ::testing::TestWithParam<LibraryLoadCase> {};

TEST_P(FormScriptLibraryLoad, DefinesItsFunctionsInABareEngine)
{
    const LibraryLoadCase& c = GetParam();
    // The copies live in a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    QString folder = QStringLiteral(":/viewer");
    if (c.copyOfText) {
        // Copying needs the text still in the resources, so it happens before any drop. The
        // message names a module the build did not include.
        for (const char* module : {"FormScriptLibrary.mjs", "FormScriptLibraryRest.mjs"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(":/viewer/") + QString::fromLatin1(module),
                                    dir.filePath(QString::fromLatin1(module))))
                << module << " is not compiled into this program";
        folder = dir.path();
    }
    // Registers the resources again on every way out, including an ASSERT that returns early, so
    // later tests still find the library's text.
    struct Restore {
        bool dropped;
        ~Restore()
        {
            if (dropped)
                restoreLibraryText();
        }
    } restore{c.textDropped};
    if (c.textDropped) {
        dropLibraryText();
        // Confirms that the drop took effect, or the case would load the text without anyone
        // noticing.
        ASSERT_FALSE(QFile::exists(QStringLiteral(":/viewer/FormScriptLibraryRest.mjs")));
    }
    // A bare engine with no document behind it; installFormScriptLibrary returns an empty text on
    // success and an error text otherwise.
    QJSEngine engine;
    const QString error = viewer::installFormScriptLibrary(engine, folder);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The names span both modules, so a module that failed to load leaves some of them undefined.
    for (const char* name : {"AFNumber_Format", "AFDate_KeystrokeEx", "AFSimple_Calculate", "AFRange_Validate",
                             "AFSpecial_Format", "AFTime_FormatEx"})
        EXPECT_TRUE(engine.globalObject().property(QString::fromLatin1(name)).isCallable()) << name;
    for (const char* name : {"util", "color"})
        EXPECT_TRUE(engine.globalObject().property(QString::fromLatin1(name)).isObject()) << name;
    // A bare engine has no event, so a plain global object stands in for it. Reading util here
    // also brings in the second module.
    const QJSValue shown = engine.evaluate(
        QStringLiteral("event = { value: 1234.5 }; AFNumber_Format(2, 2, 0, 0, ' €', false); "
                       "event.value + ' ' + util.printd('dd.mm.yyyy', new Date(2025, 2, 7))"));
    // The amount in German style and the date through util must both come out of the one
    // evaluation.
    EXPECT_EQ(shown.toString(), QStringLiteral("1.234,50 € 07.03.2025"));
}

INSTANTIATE_TEST_SUITE_P(Library, FormScriptLibraryLoad, ::testing::ValuesIn(kLibraryLoadCases), fvtest::CaseName{});

} // namespace

} // namespace form_script_library_test
