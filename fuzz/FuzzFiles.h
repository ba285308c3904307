#pragma once
// Scratch files and checks shared by the fuzz targets.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzfiles {

/// A scratch folder for the whole run.
inline QString path(const char* name)
{
    // Memory-backed when possible: the writers sync their files to disk.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm"))
                                 ? QStringLiteral("/dev/shm/fvfuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fvfuzz-XXXXXX"));
    return dir.filePath(QString::fromLatin1(name));
}

inline void write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

inline QByteArray read(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Stops the run (libFuzzer keeps the input) when an expectation fails.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);    \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

} // namespace fuzzfiles
