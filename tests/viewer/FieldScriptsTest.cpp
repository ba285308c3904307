#include "ViewerFixture.h"

#include "support/CasePrinter.h"
#include "support/ScriptedSeams.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <poppler-form.h>
#include <poppler-qt6.h>

namespace field_scripts_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

QString pageText(const QString& file, int page)
{
    auto doc = Poppler::Document::load(file);
    if (!doc || page >= doc->numPages())
        return QString();
    return doc->page(page)->text(QRectF());
}

// The German order form filled as a user and as the bridge fill it: values
// stay plain numbers, the fields show amounts and dates in German notation.
class OrderFormTest : public ViewerFixture {
protected:
    void openOrder(TestForms::Kind kind = TestForms::OrderForm)
    {
        ASSERT_TRUE(open(kind));
        ASSERT_NE(bridge, nullptr);
        container->activateWindow();
        QApplication::processEvents();
    }

    int index(const QString& name) { return doc().fieldIndex(name); }
    QString value(const QString& name) { return doc().valueAsString(index(name)); }
    QString shown(const QString& name) { return doc().shownText(index(name)); }

    void set(const QString& name, const QString& v)
    {
        auto f = bridge->field(name);
        ASSERT_NE(f, nullptr) << name.toStdString();
        f->set(QStringLiteral("value"), v);
    }

    void fillThroughBridge()
    {
        set(QStringLiteral("Bestelldatum"), QStringLiteral("31.12.2026"));
        set(QStringLiteral("Menge.1"), QStringLiteral("3"));
        set(QStringLiteral("Preis.1"), QStringLiteral("411.5"));
        set(QStringLiteral("Menge.2"), QStringLiteral("2"));
        set(QStringLiteral("Preis.2"), QStringLiteral("2.5"));
    }

    QLineEdit* editField(const QString& name)
    {
        widget()->gotoPage(doc().widget(doc().field(index(name))->widgets.first())->page);
        QApplication::processEvents();
        EXPECT_FALSE(widget()->fieldRect(name).isEmpty()) << name.toStdString();
        QTest::mouseClick(widget()->viewport(), Qt::LeftButton, {}, widget()->fieldRect(name).center());
        QApplication::processEvents();
        auto* e = qobject_cast<QLineEdit*>(widget()->activeEditor());
        EXPECT_NE(e, nullptr) << name.toStdString();
        return e;
    }

    ScriptedPrompt prompt;
};

TEST_F(OrderFormTest, FilledThroughTheBridge_CalculatesAndShowsGermanAmounts)
{
    openOrder();
    fillThroughBridge();
    EXPECT_EQ(value(QStringLiteral("Betrag.1")), QStringLiteral("1234.5"));
    EXPECT_EQ(shown(QStringLiteral("Betrag.1")), QStringLiteral("1.234,50 €"));
    EXPECT_EQ(value(QStringLiteral("Betrag.2")), QStringLiteral("5"));
    // The sum on page 2 takes the whole group "Betrag".
    EXPECT_EQ(value(QStringLiteral("Summe")), QStringLiteral("1239.5"));
    EXPECT_EQ(shown(QStringLiteral("Summe")), QStringLiteral("1.239,50 €"));
    EXPECT_EQ(shown(QStringLiteral("Preis.2")), QStringLiteral("2,50 €"));
    EXPECT_EQ(shown(QStringLiteral("Bestelldatum")), QStringLiteral("31.12.2026"));
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(OrderFormTest, ValueRefusedByValidate_KeepsTheOldValueThroughTheBridge)
{
    openOrder();
    fillThroughBridge();
    set(QStringLiteral("Menge.1"), QStringLiteral("5000"));
    EXPECT_EQ(value(QStringLiteral("Menge.1")), QStringLiteral("3"));
    EXPECT_EQ(value(QStringLiteral("Summe")), QStringLiteral("1239.5"));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.contains(QStringLiteral("1000")));
}

