#include "ViewerFixture.h"

#include "platform/AtomicFile.h"
#include "support/CasePrinter.h"
#include "support/PrintStandIns.h"
#include "support/RecordingPrintSystem.h"
#include "support/RenderFaults.h"
#include "support/ScopedWriteFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>

#include <poppler-qt6.h>

#include <optional>

namespace print_test {

using namespace fvtest;
using namespace viewer;

namespace {

using fvtest::PrintTo;

enum Orientation { P, L };

QList<Orientation> pagesIn(std::unique_ptr<Poppler::Document> doc)
{
    QList<Orientation> pages;
    if (!doc)
        return pages;
    for (int i = 0; i < doc->numPages(); ++i) {
        const QSizeF s = doc->page(i)->pageSizeF();
        pages.append(s.width() > s.height() ? L : P);
    }
    return pages;
}

QList<Orientation> printedPages(const QString& file)
{
    return pagesIn(Poppler::Document::load(file));
}

// Whether the inside of a normalised rectangle holds dark pixels.
bool inked(const QImage& image, const QRectF& normalised)
{
    const QRect r = QRectF(normalised.x() * image.width(), normalised.y() * image.height(),
                           normalised.width() * image.width(), normalised.height() * image.height())
                        .toAlignedRect()
                        .adjusted(3, 3, -3, -3);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

class PrintTest : public ViewerFixture {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        output = path(QStringLiteral("druck.pdf"));
        ViewerPrinting::setOutputFile(output);
        ViewerPrinting::setMaxResolution(96);
    }

    void TearDown() override
    {
        ViewerPrinting::setPrinterSource(nullptr);
        ViewerPrinting::setPrinterName(QString());
        ViewerPrinting::setMaxResolution(300);
        ViewerFixture::TearDown();
    }

    int print(int first, int last, int reverse = 0, int pageOption = -3)
    {
        return avdoc->PrintPagesSilentEx(first, last, 2, 0, 1, reverse, 0, 0, pageOption);
    }

    QRectF widgetRect(const QString& field)
    {
        const FormFieldInfo* f = doc().field(doc().fieldIndex(field));
        return f ? doc().widget(f->widgets.first())->rect : QRectF();
    }

    QImage printedPage(int page)
    {
        auto printed = Poppler::Document::load(output);
        return printed ? printed->page(page)->renderToImage(72, 72) : QImage();
    }

    QString output;
};

struct RangeCase {
    int first;
    int last;
    int reverse;
    int pageOption;
    QList<Orientation> pages;
};

class PrintRangeTest : public PrintTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(PrintRangeTest, Range_PrintsThosePagesEachInItsOrientation)
{
    ASSERT_TRUE(open(TestForms::FullForm)); // portrait, landscape, portrait
    const RangeCase& p = GetParam();
    ASSERT_EQ(print(p.first, p.last, p.reverse, p.pageOption), -1);
    EXPECT_EQ(printedPages(output), p.pages);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PrintRangeTest,
                         ::testing::Values(RangeCase{0, 2, 0, -3, {P, L, P}}, RangeCase{-1, -1, 0, -3, {P, L, P}},
                                           RangeCase{-5, 99, 0, -3, {P, L, P}}, RangeCase{1, 2, 0, -3, {L, P}},
                                           RangeCase{0, 1, 1, -3, {L, P}}, RangeCase{0, 2, 0, -5, {P, P}},
                                           RangeCase{0, 2, 0, -4, {L}}, RangeCase{1, 1, 0, -3, {L}}),
    [](const auto& info) { return fvtest::nameFrom(info, "first", info.param.first, "last", info.param.last, "reverse", info.param.reverse, "pageOption", info.param.pageOption); });

TEST_F(PrintTest, EmptyRange_PrintsNothing)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    EXPECT_EQ(print(2, 1), 0);
    EXPECT_EQ(print(1, 1, 0, -5), 0); // page 2 is even
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(PrintTest, PrintedPage_ShowsValuesAndLeavesOutWhatDoesNotPrint)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    bridge->field(QStringLiteral("Name"))->set(QStringLiteral("value"), QStringLiteral("Müller"));
    ASSERT_EQ(print(0, 0), -1);
    const QImage page = printedPage(0);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(inked(page, widgetRect(QStringLiteral("Name"))));
    EXPECT_TRUE(inked(page, widgetRect(QStringLiteral("Kundennummer"))));
    EXPECT_FALSE(inked(page, widgetRect(QStringLiteral("Entwurf")))); // not printed
    EXPECT_FALSE(inked(page, widgetRect(QStringLiteral("Intern")))); // hidden

