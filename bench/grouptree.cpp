// Filling the group tree from a folder of 5,000 files in 200 groups, against
// the same folder listing plus a plain QStandardItemModel of the same rows
// (text, icon, path) set on a QTreeView, in the same binary. The refill that
// the control runs after its own edits is measured too.
#include "grouptree/LumaroFVTree.h"
#include "platform/RunObjects.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

namespace {

// 200 groups of 25 files make the 5,000 files.
constexpr int kGroups = 200;
constexpr int kFilesPerGroup = 25;

// Filled once by main and shared by all three benchmarks.
QString g_base;
QWidget* g_container = nullptr;

void makeFolder(const QString& base)
{
    for (int g = 0; g < kGroups; ++g) {
        // Zero-padded to three digits: 7 becomes "Gruppe 007", so sorting by name is numeric
        // order.
        const QString group = base + QStringLiteral("/Gruppe %1").arg(g, 3, 10, QLatin1Char('0'));
        QDir().mkpath(group);
        for (int f = 0; f < kFilesPerGroup; ++f) {
            QFile file(group + QStringLiteral("/Formular %1.pdf").arg(f, 2, 10, QLatin1Char('0')));
            // Opening for writing creates an empty file; it closes when file leaves scope.
            file.open(QIODevice::WriteOnly);
        }
    }
}

void BM_FillTree(benchmark::State& state)
{
    LumaroFVTree tree(g_container);
    tree.resize(300, 800);
    tree.show();
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.FillTree(g_base));
    // One more fill outside the timing gives the count that FillTree returns.
    state.counters["entries"] = tree.FillTree(g_base);
}

void BM_PlainModelFill(benchmark::State& state)
{
    QTreeView view(g_container);
    view.resize(300, 800);
    view.show();
    // One icon shared by every item, so no icon is loaded inside the loop.
    const QIcon icon(QPixmap(16, 16));
    std::unique_ptr<QStandardItemModel> model;
    for (auto _ : state) {
        auto next = std::make_unique<QStandardItemModel>();
        // The listing happens inside the loop, so reading the folders is timed as it is for
        // FillTree.
        const QDir base(g_base);
        for (const QString& name : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            auto* group = new QStandardItem(icon, name);
            const QString folder = g_base + QLatin1Char('/') + name;
            QList<QStandardItem*> rows;
            for (const QString& file : QDir(folder).entryList(QDir::Files)) {
                // Drops the last four characters: "Formular 03.pdf" becomes "Formular 03".
                auto* row = new QStandardItem(icon, file.left(file.size() - 4));
                row->setData(folder + QLatin1Char('/') + file, Qt::UserRole);
                rows.append(row);
            }
            group->appendRows(rows);
            next->appendRow(group);
        }
        // The view takes the new model before the move frees the old one, so it never points at a
        // freed model.
        view.setModel(next.get());
        model = std::move(next);
    }
}

void BM_ResetList(benchmark::State& state)
{
    LumaroFVTree tree(g_container);
    tree.resize(300, 800);
    tree.show();
    // Filled once before timing, so each ResetList refills a tree that already holds every group.
    tree.FillTree(g_base);
    for (auto _ : state)
        tree.ResetList();
}

BENCHMARK(BM_FillTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainModelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_base = dir.filePath(QStringLiteral("Formulare"));
    makeFolder(g_base);
    QWidget container;
    container.resize(800, 1000);
    container.show();
    g_container = &container;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