TEST_F(OrderFormTest, ValidateThatThrows_KeepsTheOldValue)
{
    openOrder();
    set(QStringLiteral("Menge.1"), QStringLiteral("3"));
    doc().setAction(index(QStringLiteral("Menge.1")), QStringLiteral("Validate"), QStringLiteral("throw 1;"));
    EXPECT_FALSE(doc().setValue(index(QStringLiteral("Menge.1")), QStringLiteral("4"), viewer::ValueOrigin::Script));
    EXPECT_EQ(value(QStringLiteral("Menge.1")), QStringLiteral("3"));
}

TEST_F(OrderFormTest, CalculationOff_LeavesTheTotalsUntilItIsOnAgain)
{
    openOrder();
    doc().setCalculate(false);
    fillThroughBridge();
    EXPECT_EQ(value(QStringLiteral("Summe")), QString());
    doc().setCalculate(true);
    set(QStringLiteral("Menge.2"), QStringLiteral("4"));
    EXPECT_EQ(value(QStringLiteral("Betrag.2")), QStringLiteral("10"));
    EXPECT_EQ(value(QStringLiteral("Summe")), QStringLiteral("1244.5"));
}

TEST_F(OrderFormTest, CalculateThatThrows_DoesNotStopTheOthers)
{
    openOrder();
    doc().setAction(index(QStringLiteral("Betrag.1")), QStringLiteral("Calculate"), QStringLiteral("throw 1;"));
    fillThroughBridge();
    EXPECT_EQ(value(QStringLiteral("Betrag.1")), QString());
    EXPECT_EQ(value(QStringLiteral("Betrag.2")), QStringLiteral("5"));
    EXPECT_EQ(value(QStringLiteral("Summe")), QStringLiteral("5"));
}

TEST_F(OrderFormTest, CalculationOrder_LaterFieldsSeeEarlierResults)
{
    openOrder();
    // A calculation that reads the sum sees it already calculated only when it runs after it.
    doc().setAction(index(QStringLiteral("Bestelldatum")), QStringLiteral("Calculate"),
                    QStringLiteral("event.value = this.getField('Summe').value === '' ? 'leer' : 'summe';"));
    set(QStringLiteral("Menge.1"), QStringLiteral("1"));
    set(QStringLiteral("Preis.1"), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("Summe")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("Bestelldatum")), QStringLiteral("summe"));
}

TEST_F(OrderFormTest, FormatThatThrows_ShowsTheRawValue)
{
    openOrder();
    doc().setAction(index(QStringLiteral("Preis.1")), QStringLiteral("Format"), QStringLiteral("throw 1;"));
    set(QStringLiteral("Preis.1"), QStringLiteral("2.5"));
    EXPECT_EQ(shown(QStringLiteral("Preis.1")), QStringLiteral("2.5"));
    EXPECT_EQ(shown(QStringLiteral("Preis.1")), QStringLiteral("2.5"));
}

// ------------------------------------------------------------ typing

TEST_F(OrderFormTest, Typing_RefusedCharactersDoNotAppearAndTheGermanAmountIsTaken)
{
    openOrder();
    QLineEdit* e = editField(QStringLiteral("Preis.1"));
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, QStringLiteral("2x,5a0"));
    EXPECT_EQ(e->text(), QStringLiteral("2,50"));
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
    // The amount stays as typed, shown formatted.
    EXPECT_EQ(value(QStringLiteral("Preis.1")), QStringLiteral("2,50"));
    EXPECT_EQ(shown(QStringLiteral("Preis.1")), QStringLiteral("2,50 €"));
    EXPECT_TRUE(prompt.shown().isEmpty());
}

TEST_F(OrderFormTest, Typing_ImpossibleDateIsRefusedWithAnAlertAndTheOldValueStays)
{
    openOrder();
    set(QStringLiteral("Bestelldatum"), QStringLiteral("01.12.2026"));
    QLineEdit* e = editField(QStringLiteral("Bestelldatum"));
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("31.02.2026"));
    EXPECT_EQ(e->text(), QStringLiteral("31.02.2026"));
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(value(QStringLiteral("Bestelldatum")), QStringLiteral("01.12.2026"));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.shown().first().text.contains(QStringLiteral("TT.MM.JJJJ")));
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Fehler"));
    EXPECT_EQ(e->text(), QStringLiteral("01.12.2026"));
}