    // The screen shows the field that does not print.
    const QImage screen = doc().renderPage(0, 72, 72);
    EXPECT_TRUE(inked(screen, widgetRect(QStringLiteral("Entwurf"))));
}

TEST_F(PrintTest, FieldShownOnlyInPrint_IsPrintedButNotShown)
{
    ASSERT_TRUE(open(TestForms::WithAppearances));
    ASSERT_EQ(print(0, 0), -1);
    EXPECT_TRUE(inked(printedPage(0), widgetRect(QStringLiteral("Stempel"))));
    EXPECT_FALSE(inked(doc().renderPage(0, 72, 72), widgetRect(QStringLiteral("Stempel"))));
}

TEST_F(PrintTest, DisplayChangedByScript_DecidesWhatPrints)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    bridge->field(QStringLiteral("Entwurf"))->set(QStringLiteral("display"), 0);
    bridge->field(QStringLiteral("Kundennummer"))->set(QStringLiteral("display"), 2);
    ASSERT_EQ(print(0, 0), -1);
    const QImage page = printedPage(0);
    EXPECT_TRUE(inked(page, widgetRect(QStringLiteral("Entwurf"))));
    EXPECT_FALSE(inked(page, widgetRect(QStringLiteral("Kundennummer"))));
}

TEST_F(PrintTest, UncommittedEditorText_IsPrinted)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->field(QStringLiteral("Vorname"))->call(QStringLiteral("setFocus"));
    auto* editor = qobject_cast<QLineEdit*>(widget()->activeEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Jana"));
    ASSERT_EQ(print(0, 0), -1);
    EXPECT_EQ(doc().valueAsString(doc().fieldIndex(QStringLiteral("Vorname"))), QStringLiteral("Jana"));
    EXPECT_TRUE(inked(printedPage(0), widgetRect(QStringLiteral("Vorname"))));
}

TEST_F(PrintTest, PrintActions_RunAroundTheJob)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    bridge->call(QStringLiteral("setAction"), {QStringLiteral("WillPrint"), QStringLiteral("Ablauf = 'vor';")});
    bridge->call(QStringLiteral("setAction"), {QStringLiteral("DidPrint"), QStringLiteral("Ablauf += ',nach';")});
    ASSERT_EQ(print(0, 0), -1);
    EXPECT_EQ(bridge->get(QStringLiteral("Ablauf")).toString(), QStringLiteral("vor,nach"));
}

// --- a job held whole until its hand-off ---------------------------------------------------

class HeldPrintTest : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        spool = path(QStringLiteral("lauf/spool"));
        QDir().mkpath(path(QStringLiteral("lauf")));
        writeBytes(spool, QByteArray());
        writeBytes(output, "vorher");
    }
    void TearDown() override
    {
        handOff.clear();
        PrintTest::TearDown();
    }

    ViewerPrinting::Outcome printHeld(int first = 0, int last = -1)
    {
        ViewerPrinting::Job job;
        job.first = first;
        job.last = last;
        job.spoolFile = spool;
        return ViewerPrinting::print(doc(), job);
    }

    /// Counts the notices; each answers `mayGo`.
    void noticeAnswering(bool mayGo)
    {
        handOff.set([this, mayGo] {
            ++notices;
            // Nothing of the job is at the printer yet.
            EXPECT_EQ(readFile(output), QByteArray("vorher"));
            return mayGo;
        });
    }

    QString spool;
    int notices = 0;
    ScriptedHandOff handOff;
};

struct HandOffCase {
    const char* name;
    bool mayGo;
};

