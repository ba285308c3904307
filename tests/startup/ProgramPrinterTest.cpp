// The program's own printer: remembered at start, switched only to printers
// that exist, and never the system's default.
#include "platform/RuntimeError.h"
#include "startup/ProgramPrinter.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "support/CasePrinter.h"
#include "viewer/ViewerPrinting.h"

#include <gtest/gtest.h>

namespace program_printer_test {

using namespace fvtest;

namespace {

class ProgramPrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramPrinter::setPrinterSource({[this] { return printers; }, [this] { return systemDefault; }});
        viewer::ViewerPrinting::setPrinterName(QString());
    }
    void TearDown() override
    {
        ProgramPrinter::setPrinterSource({});
        viewer::ViewerPrinting::setPrinterName(QString());
        DefaultPrinterAtStart.clear();
        ProgramPrinter::SelectPrinter(QString());
    }

    QStringList printers{QStringLiteral("Büro"), QStringLiteral("Etiketten")};
    QString systemDefault = QStringLiteral("Büro");
};

TEST_F(ProgramPrinterTest, Start_RemembersTheSystemDefaultAsBothPrinters)
{
    ProgramPrinter::RememberStartPrinters();
    EXPECT_EQ(DefaultPrinterAtStart, QStringLiteral("Büro"));
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Büro"));
}

TEST_F(ProgramPrinterTest, FirstUse_RemembersOnlyOnce)
{
    ProgramPrinter::EnsureStartPrinters();
    ProgramPrinter::SelectPrinter(QStringLiteral("Etiketten"));
    systemDefault = QStringLiteral("Etiketten");
    ProgramPrinter::EnsureStartPrinters();
    EXPECT_EQ(DefaultPrinterAtStart, QStringLiteral("Büro"));
    EXPECT_EQ(SelectedPrinter, QStringLiteral("Etiketten"));
}

struct SwitchCase {
    const char* name;
    bool switches;
};

class PrinterSwitch : public ProgramPrinterTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PrinterSwitch, OnlyPrintersThatExist_OrTheSystemDefault)
{
    ProgramPrinter::SetDefaultPrinter(QStringLiteral("Etiketten"));
    const QString name = QString::fromUtf8(GetParam().name);
    const int error = runtimeErrorOf([&] { ProgramPrinter::SetDefaultPrinter(name); });
    EXPECT_EQ(error, GetParam().switches ? 0 : ProgramPrinter::kInvalidPrinterName);
    EXPECT_EQ(ProgramPrinter::DefaultPrinter(), GetParam().switches ? name : QStringLiteral("Etiketten"));
    EXPECT_EQ(viewer::ViewerPrinting::printerName(), ProgramPrinter::DefaultPrinter());
}

INSTANTIATE_TEST_SUITE_P(Names, PrinterSwitch,
                         ::testing::Values(SwitchCase{"Büro", true}, SwitchCase{"", true},
                                           SwitchCase{"büro", false}, SwitchCase{"Gibt es nicht", false}),
    fvtest::CaseName{});

} // namespace

} // namespace program_printer_test
