#pragma once

#include "platform/AtomicFile.h"
#include "platform/RunObjects.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QString>

namespace platform {

/// A full, unwritable or bit-flipping disk for as long as it lives: every
/// AtomicFile write fails with "disk full" once the file being written would
/// exceed the given number of bytes (0 fails the first byte). Works whoever
/// runs the test, root included. Other modes: a folder that refuses new files
/// (open() fails with 75, as an unwritable folder does for ordinary users),
/// and a disk that silently writes the byte at `failAtByte` altered (what a
/// read-back comparison must catch). With `onlyBelow` only files in that
/// folder or below it fail (one full disk among several).
class ScopedWriteFailure {
public:
    using Mode = WriteFailures::Mode;

    explicit ScopedWriteFailure(qint64 failAtByte, Mode mode = Mode::DiskFull, const QString& onlyBelow = QString())
        : m_failures(runObject<WriteFailures>())
    {
        {
            const QMutexLocker lock(&m_failures.onlyBelowLock);
            m_failures.onlyBelow = onlyBelow.isEmpty() ? QString() : QFileInfo(onlyBelow).absoluteFilePath();
        }
        m_failures.refusals = 0;
        m_failures.mode = int(mode);
        m_failures.failAt = failAtByte;
    }
    ~ScopedWriteFailure()
    {
        m_failures.failAt = -1;
        const QMutexLocker lock(&m_failures.onlyBelowLock);
        m_failures.onlyBelow.clear();
        m_failures.mode = int(Mode::DiskFull);
    }
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;

    /// How many writes the stand-in refused so far.
    int refusals() const { return m_failures.refusals.load(); }

private:
    WriteFailures& m_failures;
};

} // namespace platform