TEST_F(OrderFormTest, Typing_QuantityThenPrice_RecalculatesTheTotalOnTheNextPage)
{
    openOrder();
    QLineEdit* e = editField(QStringLiteral("Menge.1"));
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, QStringLiteral("1.000"));
    QTest::keyClick(e, Qt::Key_Return);
    e = editField(QStringLiteral("Preis.1"));
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, QStringLiteral("1,2345"));
    QTest::keyClick(e, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(value(QStringLiteral("Menge.1")), QStringLiteral("1000"));
    EXPECT_EQ(value(QStringLiteral("Betrag.1")), QStringLiteral("1234.5"));
    EXPECT_EQ(shown(QStringLiteral("Summe")), QStringLiteral("1.234,50 €"));
}

// Each run of a script has its own time limit: one after another, sixty
// calculations that never end held the window for sixty limits after one
// typed entry, and a thousand of them for over half an hour at the usual 2 s.
TEST_F(OrderFormTest, FormWhoseEveryCalculationLoops_HoldsTheWindowForOneTimeLimitAndSaysSo)
{
    constexpr int limit = 250;
    viewer::ScriptHost::setTimeLimit(limit);
    openOrder(TestForms::LoopingCalculations);
    QLineEdit* e = editField(QStringLiteral("Eingabe"));
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, QStringLiteral("1"));
    QElapsedTimer t;
    t.start();
    QTest::keyClick(e, Qt::Key_Return);
    // Sixty limits would be 15 s; one limit and the form's own work remain.
    EXPECT_LT(t.elapsed(), 8 * limit);
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    EXPECT_EQ(value(QStringLiteral("Eingabe")), QStringLiteral("1"));
    QApplication::processEvents();
    EXPECT_EQ(prompt.texts(),
              QStringList {viewer::ScriptHost::scriptsStoppedText(viewer::ScriptHost::StopCause::Time)});

    // The next entry runs no calculation and brings no second note.
    e = editField(QStringLiteral("Eingabe"));
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("2"));
    t.restart();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_LT(t.elapsed(), limit);
    QApplication::processEvents();
    EXPECT_EQ(value(QStringLiteral("Eingabe")), QStringLiteral("2"));
    EXPECT_EQ(prompt.texts().size(), 1);
}

// ------------------------------------------------------------ one time limit per user action

