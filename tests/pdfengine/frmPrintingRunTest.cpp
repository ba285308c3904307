// The progress window's copy loop: one call per printout, stops at a failure
// and after an abort, and counts what came out.
#include "pdfengine/frmPrintingRun.h"
#include "platform/RuntimeError.h"
#include "support/QtPrinters.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace frm_printing_run_test {

namespace {

struct LoopCase {
    const char* name;
    qint32 passes;
    qint32 copies;
    /// The call that fails (0 none); negative: that call throws.
    int failAt;
    /// An abort asked during this call (0 none).
    int abortDuringCall;
    /// An abort asked while messages run before this call (0 none).
    int abortBeforeCall;
    qint32 result;
    qint32 made;
    int calls;
};

// Fails, throws and asks an abort at the calls the case names.
class ScriptedLoop final : public frmPrintingRun::Calls {
public:
    explicit ScriptedLoop(const LoopCase& c)
        : m_case(c)
    {
    }

    qint32 printOne() override
    {
        ++calls;
        if (calls == m_case.abortDuringCall)
            abort = true;
        if (m_case.failAt < 0 && calls == -m_case.failAt)
            throw platform::RuntimeError(482, QStringLiteral("Druckerfehler"));
        return calls == m_case.failAt ? 0 : -1;
    }
    void showCopyLine(const QString& line) override
    {
        lines << line;
        if (lines.size() == m_case.abortBeforeCall)
            abort = true;
    }
    bool abortAsked() override { return abort; }

    int calls = 0;
    bool abort = false;
    QStringList lines;

private:
    const LoopCase& m_case;
};

class PrintingLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(PrintingLoop, RunsOneCallPerPrintoutUntilDoneFailedOrAborted)
{
    const LoopCase& c = GetParam();
    ScriptedLoop hooks(c);

    frmPrintingRun run;
    EXPECT_EQ(run.run(c.passes, c.copies, hooks), c.result);
    EXPECT_EQ(run.printoutsMade(), c.made);
    EXPECT_EQ(hooks.calls, c.calls);
    const qint64 total = qint64(c.passes) * c.copies;
    for (int i = 0; i < hooks.lines.size(); ++i)
        EXPECT_EQ(hooks.lines.at(i), QStringLiteral("Kopien: %1 von %2").arg(i + 1).arg(total));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PrintingLoop,
    ::testing::Values(LoopCase{"TwoPaidThreeCopies", 2, 3, 0, 0, 0, -1, 6, 6},
                      LoopCase{"FailsAtTheFourth", 2, 3, 4, 0, 0, 0, 3, 4},
                      LoopCase{"ThrowsAtTheSecond", 2, 3, -2, 0, 0, 0, 1, 2},
                      LoopCase{"AbortDuringTheSecond", 3, 2, 0, 2, 0, -2, 2, 2},
                      LoopCase{"AbortBeforeTheThird", 3, 2, 0, 0, 3, -2, 2, 2},
                      LoopCase{"AbortBeforeTheFirst", 1, 1, 0, 0, 1, -2, 0, 0},
                      LoopCase{"AbortDuringAFailingCall", 1, 2, 1, 1, 0, -2, 0, 1},
                      LoopCase{"NoPaidPrint", 0, 3, 0, 0, 0, 0, 0, 0},
                      LoopCase{"NoCopy", 2, 0, 0, 0, 0, 0, 0, 0},
                      LoopCase{"NegativeCount", -1, 3, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace frm_printing_run_test
