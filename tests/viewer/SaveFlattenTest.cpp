/*
 * Tests that filling, saving, copying and flattening a form through the viewer keeps what the user
 * set. Each test opens a generated form through ViewerFixture, changes fields through the script
 * bridge and saves with pddoc->Save, which returns -1 on success and 0 on failure here. The
 * written file is then checked in one of two ways: by reopening it in the same window with reopen,
 * or by reading it independently with Poppler through pageText and formType. Button tests go
 * through ButtonFixture, which notes each widget's on-state and place before flattening and then
 * counts dark pixels in the middle of each place on the printed page.
 */
#include "ViewerFixture.h"
#include "support/CasePrinter.h"
#include "support/ScopedWriteFailure.h"

#include "platform/AtomicFile.h"
#include "platform/RuntimeError.h"
#include "viewer/ViewerError.h"
#include "viewer/ViewerFlags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>

#include <poppler-qt6.h>

#include <optional>

namespace save_flatten_test {

using namespace fvtest;

namespace {

using fvtest::PrintTo;

// Loads the file afresh with Poppler, apart from the viewer, and returns the whole page's text (an
// empty rectangle asks for all of it).
QString pageText(const QString& file, int page)
{
    auto doc = Poppler::Document::load(file);
    // An unloadable file or a page index at or past the page count gives an empty string, so a
    // later contains check fails instead of reading past the end.
    if (!doc || page >= doc->numPages())
        return QString();
    return doc->page(page)->text(QRectF());
}

// Reads the form type as Poppler sees it in the saved file; a file that does not load also reads
// as NoForm.
Poppler::Document::FormType formType(const QString& file)
{
    auto doc = Poppler::Document::load(file);
    return doc ? doc->formType() : Poppler::Document::NoForm;
}

// One field name and the value written to it; after a round trip the value is compared through
// toString against valueAsString.
struct Entry {
    QString field;
    QVariant value;
};

// Every kind of field with texts that need more than ASCII.
const QList<Entry> kFullFormEntries = {
    {QStringLiteral("Name"), QStringLiteral("Grüße aus Köln €")},
    {QStringLiteral("Bemerkung"), QStringLiteral("Zeile eins\rZeile zwei äöüß")},
    {QStringLiteral("Zustimmung"), QStringLiteral("Ja")},
    {QStringLiteral("Zahlart"), QStringLiteral("Rechnung")},
    {QStringLiteral("Land"), QStringLiteral("Österreich")},
    {QStringLiteral("Anlagen"), QStringLiteral("Vollmacht")},
    {QStringLiteral("Betrag"), QStringLiteral("12,50 €")},
    {QStringLiteral("Datum"), QStringLiteral("31.12.2024")},
    {QStringLiteral("Ort"), QStringLiteral("Düsseldorf")},
    {QStringLiteral("Anzahl"), QStringLiteral("3")},
    {QStringLiteral("Einzelpreis"), QStringLiteral("2.5")},
};

class SaveFlattenTest : public ViewerFixture {
protected:
    // Writes the entries through the bridge in list order, setting the "Value" property of each
    // named field.
    void fill(const QList<Entry>& entries)
    {
        for (const Entry& e : entries)
            bridge->field(e.field)->set(QStringLiteral("Value"), e.value);
    }

    // Compares values as the form shows them as text, so numbers such as "3" and "2.5" are checked
    // without caring for their stored type.
    QString valueAsString(const QString& field)
    {
        return bridge->field(field)->get(QStringLiteral("valueAsString")).toString();
    }

