/*
 * Gives every test a throwaway temporary folder. The folder holds config/, data/, tmp/ and
 * program/, and the XDG config and data folders, TMPDIR and the platform program folder point into
 * it. The destructor puts back the earlier environment variables and clears the platform folders.
 * EnvironmentTest builds a fresh ScopedEnvironment in SetUp and drops it in TearDown; the small
 * file helpers write and read below its root.
 */
#include "support/TestEnvironment.h"

#include "platform/Folders.h"
#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fvtest {

void writeBytes(const QString& file, const QByteArray& bytes)
{
    // The parent folders are made first, so a nested relative path can be written in one call.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // A short write counts as a failure too. ADD_FAILURE marks the test failed but lets it go on.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << file.toStdString();
}

QByteArray readBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int runtimeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        // Only platform::RuntimeError is caught. Any other exception goes on to the test.
        return e.number();
    }
    return 0;
}

ScopedEnvironment::ScopedEnvironment()
    : m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_oldData(qgetenv("XDG_DATA_HOME"))
    , m_oldTmp(qgetenv("TMPDIR"))
{
    for (const char* sub : {"config", "data", "tmp", "program"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
    platform::Folders::setProgramFolder(path(QStringLiteral("program")));
}

ScopedEnvironment::~ScopedEnvironment()
{
    auto restore = [](const char* name, const QByteArray& value) {
        // A variable that was unset before (qgetenv gave a null array) is unset again rather than
        // set to an empty value.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_CONFIG_HOME", m_oldConfig);
    restore("XDG_DATA_HOME", m_oldData);
    restore("TMPDIR", m_oldTmp);
    platform::Folders::setProgramFolder(QString());
    // The data folder is cleared too, although the constructor never sets it, so one that a test
    // set does not reach the next test.
    platform::Folders::setDataFolder(QString(), false);
}

QString ScopedEnvironment::path(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString EnvironmentTest::writeFile(const QString& relative, const QByteArray& bytes) const
{
    const QString full = path(relative);
    writeBytes(full, bytes);
    return full;
}

QByteArray EnvironmentTest::readFile(const QString& path)
{
    return readBytes(path);
}

} // namespace fvtest