class PrintHandOff : public HeldPrintTest, public ::testing::WithParamInterface<HandOffCase> {};

// The notice comes once, with every page drawn; a printout it holds back
// never reaches the printer: what stood at the output before stays as it was.
TEST_P(PrintHandOff, TheNoticeDecidesWhetherThePrintoutReachesThePrinter)
{
    const HandOffCase& c = GetParam();
    ASSERT_TRUE(open(TestForms::FullForm));
    noticeAnswering(c.mayGo);
    const ViewerPrinting::Outcome printed = printHeld(0, 2);
    EXPECT_EQ(bool(printed), c.mayGo);
    EXPECT_EQ(notices, 1);
    if (c.mayGo) {
        EXPECT_EQ(printedPages(output), (QList<Orientation> {P, L, P}));
    } else {
        EXPECT_EQ(printed.failure, ViewerPrinting::Failure::HeldBack);
        EXPECT_EQ(readFile(output), QByteArray("vorher"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PrintHandOff,
                         ::testing::Values(HandOffCase {"MayGo", true}, HandOffCase {"HeldBack", false}),
                         fvtest::CaseName {});

// The pages handed off from the spool, band by band, are the pages drawn:
// the same pictures in the same places as a job drawn straight to the printer.
TEST_F(HeldPrintTest, PagesFromTheSpool_AreThePagesAsDrawn)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    bridge->field(QStringLiteral("Name"))->set(QStringLiteral("value"), QStringLiteral("Müller"));
    bridge->field(QStringLiteral("Ort"))->set(QStringLiteral("value"), QStringLiteral("Köln"));
    ASSERT_EQ(print(0, 2), -1);
    const QString direct = path(QStringLiteral("direkt.pdf"));
    ASSERT_TRUE(QFile::rename(output, direct));
    writeBytes(output, "vorher");
    noticeAnswering(true);
    ASSERT_TRUE(printHeld());
    auto held = Poppler::Document::load(output);
    auto straight = Poppler::Document::load(direct);
    ASSERT_TRUE(held && straight);
    ASSERT_EQ(held->numPages(), 3);
    ASSERT_EQ(straight->numPages(), 3);
    for (int page = 0; page < 3; ++page) {
        // Twice the pictures' resolution: the reader puts each picture on
        // whole pixels, so a band may sit a pixel off the whole page's rows.
        const QImage a = held->page(page)->renderToImage(192, 192).convertToFormat(QImage::Format_Grayscale8);
        const QImage b = straight->page(page)->renderToImage(192, 192).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(a.size(), b.size()) << "page " << page;
        // Both are pictures compressed with losses; a band missing, moved or a
        // seam between two would differ along whole rows.
        int differing = 0;
        for (int y = 1; y + 1 < a.height(); ++y) {
            const uchar* row = a.constScanLine(y);
            const uchar* above = b.constScanLine(y - 1);
            const uchar* same = b.constScanLine(y);
            const uchar* below = b.constScanLine(y + 1);
            for (int x = 0; x < a.width(); ++x) {
                const int nearest = std::min({std::abs(row[x] - above[x]), std::abs(row[x] - same[x]),
                                              std::abs(row[x] - below[x])});
                differing += nearest > 64 ? 1 : 0;
            }
        }
        EXPECT_LT(differing, 40) << "page " << page;
    }
}

struct UndrawnPageCase {
    const char* name;
    ViewerPrinting::ScopedRenderFault::Kind kind;
    /// The page (from 0) that cannot be drawn.
    int page;
};

class UndrawnPage : public HeldPrintTest, public ::testing::WithParamInterface<UndrawnPageCase> {};

// A page the renderer does not draw whole ends a held job before the notice:
// nothing of it reaches the printer, and the job says which page it was.
TEST_P(UndrawnPage, EndsTheHeldJobWithNothingHandedOff)
{
    const UndrawnPageCase& c = GetParam();
    ASSERT_TRUE(open(TestForms::FullForm));
    bridge->call(QStringLiteral("setAction"), {QStringLiteral("WillPrint"), QStringLiteral("Ablauf = 'vor';")});
    bridge->call(QStringLiteral("setAction"), {QStringLiteral("DidPrint"), QStringLiteral("Ablauf += ',nach';")});
    noticeAnswering(true);
    const ViewerPrinting::ScopedRenderFault fault(c.page, c.kind);
    const ViewerPrinting::Outcome printed = printHeld();
    EXPECT_EQ(printed.failure, ViewerPrinting::Failure::PageNotDrawn);
    EXPECT_EQ(printed.page, c.page);
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(readFile(output), QByteArray("vorher"));
    EXPECT_EQ(bridge->get(QStringLiteral("Ablauf")).toString(), QStringLiteral("vor,nach"));
}

using FaultKind = ViewerPrinting::ScopedRenderFault::Kind;
INSTANTIATE_TEST_SUITE_P(Faults, UndrawnPage,
                         ::testing::Values(UndrawnPageCase {"NoPictureOnTheFirstPage", FaultKind::NoImage, 0},
                                           UndrawnPageCase {"ScrapOnTheLastPage", FaultKind::Scrap, 2},
                                           UndrawnPageCase {"AllocationThrowsOnTheLandscapePage",
                                                            FaultKind::OutOfMemory, 1}),
                         fvtest::CaseName {});

// A spool the folder does not take, or none at all while a notice waits,
// hands nothing off.
TEST_F(HeldPrintTest, SpoolNotTaken_HandsNothingOff)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    noticeAnswering(true);
    {
        const platform::ScopedWriteFailure full(1000, platform::ScopedWriteFailure::Mode::DiskFull,
                                                path(QStringLiteral("lauf")));
        EXPECT_EQ(printHeld().failure, ViewerPrinting::Failure::SpoolNotWritten);
    }
    spool.clear();
    EXPECT_EQ(printHeld().failure, ViewerPrinting::Failure::SpoolNotWritten);
    EXPECT_EQ(print(0, 2), 0) << "a job the notice waits for goes out whole or not at all";
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(readFile(output), QByteArray("vorher"));
}

struct SpoolCutCase {
    const char* name;
    /// Where the spool is cut once every page is in it, before the hand-off:
    /// past its first band, before its last bytes, or nothing left.
    enum class At { AfterTheFirstBand,
                    BeforeTheEnd,
                    Start } at;
};

class SpoolCut : public HeldPrintTest, public ::testing::WithParamInterface<SpoolCutCase> {};

// A spool that does not read back whole (a read error of the temp folder's
// disk, a file cut) ends the job before the printer's job begins: nothing of
// it reaches the print system, which takes whatever a begun job holds.
TEST_P(SpoolCut, HandsNothingOff)
{
    const SpoolCutCase& c = GetParam();
    ASSERT_TRUE(open(TestForms::FullForm));
    handOff.set([this, &c] {
        ++notices;
        QFile file(spool);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // Each page: a header of four numbers, then each band's size and bytes.
        file.seek(16);
        quint32 band = 0;
        file.read(reinterpret_cast<char*>(&band), sizeof band);
        switch (c.at) {
        case SpoolCutCase::At::AfterTheFirstBand: file.resize(16 + 4 + qint64(band) + 10); break;
        case SpoolCutCase::At::BeforeTheEnd: file.resize(size - 100); break;
        case SpoolCutCase::At::Start: file.resize(0); break;
        }
        return true;
    });
    const ViewerPrinting::Outcome printed = printHeld(0, 2);
    EXPECT_FALSE(printed);
    EXPECT_EQ(readFile(output), QByteArray("vorher")) << "part of the job reached the printer";
    EXPECT_EQ(printed.failure, ViewerPrinting::Failure::SpoolNotRead);
    EXPECT_EQ(notices, 1);
    // Nothing but the output itself stands beside it.
    EXPECT_EQ(QDir(QFileInfo(output).path()).entryList(QDir::Files | QDir::NoDotAndDotDot).filter(QStringLiteral(".tmp")),
              QStringList {});
}

INSTANTIATE_TEST_SUITE_P(Cuts, SpoolCut,
                         ::testing::Values(SpoolCutCase {"AfterTheFirstBand", SpoolCutCase::At::AfterTheFirstBand},
                                           SpoolCutCase {"BeforeTheEnd", SpoolCutCase::At::BeforeTheEnd},
                                           SpoolCutCase {"Emptied", SpoolCutCase::At::Start}),
                         fvtest::CaseName {});

// --- a job for a printer, handed to the print system whole ----------------------------------

using State = platform::PrintSubmission::State;

struct PrinterHandOffCase {
    const char* name;
    /// The printer as installed (a queue, or an instance of one).
    QString installed;
    int first;
    int last;
    State answer;
    enum class Fault { None,
                       SpoolCutAfterTheFirstBand,
                       TempFolderFull } fault;

    /// Jobs the print system was handed, and what the print made of it.
    int handed;
    ViewerPrinting::Failure failure;
    /// The one job's queue, options ("name=value") and pages.
    QString queue;
    QStringList options;
    QList<Orientation> pages;
};

class PrinterHandOff : public HeldPrintTest, public ::testing::WithParamInterface<PrinterHandOffCase> {
protected:
    void SetUp() override
    {
        HeldPrintTest::SetUp();
        ViewerPrinting::setOutputFile(QString());
    }
};

// A printout for a printer goes to the print system as one finished PDF, with
// the printer's options, or not at all: a spool that fails while the PDF is
// drawn, or a temp folder that does not take the PDF, hands nothing over, and
// the PDF never stays behind.
TEST_P(PrinterHandOff, HandsOneWholeJobOrNothing)
{
    const PrinterHandOffCase& c = GetParam();
    ASSERT_TRUE(open(TestForms::FullForm));
    const QString installed = c.installed;
    const StandInPrinters printers({installed}, installed);
    RecordingPrintSystem printSystem;
    printSystem.answer.state = c.answer;
    if (c.answer != State::Taken)
        printSystem.answer.error = QStringLiteral("Drucker angehalten");
    std::optional<platform::ScopedWriteFailure> full;
    handOff.set([&] {
        ++notices;
        if (c.fault == PrinterHandOffCase::Fault::SpoolCutAfterTheFirstBand) {
            QFile file(spool);
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            file.seek(16);
            quint32 band = 0;
            file.read(reinterpret_cast<char*>(&band), sizeof band);
            file.resize(16 + 4 + qint64(band) + 10);
        }
        if (c.fault == PrinterHandOffCase::Fault::TempFolderFull)
            full.emplace(0, platform::ScopedWriteFailure::Mode::DiskFull, path(QStringLiteral("lauf")));
        return true;
    });
    ViewerPrinting::Job job;
    job.first = c.first;
    job.last = c.last;
    job.spoolFile = spool;
    job.title = QStringLiteral("Antrag 7");
    job.printSystem = &printSystem;
    const ViewerPrinting::Outcome printed = ViewerPrinting::print(doc(), job);

    EXPECT_EQ(notices, 1);
    EXPECT_EQ(printed.failure, c.failure);
    ASSERT_EQ(printSystem.handed.size(), c.handed);
    if (c.handed == 1) {
        const RecordingPrintSystem::Handed& handed = printSystem.handed.first();
        EXPECT_EQ(handed.request.printer, c.queue);
        EXPECT_EQ(handed.request.title, QStringLiteral("Antrag 7"));
        EXPECT_EQ(RecordingPrintSystem::optionsOf(handed), c.options);
        EXPECT_EQ(pagesIn(Poppler::Document::loadFromData(handed.bytes)), c.pages);
    }
    if (c.answer == State::NotTaken) {
        EXPECT_EQ(printed.detail, QStringLiteral("Drucker angehalten"));
    }
    if (c.answer == State::Unsure) {
        EXPECT_EQ(printed.page, -1) << "no page stopped it: the whole job went";
    }
    EXPECT_EQ(readFile(output), QByteArray("vorher"));
    // The job's PDF is gone once handed over or given up: only the spool stays.
    EXPECT_EQ(QDir(path(QStringLiteral("lauf"))).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("spool")});
}

