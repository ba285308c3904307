#pragma once

#include "QMBPdfFixture.h"

#include "pdfengine/FormEngineRole.h"
#include "startup/MainWindowRoles.h"
#include "startup/ProgramPrinter.h"
#include "support/InstalledPrinters.h"
#include "support/RoleDefaults.h"
#include "viewer/ViewerPrinting.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <poppler-qt6.h>

#include <functional>
#include <memory>
#include <optional>

namespace fvtest {

/// The main window as the print windows see it: the engine under test as
/// PDFqmb, and a record of the button calls.
class PrintSurface : public fvtest::FormEngineDefaults, public fvtest::MenuCommandsDefaults {
public:
    QMBPdf* PDFqmb() override { return engine; }
    void DecideCommandsAgain() override { calls << QStringLiteral("DecideCommandsAgain"); }
    void SetPDFPrintButton() override { calls << QStringLiteral("SetPDFPrintButton"); }

    QMBPdf* engine = nullptr;
    QStringList calls;
};
/// The roles a print test registers its surface as.
using PrintSurfaceRoles = MainWindow::ScopedRoles<MainWindow::FormEngine, MainWindow::MenuCommands>;

/// An engine on the main window's surface, two printers "Drucker A" (the
/// system's default) and "Drucker B" (chosen for printing), and every
/// printout in a PDF file of its own: the output moves to a new file at each
/// AcroPrintingCopy. Records the print events in order.
class PrintTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        surface.engine = engine.get();
        registered = std::make_unique<PrintSurfaceRoles>(&surface);
        installedPrinters.emplace(QStringList {QStringLiteral("Drucker A"), QStringLiteral("Drucker B")},
                                  QStringLiteral("Drucker A"));
        ProgramPrinter::RememberStartPrinters();
        ProgramPrinter::SetDefaultPrinter(DefaultPrinterAtStart);
        ProgramPrinter::SelectPrinter(QStringLiteral("Drucker B"));
        viewer::ViewerPrinting::setMaxResolution(40);
        outFolder = path(QStringLiteral("ausdrucke"));
        QDir().mkpath(outFolder);
        viewer::ViewerPrinting::setOutputFile(outFolder + QStringLiteral("/vorher.pdf"));

        QObject::connect(engine.get(), &QMBPdf::AcroPrintingStart, [this] { log << QStringLiteral("Start"); });
        QObject::connect(engine.get(), &QMBPdf::AcroPrintingCopy, [this](qint32 copy) {
            log << QStringLiteral("Copy %1").arg(copy);
            ++printouts;
            printerAtCopy << ProgramPrinter::DefaultPrinter();
            viewer::ViewerPrinting::setOutputFile(
                printouts == failAt ? path(QStringLiteral("fehlt/ordner/%1.pdf").arg(printouts))
                                    : outFolder + QStringLiteral("/%1.pdf").arg(printouts, 3, 10, QLatin1Char('0')));
            if (onCopy)
                onCopy(printouts);
        });
        QObject::connect(engine.get(), &QMBPdf::AcroPrintingAborted, [this] { log << QStringLiteral("Aborted"); });
        QObject::connect(engine.get(), &QMBPdf::AcroPrintingFinished, [this](qint32& originals, qint32& count) {
            log << QStringLiteral("Finished %1 %2").arg(originals).arg(count);
        });
        QObject::connect(engine.get(), &QMBPdf::AcroError,
                         [this](qint32 number, const QString&) { log << QStringLiteral("Error %1").arg(number); });
    }

    void TearDown() override
    {
        registered.reset();
        viewer::ViewerPrinting::setOutputFile(QString());
        viewer::ViewerPrinting::setMaxResolution(300);
        viewer::ViewerPrinting::setPrinterName(QString());
        installedPrinters.reset();
        DefaultPrinterAtStart.clear();
        ProgramPrinter::SelectPrinter(QString());
        EngineTest::TearDown();
    }

    /// The printed files in order, each as its pages' orientations
    /// ("P" portrait, "L" landscape).
    QStringList printed() const
    {
        QStringList files;
        const QStringList names = QDir(outFolder).entryList({QStringLiteral("0*.pdf")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            QString pages;
            const auto doc = Poppler::Document::load(outFolder + QLatin1Char('/') + name);
            if (doc) {
                for (int i = 0; i < doc->numPages(); ++i) {
                    const QSizeF s = doc->page(i)->pageSizeF();
                    pages += s.width() > s.height() ? QLatin1Char('L') : QLatin1Char('P');
                }
            }
            files << (pages.isEmpty() ? QStringLiteral("?") : pages);
        }
        return files;
    }

    /// Clicks "A&bbrechen" of the open progress window.
    static bool clickProgressAbort()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmPrinting")) {
                if (auto* button = w->findChild<QPushButton*>(QStringLiteral("cmdAbort"))) {
                    button->click();
                    return true;
                }
            }
        }
        return false;
    }

    PrintSurface surface;
    std::unique_ptr<PrintSurfaceRoles> registered;
    QString outFolder;
    QStringList log;
    QStringList printerAtCopy;
    int printouts = 0;
    /// The printout whose file goes into a folder that does not exist (0 none).
    int failAt = 0;
    std::function<void(int)> onCopy;
    std::optional<fvtest::InstalledPrinters> installedPrinters;
};

} // namespace fvtest