    /// Closes the open document and opens `file` in the same window.
    void reopen(const QString& file)
    {
        // The fixture's bridge and pddoc handles belong to the document being closed, so they are
        // dropped before Close; openFile then fills both again from the new document.
        bridge.reset();
        pddoc.reset();
        avdoc->Close(-1);
        // A failed ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(openFile(file));
        ASSERT_NE(bridge, nullptr);
    }
};

TEST_F(SaveFlattenTest, FilledForm_SavedAndReopened_KeepsEveryValue)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    fill(kFullFormEntries);
    const QString out = path(QStringLiteral("ausgefuellt.pdf"));
    // In these tests flag 35 writes a copy and flag 1 a plain save, as the change-flag and
    // file-name tests below show.
    ASSERT_EQ(pddoc->Save(35, out), -1);
    reopen(out);
    for (const Entry& e : kFullFormEntries)
        EXPECT_EQ(valueAsString(e.field), e.value.toString()) << e.field.toStdString();
    // Gesamt is never written by the test; its expected 7.5 equals Anzahl 3 times Einzelpreis 2.5,
    // so a value the form derives from others must also come back after reopening.
    EXPECT_EQ(valueAsString(QStringLiteral("Gesamt")), QStringLiteral("7.5"));
}

TEST_F(SaveFlattenTest, DisplayReadOnlyAndFillColour_SurviveSaving)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    // Four fields with four different display values, 0 to 3, so a save that mixed them up or kept
    // only one would show.
    const QList<std::pair<QString, int>> displays = {
        {QStringLiteral("Name"), 1}, {QStringLiteral("Intern"), 0},
        {QStringLiteral("Betrag"), 3}, {QStringLiteral("Datum"), 2}};
    for (const auto& [name, display] : displays)
        bridge->field(name)->set(QStringLiteral("display"), display);
    bridge->field(QStringLiteral("Ort"))->set(QStringLiteral("readonly"), true);
    // Clearing the flag is checked too, not only setting it, so the saved file must record a
    // change in either direction.
    bridge->field(QStringLiteral("Kundennummer"))->set(QStringLiteral("readonly"), false);
    // The colour is given with doubles and read back with 0 and 1 in the expected list.
    bridge->field(QStringLiteral("Ort"))->set(QStringLiteral("fillColor"), QVariantList{QStringLiteral("RGB"), 0.0, 0.5, 1.0});
    const QString out = path(QStringLiteral("anzeige.pdf"));
    ASSERT_EQ(pddoc->Save(35, out), -1);
    reopen(out);
    for (const auto& [name, display] : displays)
        EXPECT_EQ(bridge->field(name)->get(QStringLiteral("display")).toInt(), display) << name.toStdString();
    EXPECT_TRUE(bridge->field(QStringLiteral("Ort"))->get(QStringLiteral("readonly")).toBool());
    EXPECT_FALSE(bridge->field(QStringLiteral("Kundennummer"))->get(QStringLiteral("readonly")).toBool());
    EXPECT_EQ(bridge->field(QStringLiteral("Ort"))->get(QStringLiteral("fillColor")),
              QVariant(QVariantList{QStringLiteral("RGB"), 0, 0.5, 1}));
}

// A copy is a step of somebody else's save (a form file's, an output's): the
// document's own file still lacks the entry, so the copy leaves it unsaved.
// Clearing the flags there let a later failure of the real save count as saved.
TEST_F(SaveFlattenTest, SaveCopy_KeepsTheChangeFlags_SaveWithoutCopyClearsThem)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("Eva"));
    const int changed = viewer::DocFlags::NeedsSave | viewer::DocFlags::Modified;
    // Makes sure the edit raised at least one change flag, otherwise the equality check after the
    // copy would prove nothing.
    ASSERT_NE(pddoc->GetFlags() & changed, 0);
    ASSERT_EQ(pddoc->Save(35, path(QStringLiteral("kopie.pdf"))), -1);
    // Both flags must still be set after the copy, not just one of them.
    EXPECT_EQ(pddoc->GetFlags() & changed, changed);
    ASSERT_EQ(pddoc->Save(1, path(QStringLiteral("neu.pdf"))), -1);
    // A plain save to a new file clears both flags.
    EXPECT_EQ(pddoc->GetFlags() & changed, 0);
}