using HandOffFault = PrinterHandOffCase::Fault;
using ViewerPrinting::Failure;
const QStringList kA4OneSided = {QStringLiteral("media=A4"), QStringLiteral("sides=one-sided")};
INSTANTIATE_TEST_SUITE_P(
    Jobs, PrinterHandOff,
    ::testing::Values(
        PrinterHandOffCase {"WholeJob", QStringLiteral("Drucker A"), 0, 2, State::Taken, HandOffFault::None, 1, Failure::None, QStringLiteral("Drucker A"), kA4OneSided, {P, L, P}},
        PrinterHandOffCase {"LandscapeSheetLast", QStringLiteral("Drucker A"), 0, 1, State::Taken, HandOffFault::None, 1, Failure::None, QStringLiteral("Drucker A"), kA4OneSided + QStringList {QStringLiteral("landscape=")}, {P, L}},
        PrinterHandOffCase {"InstanceOfAQueue", QStringLiteral("Drucker A/Entwurf"), 0, 0, State::Taken, HandOffFault::None, 1, Failure::None, QStringLiteral("Drucker A"), kA4OneSided, {P}},
        PrinterHandOffCase {"Refused", QStringLiteral("Drucker A"), 0, 2, State::NotTaken, HandOffFault::None, 1, Failure::NotTaken, QStringLiteral("Drucker A"), kA4OneSided, {P, L, P}},
        PrinterHandOffCase {"SentButNeitherConfirmedNorWithdrawn", QStringLiteral("Drucker A"), 0, 2, State::Unsure, HandOffFault::None, 1, Failure::PartlyHanded, QStringLiteral("Drucker A"), kA4OneSided, {P, L, P}},
        PrinterHandOffCase {"SpoolCutAfterTheFirstBand", QStringLiteral("Drucker A"), 0, 2, State::Taken, HandOffFault::SpoolCutAfterTheFirstBand, 0, Failure::SpoolNotRead, QString(), {}, {}},
        PrinterHandOffCase {"TempFolderFullForThePdf", QStringLiteral("Drucker A"), 0, 2, State::Taken, HandOffFault::TempFolderFull, 0, Failure::SpoolNotWritten, QString(), {}, {}}),
    fvtest::CaseName {});

