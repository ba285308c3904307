// Opening a test form and painting its first page in the viewer widget,
// against the rendering library's own load and render of the same page at the
// same resolution, in the same binary; a paid printout's hand-off.
#include "platform/RunObjects.h"
#include "support/PrintStandIns.h"
#include "support/ProcessMemory.h"
#include "support/RecordingPrintSystem.h"
#include "support/TestForms.h"
#include "viewer/JsBridge.h"
#include "viewer/JsField.h"
#include "viewer/QpdfForms.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPrinting.h"
#include "viewer/ViewerWidget.h"

#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJSEngine>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <optional>
#include <poppler-form.h>
#include <poppler-qt6.h>
#include <vector>

namespace {

QTemporaryDir* g_dir = nullptr;
QWidget* g_container = nullptr;

// An empty file that a held printout's pages wait in.
QString spoolFile()
{
    const QString path = g_dir->filePath(QStringLiteral("spool"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

QString formFile(fvtest::TestForms::Kind kind)
{
    const QString path = g_dir->filePath(fvtest::TestForms::name(kind) + QStringLiteral(".pdf"));
    if (!QFile::exists(path))
        fvtest::TestForms::write(kind, path);
    return path;
}

// 1: one page; 10: ten pages; 18: the full form with calculations and
// document scripts; 700: 700 text fields on 20 pages; 701: the same 700
// fields formatted as amounts, the last the sum of the others.
fvtest::TestForms::Kind kindOf(const benchmark::State& state)
{
    switch (state.range(0)) {
    case 1: return fvtest::TestForms::OnePage;
    case 18: return fvtest::TestForms::FullForm;
    case 700: return fvtest::TestForms::ManyFields;
    case 701: return fvtest::TestForms::CalculatedFields;
    default: return fvtest::TestForms::TenPages;
    }
}

// Fills every text field the user may write with a text in the system's
// encoding, through the bridge as the engine does. Returns how many.
int fillEveryText(viewer::ViewerAVDoc& avdoc)
{
    auto bridge = avdoc.GetPDDoc()->GetJSObject();
    viewer::ViewerDocument& doc = *avdoc.document();
    int filled = 0;
    for (int i = 0; i < doc.fieldCount(); ++i) {
        const viewer::FormFieldInfo* f = doc.field(i);
        if (f->kind != viewer::FieldKind::Text || doc.readOnly(i) || f->name == QStringLiteral("FunctionCall"))
            continue;
        bridge->field(f->name)->set(QStringLiteral("value"), QStringLiteral("Grüße äöüß € %1").arg(i));
        ++filled;
    }
    return filled;
}

// The qpdf command line program, or the helper built beside the benchmarks
// that runs the same job through the qpdf library when it is not installed.
QString qpdfProgram()
{
    const QString installed = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    return installed.isEmpty() ? QStringLiteral(FV_QPDF_JOB) : installed;
}

// Opens the form, fills every text, flattens and saves; the saved size and
// the size goal (1.5 x the original plus 2 KiB per written field) as counters.
void BM_ViewerFillFlattenAndSave(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    const QString out = g_dir->filePath(QStringLiteral("flach.pdf"));
    int filled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        avdoc.document()->fieldCount();
        state.ResumeTiming();
        filled = fillEveryText(avdoc);
        if (!avdoc.document()->flatten() || avdoc.GetPDDoc()->Save(35, out) != -1)
            state.SkipWithError("flatten or save failed");
        state.PauseTiming();
        avdoc.Close(-1);
        state.ResumeTiming();
    }
    state.counters["saved_bytes"] = static_cast<double>(QFileInfo(out).size());
    state.counters["goal_bytes"] = QFileInfo(path).size() * 1.5 + 2048.0 * filled;
}

// qpdf flattening the same form, filled and saved by the viewer, as a process.
void BM_QpdfFlattenFilledForm(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    const QString filled = g_dir->filePath(QStringLiteral("gefuellt-%1.pdf").arg(state.range(0)));
    {
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        fillEveryText(avdoc);
        if (avdoc.GetPDDoc()->Save(35, filled) != -1)
            state.SkipWithError("save failed");
        avdoc.Close(-1);
    }
    const QString program = qpdfProgram();
    const QString out = g_dir->filePath(QStringLiteral("qpdf-flach.pdf"));
    for (auto _ : state) {
        QProcess p;
        p.start(program, {QStringLiteral("--flatten-annotations=all"), QStringLiteral("--generate-appearances"),
                          filled, out});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            state.SkipWithError("qpdf failed");
    }
    state.counters["saved_bytes"] = static_cast<double>(QFileInfo(out).size());
}

// Fixed zoom 100 %: the first page fills the 800 x 1000 window, the second is
// out of view. Paints the page area of the window (where the pages show).
void BM_ViewerOpenAndPaintFirstPage(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        avdoc.widget()->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        if (avdoc.widget()->cachedPageCount() != 1)
            state.SkipWithError("not exactly the first page rendered");
        state.PauseTiming();
        avdoc.Close(-1);
        state.ResumeTiming();
    }
}

// The same as the program opens a form while the viewer was idle before:
// the script engine made ahead is there.
void BM_ViewerOpenAndPaintFirstPageIdle(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        avdoc.widget()->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        avdoc.Close(-1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The same for the whole window, scroll bars included.
void BM_ViewerOpenAndPaintWindow(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        avdoc.widget()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        avdoc.Close(-1);
        state.ResumeTiming();
    }
}

// The page area, until the form's scripts have started as well. With
// `idle` the event loop comes round between two opens, as it does in the
// program while the user looks at a form (the next script engine is made
// then); without it every open starts its engine itself.
void openPaintAndStartScripts(benchmark::State& state, bool idle)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        avdoc.widget()->viewport()->render(&target);
        benchmark::DoNotOptimize(avdoc.document()->scripts().generation());
        state.PauseTiming();
        avdoc.Close(-1);
        if (idle)
            QCoreApplication::processEvents();
        else
            viewer::ScriptHost::releaseSpareEngine();
        state.ResumeTiming();
    }
}

void BM_ViewerOpenPaintAndStartScripts(benchmark::State& state)
{
    openPaintAndStartScripts(state, true);
}

void BM_ViewerOpenPaintAndStartScriptsCold(benchmark::State& state)
{
    openPaintAndStartScripts(state, false);
}

// One amount committed by the user on the first page: keystroke, validate,
// the sum over all 699 amounts, the formats of both changed fields, and the
// first page painted again.
void BM_ViewerCommitRecalculateAndRedraw(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    viewer::ViewerAVDoc avdoc;
    if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
        state.SkipWithError("open failed");
    avdoc.widget()->viewport()->render(&target);
    viewer::ViewerDocument& doc = *avdoc.document();
    const int first = doc.fieldIndex(QStringLiteral("Feld001"));
    const int sum = doc.fieldIndex(QStringLiteral("Feld700"));
    int n = 0;
    for (auto _ : state) {
        const QString typed = QStringLiteral("%1,25").arg(++n);
        if (!doc.setValue(first, typed, viewer::ValueOrigin::User))
            state.SkipWithError("value refused");
        QCoreApplication::processEvents();
        avdoc.widget()->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    const double expected = 698 * 1234.5 + n + 0.25;
    if (std::abs(doc.value(sum).toDouble() - expected) > 0.001)
        state.SkipWithError("sum not recalculated");
    avdoc.Close(-1);
}

// One entry committed by the user into a form whose sixty calculations each
// take 1.9 s, just below the time limit: how long the window is held
// (`held_ms`), against the limit the scripts of one user action share
// (`limit_ms`). A fresh open each time, since the entry stops the form's
// scripts.
void BM_SlowCalculationsEntry(benchmark::State& state)
{
    const QString path = formFile(fvtest::TestForms::SlowCalculations);
    double heldMs = 0;
    bool stopped = true;
    for (auto _ : state) {
        state.PauseTiming();
        viewer::ViewerAVDoc avdoc;
        if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
            state.SkipWithError("open failed");
        viewer::ViewerDocument& doc = *avdoc.document();
        doc.scripts();
        QCoreApplication::processEvents();
        const int entry = doc.fieldIndex(QStringLiteral("Eingabe"));
        QElapsedTimer held;
        state.ResumeTiming();
        held.start();
        doc.setValue(entry, QStringLiteral("1"), viewer::ValueOrigin::User);
        heldMs += held.nsecsElapsed() / 1e6;
        state.PauseTiming();
        stopped = stopped && doc.scripts().scriptsStopped();
        avdoc.Close(-1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!stopped)
        state.SkipWithError("the scripts went on");
    state.counters["held_ms"] = benchmark::Counter(heldMs, benchmark::Counter::kAvgIterations);
    state.counters["limit_ms"] = viewer::ScriptHost::timeLimit();
}

// The rendering library alone: the file loaded and page 1 rendered. False
// where the file cannot be read.
bool popplerLoadAndRender(const QString& path, double dpi)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    auto doc = Poppler::Document::loadFromData(bytes);
    if (!doc)
        return false;
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    QImage image = doc->page(0)->renderToImage(dpi, dpi);
    benchmark::DoNotOptimize(image.constBits());
    return true;
}

void BM_PopplerLoadAndRenderFirstPage(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    const double dpi = g_container->logicalDpiY();
    for (auto _ : state) {
        if (!popplerLoadAndRender(path, dpi))
            state.SkipWithError("cannot read");
    }
}

// The open goal as a ratio: in every iteration the rendering library's load
// and render of page 1 and then the viewer's cold open and paint of it, each
// timed alone, so that both sides see the same state of a machine whose speed
// wanders (a virtual machine beside others). Counters: the median of the
// per-iteration ratios and the medians of both sides in milliseconds.
// `openInWindow` opens the file in the viewer's window; false where it fails.
template <typename Open>
void openRatio(benchmark::State& state, const Open& openInWindow)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    const double dpi = g_container->logicalDpiY();
    std::vector<double> poppler, viewer, ratio;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        if (!popplerLoadAndRender(path, dpi))
            state.SkipWithError("cannot read");
        const double p = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        viewer::ViewerAVDoc avdoc;
        clock.start();
        if (!openInWindow(avdoc, path))
            state.SkipWithError("open failed");
        avdoc.widget()->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        const double v = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        avdoc.Close(-1);
        viewer::ScriptHost::releaseSpareEngine();
        state.ResumeTiming();
        poppler.push_back(p);
        viewer.push_back(v);
        ratio.push_back(v / p);
    }
    auto median = [](std::vector<double> values) {
        if (values.empty())
            return 0.0;
        const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), mid, values.end());
        return *mid;
    };
    state.counters["ratio_median"] = median(ratio);
    state.counters["poppler_ms"] = median(poppler);
    state.counters["viewer_ms"] = median(viewer);
}