QString resultName(int n)
{
    return QStringLiteral("Ergebnis%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The scripts one user action sets off share one time limit until the event
// loop comes round: sixty calculations of 1.9 s each stayed below the limit
// one by one, and one entry held the window for almost two minutes.
TEST_F(OrderFormTest, SixtyCalculationsJustUnderTheLimit_OpenAndOneEditEachHoldTheWindowOneLimitAndSaySo)
{
    QElapsedTimer t;
    t.start();
    openOrder(TestForms::SlowCalculations);
    EXPECT_LT(t.elapsed(), 5000);
    QLineEdit* e = editField(QStringLiteral("Eingabe"));
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, QStringLiteral("1"));
    t.restart();
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    EXPECT_EQ(value(QStringLiteral("Eingabe")), QStringLiteral("1"));
    // The first calculation ended within the limit and keeps its result; the
    // second ran out of it, and the others did not run.
    EXPECT_EQ(value(resultName(1)), QStringLiteral("1"));
    for (int n = 2; n <= 60; ++n)
        EXPECT_EQ(value(resultName(n)), QString()) << n;
    QApplication::processEvents();
    EXPECT_EQ(prompt.texts(),
              QStringList {viewer::ScriptHost::scriptsStoppedText(viewer::ScriptHost::StopCause::Time)});
}

// Scripts of every shape that would hold the window past the limit, installed
// on every result of the sixty calculations (`%1` waits the given share of
// the limit): one entry, or one burst of typing, ends within a few limits,
// the scripts stop and the user is told once.
struct ShapeCase {
    const char* name;
    const char* calculate;
    const char* validate = "";
    const char* format = "";
    /// On "Eingabe"; with one, the action is typing thirty digits in one go.
    const char* keystroke = "";
    double share = 0;
};

constexpr const char* kSetOne = "event.value = 1;";

class ScriptShapeTest : public OrderFormTest, public ::testing::WithParamInterface<ShapeCase> {
protected:
    static constexpr int kLimit = 400;

    void SetUp() override
    {
        OrderFormTest::SetUp();
        viewer::ScriptHost::setTimeLimit(kLimit);
        // A box's own event loop, as a real box runs one.
        prompt.whileShown([](const platform::PromptRequest&) { QApplication::processEvents(); });
        openOrder(TestForms::SlowCalculations);
        const ShapeCase& c = GetParam();
        const QString wait = QStringLiteral("var t = Date.now(); while (Date.now() - t < %1) {}").arg(kLimit * c.share);
        const auto script = [&](const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("%1"), wait); };
        for (int n = 1; n <= 60; ++n) {
            const int i = index(resultName(n));
            doc().setAction(i, QStringLiteral("Calculate"), script(c.calculate));
            doc().setAction(i, QStringLiteral("Validate"), script(c.validate));
            doc().setAction(i, QStringLiteral("Format"), script(c.format));
        }
        doc().setAction(index(QStringLiteral("Eingabe")), QStringLiteral("Keystroke"), script(c.keystroke));
    }
};

TEST_P(ScriptShapeTest, OneUserAction_EndsWithinAFewLimitsAndStopsTheScriptsWithOneNote)
{
    QLineEdit* e = editField(QStringLiteral("Eingabe"));
    ASSERT_NE(e, nullptr);
    QElapsedTimer t;
    t.start();
    if (*GetParam().keystroke) {
        QTest::keyClicks(e, QStringLiteral("123456789012345678901234567890"));
    } else {
        QTest::keyClicks(e, QStringLiteral("1"));
        QApplication::processEvents();
        t.restart();
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Without the shared limit each of these runs for at least 18 limits.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    EXPECT_EQ(value(resultName(60)), QString());
    QApplication::processEvents();
    const QString note = viewer::ScriptHost::scriptsStoppedText(viewer::ScriptHost::StopCause::Time);
    EXPECT_EQ(prompt.texts().count(note), 1);
    ASSERT_FALSE(prompt.texts().isEmpty());
    EXPECT_EQ(prompt.texts().last(), note);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScriptShapeTest,
    ::testing::Values(
        ShapeCase {"TightLoop", "for (;;) {}"},
        ShapeCase {"SlowLoopThroughTheViewer", "for (;;) { %1 getField('Eingabe').value; }", "", "", "", 0.1},
        ShapeCase {"EachCalculationJustUnderTheLimit", "%1 event.value = 1;", "", "", "", 0.8},
        ShapeCase {"EachCalculationAThirdOfTheLimit", "%1 event.value = 1;", "", "", "", 0.3},
        ShapeCase {"CalculationsSettingTheNextFieldWhoseValidateWaits",
                   "var n = Number(event.target.name.substr(8)) + 1;"
                   " if (n <= 60) getField('Ergebnis' + (n < 10 ? '0' : '') + n).value = 2; event.value = 1;",
                   "%1", "", "", 0.3},
        ShapeCase {"FormatOfEachResultJustUnderTheLimit", kSetOne, "", "%1 event.value = 'x';", "", 0.8},
        ShapeCase {"ValidateSettingItsOwnFieldAgain", kSetOne, "%1 event.target.value = Number(event.value) + 1;", "",
                   "", 0.1},
        ShapeCase {"SlowRecursion", "function f(n) { %1 return f(n + 1); } event.value = f(0);", "", "", "", 0.1},
        ShapeCase {"EachCalculationShowsABoxAndWaits", "app.alert('Hinweis'); %1 event.value = 1;", "", "", "", 0.3},
        ShapeCase {"KeystrokeJustUnderTheLimitOnEveryKey", kSetOne, "", "", "%1", 0.8}),
    fvtest::CaseName {});

// Each keystroke the window takes in turn is a user action of its own: a
// keystroke action just under the limit holds the window that long for every
// key, and the form's scripts go on.
TEST_F(OrderFormTest, SlowKeystrokeAction_EachKeyTheWindowTakesInTurnHasALimitOfItsOwn)
{
    constexpr int limit = 300;
    viewer::ScriptHost::setTimeLimit(limit);
    openOrder(TestForms::SlowCalculations);
    doc().setAction(index(QStringLiteral("Eingabe")), QStringLiteral("Keystroke"),
                    QStringLiteral("var t = Date.now(); while (Date.now() - t < %1) {}").arg(limit * 6 / 10));
    QLineEdit* e = editField(QStringLiteral("Eingabe"));
    ASSERT_NE(e, nullptr);
    for (const QString& key : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}) {
        QTest::keyClicks(e, key);
        QApplication::processEvents();
    }
    EXPECT_FALSE(doc().scripts().scriptsStopped());
    EXPECT_EQ(e->text(), QStringLiteral("1234"));
    EXPECT_TRUE(prompt.texts().isEmpty());
}

