#pragma once

// CI runs as root, who may open, change and remove anything: a test of what
// another user's entries can do runs its tables once more as the plain user
// nobody, from a copy of the test program nobody can reach.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fvtest {

/// How the run as nobody ended.
enum class PlainUserRun {
    Passed,
    Failed,
    /// This machine does not let the test become nobody (or no copy could be made).
    NotPossible,
    /// Still running after two minutes: stopped.
    Hung,
};

/// Runs the tests `filter` names in a copy of this test program as the user
/// nobody, with its own home and temp folder. Call it as root only.
inline PlainUserRun runAsPlainUser(const char* filter)
{
    QTemporaryDir dir(QStringLiteral("/tmp/fv-plainuser-XXXXXX"));
    const QString copy = dir.filePath(QStringLiteral("test"));
    const QString scratch = dir.filePath(QStringLiteral("s"));
    if (!dir.isValid() || !QFile::copy(QStringLiteral("/proc/self/exe"), copy) || !QDir().mkpath(scratch))
        return PlainUserRun::NotPossible;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    ::chmod(QFile::encodeName(scratch).constData(), 01777);
    const QByteArray program = QFile::encodeName(copy);
    const QByteArray home = QFile::encodeName(scratch);
    const QByteArray filterArgument = QByteArray("--gtest_filter=") + filter;
    const pid_t child = ::fork();
    if (child < 0)
        return PlainUserRun::NotPossible;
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
        return PlainUserRun::Hung;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 126)
        return PlainUserRun::NotPossible;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? PlainUserRun::Passed : PlainUserRun::Failed;
}

/// The same inside a test: fails the calling test when the cases fail or
/// hang as nobody, and skips it where this machine does not let it become nobody.
inline void runAsNobody(const char* filter)
{
    switch (runAsPlainUser(filter)) {
    case PlainUserRun::Passed:
        return;
    case PlainUserRun::NotPossible:
        GTEST_SKIP() << "this machine does not let the test become nobody";
    case PlainUserRun::Failed:
        FAIL() << "the cases failed as nobody";
    case PlainUserRun::Hung:
        FAIL() << "the cases as nobody did not end";
    }
}

} // namespace fvtest
