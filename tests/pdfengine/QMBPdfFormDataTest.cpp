/*
 * Tests how the PDF engine writes form field data to encrypted data files, reads it back and saves
 * templates. The FormData fixture builds on FieldsViewFixture, installs its own cipher keys and
 * logs each write and read progress signal as a short text holding only bare file names. fillIn
 * and changeEverything put the FullForm fields into two distinct states, which state() captures as
 * values, display flags and encoded fill colours. Tests write with DocWriteFieldsToFile, change
 * the form, read with DocReadFieldsFromFile and compare states; parameterised suites damage a good
 * file in set ways or round-trip values through forms written by other programs.
 */
#include "FieldsViewFixture.h"

#include "datastore/CipherKeys.h"
#include "datastore/FormDataFile.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "pdfengine/BridgeAccess.h"
#include "platform/AtomicFile.h"
#include "startup/MainWindowRoles.h"
#include "support/CasePrinter.h"
#include "support/RoleDefaults.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"
#include "viewer/JsField.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace qmb_pdf_form_data_test {

namespace {

// These keys are installed in SetUp. encrypted() and the direct decrypts in the tests use
// kFileKey, so files built by hand match what the engine reads.
const QString kFileKey = QStringLiteral("TestFileKey-0123456789");
const QString kPasswordKey = QStringLiteral("TestPasswordKey-0123456789abcdefghijklm");

// Counts what the form-data members ask of the main window.
class RecordingWindow : public fvtest::WindowFrameDefaults {
public:
    // Records each call in order, so a test can check that the window is disabled and later
    // enabled again around a write, and which pointers were set.
    void Enabled(bool enabled) override { enabledCalls << enabled; }
    void MousePointer(qint32 pointer) override { pointers << pointer; }
    QList<bool> enabledCalls;
    QList<qint32> pointers;
};

class FormData : public fvtest::FieldsViewFixture {
protected:
    void SetUp() override
    {
        FieldsViewFixture::SetUp();
        CipherKeys::setKeys(kFileKey, kPasswordKey);
        ResetFVF();
        // Only the file name is logged, so the expected lines do not depend on the test folder's
        // path.
        QObject::connect(pdf.get(), &QMBPdf::AcroWriteDataStart,
                         [this](const QString& f) { log << QStringLiteral("WriteStart ") + QFileInfo(f).fileName(); });
        QObject::connect(pdf.get(), &QMBPdf::AcroWriteDataCount,
                         [this](qint32 i, qint32 n) { log << QStringLiteral("WriteCount %1 %2").arg(i).arg(n); });
        QObject::connect(pdf.get(), &QMBPdf::AcroWriteDataFinished, [this](const QString& f, qint32 n) {
            log << QStringLiteral("WriteFinished %1 %2").arg(QFileInfo(f).fileName()).arg(n);
        });
        QObject::connect(pdf.get(), &QMBPdf::AcroReadDataStart, [this](const QString& f, qint32 n) {
            log << QStringLiteral("ReadStart %1 %2").arg(QFileInfo(f).fileName()).arg(n);
        });
        QObject::connect(pdf.get(), &QMBPdf::AcroReadDataCount,
                         [this](qint32 i, qint32 n) { log << QStringLiteral("ReadCount %1 %2").arg(i).arg(n); });
        QObject::connect(pdf.get(), &QMBPdf::AcroReadDataFinished, [this](const QString& f, qint32 applied, qint32 n) {
            log << QStringLiteral("ReadFinished %1 %2 %3").arg(QFileInfo(f).fileName()).arg(applied).arg(n);
            // Keeps the applied count of the last finished read, so tests can check it beside the
            // log.
            lastApplied = applied;
        });
    }

    void TearDown() override
    {
        ResetFVF();
        CipherKeys::reset();
        FieldsViewFixture::TearDown();
    }

    // Goes through BridgeAccess on pdf->AcroJSO, because fill colour has no engine getter of its
    // own in these tests.
    QVariant fillColor(const QString& name)
    {
        return BridgeAccess::field(pdf->AcroJSO, name)->get(QStringLiteral("fillColor"));
    }
    void setFillColor(const QString& name, const QVariantList& colour)
    {
        BridgeAccess::field(pdf->AcroJSO, name)->set(QStringLiteral("fillColor"), colour);
    }

