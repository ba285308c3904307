// Opening a test form and painting its first page in the viewer widget,
// against the rendering library's own load and render of the same page at the
// same resolution, in the same binary.
#include "support/TestForms.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerDocument.h"
#include "viewer/ViewerWidget.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <poppler-qt6.h>

namespace {

QTemporaryDir* g_dir = nullptr;
QWidget* g_container = nullptr;

QString formFile(fvtest::TestForms::Kind kind)
{
    const QString path = g_dir->filePath(fvtest::TestForms::name(kind) + QStringLiteral(".pdf"));
    if (!QFile::exists(path))
        fvtest::TestForms::write(kind, path);
    return path;
}

fvtest::TestForms::Kind kindOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? fvtest::TestForms::OnePage : fvtest::TestForms::TenPages;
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

// The page area, until the form's scripts have started as well.
void BM_ViewerOpenPaintAndStartScripts(benchmark::State& state)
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
        state.ResumeTiming();
    }
}

void BM_PopplerLoadAndRenderFirstPage(benchmark::State& state)
{
    const QString path = formFile(kindOf(state));
    const double dpi = g_container->logicalDpiY();
    for (auto _ : state) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read");
        const QByteArray bytes = file.readAll();
        auto doc = Poppler::Document::loadFromData(bytes);
        doc->setRenderHint(Poppler::Document::Antialiasing);
        doc->setRenderHint(Poppler::Document::TextAntialiasing);
        QImage image = doc->page(0)->renderToImage(dpi, dpi);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_PopplerLoadAndRenderFirstPage)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenAndPaintFirstPage)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenAndPaintWindow)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerOpenPaintAndStartScripts)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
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
