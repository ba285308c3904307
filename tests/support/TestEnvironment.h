#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace fvtest {

/// Writes bytes to a file, its folders created; fails the test when it cannot.
void writeBytes(const QString& file, const QByteArray& bytes);
/// The whole file; empty when it is missing.
QByteArray readBytes(const QString& file);
/// The number of the platform::RuntimeError that `f` throws; 0 when it throws none.
int runtimeErrorOf(const std::function<void()>& f);

/// Points XDG_CONFIG_HOME, XDG_DATA_HOME, TMPDIR and the program folder at a
/// fresh temporary folder for the lifetime of the object, and restores them after.
class ScopedEnvironment {
public:
    ScopedEnvironment();
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    /// The temporary root; config/, data/, tmp/ and program/ lie inside.
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig, m_oldData, m_oldTmp;
};

/// Fixture for tests that touch files or settings: every test gets its own folders.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { m_env = std::make_unique<ScopedEnvironment>(); }
    void TearDown() override { m_env.reset(); }

    QString root() const { return m_env->root(); }
    QString path(const QString& relative) const { return m_env->path(relative); }

    /// Writes bytes to a file below the root (folders created); returns its path.
    QString writeFile(const QString& relative, const QByteArray& bytes) const;
    /// Reads a whole file; empty when missing.
    static QByteArray readFile(const QString& path);

private:
    std::unique_ptr<ScopedEnvironment> m_env;
};

} // namespace fvtest