// Copies the user asked for are the print system's to make: the job holds
// each page once and asks for them, collated as chosen.
TEST_F(HeldPrintTest, CopiesAreAskedOfThePrintSystemNotDrawnTwice)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    RecordingPrintSystem printSystem;
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(3);
    printer.setCollateCopies(true);
    ViewerPrinting::Job job;
    job.spoolFile = spool;
    job.printSystem = &printSystem;
    ASSERT_TRUE(ViewerPrinting::printTo(doc(), job, printer));
    ASSERT_EQ(printSystem.handed.size(), 1);
    EXPECT_EQ(RecordingPrintSystem::optionsOf(printSystem.handed.first()),
              (QStringList {QStringLiteral("media=A4"), QStringLiteral("copies=3"), QStringLiteral("Collate=True"),
                            QStringLiteral("sides=one-sided")}));
    EXPECT_EQ(pagesIn(Poppler::Document::loadFromData(printSystem.handed.first().bytes)),
              (QList<Orientation> {P, L, P}));
}

struct BetweenPagesCase {
    const char* name;
    /// The answer after which drawing stops (from 1); 0: never stops.
    int stopAfter;
};

class BetweenPages : public HeldPrintTest, public ::testing::WithParamInterface<BetweenPagesCase> {};

// The caller hears of each page as it is drawn, so its window keeps painting
// through a long printout; a stop it answers ends the job before the notice,
// with nothing handed off.
TEST_P(BetweenPages, EachPageIsToldAndAStopHandsNothingOff)
{
    const BetweenPagesCase& c = GetParam();
    ASSERT_TRUE(open(TestForms::FullForm));
    noticeAnswering(true);
    // Counts what it is told; stops after the case's answer.
    struct Told final : ViewerPrinting::PageProgress {
        explicit Told(int stop)
            : stopAfter(stop)
        {
        }
        bool goOn() override { return ++count != stopAfter; }
        const int stopAfter;
        int count = 0;
    } told(c.stopAfter);
    ViewerPrinting::Job job;
    job.spoolFile = spool;
    job.betweenPages = &told;
    const ViewerPrinting::Outcome printed = ViewerPrinting::print(doc(), job);
    if (c.stopAfter == 0) {
        EXPECT_TRUE(printed);
        EXPECT_EQ(told.count, 3);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(printedPages(output), (QList<Orientation> {P, L, P}));
    } else {
        EXPECT_EQ(printed.failure, ViewerPrinting::Failure::Cancelled);
        EXPECT_EQ(printed.page, c.stopAfter - 1);
        EXPECT_EQ(told.count, c.stopAfter);
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(readFile(output), QByteArray("vorher"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BetweenPages,
                         ::testing::Values(BetweenPagesCase {"GoOnThroughout", 0},
                                           BetweenPagesCase {"StopAfterTheFirstPage", 1},
                                           BetweenPagesCase {"StopAfterTheLastPage", 3}),
                         fvtest::CaseName {});

// A job not held goes out page by page; a page not drawn whole ends it there,
// and a first page that cannot be drawn begins no job at all.
TEST_F(PrintTest, UnheldJob_EndsAtAPageNotDrawnWhole)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    {
        const ViewerPrinting::ScopedRenderFault fault(0, ViewerPrinting::ScopedRenderFault::Kind::Scrap);
        EXPECT_EQ(print(0, 2), 0);
        EXPECT_FALSE(QFileInfo::exists(output));
    }
    const ViewerPrinting::ScopedRenderFault fault(2, ViewerPrinting::ScopedRenderFault::Kind::NoImage);
    EXPECT_EQ(print(0, 2), 0);
    EXPECT_EQ(printedPages(output), (QList<Orientation> {P, L}));
}

// A job begun and stopped part way went partly to the print system: it says
// so, never that the print system took nothing.
TEST_F(PrintTest, AJobStoppedPartWay_SaysPartOfItWentOut)
{
    ASSERT_TRUE(open(TestForms::FullForm));
    const ViewerPrinting::ScopedRenderFault fault(2, ViewerPrinting::ScopedRenderFault::Kind::NoImage);
    ViewerPrinting::Job job;
    job.first = 0;
    job.last = 2;
    const ViewerPrinting::Outcome printed = ViewerPrinting::print(doc(), job);
    EXPECT_EQ(printed.failure, ViewerPrinting::Failure::PartlyHanded);
    EXPECT_EQ(printed.page, 2);
    EXPECT_EQ(printedPages(output), (QList<Orientation> {P, L}));
}

TEST_F(PrintTest, NoPrinterAndNoFile_PrintsNothing)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a printer";
    ASSERT_TRUE(open(TestForms::OnePage));
    ViewerPrinting::setOutputFile(QString());
    ViewerPrinting::setPrinterName(QStringLiteral("Gibt es nicht"));
    EXPECT_EQ(print(0, 0), 0);
}

TEST_F(PrintTest, UnknownPrinterName_FailsWithoutFallingBackToTheDefaultPrinter)
{
    ASSERT_TRUE(open(TestForms::OnePage));
    // A print counter of the form, as a form's own print script keeps one.
    bridge->call(QStringLiteral("setAction"),
                 {QStringLiteral("WillPrint"),
                  QStringLiteral("Gedruckt = (typeof Gedruckt == 'undefined' ? 0 : Gedruckt) + 1;")});
    ASSERT_EQ(print(0, 0), -1);
    ASSERT_EQ(bridge->get(QStringLiteral("Gedruckt")).toInt(), 1);

    const StandInPrinters printers({QStringLiteral("Drucker A")}, QStringLiteral("Drucker A"));
    ViewerPrinting::setOutputFile(QString());
    ViewerPrinting::setPrinterName(QStringLiteral("Gibt es nicht"));
    EXPECT_EQ(print(0, 0), 0);
    EXPECT_EQ(bridge->get(QStringLiteral("Gedruckt")).toInt(), 1) << "no job started for another printer";
}

} // namespace

} // namespace print_test
