#pragma once

#include <QString>
#include <QStringList>

/// The system's default printer when the program started, by name (empty
/// when the system has none). The print windows and the main window make it
/// the program's printer again after every print run.
extern QString DefaultPrinterAtStart;
/// The printer the user chose for printing; the same name at start. Read
/// everywhere, written only by ProgramPrinter::SelectPrinter. A print run
/// takes it once as it starts: a choice made meanwhile is for the next run.
extern const QString& SelectedPrinter;

/// The program's own current printer: the printer the viewer's print calls
/// go to. Switching it changes nothing for other programs: the system's
/// default printer stays as the user set it.
namespace ProgramPrinter {

/// Sets DefaultPrinterAtStart and SelectedPrinter to the system's default
/// printer.
void RememberStartPrinters();

/// Makes `name` the printer the user chose (SelectedPrinter): the start's
/// default printer, or the choice of "Drucker auswählen".
void SelectPrinter(const QString& name);

/// RememberStartPrinters, unless it ran already since the last
/// ForgetStartPrinters. The start asks once its window has shown; a print
/// window that opens before asks itself.
void EnsureStartPrinters();

/// Lets the next EnsureStartPrinters ask the system again (each start does).
void ForgetStartPrinters();

/// Makes `name` the program's printer; an empty name means the system's
/// default printer. A name that no installed printer has throws
/// platform::RuntimeError kInvalidPrinterName and leaves the printer as it was,
/// so that a print never goes silently to another printer.
void SetDefaultPrinter(const QString& name);

/// The program's printer; empty for the system's default printer.
QString DefaultPrinter();

/// Whether a print can come out at all: a printer is installed, or print
/// jobs go to a file (tests, machines without a printer).
bool CanPrint();

/// Error number of a printer name that no installed printer has.
inline constexpr int kInvalidPrinterName = -2147023095;

/// Where the installed printers come from: the system's, unless a test
/// installs its own to have printers on a machine without any.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    /// The installed printers by name.
    virtual QStringList available() = 0;
    /// The system's default printer; empty when it has none.
    virtual QString systemDefault() = 0;
};
/// Installs a source for the run (null restores the system's) and forgets
/// whether the start printers were remembered. The caller keeps the source
/// and takes it back before it goes.
void setPrinterSource(PrinterSource* source);

} // namespace ProgramPrinter