TEST_F(SaveFlattenTest, SaveCopy_KeepsTheFileName_SaveWithoutCopyTakesTheTarget)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    ASSERT_EQ(pddoc->Save(35, path(QStringLiteral("kopie.pdf"))), -1);
    // GetFileName gives the bare file name; "form.pdf" is the default name writeForm uses.
    EXPECT_EQ(pddoc->GetFileName(), QStringLiteral("form.pdf"));
    ASSERT_EQ(pddoc->Save(1, path(QStringLiteral("neu.pdf"))), -1);
    EXPECT_EQ(pddoc->GetFileName(), QStringLiteral("neu.pdf"));
}

TEST_F(SaveFlattenTest, SaveOntoTheOpenFile_WritesACompleteDocument)
{
    const QString file = writeForm(TestForms::OnePage);
    ASSERT_TRUE(openFile(file));
    bridge->field(QStringLiteral("Nachname"))->set(QStringLiteral("value"), QStringLiteral("Schäfer"));
    // The target is the very file the document is open from.
    ASSERT_EQ(pddoc->Save(35, file), -1);
    // The open document still renders from its own bytes.
    EXPECT_FALSE(doc().renderPage(0, 36, 36).isNull());
    reopen(file);
    EXPECT_EQ(valueAsString(QStringLiteral("Nachname")), QStringLiteral("Schäfer"));
}

TEST_F(SaveFlattenTest, SaveToAnUnwritablePlace_FailsAndWritesNothing)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    const QString target = path(QStringLiteral("fehlt/ordner/ziel.pdf"));
    // Starting at -1 shows the call really wrote an error number into the out-parameter.
    int error = -1;
    EXPECT_EQ(pddoc->Save(35, target, &error), 0);
    EXPECT_EQ(error, platform::Err::PathNotFound) << "the caller names why";
    EXPECT_FALSE(QFileInfo::exists(target));
    // An empty path fails as well, here without asking for the reason.
    EXPECT_EQ(pddoc->Save(35, QString()), 0);
}

TEST_F(SaveFlattenTest, SaveOntoAFullDisk_NamesTheFullDiskAndKeepsTheDocumentUnsaved)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("Eva"));
    const QString target = path(QStringLiteral("voll.pdf"));
    int error = -1;
    {
        // Write failures are forced only inside this block; the seam ends with the scope before
        // the checks below.
        const platform::ScopedWriteFailure full(100);
        EXPECT_EQ(pddoc->Save(1, target, &error), 0);
    }
    EXPECT_EQ(error, platform::Err::DiskFull);
    EXPECT_FALSE(QFileInfo::exists(target));
    // A plain save that fails must leave the document unsaved and keep its old file name, unlike
    // the successful plain save in the file-name test.
    EXPECT_NE(pddoc->GetFlags() & viewer::DocFlags::Modified, 0);
    EXPECT_EQ(pddoc->GetFileName(), QStringLiteral("form.pdf"));
}

TEST_F(SaveFlattenTest, FailedSave_LeavesAnExistingTargetUntouched)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    const QString target = path(QStringLiteral("schreibgeschuetzt"));
    QDir().mkpath(target);
    const QString file = target + QStringLiteral("/ziel.pdf");
    // The target already holds the three bytes "alt", so any partial or replaced write would
    // change what is read back.
    writeFile(QStringLiteral("schreibgeschuetzt/ziel.pdf"), "alt");
    // The folder is made read-only so that writing into it fails.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Rights that ignore folder permissions (root, as in CI) still meet a
    // write that fails: the one the write-failure seam refuses.
    std::optional<platform::ScopedWriteFailure> refused;
    // When the folder is still writable despite the permissions, the write-failure seam is armed
    // instead so the save still fails; the optional keeps it alive until the end of the test.
    if (QFileInfo(target).isWritable())
        refused.emplace(0);
    // EXPECT rather than ASSERT, so the permissions are given back on the next line even when the
    // save wrongly succeeds.
    EXPECT_EQ(pddoc->Save(35, file), 0);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readFile(file), QByteArray("alt"));
}