    struct State {
        QStringList values;
        QList<qint32> displays;
        QStringList colours;
        bool operator==(const State&) const = default;
    };

    // Covers every FullForm field in fieldNames order. Colours are stored as the hex of
    // FormDataFile's tagged encoding, so two colours compare equal only when they encode alike.
    State state()
    {
        State s;
        for (const QString& name : fvtest::TestForms::fieldNames(fvtest::TestForms::FullForm)) {
            s.values << pdf->docGetFieldValueStr(name);
            s.displays << BridgeAccess::field(pdf->AcroJSO, name)->get(QStringLiteral("display")).toInt();
            s.colours << QString::fromLatin1(FormDataFile::encodeTagged(fillColor(name)).toHex());
        }
        return s;
    }

    void fillIn()
    {
        // The name mixes umlauts with the euro sign and the remark holds a carriage return, so
        // text encoding and line breaks are both exercised.
        pdf->docSetFieldValue(QStringLiteral("Name"), QStringLiteral("Grüße äöüß €"));
        pdf->docSetFieldValue(QStringLiteral("Bemerkung"), QStringLiteral("Zeile 1\rZeile 2"));
        pdf->docSetFieldValue(QStringLiteral("Zustimmung"), QStringLiteral("Ja"));
        pdf->docSetFieldValue(QStringLiteral("Zahlart"), QStringLiteral("Karte"));
        pdf->docSetFieldValue(QStringLiteral("Land"), QStringLiteral("Schweiz"));
        pdf->docSetFieldValue(QStringLiteral("Ort"), QStringLiteral("Köln"));
        // Ort gets display 1 and Datum gets an RGB fill colour, so display states and colours must
        // survive the round trip too.
        pdf->docSetFieldDisplay(QStringLiteral("Ort"), 1);
        setFillColor(QStringLiteral("Datum"), {QStringLiteral("RGB"), 0.0, 0.5, 1.0});
    }

    void changeEverything()
    {
        // Moves every field that fillIn touches to another value, display and colour, and changes
        // _Hilfsfeld too. After this, a state equal to the filled one can only come from the data
        // file.
        for (const QString& name : {QStringLiteral("Name"), QStringLiteral("Bemerkung"), QStringLiteral("Ort"),
                                    QStringLiteral("_Hilfsfeld")})
            pdf->docSetFieldValue(name, QStringLiteral("anders"));
        pdf->docSetFieldValue(QStringLiteral("Zustimmung"), QStringLiteral("Off"));
        pdf->docSetFieldValue(QStringLiteral("Zahlart"), QStringLiteral("Bar"));
        pdf->docSetFieldValue(QStringLiteral("Land"), QStringLiteral("Deutschland"));
        pdf->docSetFieldDisplay(QStringLiteral("Ort"), 0);
        setFillColor(QStringLiteral("Datum"), {QStringLiteral("T")});
    }

    /// A form-data file of plain bytes, encrypted as the program writes it.
    QString encrypted(const QByteArray& plain, const QString& name = QStringLiteral("data.fvd"))
    {
        // Encrypts with modCryptoSys directly, not through the engine, so tests can feed
        // hand-built or damaged plain bytes.
        const QString plainFile = writeFile(QStringLiteral("work/plain"), plain);
        const QString target = path(name);
        EXPECT_EQ(modCryptoSys::EncryptFile(plainFile, target, kFileKey), 0);
        return target;
    }

