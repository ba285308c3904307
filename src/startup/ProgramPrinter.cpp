#include "startup/ProgramPrinter.h"

#include "platform/RuntimeError.h"
#include "viewer/ViewerPrinting.h"

#include <QPrinterInfo>

QString DefaultPrinterAtStart;

namespace {
QString g_selectedPrinter;
} // namespace

const QString& SelectedPrinter = g_selectedPrinter;

namespace ProgramPrinter {

namespace {

PrinterSource g_source;
bool g_remembered = false;

QStringList availablePrinters()
{
    return g_source.available ? g_source.available() : QPrinterInfo::availablePrinterNames();
}

QString systemDefaultPrinter()
{
    return g_source.systemDefault ? g_source.systemDefault() : QPrinterInfo::defaultPrinterName();
}

} // namespace

bool CanPrint()
{
    return !viewer::ViewerPrinting::outputFile().isEmpty() || !availablePrinters().isEmpty();
}

void RememberStartPrinters()
{
    DefaultPrinterAtStart = systemDefaultPrinter();
    SelectPrinter(DefaultPrinterAtStart);
    g_remembered = true;
}

void SelectPrinter(const QString& name)
{
    g_selectedPrinter = name;
}

void EnsureStartPrinters()
{
    if (!g_remembered)
        RememberStartPrinters();
}

void ForgetStartPrinters()
{
    g_remembered = false;
}

void SetDefaultPrinter(const QString& name)
{
    if (!name.isEmpty() && !availablePrinters().contains(name))
        throw platform::RuntimeError(kInvalidPrinterName, QStringLiteral("Der Druckername ist ungültig."),
                                     QStringLiteral("ProgramPrinter"));
    viewer::ViewerPrinting::setPrinterName(name);
}

QString DefaultPrinter()
{
    return viewer::ViewerPrinting::printerName();
}

void setPrinterSource(PrinterSource source)
{
    g_source = std::move(source);
    g_remembered = false;
}

} // namespace ProgramPrinter
