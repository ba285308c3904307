#pragma once

// CI runs as root, who may read any file: a test of a file this user may not
// read runs its cases once more as the plain user nobody, from a copy of the
// test program nobody can reach.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fvtest {

/// Runs the running test program's tests that `filter` selects as nobody
/// and fails the calling test when they fail; skips it when this machine
/// does not let the test become nobody. Call it only as root.
inline void runAsNobody(const char* filter)
{
    QTemporaryDir dir(QStringLiteral("/tmp/fv-asnobody-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("test_program"));
    const QString scratch = dir.filePath(QStringLiteral("s"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/proc/self/exe"), copy));
    ASSERT_TRUE(QDir().mkpath(scratch));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    ::chmod(QFile::encodeName(scratch).constData(), 01777);
    const QByteArray program = QFile::encodeName(copy);
    const QByteArray home = QFile::encodeName(scratch);
    const QByteArray filterArgument = QByteArray("--gtest_filter=") + filter;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HOME", home.constData(), 1);
        ::setenv("TMPDIR", home.constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/c").constData(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/d").constData(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/k").constData(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(126);
        ::execl(program.constData(), program.constData(), filterArgument.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    for (int waited = 0; waited < 1200 && ::waitpid(child, &status, WNOHANG) == 0; ++waited)
        QThread::msleep(100);
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the cases as nobody did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 126)
        GTEST_SKIP() << "this machine does not let the test become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the cases failed as nobody";
}

} // namespace fvtest
