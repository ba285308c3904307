// The desktop's shell with stand-in helper programs on the search path: what
// the helper answers decides what the caller learns.
#include "platform/Shell.h"

#include "platform/Roles.h"

#include "support/CasePrinter.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace shell_test {

namespace {

// Hands each late failure of a helper to `told` while it lives.
class LateFailures final : public platform::LateHelperFailure {
public:
    using Told = std::function<void(const QString& helper, const QStringList& arguments, const QString& reason)>;
    explicit LateFailures(Told told)
        : m_told(std::move(told))
    {
    }
    void failed(const QString& helper, const QStringList& arguments, const QString& reason) override
    {
        m_told(helper, arguments, reason);
    }

private:
    Told m_told;
    platform::RegisteredRoles<platform::LateHelperFailure> m_registered {this};
};

using fvtest::PrintTo;

struct HelperCase {
    const char* name;
    const char* script; // the stand-in helper's body
    const char* reasonPart; // a part of the reason reported when the helper ends; "" when it did its task
};

const HelperCase kHelperCases[] = {
    {"passes the task on", "exit 0", ""},
    {"no program for the address", "echo 'no method available' >&2; exit 3", "eingerichtet"},
    {"program reports a failure", "exit 4", "meldet einen Fehler"},
    {"file missing", "exit 2", "nicht gefunden"},
    {"unknown code", "exit 9", "Fehlercode 9"},
    {"slow and then no program", "/bin/sleep 2; exit 3", "eingerichtet"},
};

// Stand-in helper programs on a search path of their own.
class HelpersOnPath : public fvtest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", path(QStringLiteral("bin")).toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("PATH", m_oldPath);
        EnvironmentTest::TearDown();
    }
    /// The helper leaves a mark when it ends, so the test knows its answer is in.
    void helper(const QString& name, const QByteArray& body)
    {
        const QString file = path(QStringLiteral("bin/") + name);
        fvtest::writeBytes(file, "#!/bin/sh\ntrap ': > \"" + ended(name).toLocal8Bit() + "\"' EXIT\n" + body + "\n");
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString ended(const QString& name) { return path(QStringLiteral("ended-") + name); }
    /// Lets the events run until the helper ended and its end was seen.
    void waitForTheEnd(const QString& name, const QStringList& reported)
    {
        QElapsedTimer timer;
        timer.start();
        while (reported.isEmpty() && timer.elapsed() < 20000) {
            if (QFile::exists(ended(name))) {
                // The end's signal follows the mark.
                QElapsedTimer after;
                after.start();
                while (reported.isEmpty() && after.elapsed() < 1000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
                return;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }

private:
    QByteArray m_oldPath;
};

class DesktopShellTest : public HelpersOnPath, public ::testing::WithParamInterface<HelperCase> {};

// The window goes on while the helper works: the call returns with the helper
// still running, and its answer comes when the helper ends.
TEST_P(DesktopShellTest, OpenAddressAndMail_ReturnAtOnceAndReportTheHelpersFailureWhenItEnds)
{
    const HelperCase& c = GetParam();
    for (const QString& name : {QStringLiteral("xdg-open"), QStringLiteral("xdg-email")}) {
        SCOPED_TRACE(name.toStdString());
        helper(name, QByteArray("/bin/sleep 1\n") + c.script);
        QStringList reported;
        const LateFailures failures([&reported](const QString& helper, const QStringList& arguments,
                                                const QString& reason) { reported << helper << arguments << reason; });
        const bool started = name == QLatin1String("xdg-open")
            ? platform::shell().openUrl(QUrl(QStringLiteral("https://example.de/faq.htm")))
            : platform::shell().handOver(name, {QStringLiteral("mailto:a@example.de")});
        EXPECT_TRUE(started);
        EXPECT_TRUE(platform::shell().lastError().isEmpty()) << platform::shell().lastError().toStdString();
        EXPECT_FALSE(QFile::exists(ended(name))) << "the call waited for the helper";
        waitForTheEnd(name, reported);
        if (*c.reasonPart == '\0') {
            EXPECT_TRUE(reported.isEmpty()) << reported.join(QLatin1Char('|')).toStdString();
            continue;
        }
        ASSERT_EQ(reported.size(), 3);
        EXPECT_EQ(reported.at(0), name);
        EXPECT_TRUE(reported.at(2).contains(QString::fromUtf8(c.reasonPart))) << reported.at(2).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Helpers, DesktopShellTest, ::testing::ValuesIn(kHelperCases), fvtest::CaseName{});

// A mail hand-off that has not come back after a moment is told once, with
// the reason that names no failure, and its later end is not told again; a
// browser's hand-off, which often stays with the browser, is told only when it
// ends without one.
TEST_F(DesktopShellTest, AMailHandOffNotBackAfterAMomentIsToldOnce_ABrowsersIsNot)
{
    helper(QStringLiteral("xdg-email"), "/bin/sleep 8\nexit 3");
    helper(QStringLiteral("xdg-open"), "/bin/sleep 8\nexit 0");
    QStringList reported;
    const LateFailures failures([&reported](const QString& helper, const QStringList&, const QString& reason) {
        reported << helper + QLatin1Char(':') + reason;
    });
    ASSERT_TRUE(platform::shell().handOver(QStringLiteral("xdg-email"), {QStringLiteral("mailto:a@example.de")}));
    ASSERT_TRUE(platform::shell().openUrl(QUrl(QStringLiteral("https://example.de/faq.htm"))));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000
           && !(QFile::exists(ended(QStringLiteral("xdg-email"))) && QFile::exists(ended(QStringLiteral("xdg-open")))))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_EQ(reported, QStringList {QStringLiteral("xdg-email:") + platform::helperExitText(QStringLiteral("xdg-email"), platform::HelperNoAnswer)});
}

TEST_F(DesktopShellTest, MissingHelper_IsNamed)
{
    EXPECT_FALSE(platform::shell().openDocument(path(QStringLiteral("Ferrovant.pdf"))));
    EXPECT_EQ(platform::shell().lastError(), QStringLiteral("Das Programm „xdg-open“ wurde nicht gefunden."));
}

TEST_F(DesktopShellTest, ProgramThatCannotStart_GivesTheReason)
{
    qint64 id = 1;
    EXPECT_FALSE(platform::shell().startProgram(path(QStringLiteral("bin/fehlt")), {}, &id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(platform::shell().lastError().isEmpty());
    EXPECT_TRUE(platform::shell().lastError().contains(QStringLiteral("fehlt")));
}

// What the desktop's opener receives for an address: a mail address keeps its
// addresses, subject and body, and nothing a mail program would also act on.
struct HandOverCase {
    const char* name;
    const char* address;
    const char* handed;
};

class HandedOverAddress : public HelpersOnPath, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandedOverAddress, MailAddressRebuiltOthersAsGiven)
{
    const QString record = path(QStringLiteral("uebergeben.txt"));
    helper(QStringLiteral("xdg-open"), "printf '%s' \"$1\" > '" + record.toLocal8Bit() + "'");
    ASSERT_TRUE(platform::shell().openUrl(QUrl(QString::fromUtf8(GetParam().address))));
    waitForTheEnd(QStringLiteral("xdg-open"), {});
    EXPECT_EQ(fvtest::readBytes(record), QByteArray(GetParam().handed));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HandedOverAddress,
    ::testing::Values(
        HandOverCase {"AttachmentDropped", "mailto:a@b.de?attach=/etc/passwd", "mailto:a@b.de"},
        HandOverCase {"SubjectAndBodyKept", "mailto:a@b.de?subject=Frage%20zu%20101&body=Hallo%0D%0AWelt",
                      "mailto:a@b.de?subject=Frage%20zu%20101&body=Hallo%0D%0AWelt"},
        HandOverCase {"EverythingElseDropped",
                      "mailto:a@b.de?cc=c@d.de&bcc=e@f.de&to=g@h.de&attachment=%2Fetc%2Fshadow&In-Reply-To=x"
                      "&subject=Betreff",
                      "mailto:a@b.de?subject=Betreff"},
        HandOverCase {"NamesInAnyCaseFirstOfEach", "MAILTO:a@b.de?BODY=eins&Subject=zwei&body=drei",
                      "mailto:a@b.de?subject=zwei&body=eins"},
        HandOverCase {"EncodedAmpersandStaysInTheValue", "mailto:a@b.de?subject=A%26attach%3D%2Fetc%2Fpasswd",
                      "mailto:a@b.de?subject=A%26attach%3D%2Fetc%2Fpasswd"},
        HandOverCase {"TwoAddressesKept", "mailto:a@b.de,c@d.de?attach=x", "mailto:a@b.de,c@d.de"},
        HandOverCase {"WebAddressAsGiven", "https://example.de/faq.htm?attach=x&a=1",
                      "https://example.de/faq.htm?attach=x&a=1"}),
    fvtest::CaseName {});

} // namespace

} // namespace shell_test
