/*
 * Writes a replacement for a target file under a randomly named sibling and moves it over the
 * target only in commit(). open() picks the temporary name, callers write through file(), and
 * commit() flushes, closes and renames. The destructor deletes the temporary file unless a commit
 * succeeded.
 */
#include "datastore/UnsyncedSaveFile.h"

#include "datastore/FileErrors.h"
#include "platform/RuntimeError.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

UnsyncedSaveFile::UnsyncedSaveFile(const QString& target)
    : m_target(target)
{
}

UnsyncedSaveFile::~UnsyncedSaveFile()
{
    // An empty file name means open() never made a file, so there is nothing to delete.
    if (m_committed || m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
}

bool UnsyncedSaveFile::open()
{
    const QFileInfo target(m_target);
    if (m_target.isEmpty() || target.isDir()) {
        m_error = FileErrors::openError(m_target, true);
        return false;
    }
    // NewOnly fails when the name already exists, so up to 100 random names are tried. The loop
    // stops early when the name is still free, because then the failure was not a clash.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = m_target + QStringLiteral(".~")
                             + QString::number(QRandomGenerator::global()->generate(), 16);
        m_file.setFileName(name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        if (!QFileInfo::exists(name))
            break;
    }
    m_file.setFileName(QString());
    m_error = FileErrors::openError(m_target, true);
    return false;
}

bool UnsyncedSaveFile::commit()
{
    if (!m_file.isOpen()) {
        m_error = platform::Err::BadFileName;
        return false;
    }
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
        m_error = FileErrors::ioError(m_file);
        return false;
    }
    m_file.close();
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0) {
        m_error = platform::Err::PathFileAccess;
        return false;
    }
    m_committed = true;
    return true;
}
