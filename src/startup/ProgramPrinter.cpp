/*
 * Keeps two printer names apart. The program's printer lives in viewer::ViewerPrinting, and the
 * user's selection lives in a file-local string that SelectedPrinter exposes as a const reference.
 * The run-wide PrintersState holds an optional PrinterSource that replaces the QPrinterInfo
 * queries, and a flag for whether the start printers were taken. setPrinterSource and
 * ForgetStartPrinters clear that flag, so the next EnsureStartPrinters queries the source again.
 */
#include "startup/ProgramPrinter.h"

#include "platform/RunObjects.h"
#include "platform/RuntimeError.h"
#include "viewer/ViewerPrinting.h"

#include <QPrinterInfo>

QString DefaultPrinterAtStart;

namespace {
QString g_selectedPrinter;
} // namespace

// A reference to the hidden string, so outside code can read the selection while only
// SelectPrinter can change it.
const QString& SelectedPrinter = g_selectedPrinter;

namespace ProgramPrinter {

namespace {

// The run's: where the printers come from, and whether the start's were
// remembered since the last ForgetStartPrinters.
struct PrintersState {
    PrinterSource* source = nullptr;
    bool remembered = false;
};

PrintersState& state()
{
    return platform::runObject<PrintersState>();
}

QStringList availablePrinters()
{
    PrinterSource* source = state().source;
    return source ? source->available() : QPrinterInfo::availablePrinterNames();
}

QString systemDefaultPrinter()
{
    PrinterSource* source = state().source;
    return source ? source->systemDefault() : QPrinterInfo::defaultPrinterName();
}

} // namespace

bool CanPrint()
{
    // An output file counts even when no printer is installed.
    return !viewer::ViewerPrinting::outputFile().isEmpty() || !availablePrinters().isEmpty();
}

void RememberStartPrinters()
{
    DefaultPrinterAtStart = systemDefaultPrinter();
    SelectPrinter(DefaultPrinterAtStart);
    state().remembered = true;
}

void SelectPrinter(const QString& name)
{
    g_selectedPrinter = name;
}

void EnsureStartPrinters()
{
    if (!state().remembered)
        RememberStartPrinters();
}

void ForgetStartPrinters()
{
    state().remembered = false;
}

void SetDefaultPrinter(const QString& name)
{
    // The check runs before setPrinterName, so a rejected name leaves the viewer's printer
    // unchanged; an empty name skips the check.
    if (!name.isEmpty() && !availablePrinters().contains(name))
        throw platform::RuntimeError(kInvalidPrinterName, QStringLiteral("Der Druckername ist ungültig."),
                                     QStringLiteral("ProgramPrinter"));
    viewer::ViewerPrinting::setPrinterName(name);
}

QString DefaultPrinter()
{
    return viewer::ViewerPrinting::printerName();
}

void setPrinterSource(PrinterSource* source)
{
    PrintersState& printers = state();
    printers.source = source;
    // A new source may list different printers, so the start printers must be taken again.
    printers.remembered = false;
}

} // namespace ProgramPrinter