    QStringList log;
    qint32 lastApplied = -1;
};

TEST_F(FormData, WrittenValuesDisplayStatesAndColoursComeBack)
{
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    fillIn();
    const State filled = state();
    const QString file = path(QStringLiteral("data.fvd"));
    // The write returns 18 for FullForm; the events test below shows that reading the same file
    // reports 17 records.
    EXPECT_EQ(pdf->DocWriteFieldsToFile(file), 18);
    changeEverything();
    ASSERT_NE(state(), filled);
    EXPECT_TRUE(pdf->DocReadFieldsFromFile(file));
    State back = state();
    // "_" fields are never written, so the change made after writing stays.
    const int helper = fvtest::TestForms::fieldNames(fvtest::TestForms::FullForm).indexOf(QStringLiteral("_Hilfsfeld"));
    EXPECT_EQ(back.values.at(helper), QStringLiteral("anders"));
    // After the helper field is checked, its filled value is copied back, so the rest of the state
    // can be compared in one go.
    back.values[helper] = filled.values.at(helper);
    EXPECT_EQ(back, filled);
}

TEST_F(FormData, EventsCountEveryFifthFieldAndTheRecordsApplied)
{
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    const QString file = path(QStringLiteral("data.fvd"));
    ASSERT_EQ(pdf->DocWriteFieldsToFile(file), 18);
    // Write progress starts at index 0, goes up in steps of five and ends with the last index, 17,
    // out of 18.
    const QStringList expectedWrite{QStringLiteral("WriteStart data.fvd"),   QStringLiteral("WriteCount 0 18"),
                                    QStringLiteral("WriteCount 5 18"),       QStringLiteral("WriteCount 10 18"),
                                    QStringLiteral("WriteCount 15 18"),      QStringLiteral("WriteCount 17 18"),
                                    QStringLiteral("WriteFinished data.fvd 18")};
    EXPECT_EQ(log, expectedWrite);
    log.clear();
    ASSERT_TRUE(pdf->DocReadFieldsFromFile(file));
    ASSERT_FALSE(log.isEmpty());
    // Reading reports 17 records, one fewer than the 18 the write returned.
    EXPECT_EQ(log.first(), QStringLiteral("ReadStart data.fvd 17"));
    EXPECT_EQ(log.last(), QStringLiteral("ReadFinished data.fvd %1 17").arg(lastApplied));
    // At least 14 of the 17 records must be applied; the exact number is left open.
    EXPECT_GE(lastApplied, 14);
    EXPECT_TRUE(log.contains(QStringLiteral("ReadCount 16 17")));
}

TEST_F(FormData, TheMainWindowIsBusyAndDisabledOnlyWhileTheBarShows)
{
    RecordingWindow window;
    MainWindow::ScopedRoles<MainWindow::WindowFrame> registered(&window);
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    const QString file = path(QStringLiteral("data.fvd"));
    // With the second argument true, the write disables the window and enables it again, and sets
    // a pointer that is then restored to 0. The read below only changes the pointer and never the
    // enabled state.
    ASSERT_GT(pdf->DocWriteFieldsToFile(file, true), 0);
    EXPECT_EQ(window.enabledCalls, (QList<bool>{false, true}));
    EXPECT_EQ(window.pointers, (QList<qint32>{11, 0}));
    window.enabledCalls.clear();
    window.pointers.clear();
    ASSERT_TRUE(pdf->DocReadFieldsFromFile(file));
    EXPECT_TRUE(window.enabledCalls.isEmpty());
    EXPECT_EQ(window.pointers, (QList<qint32>{11, 0}));
}

TEST_F(FormData, OlderLayoutAppliesValuesAndLeavesColours)
{
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    setFillColor(QStringLiteral("Name"), {QStringLiteral("RGB"), 1.0, 0.0, 0.0});
    const QVariant colour = fillColor(QStringLiteral("Name"));
    QByteArray plain;
    // Each text is a 16-bit length in native byte order followed by its bytes. The data starts
    // with a 32-bit record count, and each record is name, value and display, with no colour.
    // Example on a little-endian machine: text("Ort") appends 03 00 'O' 'r' 't'.
    auto text = [&plain](const QByteArray& t) {
        const quint16 n = quint16(t.size());
        plain.append(reinterpret_cast<const char*>(&n), 2);
        plain.append(t);
    };
    const qint32 count = 2;
    plain.append(reinterpret_cast<const char*>(&count), 4);
    text("Name");
    text("Alt");
    text("0");
    text("Ort");
    text("Bonn");
    text("1");
    EXPECT_TRUE(pdf->DocReadFieldsFromFile(encrypted(plain)));
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Name")), QStringLiteral("Alt"));
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Ort")), QStringLiteral("Bonn"));
    EXPECT_EQ(BridgeAccess::field(pdf->AcroJSO, QStringLiteral("Ort"))->get(QStringLiteral("display")).toInt(), 1);
    // Records in this layout carry no colour, so the colour set before reading must survive it.
    EXPECT_EQ(fillColor(QStringLiteral("Name")), colour);
    EXPECT_EQ(lastApplied, 2);
}

TEST_F(FormData, AColourCountedFromOneIsAppliedByItsElements)
{
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    setFillColor(QStringLiteral("Name"), {QStringLiteral("T")});
    QByteArray plain = FormDataFile::build({{QStringLiteral("Name"), QStringLiteral("Neu"), QStringLiteral("0"), {}}});
    // The empty colour (type 0) becomes a one-dimensional array whose lower bound is 1.
    QByteArray colour = FormDataFile::encodeTagged(QVariantList{QStringLiteral("RGB"), 1.0, 0.0, 0.0});
    qToLittleEndian<qint32>(1, colour.data() + 2 + 2 + 4); // after the code, the dimension count and the element count
    // build() ends the record with the 2-byte code of its empty colour. Chopping those bytes and
    // appending the patched array puts that colour in its place.
    plain.chop(2);
    plain += colour;
    // The patched bytes must still parse, so a failure further down lies in how the engine applies
    // the colour, not in the file.
    ASSERT_TRUE(FormDataFile::parse(plain).has_value());
    EXPECT_TRUE(pdf->DocReadFieldsFromFile(encrypted(plain)));
    EXPECT_EQ(lastApplied, 1);
    EXPECT_EQ(fillColor(QStringLiteral("Name")), (QVariantList{QStringLiteral("RGB"), 1.0, 0.0, 0.0}));
}

TEST_F(FormData, RecordsThatDoNotFitTheFormAreSkipped)
{
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    const QByteArray plain = FormDataFile::build({{QStringLiteral("Unbekannt"), QStringLiteral("x"), QStringLiteral("0"), {}},
                                                  {QStringLiteral("Vorname"), QStringLiteral("Eva"), QStringLiteral("keine Zahl"), {}},
                                                  {QStringLiteral("Nachname"), QStringLiteral("Meier"), QStringLiteral("0"), {}}});
    EXPECT_TRUE(pdf->DocReadFieldsFromFile(encrypted(plain)));
    // Unbekannt is not a field of OnePage and Vorname's display is not a number, so only Nachname
    // is applied; the finish line still reports all 3 records.
    EXPECT_EQ(lastApplied, 1);
    EXPECT_EQ(log.last(), QStringLiteral("ReadFinished data.fvd 1 3"));
    EXPECT_EQ(pdf->docGetFieldValueStr(QStringLiteral("Nachname")), QStringLiteral("Meier"));
}

// A named way to damage the plain bytes of a good file; the name also picks out the WrongKey case
// in the test and labels each case when printed.
struct Malformed {
    const char* name;
    std::function<QByteArray(const QByteArray& good)> damage;
};

void PrintTo(const Malformed& m, std::ostream* os)
{
    *os << m.name;
}

class FormDataMalformed : public FormData, public ::testing::WithParamInterface<Malformed> {};

TEST_P(FormDataMalformed, ChangesNothingInTheForm)
{
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    fillIn();
    const QString good = path(QStringLiteral("good.fvd"));
    ASSERT_EQ(pdf->DocWriteFieldsToFile(good), 18);
    const QString plainFile = path(QStringLiteral("work/good.plain"));
    QDir().mkpath(path(QStringLiteral("work")));
    ASSERT_EQ(modCryptoSys::DecryptFile(good, plainFile, kFileKey), 0);
    const QByteArray plain = readFile(plainFile);
    changeEverything();
    const State before = state();
    log.clear();
    QString bad;
    // WrongKey keeps the bytes as they are but encrypts them with another key, so its damage
    // function is never called.
    if (QByteArray(GetParam().name) == "WrongKey") {
        const QString p = writeFile(QStringLiteral("work/p2"), plain);
        bad = path(QStringLiteral("data.fvd"));
        ASSERT_EQ(modCryptoSys::EncryptFile(p, bad, QStringLiteral("AnotherKey-0123456789")), 0);
    } else {
        bad = encrypted(GetParam().damage(plain));
    }
    EXPECT_FALSE(pdf->DocReadFieldsFromFile(bad));
    EXPECT_EQ(state(), before);
    // A failed read may emit no events at all; if it does emit them, it must finish with 0
    // applied.
    if (!log.isEmpty()) {
        EXPECT_TRUE(log.last().startsWith(QStringLiteral("ReadFinished data.fvd 0 ")));
    }
}

// Overwrites the 32-bit count at offset 4, just after the first four bytes of the data, in native
// byte order.
QByteArray withCount(QByteArray b, qint32 count)
{
    std::memcpy(b.data() + 4, &count, 4);
    return b;
}

// TruncatedAfterTheHead keeps only 20 bytes. CountBeyondTheBytes sets the count to 18, one more
// than the 17 records the good file holds. TwentyThousandAndOne sets a count far larger still.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormDataMalformed,
    ::testing::Values(Malformed{"TruncatedAfterTheHead", [](const QByteArray& g) { return g.left(20); }},
                      Malformed{"TruncatedInTheMiddle", [](const QByteArray& g) { return g.left(g.size() / 2); }},
                      Malformed{"TruncatedByOneByte", [](const QByteArray& g) { return g.chopped(1); }},
                      Malformed{"TrailingBytes", [](const QByteArray& g) { return g + QByteArray(3, '\0'); }},
                      Malformed{"CountBeyondTheBytes", [](const QByteArray& g) { return withCount(g, 18); }},
                      Malformed{"TwentyThousandAndOne", [](const QByteArray& g) { return withCount(g, 20001); }},
                      Malformed{"UnknownTypeCodeInTheLastRecord",
                                [](const QByteArray& g) {
                                    // The last two bytes of the data are that type code; setting
                                    // its first byte to 9 gives a code the reader does not know.
                                    QByteArray b = g;
                                    b[b.size() - 2] = 9; // the last field's colour is "empty": code 0
                                    return b;
                                }},
                      Malformed{"WrongKey", [](const QByteArray& g) { return g; }}), fvtest::CaseName{});

