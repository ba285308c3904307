// What the viewer keeps for the run (its print settings, the limits of the
// form scripts) belongs to the run that set it: the run around a run of its
// own finds its own settings again after it.
#include "platform/RunObjects.h"
#include "support/CasePrinter.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerPrinting.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

namespace viewer_run_state_test {

namespace {

using namespace viewer;

struct RunSettingCase {
    const char* name;
    void (*set)();
    QString (*read)();
};

const RunSettingCase kSettings[] = {
    {"PrinterName", [] { ViewerPrinting::setPrinterName(QStringLiteral("Drucker B")); },
     [] { return ViewerPrinting::printerName(); }},
    {"OutputFile", [] { ViewerPrinting::setOutputFile(QStringLiteral("/tmp/ausdruck.pdf")); },
     [] { return ViewerPrinting::outputFile(); }},
    {"MaxResolution", [] { ViewerPrinting::setMaxResolution(72); },
     [] { return QString::number(ViewerPrinting::maxResolution()); }},
    {"ScriptTimeLimit", [] { ScriptHost::setTimeLimit(150); },
     [] { return QString::number(ScriptHost::timeLimit()); }},
    {"ScriptMemoryLimit", [] { ScriptHost::setMemoryLimit(64); },
     [] { return QString::number(ScriptHost::memoryLimit()); }},
};

void PrintTo(const RunSettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunSetting : public ::testing::TestWithParam<RunSettingCase> {};

TEST_P(RunSetting, EndsWithTheRunThatSetIt)
{
    const RunSettingCase& c = GetParam();
    const QString outer = c.read();
    {
        const platform::RunObjects inner;
        c.set();
        ASSERT_NE(c.read(), outer) << "the case sets no other value";
    }
    EXPECT_EQ(c.read(), outer) << "the inner run's setting outlived it";
}

INSTANTIATE_TEST_SUITE_P(Settings, RunSetting, ::testing::ValuesIn(kSettings), fvtest::CaseName {});

} // namespace

} // namespace viewer_run_state_test