// The window goes on drawing while a script's box waits for the user: the
// formats it runs meanwhile were once watched by nobody, since the box had
// stopped the watch of the script that showed it.
TEST_F(OrderFormTest, FieldsDrawnBehindAScriptsBox_TheirFormatsAreWatchedToo)
{
    constexpr int limit = 300;
    viewer::ScriptHost::setTimeLimit(limit);
    openOrder(TestForms::SlowCalculations);
    for (int n = 31; n <= 60; ++n)
        doc().setAction(index(resultName(n)), QStringLiteral("Format"),
                        QStringLiteral("var t = Date.now(); while (Date.now() - t < %1) {} event.value = 'x';").arg(3 * limit));
    bool drawn = false;
    prompt.whileShown([&](const platform::PromptRequest&) {
        if (std::exchange(drawn, true))
            return;
        for (int n = 31; n <= 60; ++n)
            doc().shownText(index(resultName(n)));
    });
    QElapsedTimer t;
    t.start();
    doc().scripts().start({QStringLiteral("app.alert('Bitte beachten Sie die Hinweise.', 3); var after = true;")});
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(doc().scripts().scriptsStopped());
    // The script that showed the box ends with what it had left.
    EXPECT_EQ(doc().scripts().engine().evaluate(QStringLiteral("typeof after")).toString(), QStringLiteral("boolean"));
    QApplication::processEvents();
    const QString note = viewer::ScriptHost::scriptsStoppedText(viewer::ScriptHost::StopCause::Time);
    EXPECT_EQ(prompt.texts(), (QStringList {QStringLiteral("Bitte beachten Sie die Hinweise."), note}));
}

// A promise's reaction runs when the event loop comes round, outside any
// action and its limit: form scripts get no promises, and no timers either.
TEST_F(OrderFormTest, ScriptsThatWouldRunLater_FindNoWayToIt)
{
    openOrder(TestForms::SlowCalculations);
    doc().setCalculate(false);
    const int eingabe = index(QStringLiteral("Eingabe"));
    doc().setAction(eingabe, QStringLiteral("Validate"),
                    QStringLiteral("var ways = [];"
                                   "try { Promise.resolve().then(function () {"
                                   "  var t = Date.now(); while (Date.now() - t < 3000) {} later = true; });"
                                   "  ways.push('Promise'); } catch (e) {}"
                                   "try { app.setInterval('later = true', 10); ways.push('setInterval'); } catch (e) {}"
                                   "try { app.setTimeOut('later = true', 10); ways.push('setTimeOut'); } catch (e) {}"
                                   "try { setTimeout(function () { later = true; }, 10); ways.push('setTimeout'); } catch (e) {}"
                                   "found = ways.join(',');"));
    ASSERT_TRUE(doc().setValue(eingabe, QStringLiteral("1"), viewer::ValueOrigin::Script));
    QElapsedTimer t;
    t.start();
    QTest::qWait(100);
    EXPECT_LT(t.elapsed(), 1000);
    QJSEngine& engine = doc().scripts().engine();
    EXPECT_EQ(engine.evaluate(QStringLiteral("found")).toString(), QString());
    EXPECT_EQ(engine.evaluate(QStringLiteral("typeof later")).toString(), QStringLiteral("undefined"));
}