// The viewer's own open of a file (`ViewerAVDoc::OpenInWindowEx`), whose
// caller waits for the document.
void BM_ViewerOpenRatio(benchmark::State& state)
{
    openRatio(state, [](viewer::ViewerAVDoc& avdoc, const QString& path) {
        return avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) == -1;
    });
}

// The open every engine (`QMBPdf::docOpen`) makes: the form read and loaded
// on a thread of its own and prepared on another while the application's
// thread waits, then its first page's widgets read there, and shown.
void BM_OpeningRatio(benchmark::State& state)
{
    openRatio(state, [](viewer::ViewerAVDoc& avdoc, const QString& path) {
        viewer::ViewerDocument::Opening opening(path);
        QString error;
        const std::shared_ptr<viewer::ViewerDocument> doc = opening.finish(&error);
        return avdoc.ShowInWindowEx(doc, error, g_container, 2, 1, 0, 7, 0, 100) == -1;
    });
}

// Where opening a form until its first page shows spends its time, step by
// step, as counters (milliseconds per open). On the application's thread:
// making the script engine (the bare engine, then everything the viewer
// puts in, the form-script library included) and then, with that engine
// waiting, opening and painting (the first page's fields, their formats and
// the rendering). Then each step of the open alone, one after another:
// reading the file, preparing it, the rendering library's document and its
// first page's fields, and qpdf's facts of the first page (an open runs the
// preparation and the facts beside the rendering library). The rendering of
// the page alone last.
void BM_OpenSteps(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    QImage target(g_container->size(), QImage::Format_ARGB32_Premultiplied);
    const double dpi = g_container->logicalDpiY();
    viewer::ScriptHost::releaseSpareEngine();
    QHash<QString, double> total;
    QElapsedTimer clock;
    auto step = [&](const char* name, const auto& work) {
        clock.start();
        work();
        total[QString::fromLatin1(name)] += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    for (auto _ : state) {
        std::unique_ptr<QJSEngine> bare;
        step("bare_engine", [&] { bare = std::make_unique<QJSEngine>(); });
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
        step("engine", [] { viewer::ScriptHost::makeSpareEngine(); });
        {
            viewer::ViewerAVDoc avdoc;
            step("open_paint_engine_ready", [&] {
                if (avdoc.OpenInWindowEx(path, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
                    state.SkipWithError("open failed");
                avdoc.widget()->viewport()->render(&target);
            });
            state.PauseTiming();
            avdoc.Close(-1);
            state.ResumeTiming();
        }
        QByteArray bytes;
        step("read_file", [&] {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        });
        step("prepare", [&] { benchmark::DoNotOptimize(viewer::QpdfForms::prepare(bytes).pureXfa); });
        std::unique_ptr<Poppler::Document> doc;
        step("poppler_load", [&] { doc = Poppler::Document::loadFromData(bytes); });
        std::unique_ptr<Poppler::Page> page;
        step("poppler_first_fields", [&] {
            page = doc->page(0);
            benchmark::DoNotOptimize(page->formFields().size());
        });
        step("qpdf_first_facts", [&] {
            viewer::QpdfForms::FactsReader facts(bytes);
            benchmark::DoNotOptimize(facts.page(0).size());
        });
        step("render", [&] {
            doc->setRenderHint(Poppler::Document::Antialiasing);
            doc->setRenderHint(Poppler::Document::TextAntialiasing);
            benchmark::DoNotOptimize(page->renderToImage(dpi, dpi).constBits());
        });
        state.PauseTiming();
        viewer::ScriptHost::releaseSpareEngine();
        state.ResumeTiming();
    }
    for (auto it = total.cbegin(); it != total.cend(); ++it)
        state.counters[it.key().toStdString()] = benchmark::Counter(it.value(), benchmark::Counter::kAvgIterations);
}

// A paid printout at the print resolution: its pages drawn and kept in the
// spool, the note before the hand-off, then the job drawn from the spool into
// a PDF and handed over: into an output file (range(1) 0), or, as a PDF of the
// run's, to a print system that reads the file as the system's print system
// streams it (range(1) 1). "handoff_ms" is what is left after the note, when
// another program may settle the record and the printout still goes out;
// "drawn_ms" what went before it.
void BM_PrintHandOffAfterTheNote(benchmark::State& state)
{
    viewer::ViewerAVDoc avdoc;
    if (avdoc.OpenInWindowEx(formFile(kindOf(state)), g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
        state.SkipWithError("open failed");
    const bool toPrinter = state.range(1) == 1;
    fvtest::RecordingPrintSystem printSystem;
    std::optional<fvtest::StandInPrinters> printers;
    if (toPrinter) {
        printers.emplace(QStringList {QStringLiteral("Drucker A")}, QStringLiteral("Drucker A"));
    } else {
        viewer::ViewerPrinting::setOutputFile(g_dir->filePath(QStringLiteral("ausdruck.pdf")));
    }
    viewer::ViewerPrinting::setMaxResolution(300);
    QElapsedTimer run;
    qint64 noted = 0;
    double drawnMs = 0;
    double handOffMs = 0;
    fvtest::ScriptedHandOff notice;
    notice.set([&] {
        noted = run.nsecsElapsed();
        return true;
    });
    viewer::ViewerPrinting::Job job;
    job.spoolFile = spoolFile();
    job.printSystem = &printSystem;
    for (auto _ : state) {
        run.start();
        if (!viewer::ViewerPrinting::print(*avdoc.document(), job))
            state.SkipWithError("print failed");
        const qint64 done = run.nsecsElapsed();
        drawnMs += noted / 1e6;
        handOffMs += (done - noted) / 1e6;
        printSystem.handed.clear();
    }
    notice.clear();
    viewer::ViewerPrinting::setOutputFile(QString());
    printers.reset();
    state.counters["drawn_ms"] = benchmark::Counter(drawnMs, benchmark::Counter::kAvgIterations);
    state.counters["handoff_ms"] = benchmark::Counter(handOffMs, benchmark::Counter::kAvgIterations);
    avdoc.Close(-1);
}

// A paid printout of a form of 1, 10 or 40 pages at 300 dpi, held whole until
// the note as the print dialog's run holds it: "peak_growth_MiB" is how far
// the program's resident size rose above its size before the printout (the
// peak reset to it first), which must not grow with the pages (a page at 300
// dpi is a picture of 35 MB).
void BM_PaidPrintoutPeakMemory(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const QString form = g_dir->filePath(QStringLiteral("seiten%1.pdf").arg(pages));
    QFile file(form);
    if (!file.open(QIODevice::WriteOnly) || file.write(fvtest::TestForms::pagesForm(pages)) <= 0)
        state.SkipWithError("form not written");
    file.close();
    viewer::ViewerAVDoc avdoc;
    if (avdoc.OpenInWindowEx(form, g_container, 2, 1, 0, 7, 0, 100, 0, 0) != -1)
        state.SkipWithError("open failed");
    viewer::ViewerPrinting::setOutputFile(g_dir->filePath(QStringLiteral("ausdruck.pdf")));
    viewer::ViewerPrinting::setMaxResolution(300);
    fvtest::ScriptedHandOff notice;
    notice.set([] { return true; });
    viewer::ViewerPrinting::Job job;
    job.spoolFile = spoolFile();
    double growthMiB = 0;
    for (auto _ : state) {
        const long before = fvtest::residentKiBResettingPeak();
        if (!viewer::ViewerPrinting::print(*avdoc.document(), job))
            state.SkipWithError("print failed");
        growthMiB = std::max(growthMiB, (fvtest::peakResidentKiB() - before) / 1024.0);
    }
    notice.clear();
    viewer::ViewerPrinting::setOutputFile(QString());
    state.counters["peak_growth_MiB"] = growthMiB;
    state.counters["printout_MiB"] = QFileInfo(g_dir->filePath(QStringLiteral("ausdruck.pdf"))).size() / 1048576.0;
    avdoc.Close(-1);
}

BENCHMARK(BM_PopplerLoadAndRenderFirstPage)->Arg(1)->Arg(10)->Arg(18)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenAndPaintFirstPage)->Arg(1)->Arg(10)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenAndPaintFirstPageIdle)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenAndPaintWindow)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenPaintAndStartScripts)->Arg(1)->Arg(10)->Arg(18)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerCommitRecalculateAndRedraw)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenPaintAndStartScriptsCold)->Arg(18)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerFillFlattenAndSave)->Arg(18)->Arg(700)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfFlattenFilledForm)->Arg(18)->Arg(700)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSteps)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenRatio)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningRatio)->Arg(700)->Arg(701)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintHandOffAfterTheNote)->Args({1, 0})->Args({18, 0})->Args({1, 1})->Args({18, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowCalculationsEntry)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaidPrintoutPeakMemory)->Arg(1)->Arg(10)->Arg(40)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    QWidget container;
    container.resize(800, 1000);
    container.show();
    g_container = &container;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