TEST_F(SaveFlattenTest, Flatten_LeavesNoFieldsAndShowsThePrintedValues)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    fill(kFullFormEntries);
    bridge->call(QStringLiteral("FlattenDoc"));
    // After flattening, the bridge reports no fields and the document counts as modified, so it is
    // worth saving.
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 0);
    EXPECT_NE(pddoc->GetFlags() & viewer::DocFlags::Modified, 0);
    const QString out = path(QStringLiteral("flach.pdf"));
    // The flattened document is saved as a copy and checked with Poppler, not by reopening in the
    // viewer.
    ASSERT_EQ(pddoc->Save(35, out), -1);

    // No form is left in the written file; only page content remains.
    EXPECT_EQ(formType(out), Poppler::Document::NoForm);
    const QString page1 = pageText(out, 0);
    // "K-4711" and "intern" are not written by the test, so they come from values the form already
    // holds and must be drawn just like the filled ones.
    for (const QString& shown : {QStringLiteral("Grüße aus Köln €"), QStringLiteral("Zeile zwei äöüß"),
                                 QStringLiteral("Österreich"), QStringLiteral("12,50 €"), QStringLiteral("K-4711"),
                                 QStringLiteral("Vollmacht"), QStringLiteral("intern")})
        EXPECT_TRUE(page1.contains(shown)) << shown.toStdString() << " in " << page1.toStdString();
    // Hidden and not printed fields do not become page content.
    EXPECT_FALSE(page1.contains(QStringLiteral("geheim")));
    // "geheim" and "ENTWURF" come from fields the form hides or keeps off the printout, which must
    // not become page content.
    EXPECT_FALSE(page1.contains(QStringLiteral("ENTWURF")));
    // Ort sits on the second page (index 1) and Gesamt with 7.5 on the third, so flattening must
    // reach every page, not just the first.
    EXPECT_TRUE(pageText(out, 1).contains(QStringLiteral("Düsseldorf")));
    EXPECT_TRUE(pageText(out, 2).contains(QStringLiteral("7.5")));
}

TEST_F(SaveFlattenTest, Flatten_FormSavedByOtherPrograms_KeepsItsAppearances)
{
    ASSERT_TRUE(open(TestForms::WithAppearances));
    // These values come from the file as it was saved elsewhere, before anything is changed.
    EXPECT_EQ(valueAsString(QStringLiteral("Firma")), QStringLiteral("Müller & Söhne €"));
    EXPECT_EQ(valueAsString(QStringLiteral("Kunde")), QStringLiteral("Ja"));
    EXPECT_EQ(valueAsString(QStringLiteral("Versand")), QStringLiteral("Abholung"));
    EXPECT_EQ(bridge->field(QStringLiteral("Stempel"))->get(QStringLiteral("display")).toInt(), 3);
    bridge->field(QStringLiteral("Notiz"))->set(QStringLiteral("value"), QStringLiteral("Lieferung über Tor 3"));
    bridge->call(QStringLiteral("flattenDoc"));
    const QString out = path(QStringLiteral("flach.pdf"));
    ASSERT_EQ(pddoc->Save(35, out), -1);
    const QString text = pageText(out, 0);
    // "Hauptstraße 1" and "GEPRÜFT" are never set by the test, so only the file's own appearances
    // can put them on the page; the changed Notiz must show as well.
    for (const QString& shown : {QStringLiteral("Müller & Söhne €"), QStringLiteral("Hauptstraße 1"),
                                 QStringLiteral("Lieferung über Tor 3"), QStringLiteral("GEPRÜFT")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " in " << text.toStdString();
}

TEST_F(SaveFlattenTest, FieldHandles_AfterFlattening_FailWithObjectNotSet)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    // The handle is taken before flattening, so it outlives the field it refers to.
    auto f = bridge->field(QStringLiteral("Vorname"));
    bridge->call(QStringLiteral("FlattenDoc"));
    EXPECT_FALSE(f->isValid());
    try {
        f->get(QStringLiteral("value"));
        // Reached only if the read did not throw.
        FAIL() << "no error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), viewer::ViewerError::ObjectNotSet);
    }
    // The form's functions are still there.
    EXPECT_EQ(bridge->call(QStringLiteral("GetMadeForVersion")).toString(), QStringLiteral("7;8;9;10;11"));
}

TEST_F(SaveFlattenTest, FormThatForbidsIt_SaysSo)
{
    ASSERT_TRUE(open(TestForms::NotAllowed));
    // Both answers come from the form's own settings and are compared as QVariant, so a non-bool
    // false would not pass.
    EXPECT_EQ(bridge->call(QStringLiteral("FlattenEnabled")), QVariant(false));
    EXPECT_EQ(bridge->call(QStringLiteral("PDFOutputEnabled")), QVariant(false));
}

TEST_F(SaveFlattenTest, PlainDocument_SavesAllPages)
{
    ASSERT_TRUE(open(TestForms::Plain));
    EXPECT_EQ(bridge->get(QStringLiteral("numFields")).toInt(), 0);
    const QString out = path(QStringLiteral("kopie.pdf"));
    ASSERT_EQ(pddoc->Save(35, out), -1);
    // The text of the second page shows that every page was written, not only the first.
    EXPECT_TRUE(pageText(out, 1).contains(QStringLiteral("Zweite Seite.")));
}

TEST_F(SaveFlattenTest, ReaderMode_OffersNoBridgeAndCannotSaveOrFlatten)
{
    // The identity is reset by the fixture's TearDown, so reader mode does not carry over to other
    // tests.
    viewer::ViewerApp::setIdentity({true, QStringLiteral("11.0.0"), QStringLiteral("DEU")});
    ASSERT_TRUE(open(TestForms::OnePage));
    // No bridge is offered at all, so the test cannot go through bridge and uses the document's
    // script host directly below.
    EXPECT_EQ(pddoc->GetJSObject(), nullptr);
    EXPECT_EQ(pddoc->Save(35, path(QStringLiteral("kopie.pdf"))), 0);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("kopie.pdf"))));
    // The form's own script may try; the reader refuses and the fields stay.
    auto& host = doc().scripts();
    EXPECT_THROW(host.call(host.docProxy(), QStringLiteral("FlattenDoc"), {}), platform::RuntimeError);
    // The refused flatten leaves all four fields of the form in place.
    EXPECT_EQ(doc().fieldCount(), 4);
}

