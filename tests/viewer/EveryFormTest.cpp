/*
 * Runs every test form through the viewer in one parameterized test. Each form is opened and its
 * field names and page count are checked against TestForms. Scripted kinds have their form
 * functions called. Every fillable text field gets a numbered value, the document is saved and
 * reopened to see the values kept, and a form that allows it is flattened and read back with
 * Poppler. Finally the document is printed silently to a file whose page count is checked. The
 * fixture lowers the print resolution for the test and sets it back afterwards.
 */
#include "ViewerFixture.h"

#include <poppler-qt6.h>

namespace every_form_test {

using namespace fvtest;

namespace {

// Every test form through the whole road: open in the window, fill, call the
// form's functions, save, reopen, flatten, print.
class EveryFormTest : public ViewerFixture, public ::testing::WithParamInterface<TestForms::Kind> {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // Set before anything prints; TearDown sets 300 back so tests run later in the process see
        // that value again.
        viewer::ViewerPrinting::setMaxResolution(72);
    }
    void TearDown() override
    {
        // Put back before the fixture's own teardown runs.
        viewer::ViewerPrinting::setMaxResolution(300);
        ViewerFixture::TearDown();
    }

    // Text fields a user can fill: shown, editable, not the command field.
    QStringList fillableTexts()
    {
        QStringList names;
        for (int i = 0; i < doc().fieldCount(); ++i) {
            const auto* f = doc().field(i);
            // Keeps only text fields whose display value is 0 or 2, which leaves out every other
            // display value and the FunctionCall field by name.
            if (f->kind == viewer::FieldKind::Text && !doc().readOnly(i) && f->name != QStringLiteral("FunctionCall")
                && (f->display == 0 || f->display == 2))
                names.append(f->name);
        }
        return names;
    }
};

TEST_P(EveryFormTest, Form_FilledSavedReopenedFlattenedAndPrinted)
{
    const TestForms::Kind kind = GetParam();
    ASSERT_TRUE(open(kind));
    ASSERT_NE(bridge, nullptr);
    const QStringList names = TestForms::fieldNames(kind);
    // Asserted, not expected, so that the name loop below cannot ask past the bridge's field
    // count.
    ASSERT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(bridge->call(QStringLiteral("getNthFieldName"), {i}).toString(), names.at(i));
    EXPECT_EQ(pddoc->GetNumPages(), TestForms::pageCount(kind));

    // Plain is the only kind without scripts; only the other kinds are asked for their version,
    // last field name and actions.
    const bool scripted = kind != TestForms::Plain;
    if (scripted) {
        EXPECT_EQ(bridge->call(QStringLiteral("GetMadeForVersion")).toString(), QStringLiteral("7;8;9;10;11"));
        EXPECT_EQ(bridge->call(QStringLiteral("GetLastFieldName")).toString(), QStringLiteral("*"));
        bridge->call(QStringLiteral("QMBSetAction"),
                     {QStringLiteral("OnBlur"), QStringLiteral("Verlassen = true;"), QString(), names.first()});
    }

    const QStringList texts = fillableTexts();
    QStringList notPrinted;
    // Fields with display 2 are taken before filling; the flatten check below expects their text
    // not to reach the page.
    for (const QString& t : texts)
        if (doc().display(doc().fieldIndex(t)) == 2)
            notPrinted.append(t);
    for (int i = 0; i < texts.size(); ++i)
        bridge->field(texts.at(i))->set(QStringLiteral("value"), QStringLiteral("Wert %1 äöü €").arg(i));
    if (!texts.isEmpty()) {
        // Before any focus the form answers "*" for the last field name; after focusing it must
        // answer this field's name.
        bridge->field(texts.first())->call(QStringLiteral("setFocus"));
        EXPECT_EQ(bridge->call(QStringLiteral("GetLastFieldName")).toString(), texts.first());
    }

    const QString saved = path(QStringLiteral("gespeichert.pdf"));
    ASSERT_EQ(pddoc->Save(35, saved), -1);
    // Both handles are dropped so that openFile sets them anew for the saved file.
    bridge.reset();
    pddoc.reset();
    ASSERT_TRUE(openFile(saved));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(bridge->field(texts.at(i))->get(QStringLiteral("valueAsString")).toString(),
                  QStringLiteral("Wert %1 äöü €").arg(i));

    // Flattening is tried only when the form's own function reports it enabled.
    if (scripted && bridge->call(QStringLiteral("FlattenEnabled")).toBool()) {
        bridge->call(QStringLiteral("FlattenDoc"));
        EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 0);
        const QString flat = path(QStringLiteral("flach.pdf"));
        ASSERT_EQ(pddoc->Save(35, flat), -1);
        auto check = Poppler::Document::load(flat);
        ASSERT_TRUE(check);
        QString all;
        for (int p = 0; p < check->numPages(); ++p)
            all += check->page(p)->text(QRectF());
        // What prints becomes page content; what is only shown goes.
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(all.contains(QStringLiteral("Wert %1 äöü €").arg(i)), !notPrinted.contains(texts.at(i)))
                << texts.at(i).toStdString();
    }

    const QString printed = path(QStringLiteral("druck.pdf"));
    viewer::ViewerPrinting::setOutputFile(printed);
    // Goes to the file set just before; the printed page count must then equal the form's own.
    ASSERT_EQ(avdoc->PrintPagesSilentEx(0, -1, 2, 0, 1, 0, 0, 0, -3), -1);
    auto out = Poppler::Document::load(printed);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->numPages(), TestForms::pageCount(kind));
}

// Test names come from TestForms::name, one per form kind.
INSTANTIATE_TEST_SUITE_P(Forms, EveryFormTest,
                         ::testing::Values(TestForms::FullForm, TestForms::OnePage, TestForms::TenPages,
                                           TestForms::NotAllowed, TestForms::WithAppearances, TestForms::Plain),
                         [](const auto& info) { return TestForms::name(info.param).toStdString(); });

} // namespace

} // namespace every_form_test
