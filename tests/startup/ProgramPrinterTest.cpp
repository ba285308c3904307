// The program's own printer: remembered at start, switched only to printers
// that exist, and never the system's default.
#include "startup/ProgramPrinter.h"
#include "platform/RuntimeError.h"
#include "support/CasePrinter.h"
#include "support/InstalledPrinters.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "viewer/ViewerPrinting.h"

#include <gtest/gtest.h>

namespace program_printer_test {

using namespace fvtest;

namespace {

// Clears the viewer's printer name before and after each test. After each test it also forgets the
// printer remembered at start and clears the selection, so no test sees printers set by another.
class ProgramPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewer::ViewerPrinting::setPrinterName(QString());
    }
    void TearDown() override
    {
        viewer::ViewerPrinting::setPrinterName(QString());
        DefaultPrinterAtStart.clear();
        // Runs only after the remembered start printer is cleared, so it leaves both the selection
        // and the start printer empty for the next test.
        ProgramPrinter::SelectPrinter(QString());
    }

    // Two installed printers, with "Büro" as the system default. systemDefault refers to the
    // default name inside installed, so a test can change the system default in the middle of a
    // run.
    InstalledPrinters installed {{QStringLiteral("Büro"), QStringLiteral("Etiketten")}, QStringLiteral("Büro")};
    QString& systemDefault = installed.defaultName;
};

TEST_F(ProgramPrinterTest, Start_RemembersTheSystemDefaultAsBothPrinters)
{
    ProgramPrinter::RememberStartPrinters();
    EXPECT_EQ(DefaultPrinterAtStart, QStringLiteral("Büro"));
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Büro"));
}

// The second ensure call sees a changed system default and a different selection. Both remembered
// values still stay as the first call set them, because only the first call remembers anything.
TEST_F(ProgramPrinterTest, FirstUse_RemembersOnlyOnce)
{
    ProgramPrinter::EnsureStartPrinters();
    ProgramPrinter::SelectPrinter(QStringLiteral("Etiketten"));
    systemDefault = QStringLiteral("Etiketten");
    ProgramPrinter::EnsureStartPrinters();
    EXPECT_EQ(DefaultPrinterAtStart, QStringLiteral("Büro"));
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Etiketten"));
}

// Each case gives a printer name to switch to and whether the switch is accepted.
struct SwitchCase {
    const char* name;
    bool switches;
};

class PrinterSwitch : public ProgramPrinterTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PrinterSwitch, OnlyPrintersThatExist_OrTheSystemDefault)
{
    // Starts from "Etiketten" rather than the default "Büro", so a refused switch shows as the
    // printer staying on "Etiketten".
    ProgramPrinter::SetDefaultPrinter(QStringLiteral("Etiketten"));
    const QString name = QString::fromUtf8(GetParam().name);
    const int error = runtimeErrorOf([&] { ProgramPrinter::SetDefaultPrinter(name); });
    EXPECT_EQ(error, GetParam().switches ? 0 : ProgramPrinter::kInvalidPrinterName);
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), GetParam().switches ? name : QStringLiteral("Etiketten"));
    // The viewer's printer name follows the program printer in every case, whether the switch was
    // accepted or refused.
    EXPECT_EQ(viewer::ViewerPrinting::printerName(), ProgramPrinter::DefaultPrinter());
}

// The names are matched with case: "büro" is refused although "Büro" is installed. An empty name
// is accepted and becomes the printer name as given. A refused name raises kInvalidPrinterName.
INSTANTIATE_TEST_SUITE_P(Names, PrinterSwitch,
                         ::testing::Values(SwitchCase{"Büro", true}, SwitchCase{"", true},
                                           SwitchCase{"büro", false}, SwitchCase{"Gibt es nicht", false}),
    fvtest::CaseName{});

} // namespace

} // namespace program_printer_test