// A check box or radio group set to a value, the page rendered or not
// before saving (the viewer paints after every click), on a form that asks
// for appearances made from the values and on one that keeps its own.
enum class Paint { Never,
                   // Rendered once before the value is set, so any appearance cached by that paint
                   // is from the old state.
                   BeforeSetting,
                   // Rendered after the value is set, as the viewer does after a click.
                   AfterSetting };

// One button case: the form kind, the field, the value to set and when the page is painted.
struct ButtonCase {
    const char* name;
    TestForms::Kind kind;
    QString field;
    QString value;
    Paint paint;
};

// Shared by both button tests: checks the printed marks after flattening.
class ButtonFixture : public SaveFlattenTest {
protected:
    /// Flattens the form and expects a mark in the widget of `field` whose
    /// on-state is `value`, and none in its other widgets.
    void expectFlattenedMarks(const QString& field, const QString& value)
    {
        // The field must exist in the form; a missing name ends the helper here.
        const viewer::FormFieldInfo* f = doc().field(doc().fieldIndex(field));
        ASSERT_NE(f, nullptr);
        QStringList states;
        QList<std::pair<int, QRectF>> places;
        // States and places are collected before flattening, because a flattened document has no
        // fields left to ask.
        for (int w : f->widgets) {
            states.append(doc().widget(w)->onState);
            places.append({doc().widget(w)->page, doc().widget(w)->rect});
        }
        doc().flatten();
        // One dark-pixel count per widget, in the same order as states.
        const QList<int> dark = marks(places);
        ASSERT_EQ(dark.size(), states.size());
        for (qsizetype i = 0; i < states.size(); ++i) {
            // A widget whose on-state equals the value needs more than 20 dark pixels; every other
            // widget must have none. With the value "Off" no on-state matches, so all widgets must
            // stay blank.
            if (states.at(i) == value)
                EXPECT_GT(dark.at(i), 20) << "widget " << i << " (" << states.at(i).toStdString() << ") not marked";
            else
                EXPECT_EQ(dark.at(i), 0) << "widget " << i << " (" << states.at(i).toStdString() << ") marked";
        }
    }

