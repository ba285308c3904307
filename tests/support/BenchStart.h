#pragma once

#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "platform/Folders.h"
#include "startup/modGen.h"
#include "startup/modMain.h"
#include "support/StartSettings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

/// What the start benchmarks share: folders of their own, the start's settings
/// as a start without a forms update finds them, and folders filled with files.
namespace fvtest::bench {

inline const QString kFileKey = QStringLiteral("BenchFileKey-012345678");
inline const QString kPasswordKey = QStringLiteral("BenchPasswordKey-0123456789-abcdefghijk");

/// Points the user's settings, data and temp folders (and the program's) below `root`.
inline void pointAt(const QString& root)
{
    for (const char* sub : {"config", "data", "tmp", "program"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toLocal8Bit());
}

/// The settings and data folder of a start of issuer 1. This version ran here
/// before and the forms update is not due: the start is timed without a forms
/// update against the server.
inline void settle()
{
    platform::Folders::setProgramFolder(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/../program"));
    CipherKeys::setKeys(kFileKey, kPasswordKey);
    modMain::InitSettingDefaults();
    fvtest::settleNoFormsUpdateAtStart();
    modGen::InitDataFolders();
    IssuerNumber = 1;
}

/// `files` empty files in the existing `folder`, named by number in hex: no
/// kind of file the program reads there.
inline void fillWithEmptyFiles(const QString& folder, int files)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < files && fd >= 0; ++i) {
        const int made = ::openat(fd, QByteArray::number(i, 16).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
        if (made >= 0)
            ::close(made);
    }
    if (fd >= 0)
        ::close(fd);
}

} // namespace fvtest::bench
