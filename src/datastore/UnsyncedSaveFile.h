#pragma once

#include <QFile>
#include <QString>

/// A file written under a temporary name beside its target and renamed over
/// the target by commit(); dropped when destroyed without a commit, so the
/// target is either untouched or complete. Unlike QSaveFile it does not force
/// the bytes to disk first: it is meant for working copies (parts extracted
/// from containers), whose loss in a power cut costs nothing, while a sync
/// would double the time of a large extraction.
class UnsyncedSaveFile {
public:
    explicit UnsyncedSaveFile(const QString& target);
    ~UnsyncedSaveFile();
    UnsyncedSaveFile(const UnsyncedSaveFile&) = delete;
    UnsyncedSaveFile& operator=(const UnsyncedSaveFile&) = delete;

    /// Creates the temporary file (mode as for any new file). False with
    /// error() set when it cannot be made.
    bool open();
    /// The temporary file to write to.
    QFile& file() { return m_file; }
    /// Flushes, closes and renames the temporary file over the target. False
    /// with error() set on failure; the target is then unchanged.
    bool commit();
    /// Run-time error number of the last failure (76 folder missing, 75 no
    /// access, 61 disk full, 57 other write errors); 0 when none.
    int error() const { return m_error; }

private:
    QString m_target;
    QFile m_file;
    bool m_committed = false;
    int m_error = 0;
};
