#include "platform/Credentials.h"

#include "support/ScriptedSeams.h"
#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDirIterator>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace credentials_test {

namespace {

// Restores an environment variable when the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv gives an empty value both for an unset variable and for one set to empty, so
        // m_had alone decides between putting the old value back and unsetting it.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

class KeyringCredentialsTest : public fvtest::EnvironmentTest {};

TEST_F(KeyringCredentialsTest, WithoutASessionBus_AnswersNoneAndStoresNothing)
{
    // No keyring is reachable: the real implementation must not fall back to a
    // plain file, so nothing can be stored and nothing comes back.
    const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ferrovant-test-bus");
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "none");
    platform::KeyringCredentials keyring;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(keyring.write(QStringLiteral("Ferrovant-Test"), QStringLiteral("1"), QStringLiteral("geheim")));
    EXPECT_EQ(keyring.read(QStringLiteral("Ferrovant-Test"), QStringLiteral("1")), std::nullopt);
    // The bound catches a write or read that hangs waiting on the unreachable bus instead of
    // failing.
    EXPECT_LT(timer.elapsed(), 30000);
    // Walks every file under the test environment's root, hidden ones and subfolders included, so
    // a plain-file copy of the secret anywhere there fails the test and names the file.
    QDirIterator files(root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        EXPECT_FALSE(readFile(files.next()).contains("geheim")) << files.filePath().toStdString();
}

TEST(CredentialsSeamTest, InstalledStandInAnswersAndTheOldOneReturns)
{
    platform::Credentials* before = &platform::credentials();
    {
        fvtest::MemoryCredentials memory;
        EXPECT_EQ(&platform::credentials(), &memory);
        EXPECT_TRUE(platform::credentials().write(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
        EXPECT_EQ(platform::credentials().read(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("v"));
        EXPECT_TRUE(platform::credentials().remove(QStringLiteral("S"), QStringLiteral("k")));
        EXPECT_EQ(platform::credentials().read(QStringLiteral("S"), QStringLiteral("k")), std::nullopt);
    }
    // Compared by address: once memory is destroyed, the seam must answer with the same object it
    // answered with before the block.
    EXPECT_EQ(&platform::credentials(), before);
}

} // namespace

} // namespace credentials_test