TEST_F(OrderFormTest, Committing_TellsTheActionsHowTheValueWasLeft)
{
    openOrder();
    const int datum = index(QStringLiteral("Bestelldatum"));
    // The validate action refuses a value naming the key that commits it:
    // Enter is 2, Tab 3, a value set by a script has none (0).
    doc().setAction(datum, QStringLiteral("Keystroke"), QString());
    doc().setAction(datum, QStringLiteral("Validate"), QStringLiteral("event.rc = event.value !== 'x' + event.commitKey;"));
    QLineEdit* e = editField(QStringLiteral("Bestelldatum"));
    ASSERT_NE(e, nullptr);
    QTest::keyClicks(e, QStringLiteral("x2"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Bestelldatum")), QString());
    e->setText(QStringLiteral("x3"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(value(QStringLiteral("Bestelldatum")), QStringLiteral("x3"));
    e->setText(QStringLiteral("x2"));
    QTest::keyClick(e, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(value(QStringLiteral("Bestelldatum")), QStringLiteral("x2"));
    set(QStringLiteral("Bestelldatum"), QStringLiteral("x0"));
    EXPECT_EQ(value(QStringLiteral("Bestelldatum")), QStringLiteral("x2"));
}

// ------------------------------------------------------------ save and flatten

struct KindCase {
    const char* name;
    TestForms::Kind kind;
};

class OrderFormWriteTest : public OrderFormTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OrderFormWriteTest, SavedAndReopened_ValuesStayPlainAndFieldsShowFormatted)
{
    openOrder(GetParam().kind);
    fillThroughBridge();
    const QString out = path(QStringLiteral("bestellung.pdf"));
    ASSERT_EQ(pddoc->Save(1, out), -1);
    avdoc->Close(-1);
    ASSERT_TRUE(openFile(out));
    EXPECT_EQ(value(QStringLiteral("Preis.1")), QStringLiteral("411.5"));
    EXPECT_EQ(value(QStringLiteral("Summe")), QStringLiteral("1239.5"));
    EXPECT_EQ(shown(QStringLiteral("Summe")), QStringLiteral("1.239,50 €"));
    EXPECT_EQ(shown(QStringLiteral("Bestelldatum")), QStringLiteral("31.12.2026"));
}

TEST_P(OrderFormWriteTest, Flattened_PageShowsTheFormattedAmounts)
{
    openOrder(GetParam().kind);
    fillThroughBridge();
    // The unformatted value is what a raw drawing would show.
    ASSERT_EQ(value(QStringLiteral("Betrag.1")), QStringLiteral("1234.5"));
    bridge->call(QStringLiteral("FlattenDoc"));
    const QString out = path(QStringLiteral("flach.pdf"));
    ASSERT_EQ(pddoc->Save(35, out), -1);
    const QString page1 = pageText(out, 0);
    for (const QString& s : {QStringLiteral("1.234,50 €"), QStringLiteral("411,50 €"), QStringLiteral("2,50 €"),
                             QStringLiteral("31.12.2026")})
        EXPECT_TRUE(page1.contains(s)) << s.toStdString() << " in " << page1.toStdString();
    EXPECT_FALSE(page1.contains(QStringLiteral("1234.5"))) << page1.toStdString();
    const QString page2 = pageText(out, 1);
    EXPECT_TRUE(page2.contains(QStringLiteral("1.239,50 €"))) << page2.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Forms, OrderFormWriteTest,
                         ::testing::Values(KindCase{"AppearancesWritten", TestForms::OrderForm},
                                           KindCase{"NeedAppearances", TestForms::OrderFormNeedAppearances}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Opening reads the fields of the pages a paint needs; the others follow
// when anything asks for the whole form, and every script sees all of them.
class PageByPageTest : public ViewerFixture {};

TEST_F(PageByPageTest, FirstPagePainted_ReadsOnlyItsFieldsAndScriptsStillFindEveryField)
{
    const QString file = writeForm(TestForms::CalculatedFields);
    std::shared_ptr<viewer::ViewerDocument> d = viewer::ViewerDocument::open(file);
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->renderPage(0, 72, 72).isNull());
    ASSERT_NE(d->knownField(34), nullptr);
    EXPECT_EQ(d->knownField(34)->name, QStringLiteral("Feld035"));
    EXPECT_EQ(d->knownField(35), nullptr);
    // Formatted with its event's target while the form is only partly read.
    EXPECT_EQ(d->shownText(0), QStringLiteral("1.234,50 €"));
    EXPECT_EQ(d->knownField(35), nullptr);

    viewer::ScriptHost::Event e;
    e.name = QStringLiteral("Format");
    e.type = QStringLiteral("Field");
    e.field = 0;
    e.value = QStringLiteral("1234.5");
    const viewer::ScriptHost::EventResult r = d->scripts().runEvent(
        QStringLiteral("event.value = this.numFields + '|' + this.getField('Feld699').value + '|' "
                       "+ event.target.name + '|' + this.getNthFieldName(699);"),
        e);
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(r.value.toString(), QStringLiteral("700|1234.5|Feld001|Feld700"));
    ASSERT_NE(d->knownField(699), nullptr);
    EXPECT_EQ(d->fieldIndex(QStringLiteral("Feld700")), 699);
    // The sum over fields of every page.
    EXPECT_TRUE(d->setValue(0, QStringLiteral("1"), viewer::ValueOrigin::Script));
    EXPECT_EQ(d->valueAsString(699), QStringLiteral("861682"));
}

TEST_F(PageByPageTest, FieldWithWidgetsOnSeveralPages_GetsItsValueEverywhere)
{
    const QString file = writeForm(TestForms::MultiWidget);
    std::shared_ptr<viewer::ViewerDocument> d = viewer::ViewerDocument::open(file);
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->renderPage(0, 72, 72).isNull());
    EXPECT_EQ(d->valueAsString(0), QStringLiteral("alt"));
    ASSERT_TRUE(d->setValue(0, QStringLiteral("neu"), viewer::ValueOrigin::Script));
    const viewer::FormFieldInfo* f = d->field(0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->widgets.size(), 3);
    const QString saved = path(QStringLiteral("mehrseitig.pdf"));
    ASSERT_TRUE(d->save(saved, true));
    std::shared_ptr<viewer::ViewerDocument> again = viewer::ViewerDocument::open(saved);
    ASSERT_NE(again, nullptr);
    const viewer::FormFieldInfo* g = again->field(0);
    ASSERT_NE(g, nullptr);
    for (int w : g->widgets)
        EXPECT_EQ(static_cast<Poppler::FormFieldText*>(again->widget(w)->poppler.get())->text(), QStringLiteral("neu"));
}

// --- a widget by its number ---------------------------------------------------------------

struct WidgetNameCase {
    const char* name;
    const char* asked; ///< the name given to getField
    const char* found; ///< the found field's name and value, "null" for none
};

void PrintTo(const WidgetNameCase& c, std::ostream* os) { *os << c.name; }

class WidgetByNumber : public ViewerFixture, public ::testing::WithParamInterface<WidgetNameCase> {};

TEST_P(WidgetByNumber, GetFieldGivesTheFieldOfAnExistingWidgetOnly)
{
    std::shared_ptr<viewer::ViewerDocument> d = viewer::ViewerDocument::open(writeForm(TestForms::CharacterBoxes));
    ASSERT_NE(d, nullptr);
    viewer::ScriptHost::Event e;
    e.name = QStringLiteral("Calculate");
    e.type = QStringLiteral("Field");
    e.field = d->fieldIndex(QStringLiteral("Pruefung"));
    const viewer::ScriptHost::EventResult r = d->scripts().runEvent(
        QStringLiteral("var f = this.getField(\"%1\"); event.value = f === null ? \"null\" : f.name + \"=\" + f.value;")
            .arg(QString::fromUtf8(GetParam().asked)),
        e);
    ASSERT_TRUE(r.ran) << r.error.toStdString();
    EXPECT_EQ(r.value.toString().toStdString(), std::string(GetParam().found));
}

INSTANTIATE_TEST_SUITE_P(Names, WidgetByNumber,
                         ::testing::Values(WidgetNameCase {"Field", "IBAN", "IBAN=DE12"},
                                           WidgetNameCase {"FirstBox", "IBAN.0", "IBAN=DE12"},
                                           WidgetNameCase {"LastBox", "IBAN.3", "IBAN=DE12"},
                                           WidgetNameCase {"PastTheLastBox", "IBAN.4", "null"},
                                           WidgetNameCase {"NoNumber", "IBAN.x", "null"},
                                           WidgetNameCase {"SignedNumber", "IBAN.+1", "null"},
                                           WidgetNameCase {"NothingAfterTheDot", "IBAN.", "null"},
                                           WidgetNameCase {"UnknownField", "BIC.0", "null"},
                                           WidgetNameCase {"FieldWithOneWidget", "Pruefung.0", "Pruefung="}),
                         fvtest::CaseName {});

// A calculation that gives other fields calculations of their own lengthens
// the order while it is worked through (once a use of freed memory): those
// already in it run as they are now, the new ones from the next change on.
TEST_F(PageByPageTest, CalculationAddingCalculations_TheNewOnesRunFromTheNextChange)
{
    std::shared_ptr<viewer::ViewerDocument> d = viewer::ViewerDocument::open(writeForm(TestForms::ManyFields));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->setAction(0, QStringLiteral("Calculate"),
                             QStringLiteral("for (var i = 2; i < 700; ++i)"
                                            "  getField('Feld' + ('00' + i).slice(-3)).setAction('Calculate', 'event.value = 7;');")));
    ASSERT_TRUE(d->setAction(1, QStringLiteral("Calculate"), QStringLiteral("event.value = 5;")));
    const int last = d->fieldIndex(QStringLiteral("Feld700"));
    ASSERT_TRUE(d->setValue(last, QStringLiteral("1"), viewer::ValueOrigin::Script));
    EXPECT_EQ(d->valueAsString(1), QStringLiteral("7"));
    EXPECT_EQ(d->valueAsString(2), QString());
    ASSERT_TRUE(d->setValue(last, QStringLiteral("2"), viewer::ValueOrigin::Script));
    EXPECT_EQ(d->valueAsString(2), QStringLiteral("7"));
    EXPECT_EQ(d->valueAsString(698), QStringLiteral("7"));
    EXPECT_FALSE(d->scripts().scriptsStopped());
}

TEST_F(PageByPageTest, CalculationReadingSingleBoxes_RunsWithoutErrorAndFollowsTheValue)
{
    std::shared_ptr<viewer::ViewerDocument> d = viewer::ViewerDocument::open(writeForm(TestForms::CharacterBoxes));
    ASSERT_NE(d, nullptr);
    const int iban = d->fieldIndex(QStringLiteral("IBAN"));
    const int pruefung = d->fieldIndex(QStringLiteral("Pruefung"));
    ASSERT_GE(iban, 0);
    ASSERT_GE(pruefung, 0);
    ASSERT_TRUE(d->setValue(iban, QStringLiteral("AT61"), viewer::ValueOrigin::Script));
    EXPECT_EQ(d->valueAsString(pruefung), QStringLiteral("AT61|true"));
}

} // namespace

} // namespace field_scripts_test