    /// Dark pixels in the middle of each place on the printed page, where
    /// the mark of a set button sits and no border reaches.
    QList<int> marks(const QList<std::pair<int, QRectF>>& places)
    {
        // 144 dpi gives enough pixels inside small check boxes for the threshold of 20.
        constexpr double kDpi = 144;
        QList<int> out;
        for (const auto& [page, rect] : places) {
            const QImage image = doc()
                                     .renderPage(page, kDpi, kDpi, viewer::ViewerDocument::Purpose::Print)
                                     .convertToFormat(QImage::Format_Grayscale8);
            // The rectangle is taken as fractions of the page, so multiplying by the image size
            // gives pixels. Example: x 0.1 and width 0.04 on an image 1224 pixels wide give a
            // middle starting at 134.64 and 24.48 wide; toAlignedRect rounds this outward, and the
            // intersection keeps the scan inside the image.
            const QRect middle = QRectF((rect.x() + rect.width() * 0.25) * image.width(),
                                        (rect.y() + rect.height() * 0.25) * image.height(),
                                        rect.width() * 0.5 * image.width(), rect.height() * 0.5 * image.height())
                                     .toAlignedRect()
                                     .intersected(image.rect());
            int dark = 0;
            for (int y = middle.top(); y <= middle.bottom(); ++y) {
                const uchar* line = image.constScanLine(y);
                for (int x = middle.left(); x <= middle.right(); ++x)
                    dark += line[x] < 128 ? 1 : 0;
            }
            out.append(dark);
        }
        return out;
    }
};

