/*
 * Tests QpdfForms against the TestForms documents and variants of them that the tests build with
 * qpdf: each variant is parsed, has objects replaced, and is written to memory by QPDFWriter
 * before it reaches QpdfForms. readFacts lists widgets by page, field name and occurrence; rewrite
 * and rewriteToFile apply widget updates and, with true as the last argument, flatten. prepare
 * returns empty bytes when the form needs no mending, and then several tests go on with the input
 * as the result. The results are read back with qpdf to inspect the objects, and with Poppler to
 * check that a second library opens them.
 */
#include "viewer/QpdfForms.h"
#include "support/CasePrinter.h"
#include "support/QtPrinters.h"
#include "support/SharedFontForm.h"
#include "support/TestEnvironment.h"
#include "support/TestForms.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <poppler-qt6.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace qpdf_forms_test {

using namespace fvtest;
using namespace viewer;

namespace {

using fvtest::PrintTo;

// Finds a widget by field name and occurrence with a linear search. The pointer points into
// facts.widgets, so it is valid only while facts lives, and it is null when no widget matches.
const QpdfForms::WidgetFacts* find(const QpdfForms::FormFacts& facts, const QString& field, int occurrence = 0)
{
    for (const auto& w : facts.widgets)
        if (w.key.field == field && w.key.occurrence == occurrence)
            return &w;
    return nullptr;
}

// Reads the widgets of the full form and checks their colours, on states, pages, flags and the
// calculation order.
TEST(QpdfFormsTest, Facts_OfTheFullForm)
{
    const auto facts = QpdfForms::readFacts(TestForms::bytes(TestForms::FullForm));
    // Three radio widgets make three more than fields.
    EXPECT_EQ(facts.widgets.size(), TestForms::fieldNames(TestForms::FullForm).size() + 2);
    // Only this lookup is guarded. The lookups after it dereference the result directly, so each
    // of the fields they name must exist in FullForm.
    ASSERT_NE(find(facts, QStringLiteral("Betrag")), nullptr);
    // A background is the list of its colour components: three here, and none at all for Name.
    EXPECT_EQ(find(facts, QStringLiteral("Betrag"))->background, (QList<double>{1, 1, 0.6}));
    EXPECT_FALSE(find(facts, QStringLiteral("Name"))->background.has_value());
    EXPECT_EQ(find(facts, QStringLiteral("Zustimmung"))->onState, QStringLiteral("Ja"));
    // Occurrence 2 is the third widget of Zahlart. It keeps its own on state and lies on page 0,
    // while Datum lies on page 1.
    EXPECT_EQ(find(facts, QStringLiteral("Zahlart"), 2)->onState, QStringLiteral("Rechnung"));
    EXPECT_EQ(find(facts, QStringLiteral("Zahlart"), 2)->key.page, 0);
    EXPECT_EQ(find(facts, QStringLiteral("Datum"))->key.page, 1);
    // Flags are the widget's raw /F value. In the PDF annotation flags, 2 is the Hidden bit.
    EXPECT_EQ(find(facts, QStringLiteral("Intern"))->annotFlags, 2);
    EXPECT_EQ(find(facts, QStringLiteral("Entwurf"))->annotFlags, 0);
    EXPECT_EQ(facts.calculationOrder, QStringList{QStringLiteral("Gesamt")});
}

// Rewrites one widget and reads the facts back, so what is checked is what qpdf wrote.
TEST(QpdfFormsTest, Rewrite_SetsFlagsAndBackgroundOfTheNamedWidgetOnly)
{
    const QByteArray before = TestForms::bytes(TestForms::OnePage);
    QpdfForms::WidgetUpdate u;
    // The key is page 0, field Vorname, occurrence 0: the first widget of that field.
    u.key = {0, QStringLiteral("Vorname"), 0};
    u.annotFlags = 2;
    // A background with one component, a grey level.
    u.background = {0.5};
    // false leaves the form unflattened. Passing true flattens it, as the script tests further
    // down do.
    const auto facts = QpdfForms::readFacts(QpdfForms::rewrite(before, {u}, false));
    EXPECT_EQ(find(facts, QStringLiteral("Vorname"))->annotFlags, 2);
    EXPECT_EQ(find(facts, QStringLiteral("Vorname"))->background, QList<double>{0.5});
    // The neighbouring widget keeps its 4, the PDF Print bit, which shows the update touched the
    // named widget only.
    EXPECT_EQ(find(facts, QStringLiteral("Nachname"))->annotFlags, 4);
}

// The same bytes with a comment that names /Sig after the end: qpdf skips
// it, the quick look at the file's text gives up on it, so the field tree is
// read.
QByteArray readingTheFieldTree(const QByteArray& pdf)
{
    // The added line starts with %, so it is a PDF comment after the last end-of-file marker.
    return pdf + "\n%/Sig\n";
}

class QpdfFormsPrepareTest : public ::testing::TestWithParam<TestForms::Kind> {};

// For each form, prepare must give the same decision whether it takes its quick path or reads the
// field tree.
TEST_P(QpdfFormsPrepareTest, Prepare_DecidesAsReadingTheFieldTreeDoes)
{
    const QByteArray pdf = TestForms::bytes(GetParam());
    // TestForms::bytes gives empty bytes for a form this environment cannot supply, and the test
    // skips it.
    if (pdf.isEmpty())
        GTEST_SKIP() << "form not available here";
    const QpdfForms::Prepared quick = QpdfForms::prepare(pdf);
    const QpdfForms::Prepared read = QpdfForms::prepare(readingTheFieldTree(pdf));
    // Only the decisions are compared. The bytes differ, because one input carries the extra
    // trailing comment.
    EXPECT_EQ(quick.bytes.isEmpty(), read.bytes.isEmpty());
    EXPECT_EQ(quick.pureXfa, read.pureXfa);
    EXPECT_EQ(quick.hasSignatures, read.hasSignatures);
}

// Runs the decision test over every kind listed here and names each case after TestForms::name of
// its kind.
INSTANTIATE_TEST_SUITE_P(
    Forms, QpdfFormsPrepareTest,
    ::testing::Values(TestForms::FullForm, TestForms::OnePage, TestForms::TenPages, TestForms::NotAllowed,
                      TestForms::WithAppearances, TestForms::Plain, TestForms::NoResources,
                      TestForms::ResourcesWithoutDaFont, TestForms::EditableCombo, TestForms::MultiWidget,
                      TestForms::FontWithoutEncoding, TestForms::MultilineUnknownFont,
                      TestForms::CompositeFontSubset, TestForms::FieldResources, TestForms::ExactNames,
                      TestForms::ManyFields, TestForms::Signed, TestForms::SignedObjectStreams, TestForms::Hybrid, TestForms::PureXfa,
                      TestForms::EncryptedEmptyPassword, TestForms::FlattenLoop, TestForms::DataFields,
                      TestForms::EmbeddedSubset, TestForms::EmbeddedSubsetDifferences,
                      TestForms::EmbeddedSubsetCompact, TestForms::EmbeddedSubsetMacCmap,
                      TestForms::EmbeddedSubsetSymbolCmap, TestForms::EmbeddedSubsetHollowGlyphs, TestForms::AsciiWidths,
                      TestForms::RichText, TestForms::CompositeFontHollowGlyphs,
                      TestForms::CombNeedAppearances,
                      TestForms::FormAppearanceOnly, TestForms::ParentAppearance),
    [](const auto& info) { return TestForms::name(info.param).toStdString(); });

// A field of a form that needs nothing, written so that a look for plain
// "/DA (" in the file would miss what it needs.
struct HiddenNeedCase {
    // The case's test name.
    const char* name;
    QByteArray appearance; // replaces the first field's "/DA (/Helv 10 Tf 0 g)"
    QByteArray font; // the font the default resources must hold afterwards
    bool lineBreaks; // whether that font must encode line breaks
};

class QpdfFormsHiddenNeedTest : public ::testing::TestWithParam<HiddenNeedCase> {};

// Replaces the first field's plain appearance string with a writing of the same need that a plain
// text search misses, then checks that prepare still adds the font.
TEST_P(QpdfFormsHiddenNeedTest, Prepare_CompletesTheFontsAllTheSame)
{
    const HiddenNeedCase& c = GetParam();
    QByteArray pdf = TestForms::bytes(TestForms::OnePage);
    // The unchanged form needs no mending, so any bytes prepare returns after the replacement come
    // from the new writing alone.
    ASSERT_TRUE(QpdfForms::prepare(pdf).bytes.isEmpty());
    const QByteArray plain("/DA (/Helv 10 Tf 0 g)");
    // indexOf finds the first occurrence only, which is the first field's appearance string.
    const qsizetype at = pdf.indexOf(plain);
    ASSERT_GE(at, 0);
    pdf.replace(at, plain.size(), c.appearance);

    const QByteArray mended = QpdfForms::prepare(pdf).bytes;
    ASSERT_FALSE(mended.isEmpty());
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("mended", mended.constData(), static_cast<size_t>(mended.size()));
    // Looks up the font by the case's name in the form's default resources, under /AcroForm /DR
    // /Font.
    QPDFObjectHandle font = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/" + c.font.toStdString());
    ASSERT_TRUE(font.isDictionary());
    // The test takes an /Encoding dictionary as the sign that the font encodes line breaks. Cases
    // without line breaks expect it to be absent.
    EXPECT_EQ(font.getKey("/Encoding").isDictionary(), c.lineBreaks);
}

// The writings are an escaped key name, an escape inside the string, a hex string, and a line
// break between the key and the string. /Ff 4096 is the multi-line field flag, and the last two
// cases expect line breaks encoded because of it.
INSTANTIATE_TEST_SUITE_P(
    Writings, QpdfFormsHiddenNeedTest,
    ::testing::Values(HiddenNeedCase{"EscapedKey", "/D#41 (/Cour 10 Tf 0 g)", "Cour", false},
                      HiddenNeedCase{"OctalEscapeInTheString", "/DA (/C\\157ur 10 Tf 0 g)", "Cour", false},
                      HiddenNeedCase{"HexString", "/DA <2F436F75722031302054662030 2067>", "Cour", false},
                      HiddenNeedCase{"NameAfterALineBreak", "/DA\r\n(/Cour\n10 Tf 0 g)", "Cour", false},
                      HiddenNeedCase{"MultiLine", "/Ff 4096 /DA (/Helv 10 Tf 0 g)", "Helv", true},
                      HiddenNeedCase{"MultiLineWithEscapedKey", "/F#66 4096 /DA (/Helv 10 Tf 0 g)", "Helv", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A huge nest of unclosed-looking strings in the text must not make prepare slow or deep in its
// scan.
TEST(QpdfFormsTest, Prepare_DeeplyNestedStringsInTheText_DoNotHoldItUp)
{
    // Past the end of the file, where qpdf reads nothing.
    const int depth = 100000;
    // The % line holds 100000 copies of "/DA (" followed by as many ")", 600000 bytes in all. qpdf
    // never reads them, so prepare still finds nothing to mend.
    const QByteArray pdf = TestForms::bytes(TestForms::OnePage) + "\n%" + QByteArray("/DA (").repeated(depth)
        + QByteArray(")").repeated(depth) + "\n";
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(QpdfForms::prepare(pdf).bytes.isEmpty());
    // 10000 ms is the bound on how long prepare may take.
    EXPECT_LT(timer.elapsed(), 10000);
}

// Fields whose own resources all name one font with a map of megabytes: the
// font is judged once, so the form opens in the time its size asks, not its
// fields times its map (400 fields took 40 s).
TEST(QpdfFormsTest, Prepare_ManyFieldsNamingOneFontWithALargeMap_JudgeItOnce)
{
    // A form with 400 fields, the count checked on Poppler's page below.
    const QByteArray pdf = fvtest::sharedFontForm(400, 280000);
    QElapsedTimer timer;
    timer.start();
    const QpdfForms::Prepared prepared = QpdfForms::prepare(pdf);
    EXPECT_LT(timer.elapsed(), 10000);
    // appended is expected because the fields name a font that the form's resources lack.
    ASSERT_TRUE(prepared.appended) << "the form's resources get the font the fields name";
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(prepared.bytes);
    ASSERT_TRUE(doc);
    // All 400 fields must still be readable by Poppler on page 0 after prepare.
    EXPECT_EQ(doc->page(0)->formFields().size(), 400U);
}

struct MendCase {
    const char* name;
    TestForms::Kind kind;
    bool appended; // the original bytes stay, the completed resources follow them
};

class QpdfFormsMendTest : public ::testing::TestWithParam<MendCase> {};

// Mends each form, checks whether the result is appended, inspects the completed fonts with qpdf,
// and opens the result with Poppler.
TEST_P(QpdfFormsMendTest, Prepare_GivesADocumentBothLibrariesReadWithTheFontsComplete)
{
    const MendCase& c = GetParam();
    const QByteArray pdf = TestForms::bytes(c.kind);
    if (pdf.isEmpty())
        GTEST_SKIP() << "form not available here";
    const QpdfForms::Prepared prepared = QpdfForms::prepare(pdf);
    const QByteArray mended = prepared.bytes;
    ASSERT_FALSE(mended.isEmpty());
    // An appended result begins with the untouched original bytes. A rewritten one, such as the
    // decrypted form, does not.
    EXPECT_EQ(mended.startsWith(pdf), c.appended);
    EXPECT_EQ(prepared.appended, c.appended);

    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("mended", mended.constData(), static_cast<size_t>(mended.size()));
    QPDFObjectHandle fonts = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font");
    // /Helv must gain an /Encoding dictionary, and /ZaDb must be present in the default resources.
    EXPECT_TRUE(fonts.getKey("/Helv").getKey("/Encoding").isDictionary());
    EXPECT_TRUE(fonts.getKey("/ZaDb").isDictionary());
    // qpdf reading the mended bytes must not raise a single warning.
    EXPECT_FALSE(q.anyWarnings());
    // Preparing the result again must find nothing, so prepare is idempotent on its own output.
    EXPECT_TRUE(QpdfForms::prepare(mended).bytes.isEmpty()) << "nothing left to mend";

    const auto doc = Poppler::Document::loadFromData(mended);
    ASSERT_NE(doc, nullptr);
    // Poppler sees the page count that TestForms gives for the kind.
    EXPECT_EQ(doc->numPages(), TestForms::pageCount(c.kind));
}

// Only the encrypted form is rewritten in place of appended.
INSTANTIATE_TEST_SUITE_P(
    Forms, QpdfFormsMendTest,
    ::testing::Values(MendCase{"NoResources", TestForms::NoResources, true},
                      MendCase{"MultiLineField", TestForms::FullForm, true},
                      // Its multi-line field's line breaks too: the signature stays valid.
                      MendCase{"Signed", TestForms::Signed, true},
                      MendCase{"SignedAfterACrossReferenceStream", TestForms::SignedObjectStreams, true},
                      MendCase{"Encrypted", TestForms::EncryptedEmptyPassword, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The composite font of CompositeFontSubset with another ToUnicode map and
// CIDToGIDMap; codes are the characters' own numbers.
struct CompositeCase {
    const char* name;
    bool upper; // the map reaches Windows-1252's characters above ASCII
    bool lineBreaks; // and the line breaks
    bool glyphMissing; // the CIDToGIDMap sends the code of "ü" to glyph 0
    bool toUnicode; // the font has a ToUnicode map at all
    bool kept; // the font stays as the form has it
};

// Builds a variant of CompositeFontSubset in which /Arial gets a ToUnicode CMap, an optional
// one-glyph hole in its CIDToGIDMap, or no ToUnicode at all, as the case asks.
QByteArray compositeVariant(const CompositeCase& c)
{
    const QByteArray original = TestForms::bytes(TestForms::CompositeFontSubset);
    QPDF pdf;
    pdf.processMemoryFile("form", original.constData(), static_cast<size_t>(original.size()));
    QPDFObjectHandle font = pdf.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/Arial");
    std::string chars;
    int count = 0;
    // Adds one bfchar line that maps a code to the same character, and counts it. For example,
    // '\n' gives "<000a> <000a>".
    auto map = [&](char16_t u) {
        chars += QStringLiteral("<%1> <%1>\n").arg(static_cast<int>(u), 4, 16, QLatin1Char('0')).toStdString();
        ++count;
    };
    // Decodes the bytes 0x80 to 0xff as Windows-1252. Unassigned codes come back as the
    // replacement character, and any result in U+0080 to U+009F is dropped too.
    if (c.upper) {
        std::string bytes;
        for (int b = 0x80; b <= 0xff; ++b)
            bytes += static_cast<char>(b);
        QStringDecoder decode("windows-1252");
        const QString upper = decode(QByteArray::fromStdString(bytes));
        for (const QChar u : upper)
            if (u != QChar::ReplacementCharacter && (u.unicode() >= 0xa0 || u.unicode() < 0x80))
                map(u.unicode());
    }
    if (c.lineBreaks) {
        map(u'\n');
        map(u'\r');
    }
    // The codespace covers two-byte codes. One bfrange maps 0x20 to 0x7E onto themselves, and the
    // bfchar block holds count entries, so AsciiOnly writes "0 beginbfchar" with no entries.
    const std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                             "1 beginbfrange\n<0020> <007E> <0020>\nendbfrange\n"
        + std::to_string(count) + " beginbfchar\n" + chars + "endbfchar\nendcmap\nend\nend\n";
    if (c.toUnicode)
        font.replaceKey("/ToUnicode", QPDFObjectHandle::newStream(&pdf, cmap));
    else
        font.removeKey("/ToUnicode");
    // The map has 65536 entries, each a two-byte big-endian glyph id, 131072 bytes in all. Each
    // entry is the identity, except that code 0xfc goes to glyph 0.
    if (c.glyphMissing) {
        std::string gids;
        for (int code = 0; code < 0x10000; ++code) {
            const int gid = code == 0xfc ? 0 : code;
            gids += static_cast<char>(gid >> 8);
            gids += static_cast<char>(gid & 0xff);
        }
        // The map goes to the first descendant font, where the CIDToGIDMap of a Type0 font lives.
        font.getKey("/DescendantFonts").getArrayItem(0).replaceKey("/CIDToGIDMap",
                                                                   QPDFObjectHandle::newStream(&pdf, gids));
    }
    // Writes the changed document to memory and copies qpdf's buffer into a QByteArray.
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

class QpdfFormsCompositeTest : public ::testing::TestWithParam<CompositeCase> {};

// Checks whether /Arial is still a Type0 font after prepare. When it is not, it must have become
// Helvetica.
TEST_P(QpdfFormsCompositeTest, Prepare_KeepsACompositeFontOnlyWhenItReachesEveryCharacter)
{
    const CompositeCase& c = GetParam();
    const QByteArray pdf = compositeVariant(c);
    const QpdfForms::Prepared prepared = QpdfForms::prepare(pdf);
    // Empty prepared bytes mean the form stays as it was, so the input itself is inspected.
    const QByteArray result = prepared.bytes.isEmpty() ? pdf : prepared.bytes;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("prepared", result.constData(), static_cast<size_t>(result.size()));
    QPDFObjectHandle font = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/Arial");
    ASSERT_TRUE(font.isDictionary());
    EXPECT_EQ(font.getKey("/Subtype").isNameAndEquals("/Type0"), c.kept);
    if (!c.kept) {
        EXPECT_TRUE(font.getKey("/BaseFont").isNameAndEquals("/Helvetica")) << font.unparse();
    }
}

// Only the case whose map reaches every character, line breaks included, keeps the composite font.
INSTANTIATE_TEST_SUITE_P(
    Maps, QpdfFormsCompositeTest,
    ::testing::Values(CompositeCase{"EveryCharacter", true, true, false, true, true},
                      CompositeCase{"AsciiOnly", false, false, false, true, false},
                      // The form's multi-line field writes line breaks in it.
                      CompositeCase{"WithoutLineBreaks", true, false, false, true, false},
                      CompositeCase{"GlyphMissing", true, true, true, true, false},
                      CompositeCase{"NoToUnicode", true, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The embedded font of EmbeddedSubset with another program: its glyphs
// those of every visible Windows-1252 character or of printable ASCII only,
// or of every one but "ü", reached through one table of codes.
struct EmbeddedProgramCase {
    const char* name;
    // Which characters the generated program holds glyphs for.
    enum { Every,
           Ascii,
           AllButUUmlaut } characters;
    // The character map table through which the program's glyphs are reached.
    TestForms::CharacterMap map;
    bool kept; // the font stays as the form has it
};

// Builds a variant of EmbeddedSubset whose /FormSans carries a TrueType program generated for the
// case's characters and map.
QByteArray embeddedProgramVariant(const EmbeddedProgramCase& c)
{
    const QByteArray original = TestForms::bytes(TestForms::EmbeddedSubset);
    QPDF pdf;
    pdf.processMemoryFile("form", original.constData(), static_cast<size_t>(original.size()));
    QPDFObjectHandle font = pdf.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/FormSans");
    std::string bytes;
    // Codes run from 0x21, or past space, to 0x7e or 0xff. 0x7f, 0xa0 and 0xad are skipped, since
    // they are not visible characters.
    const int last = c.characters == EmbeddedProgramCase::Ascii ? 0x7e : 0xff;
    for (int b = 0x21; b <= last; ++b)
        if (b != 0x7f && b != 0xa0 && b != 0xad)
            bytes += static_cast<char>(b);
    QStringDecoder decode("windows-1252");
    const QString decoded = decode(QByteArray::fromStdString(bytes));
    QString characters;
    // The same decoding filter as for the composite case, plus dropping U+00FC for AllButUUmlaut.
    for (const QChar u : decoded)
        if (u != QChar::ReplacementCharacter && (u.unicode() < 0x80 || u.unicode() >= 0xa0)
            && !(c.characters == EmbeddedProgramCase::AllButUUmlaut && u == QChar(0xfc)))
            characters += u;
    const QByteArray program = TestForms::trueTypeProgram(characters, c.map);
    QPDFObjectHandle file = font.getKey("/FontDescriptor").getKey("/FontFile2");
    // The new stream data is stored with null filter and decode parameters, that is as raw bytes.
    // /Length1, the length of the TrueType program, must follow it.
    file.replaceStreamData(program.toStdString(), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    file.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(program.size()));
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

class QpdfFormsEmbeddedProgramTest : public ::testing::TestWithParam<EmbeddedProgramCase> {};

// Checks whether /FormSans keeps its descriptor after prepare. When it does not, it must have
// become Helvetica.
TEST_P(QpdfFormsEmbeddedProgramTest, Prepare_KeepsAnEmbeddedFontOnlyWhenItsTableReachesEveryCharacter)
{
    const EmbeddedProgramCase& c = GetParam();
    const QByteArray pdf = embeddedProgramVariant(c);
    const QpdfForms::Prepared prepared = QpdfForms::prepare(pdf);
    const QByteArray result = prepared.bytes.isEmpty() ? pdf : prepared.bytes;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("prepared", result.constData(), static_cast<size_t>(result.size()));
    QPDFObjectHandle font = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/FormSans");
    ASSERT_TRUE(font.isDictionary());
    // Keeping the font shows as a remaining /FontDescriptor. The replacement has none.
    EXPECT_EQ(font.getKey("/FontDescriptor").isDictionary(), c.kept) << font.unparse();
    if (!c.kept) {
        EXPECT_TRUE(font.getKey("/BaseFont").isNameAndEquals("/Helvetica")) << font.unparse();
    }
}

using Map = TestForms::CharacterMap;
// For every one of the three maps, only the program holding every character keeps the font.
INSTANTIATE_TEST_SUITE_P(
    Programs, QpdfFormsEmbeddedProgramTest,
    ::testing::Values(EmbeddedProgramCase {"EveryCharacterUnicode", EmbeddedProgramCase::Every, Map::Unicode, true},
                      EmbeddedProgramCase {"EveryCharacterMacintosh", EmbeddedProgramCase::Every, Map::Macintosh, true},
                      EmbeddedProgramCase {"EveryCharacterSymbol", EmbeddedProgramCase::Every, Map::Symbol, true},
                      EmbeddedProgramCase {"AsciiUnicode", EmbeddedProgramCase::Ascii, Map::Unicode, false},
                      EmbeddedProgramCase {"AsciiMacintosh", EmbeddedProgramCase::Ascii, Map::Macintosh, false},
                      EmbeddedProgramCase {"AsciiSymbol", EmbeddedProgramCase::Ascii, Map::Symbol, false},
                      EmbeddedProgramCase {"UUmlautMissingMacintosh", EmbeddedProgramCase::AllButUUmlaut,
                                           Map::Macintosh, false},
                      EmbeddedProgramCase {"UUmlautMissingSymbol", EmbeddedProgramCase::AllButUUmlaut, Map::Symbol,
                                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// The form's Helvetica (WinAnsi) with widths of its own.
struct WidthsCase {
    const char* name;
    int firstChar;
    int lastChar;
    int zeroAt;          // a code whose width is 0; none when -1
    double missingWidth; // the descriptor's /MissingWidth; none when 0
    bool kept;           // the font keeps its widths
};

class QpdfFormsWidthsTest : public ::testing::TestWithParam<WidthsCase> {};

// Gives the form's /Helv widths from /FirstChar to /LastChar, each 556 except a zero at zeroAt,
// and optionally a descriptor with /MissingWidth. It then checks whether prepare keeps the widths.
TEST_P(QpdfFormsWidthsTest, Prepare_KeepsAFontsWidthsOnlyWhenTheyGiveEveryCharacterRoom)
{
    const WidthsCase& c = GetParam();
    const QByteArray original = TestForms::bytes(TestForms::OnePage);
    QPDF pdf;
    pdf.processMemoryFile("form", original.constData(), static_cast<size_t>(original.size()));
    QPDFObjectHandle font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica"
                                                    " /Encoding /WinAnsiEncoding >>");
    QPDFObjectHandle widths = QPDFObjectHandle::newArray();
    // One entry per code, lastChar - firstChar + 1 in all. EveryCode, for example, gets 224
    // entries for codes 32 to 255.
    for (int code = c.firstChar; code <= c.lastChar; ++code)
        widths.appendItem(QPDFObjectHandle::newInteger(code == c.zeroAt ? 0 : 556));
    font.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(c.firstChar));
    font.replaceKey("/LastChar", QPDFObjectHandle::newInteger(c.lastChar));
    font.replaceKey("/Widths", widths);
    // std::to_string turns 278.0 into "278.000000", which parses as a PDF real.
    if (c.missingWidth > 0)
        font.replaceKey("/FontDescriptor", QPDFObjectHandle::parse("<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [ -166 -225 1000 931 ] /ItalicAngle 0"
                                                                   " /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 /MissingWidth "
                                                                   + std::to_string(c.missingWidth) + " >>"));
    // The new font is indirect and replaces /Helv in the default resources only.
    pdf.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").replaceKey("/Helv", pdf.makeIndirectObject(font));
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    const QByteArray bytes(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));

    const QpdfForms::Prepared prepared = QpdfForms::prepare(bytes);
    const QByteArray result = prepared.bytes.isEmpty() ? bytes : prepared.bytes;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("prepared", result.constData(), static_cast<size_t>(result.size()));
    QPDFObjectHandle helv = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/Helv");
    ASSERT_TRUE(helv.isDictionary());
    // Either way the font stays a WinAnsi Helvetica. Only /Widths is kept or dropped.
    EXPECT_EQ(helv.hasKey("/Widths"), c.kept) << helv.unparse();
    EXPECT_TRUE(helv.getKey("/BaseFont").isNameAndEquals("/Helvetica")) << helv.unparse();
    EXPECT_TRUE(helv.getKey("/Encoding").isNameAndEquals("/WinAnsiEncoding")) << helv.unparse();
}

// Codes without a width, above 126 or below 65, drop the widths unless /MissingWidth covers them.
// A zero at "ü" drops them, while a zero at an unassigned code or at the no-break space keeps
// them.
INSTANTIATE_TEST_SUITE_P(
    Widths, QpdfFormsWidthsTest,
    ::testing::Values(WidthsCase {"EveryCode", 32, 255, -1, 0, true},
                      WidthsCase {"AsciiOnly", 32, 126, -1, 0, false},
                      WidthsCase {"AsciiWithMissingWidth", 32, 126, -1, 278, true},
                      WidthsCase {"FromTheLetterA", 65, 255, -1, 0, false},
                      // The code of "ü".
                      WidthsCase {"UUmlautWithoutWidth", 32, 255, 0xfc, 0, false},
                      // A code Windows-1252 leaves unassigned.
                      WidthsCase {"UnassignedCodeWithoutWidth", 32, 255, 0x81, 0, true},
                      WidthsCase {"NoBreakSpaceWithoutWidth", 32, 255, 0xa0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The form's default resources, or their fonts, the very objects the page
// prints with, as some producers write a form; its FormSans a subset with
// codes of its own, in which the page's text is written.
struct SharedCase {
    const char* name;
    bool wholeResources; // the resources themselves, else their fonts
};

class QpdfFormsSharedTest : public ::testing::TestWithParam<SharedCase> {};

// Makes the page's resources, or its font dictionary, the very object that /DR holds. prepare must
// then replace /FormSans for the form while the page keeps its subset.
TEST_P(QpdfFormsSharedTest, Prepare_GivesWayOnlyInTheFormsResourcesNeverInThePages)
{
    const QByteArray original = TestForms::bytes(TestForms::EmbeddedSubsetDifferences);
    QPDF pdf;
    pdf.processMemoryFile("form", original.constData(), static_cast<size_t>(original.size()));
    QPDFObjectHandle page = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getObjectHandle();
    QPDFObjectHandle acro = pdf.getRoot().getKey("/AcroForm");
    if (GetParam().wholeResources) {
        // makeIndirectObject makes one object that both the page and /AcroForm /DR refer to.
        QPDFObjectHandle resources = pdf.makeIndirectObject(page.getKey("/Resources"));
        page.replaceKey("/Resources", resources);
        acro.replaceKey("/DR", resources);
    } else {
        QPDFObjectHandle fonts = pdf.makeIndirectObject(page.getKey("/Resources").getKey("/Font"));
        page.getKey("/Resources").replaceKey("/Font", fonts);
        acro.getKey("/DR").replaceKey("/Font", fonts);
    }
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    const QByteArray bytes(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));

    const QByteArray prepared = QpdfForms::prepare(bytes).bytes;
    ASSERT_FALSE(prepared.isEmpty());
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("prepared", prepared.constData(), static_cast<size_t>(prepared.size()));
    QPDFObjectHandle pageFont = QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle().getKey("/Resources").getKey("/Font").getKey("/FormSans");
    // The page's FormSans still has its descriptor, so the page's text keeps the codes it was
    // written in.
    EXPECT_TRUE(pageFont.getKey("/FontDescriptor").isDictionary()) << pageFont.unparse();
    QPDFObjectHandle formFont = q.getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font").getKey("/FormSans");
    EXPECT_TRUE(formFont.getKey("/BaseFont").isNameAndEquals("/Helvetica")) << formFont.unparse();
    // The split result must need no second mending.
    EXPECT_TRUE(QpdfForms::prepare(prepared).bytes.isEmpty()) << "nothing left to mend";
}

INSTANTIATE_TEST_SUITE_P(Sharing, QpdfFormsSharedTest,
                         ::testing::Values(SharedCase {"Fonts", false}, SharedCase {"WholeResources", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    // Builds the input when the case runs.
    std::function<QByteArray()> bytes;
};

// EnvironmentTest supplies path(), which gives the target file for rewriteToFile.
class QpdfFormsBrokenTest : public EnvironmentTest, public ::testing::WithParamInterface<BrokenCase> {};

// Broken inputs may give nothing, but each entry point must never leave behind something Poppler
// cannot open.
TEST_P(QpdfFormsBrokenTest, BrokenInput_GivesNothingOrAReadablePdf)
{
    const QByteArray bytes = GetParam().bytes();
    const auto facts = QpdfForms::readFacts(bytes);
    // Caps how many widgets broken bytes may report.
    EXPECT_LE(facts.widgets.size(), 40);
    const QString target = path(QStringLiteral("ziel.pdf"));
    // With no updates, a false return must leave no file behind at the target.
    if (QpdfForms::rewriteToFile(bytes, {}, target)) {
        EXPECT_NE(Poppler::Document::load(target), nullptr);
    } else {
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // Flattening and preparing may give empty bytes, but anything they do give must load.
    const QByteArray flat = QpdfForms::rewrite(bytes, {}, true);
    if (!flat.isEmpty()) {
        EXPECT_NE(Poppler::Document::loadFromData(flat), nullptr);
    }
    const QByteArray prepared = QpdfForms::prepare(bytes).bytes;
    if (!prepared.isEmpty()) {
        EXPECT_NE(Poppler::Document::loadFromData(prepared), nullptr);
    }
}

QByteArray randomBytes()
{
    // A fixed seed gives the same 4096 bytes on every run.
    QRandomGenerator gen(4711);
    QByteArray b(4096, '\0');
    for (char& c : b)
        c = static_cast<char>(gen.bounded(256));
    return b;
}

// Empty, a bare header, random bytes, half of a form, a form cut inside an appearance string, and
// a form with 40 bytes from its last "xref" overwritten.
INSTANTIATE_TEST_SUITE_P(
    Inputs, QpdfFormsBrokenTest,
    ::testing::Values(BrokenCase{"Empty", [] { return QByteArray(); }},
                      BrokenCase{"HeaderOnly", [] { return QByteArray("%PDF-1.7\n"); }},
                      BrokenCase{"Random", randomBytes},
                      BrokenCase{"TruncatedForm",
                                 [] {
                                     const QByteArray b = TestForms::bytes(TestForms::FullForm);
                                     return b.left(b.size() / 2);
                                 }},
                      BrokenCase{"UnendedAppearanceString",
                                 [] {
                                     QByteArray b = TestForms::bytes(TestForms::OnePage);
                                     const qsizetype at = b.indexOf("/DA (");
                                     // Keeps "/DA (" and one more byte. The string stays open, and
                                     // everything after it, including the trailer, is gone.
                                     if (at > 0)
                                         b.truncate(at + 6);
                                     return b;
                                 }},
                      BrokenCase{"CorruptedXref",
                                 [] {
                                     QByteArray b = TestForms::bytes(TestForms::FullForm);
                                     const qsizetype x = b.lastIndexOf("xref");
                                     if (x > 0)
                                         b.replace(x, 40, QByteArray(40, '#'));
                                     return b;
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// ------------------------------------------------------------ no script survives flattening

struct ScriptPlaceCase {
    const char* name;
    /// Adds a script (or a plain action) to the form before it is flattened.
    void (*add)(QPDF& pdf);
    /// The open action is a plain jump and stays.
    bool openActionStays = false;
};

// Each call makes a new indirect JavaScript action, so each place gets its own object.
QPDFObjectHandle script(QPDF& pdf)
{
    return pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /S /JavaScript /JS (app.alert\\('x'\\)) >>"));
}

// One case for each place a script can hang from. FormAsWritten adds nothing, and the last case
// adds a destination in place of an action.
const ScriptPlaceCase kScriptPlaces[] = {
    {"FormAsWritten", [](QPDF&) {}},
    {"OpenAction", [](QPDF& pdf) { pdf.getRoot().replaceKey("/OpenAction", script(pdf)); }},
    {"OpenActionChain",
     [](QPDF& pdf) {
         QPDFObjectHandle jump = QPDFObjectHandle::parse("<< /S /GoTo /D [ 0 /Fit ] >>");
         // /D is set to the first page itself and /Fit.
         jump.replaceKey("/D", QPDFObjectHandle::newArray({pdf.getAllPages().at(0), QPDFObjectHandle::newName("/Fit")}));
         // The script is reachable only through the jump's /Next chain.
         jump.replaceKey("/Next", QPDFObjectHandle::newArray({script(pdf)}));
         pdf.getRoot().replaceKey("/OpenAction", jump);
     }},
    {"DocumentActions",
     [](QPDF& pdf) {
         QPDFObjectHandle aa = QPDFObjectHandle::newDictionary();
         // Document actions under the catalog's /AA: /WC, before closing, and /WP, before
         // printing.
         aa.replaceKey("/WC", script(pdf));
         aa.replaceKey("/WP", script(pdf));
         pdf.getRoot().replaceKey("/AA", aa);
     }},
    {"PageActions",
     [](QPDF& pdf) {
         QPDFObjectHandle aa = QPDFObjectHandle::newDictionary();
         // A page-open action under the page's /AA.
         aa.replaceKey("/O", script(pdf));
         QPDFObjectHandle page = pdf.getAllPages().at(0);
         page.replaceKey("/AA", aa);
     }},
    {"LinkAnnotation",
     [](QPDF& pdf) {
         QPDFObjectHandle link =
             pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [ 10 10 50 50 ] /F 4 >>"));
         link.replaceKey("/A", script(pdf));
         QPDFObjectHandle page = pdf.getAllPages().at(0);
         QPDFObjectHandle annots = page.getKey("/Annots");
         // A page without /Annots gets a new array, so the link can be appended.
         if (!annots.isArray()) {
             annots = QPDFObjectHandle::newArray();
             page.replaceKey("/Annots", annots);
         }
         annots.appendItem(link);
     }},
    {"Outline",
     [](QPDF& pdf) {
         // An outline root with one item whose /A is the script.
         QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 1 >>"));
         QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Start) >>"));
         item.replaceKey("/Parent", outlines);
         item.replaceKey("/A", script(pdf));
         outlines.replaceKey("/First", item);
         outlines.replaceKey("/Last", item);
         pdf.getRoot().replaceKey("/Outlines", outlines);
     }},
    {"PlainOpenActionStays",
     [](QPDF& pdf) {
         // An /OpenAction given as a destination array, not as an action, is expected to survive
         // flattening.
         pdf.getRoot().replaceKey("/OpenAction", QPDFObjectHandle::newArray({pdf.getAllPages().at(0),
                                                                             QPDFObjectHandle::newName("/Fit")}));
     },
     true},
};

class FlattenedScripts : public ::testing::TestWithParam<ScriptPlaceCase> {};

// Adds the case's script to a one-page form, flattens it, and searches every object of the output
// for a script.
TEST_P(FlattenedScripts, TheFlattenedOutputCarriesNoScript)
{
    QByteArray form;
    {
        const QByteArray plain = TestForms::bytes(TestForms::OnePage);
        QPDF pdf;
        pdf.processMemoryFile("form", plain.constData(), size_t(plain.size()));
        GetParam().add(pdf);
        QPDFWriter w(pdf);
        w.setOutputMemory();
        w.write();
        auto buffer = w.getBufferSharedPointer();
        form = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }
    const QByteArray flat = QpdfForms::rewrite(form, {}, true);
    ASSERT_FALSE(flat.isEmpty());
    QPDF out;
    out.processMemoryFile("flat", flat.constData(), size_t(flat.size()));
    QStringList scripts;
    // Streams are checked by their dictionaries. An object counts as a script if it has /JS or its
    // /S is /JavaScript, and its unparsed text goes into the failure message.
    for (QPDFObjectHandle object : out.getAllObjects()) {
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        if (!dict.isDictionary())
            continue;
        QPDFObjectHandle kind = dict.getKey("/S");
        if (dict.hasKey("/JS") || (kind.isName() && kind.getName() == "/JavaScript"))
            scripts << QString::fromStdString(object.unparse());
    }
    EXPECT_TRUE(scripts.isEmpty()) << scripts.join(QLatin1Char(' ')).toStdString();
    QPDFObjectHandle names = out.getRoot().getKey("/Names");
    // The catalog's name tree must not hold a /JavaScript entry.
    EXPECT_FALSE(names.isDictionary() && names.hasKey("/JavaScript"));
    EXPECT_EQ(out.getRoot().hasKey("/OpenAction"), GetParam().openActionStays);
    EXPECT_FALSE(out.getRoot().hasKey("/AA"));
    EXPECT_EQ(out.getAllPages().size(), 1u);
    // A flattened document must have no widgets left.
    EXPECT_TRUE(QpdfForms::readFacts(flat).widgets.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Places, FlattenedScripts, ::testing::ValuesIn(kScriptPlaces), fvtest::CaseName{});

} // namespace

} // namespace qpdf_forms_test