TEST_F(FormData, ReaderModeWritesAndReadsNothing)
{
    // Puts the viewer in reader mode, in which writing, reading and saving templates must all
    // fail.
    presentViewerAs(true);
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    const QString file = path(QStringLiteral("data.fvd"));
    EXPECT_EQ(pdf->DocWriteFieldsToFile(file), 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(pdf->DocReadFieldsFromFile(encrypted(FormDataFile::build({}))));
    EXPECT_FALSE(pdf->DocTemplateSave(path(QStringLiteral("t.fvt")), QString(), 1, 1, 1));
    // Not even a start signal may be emitted in reader mode.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(FormData, AFullDiskLeavesTheOldDataFile)
{
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    const QString file = writeFile(QStringLiteral("data.fvd"), "old data");
    {
        platform::ScopedWriteFailure full(10);
        // The forced failure lasts only for this scope, so the later readFile is not affected.
        EXPECT_EQ(pdf->DocWriteFieldsToFile(file), 0);
    }
    // The old file must keep its bytes, so the target may only be replaced once the new data is
    // complete.
    EXPECT_EQ(readFile(file), QByteArray("old data"));
}

// Forms as other programs write them: a value written into a data file from
// the open form reads the same after the form is saved and reopened, and the
// data file applied to the saved form and to the untouched one sets it again.
// (Data files hold Windows-1252 text: names and values beyond it cannot go
// this way.)
struct DataRoundTrip {
    const char* name;
    fvtest::TestForms::Kind kind;
    QList<std::pair<QString, QString>> values;
};
using fvtest::PrintTo;

class FormDataRoundTrip : public FormData, public ::testing::WithParamInterface<DataRoundTrip> {
protected:
    // Reads back, in parameter order, only the fields this case sets.
    QStringList valuesNow()
    {
        QStringList out;
        for (const auto& [name, value] : GetParam().values)
            out << pdf->docGetFieldValueStr(name);
        return out;
    }
};

TEST_P(FormDataRoundTrip, ValuesReadTheSameAfterSavingReopeningAndApplyingTheDataFile)
{
    const DataRoundTrip& c = GetParam();
    const QString original = writeForm(c.kind);
    ASSERT_TRUE(openFile(original));
    QStringList wanted;
    for (const auto& [name, value] : c.values) {
        pdf->docSetFieldValue(name, value);
        wanted << value;
    }
    ASSERT_EQ(valuesNow(), wanted);
    const QString data = path(QStringLiteral("werte.fvd"));
    ASSERT_GT(pdf->DocWriteFieldsToFile(data), 0);
    const QString saved = path(QStringLiteral("gespeichert.pdf"));
    // The form is saved to a new file with the values in place, so the reopened copy carries them
    // without the data file.
    ASSERT_TRUE(pdf->docSave(saved, QString()));
    ASSERT_TRUE(pdf->docClose(true));

    ASSERT_TRUE(openFile(saved));
    EXPECT_EQ(valuesNow(), wanted);
    EXPECT_TRUE(pdf->DocReadFieldsFromFile(data));
    EXPECT_EQ(valuesNow(), wanted);
    ASSERT_TRUE(pdf->docClose(true));

    ASSERT_TRUE(openFile(original));
    // The untouched form must differ first, or else applying the data file would prove nothing.
    ASSERT_NE(valuesNow(), wanted);
    EXPECT_TRUE(pdf->DocReadFieldsFromFile(data));
    EXPECT_EQ(valuesNow(), wanted);
}

INSTANTIATE_TEST_SUITE_P(
    RealForms, FormDataRoundTrip,
    ::testing::Values(
        DataRoundTrip {"EscapedNames",
                       fvtest::TestForms::EscapedNames,
                       {{QStringLiteral("Auswahl"), QStringLiteral("Ja")},
                        {QStringLiteral("Hinweis"), QStringLiteral("Off")},
                        {QStringLiteral("Größe"), QStringLiteral("Größe L")},
                        {QStringLiteral("Zahlung"), QStringLiteral("bar")},
                        {QStringLiteral("AGB"), QStringLiteral("gelesen & akzeptiert")}}},
        DataRoundTrip {"EscapedTwiceNames",
                       fvtest::TestForms::EscapedTwiceNames,
                       {{QStringLiteral("Auswahl"), QStringLiteral("kein Eintrag")},
                        {QStringLiteral("Hinweis"), QStringLiteral("Off")}}},
        DataRoundTrip {"EditableComboTwoWidgets",
                       fvtest::TestForms::EditableComboTwoWidgets,
                       {{QStringLiteral("Stadt"), QStringLiteral("Hamburg")},
                        {QStringLiteral("Ort"), QStringLiteral("Köln am Rhein")}}}),
    fvtest::CaseName {});

// --- templates ---------------------------------------------------------------------

class Templates : public FormData {
protected:
    // Builds a two-item collection and saves it as the template header; DocTemplateReadHeader must
    // later give back exactly these bytes.
    QString headerFile()
    {
        clsDataCollection header;
        header.Add(qint32(4711), QStringLiteral("0"));
        header.Add(QStringLiteral("Muster"), QStringLiteral("1"));
        const QString file = path(QStringLiteral("work/header"));
        QDir().mkpath(path(QStringLiteral("work")));
        EXPECT_EQ(header.Save(file), 0);
        return file;
    }
    QString templateFile() const { return path(QStringLiteral("Tpl/Muster.fvt")); }
};

TEST_F(Templates, SavedTemplateHasItsHeaderAndGivesTheDataBack)
{
    ASSERT_TRUE(open(fvtest::TestForms::FullForm));
    fillIn();
    const State filled = state();
    QDir().mkpath(path(QStringLiteral("Tpl")));
    ASSERT_TRUE(pdf->DocTemplateSave(templateFile(), headerFile(), 4711, -3, -12));
    // The serial header carries the given form id and numbers: the third argument, -3, is expected
    // back as 3, while the fourth, -12, stays as it is.
    EXPECT_EQ(FVF().FilesInSerialGetHeader(templateFile()), QStringLiteral("Template001|4711|3|-12"));
    // The template holds two files: the header read back below and the data that
    // DocTemplateInsertData applies.
    EXPECT_EQ(FVF().FilesInSerialCount(templateFile()), 2);
    const QString headerBack = path(QStringLiteral("work/header.back"));
    pdf->DocTemplateReadHeader(templateFile(), headerBack);
    EXPECT_EQ(readFile(headerBack), readFile(path(QStringLiteral("work/header"))));
    changeEverything();
    EXPECT_TRUE(pdf->DocTemplateInsertData(templateFile()));
    State back = state();
    const int helper = fvtest::TestForms::fieldNames(fvtest::TestForms::FullForm).indexOf(QStringLiteral("_Hilfsfeld"));
    back.values[helper] = filled.values.at(helper);
    EXPECT_EQ(back, filled);
    // No data file of the save is left in the run's temp list folder.
    EXPECT_EQ(QDir(path(QStringLiteral("Tpl"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Muster.fvt")});
}

TEST_F(Templates, OverwriteAnsweredNoKeepsTheOldTemplate)
{
    fvtest::ScriptedPrompt prompt;
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    const QString old = writeFile(QStringLiteral("Tpl/Muster.fvt"), "old template");
    // Answering no to the overwrite question must make the save return false and leave the file as
    // it was, after exactly one prompt.
    prompt.answer(platform::vbNo);
    EXPECT_FALSE(pdf->DocTemplateSave(old, headerFile(), 1, 1, 1));
    EXPECT_EQ(readFile(old), QByteArray("old template"));
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_EQ(prompt.shown().first().title, QStringLiteral("Daten überschreiben"));
    EXPECT_EQ(prompt.shown().first().text,
              QStringLiteral("Es ist bereits eine Fomularvorlage unter diesem Namen vorhanden. Möchten Sie diese überschreiben?"));
}

TEST_F(Templates, AFailedWriteKeepsTheOldTemplateByteForByte)
{
    fvtest::ScriptedPrompt prompt;
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    const QString old = writeFile(QStringLiteral("Tpl/Muster.fvt"), "old template");
    prompt.answer(platform::vbYes);
    const QString header = headerFile();
    bool saved = true;
    {
        // Fails the copy into place after both parts were built.
        platform::ScopedWriteFailure full(100);
        saved = pdf->DocTemplateSave(old, header, 1, 1, 1);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(old), QByteArray("old template"));
    // No partly written or temporary file may remain beside the template.
    EXPECT_EQ(QDir(path(QStringLiteral("Tpl"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Muster.fvt")});
}

TEST_F(Templates, ACallersDataFileStaysAndAnOwnOneGoes)
{
    ASSERT_TRUE(open(fvtest::TestForms::OnePage));
    QDir().mkpath(path(QStringLiteral("Tpl")));
    const QString data = path(QStringLiteral("work/callers.fvd"));
    QDir().mkpath(path(QStringLiteral("work")));
    // A data path passed by the caller is used and kept after the save. Without one, the engine
    // makes its own file in the run folder and removes it again, so the folder's listing stays
    // unchanged.
    ASSERT_TRUE(pdf->DocTemplateSave(templateFile(), headerFile(), 1, 1, 1, QString(), false, data));
    EXPECT_TRUE(QFile::exists(data));
    // CreateTempFileAuto is called only to find the run folder; the file it creates is part of the
    // listing taken before the save.
    const QDir runFolder = QFileInfo(FVF().CreateTempFileAuto()).absoluteDir();
    const QStringList before = runFolder.entryList(QDir::Files | QDir::Hidden);
    ASSERT_TRUE(pdf->DocTemplateSave(path(QStringLiteral("Tpl/Zwei.fvt")), headerFile(), 1, 1, 1));
    EXPECT_EQ(runFolder.entryList(QDir::Files | QDir::Hidden), before);
}

TEST_F(Templates, EmptyNameOrAFormWithoutFieldsSavesNothing)
{
    ASSERT_TRUE(open(fvtest::TestForms::Plain));
    // An empty template name fails even on an open form. The Plain form has no fields, so a proper
    // name fails too and no file is created.
    EXPECT_FALSE(pdf->DocTemplateSave(QString(), headerFile(), 1, 1, 1));
    QDir().mkpath(path(QStringLiteral("Tpl")));
    EXPECT_FALSE(pdf->DocTemplateSave(templateFile(), headerFile(), 1, 1, 1));
    EXPECT_FALSE(QFile::exists(templateFile()));
}

} // namespace

} // namespace qmb_pdf_form_data_test