class ButtonStateTest : public ButtonFixture, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonStateTest, SavedAndReopened_KeepsTheValueAndPrintsTheSetWidgetMarked)
{
    const ButtonCase& c = GetParam();
    ASSERT_TRUE(open(c.kind));
    // The paint happens before the value is set, so the appearance it caches shows the old state.
    if (c.paint == Paint::BeforeSetting) {
        ASSERT_FALSE(doc().renderPage(0, 72, 72).isNull());
    }
    bridge->field(c.field)->set(QStringLiteral("value"), c.value);
    if (c.paint == Paint::AfterSetting) {
        ASSERT_FALSE(doc().renderPage(0, 72, 72).isNull());
    }
    const QString out = path(QStringLiteral("gespeichert.pdf"));
    ASSERT_EQ(pddoc->Save(35, out), -1);
    reopen(out);
    EXPECT_EQ(valueAsString(c.field), c.value);
    const viewer::FormFieldInfo* f = doc().field(doc().fieldIndex(c.field));
    ASSERT_NE(f, nullptr);
    QStringList states;
    for (int w : f->widgets)
        states.append(doc().widget(w)->onState);
    // The widgets' on-state names must survive saving in the order TestForms lists for this field.
    EXPECT_EQ(states, TestForms::buttonStates(c.kind).value(c.field));
    // Cases that painted before saving paint again after reopening, so a cached appearance is also
    // in play at flattening.
    if (c.paint != Paint::Never) {
        ASSERT_FALSE(doc().renderPage(0, 72, 72).isNull());
    }
    expectFlattenedMarks(c.field, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonStateTest,
    ::testing::Values(
        ButtonCase {"CheckBoxFromValues", TestForms::NarrowAutoSize, QStringLiteral("Ledig"), QStringLiteral("Ja"),
                    Paint::Never},
        ButtonCase {"CheckBoxFromValuesPainted", TestForms::NarrowAutoSize, QStringLiteral("Ledig"),
                    QStringLiteral("Ja"), Paint::AfterSetting},
        ButtonCase {"CheckBoxFromValuesPaintedFirst", TestForms::NarrowAutoSize, QStringLiteral("Ledig"),
                    QStringLiteral("Ja"), Paint::BeforeSetting},
        ButtonCase {"CheckBoxFromValuesOnAtOpeningPainted", TestForms::EscapedNames, QStringLiteral("Hinweis"),
                    QStringLiteral("trifft zu"), Paint::AfterSetting},
        ButtonCase {"CheckBoxFromValuesClearedPainted", TestForms::EscapedNames, QStringLiteral("Hinweis"),
                    QStringLiteral("Off"), Paint::AfterSetting},
        ButtonCase {"NumberedCheckBoxFromValuesPainted", TestForms::EscapedNames, QStringLiteral("AGB"),
                    QStringLiteral("gelesen & akzeptiert"), Paint::AfterSetting},
        ButtonCase {"RadioFromValues", TestForms::EscapedNames, QStringLiteral("Auswahl"), QStringLiteral("Ja"),
                    Paint::Never},
        ButtonCase {"RadioFromValuesPainted", TestForms::EscapedNames, QStringLiteral("Auswahl"), QStringLiteral("Ja"),
                    Paint::AfterSetting},
        ButtonCase {"RadioFromValuesPaintedFirst", TestForms::EscapedNames, QStringLiteral("Auswahl"),
                    QStringLiteral("Ja"), Paint::BeforeSetting},
        ButtonCase {"NumberedRadioFromValuesPainted", TestForms::EscapedNames, QStringLiteral("Zahlung"),
                    QStringLiteral("bar"), Paint::AfterSetting},
        ButtonCase {"CheckBoxOwnAppearances", TestForms::OnePage, QStringLiteral("Ledig"), QStringLiteral("Ja"),
                    Paint::Never},
        ButtonCase {"CheckBoxOwnAppearancesPainted", TestForms::OnePage, QStringLiteral("Ledig"), QStringLiteral("Ja"),
                    Paint::AfterSetting},
        ButtonCase {"CheckBoxClearedOwnAppearancesPainted", TestForms::WithAppearances, QStringLiteral("Kunde"),
                    QStringLiteral("Off"), Paint::AfterSetting},
        ButtonCase {"RadioOwnAppearances", TestForms::WithAppearances, QStringLiteral("Versand"), QStringLiteral("Post"),
                    Paint::Never},
        ButtonCase {"RadioOwnAppearancesPainted", TestForms::WithAppearances, QStringLiteral("Versand"),
                    QStringLiteral("Post"), Paint::AfterSetting}),
    fvtest::CaseName {});

// A value changed again after a paint, then the form flattened unsaved.
struct ChangedCase {
    // The value set and painted first, then the last value set after the paint without another
    // render.
    const char* name;
    TestForms::Kind kind;
    QString field;
    QString painted;
    QString last;
};

class ButtonChangedAfterPaintTest : public ButtonFixture, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ButtonChangedAfterPaintTest, Flattened_MarksOnlyTheWidgetOfTheLastValue)
{
    const ChangedCase& c = GetParam();
    ASSERT_TRUE(open(c.kind));
    bridge->field(c.field)->set(QStringLiteral("value"), c.painted);
    ASSERT_FALSE(doc().renderPage(0, 72, 72).isNull());
    bridge->field(c.field)->set(QStringLiteral("value"), c.last);
    // Only the last value's widget may be marked; for "Off" none may be, so an appearance kept
    // from the earlier paint fails here.
    expectFlattenedMarks(c.field, c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ButtonChangedAfterPaintTest,
    ::testing::Values(
        ChangedCase {"CheckBoxCleared", TestForms::NarrowAutoSize, QStringLiteral("Ledig"), QStringLiteral("Ja"),
                     QStringLiteral("Off")},
        ChangedCase {"RadioMoved", TestForms::EscapedNames, QStringLiteral("Auswahl"), QStringLiteral("Ja"),
                     QStringLiteral("非常")},
        ChangedCase {"NumberedRadioMoved", TestForms::EscapedNames, QStringLiteral("Zahlung"), QStringLiteral("bar"),
                     QStringLiteral("Überweisung")},
        ChangedCase {"RadioOwnAppearancesMoved", TestForms::WithAppearances, QStringLiteral("Versand"),
                     QStringLiteral("Post"), QStringLiteral("Abholung")}),
    fvtest::CaseName {});

} // namespace

} // namespace save_flatten_test
