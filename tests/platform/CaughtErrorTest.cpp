/*
 * Checks how logCaught reports a caught exception. Each check runs its code inside logOf, which
 * sends Qt's log messages into a list for as long as that code runs. The parameterised cases
 * expect one warning in the "ferrovant.platform" category, reading "Fehler <number> in <place>
 * abgefangen: <description>". The debug test switches that category's debug output off and on
 * through filter rules.
 */
#include "platform/CaughtError.h"
#include "platform/RuntimeError.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fvtest::caught_error_test {

namespace {

struct Logged {
    QtMsgType type;
    QString category;
    QString text;
};

// Points at the list of the logOf call now running and is null at other times, so collect drops
// anything logged outside a call.
QList<Logged>* g_logged = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_logged)
        g_logged->append({type, QString::fromLatin1(context.category), text});
}

QList<Logged> logOf(const std::function<void()>& run)
{
    QList<Logged> logged;
    g_logged = &logged;
    // The handler that was installed before is kept and put back after the run, so later output
    // goes where it went before.
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    run();
    qInstallMessageHandler(previous);
    g_logged = nullptr;
    return logged;
}

struct CaughtCase {
    const char* name;
    std::function<void()> raise;
    QString expected;
};

class CaughtErrorLog : public ::testing::TestWithParam<CaughtCase> {};

TEST_P(CaughtErrorLog, NamesPlaceNumberAndTextAsAWarning)
{
    const CaughtCase& c = GetParam();
    const QList<Logged> logged = logOf([&] {
        try {
            c.raise();
        } catch (const std::exception& e) {
            // The second argument names the place the error was caught, and that place appears in
            // the logged text.
            platform::logCaught(e, "mdfMain::RestoreProbedruck");
        }
    });
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.front().type, QtWarningMsg);
    EXPECT_EQ(logged.front().category, QStringLiteral("ferrovant.platform"));
    EXPECT_EQ(logged.front().text, c.expected);
}

// Only the description follows the colon, so the source given to the second RuntimeError does not
// show. A standard exception carries no number, so "Fehler" is followed directly by "in".
INSTANTIATE_TEST_SUITE_P(
    Errors, CaughtErrorLog,
    ::testing::Values(
        CaughtCase {"RuntimeErrorWithNumber",
                    [] { throw platform::RuntimeError(platform::Err::DiskFull, QStringLiteral("Datenträger voll")); },
                    QStringLiteral("Fehler 61 in mdfMain::RestoreProbedruck abgefangen: Datenträger voll")},
        CaughtCase {"RuntimeErrorWithSourceKeepsItsDescription",
                    [] { throw platform::RuntimeError(5, QStringLiteral("Ungültiger Aufruf"), QStringLiteral("QMBPdf")); },
                    QStringLiteral("Fehler 5 in mdfMain::RestoreProbedruck abgefangen: Ungültiger Aufruf")},
        CaughtCase {"StandardErrorWithoutNumber", [] { throw std::runtime_error("Größe unbekannt"); },
                    QStringLiteral("Fehler in mdfMain::RestoreProbedruck abgefangen: Größe unbekannt")}),
    [](const ::testing::TestParamInfo<CaughtCase>& info) { return std::string(info.param.name); });

// The expected way of a call logs only where its category's debug output is
// switched on; an ordinary run (no rules) keeps it out of the terminal.
TEST(CaughtErrorDebug, LogsOnlyWhenTheCategorysDebugOutputIsOn)
{
    const platform::RuntimeError error(91, QStringLiteral("Objektvariable nicht festgelegt"));
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(logOf([&] { platform::logCaught(error, "BridgeAccess::quietly", QtDebugMsg); }).isEmpty());
    // Without a level argument the call logs a warning, which passes under the default rules.
    EXPECT_EQ(logOf([&] { platform::logCaught(error, "mdfMain::RestoreProbedruck"); }).size(), 1);
    QLoggingCategory::setFilterRules(QStringLiteral("ferrovant.platform.debug=false"));
    EXPECT_TRUE(logOf([&] { platform::logCaught(error, "BridgeAccess::quietly", QtDebugMsg); }).isEmpty());
    QLoggingCategory::setFilterRules(QStringLiteral("ferrovant.platform.debug=true"));
    const QList<Logged> logged = logOf([&] { platform::logCaught(error, "BridgeAccess::quietly", QtDebugMsg); });
    // The rules are reset before the assertions, so a failed ASSERT cannot leave debug output
    // switched on for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.front().type, QtDebugMsg);
    EXPECT_EQ(logged.front().text, QStringLiteral("Fehler 91 in BridgeAccess::quietly abgefangen: Objektvariable nicht festgelegt"));
}

} // namespace

} // namespace fvtest::caught_error_test
