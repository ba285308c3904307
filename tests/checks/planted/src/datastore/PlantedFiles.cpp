// Planted forms of reaching a file-system entry by name outside the opener:
// every marked line must be reported with the calls its mark names, no other
// line (scripts/check-calls.py planted). Parsed, never compiled into a program.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLockFile>
#include <QPdfWriter>
#include <QPixmap>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define PLANTED_REMOVE(path) QFile::remove(path)

namespace planted {

bool byName(const QString& p)
{
    QFile f(p); // data-folder: QFile::QFile
    return f.open(QIODevice::ReadOnly);
}

bool nameSetLater(const QString& p)
{
    QFile f;
    f.setFileName(p); // data-folder: QFile::setFileName
    return f.open(QIODevice::ReadOnly);
}

bool temporaryObject(const QString& p)
{
    return QFile(p).open(QIODevice::ReadOnly); // data-folder: QFile::QFile
}

QIODevice* onTheHeap(const QString& p)
{
    return new QFile(p); // data-folder: QFile::QFile
}

std::unique_ptr<QFile> madeUnique(const QString& p)
{
    return std::make_unique<QFile>(p); // data-folder: QFile::QFile
}

qint64 sizeOf(const QFile& file)
{
    return file.size();
}

qint64 convertedFromAName(const QString& p)
{
    return sizeOf(p); // data-folder: QFile::QFile
}

bool saveFile(const QString& p)
{
    QSaveFile out(p); // data-folder: QSaveFile::QSaveFile
    return out.open(QIODevice::WriteOnly) && out.commit();
}

bool temporaryFile()
{
    QTemporaryFile t; // data-folder: QTemporaryFile::QTemporaryFile
    return t.open();
}

bool lockFile(const QString& p)
{
    auto lock = std::make_unique<QLockFile>(p); // data-folder: QLockFile::QLockFile
    return lock->tryLock(0);
}

void statics(const QString& p, const QString& q)
{
    QFile::remove(p);                                 // data-folder: QFile::remove
    QFile::rename(p, q);                              // data-folder: QFile::rename
    QFile::copy(p, q);                                // data-folder: QFile::copy
    QFile::link(p, q);                                // data-folder: QFile::link
    QFile::resize(p, 0);                              // data-folder: QFile::resize
    QFile::setPermissions(p, QFileDevice::ReadOwner); // data-folder: QFile::setPermissions
    QFile::moveToTrash(p);                            // data-folder: QFile::moveToTrash
    PLANTED_REMOVE(q);                                // data-folder: QFile::remove
}

bool removeByPointer(const QString& p)
{
    bool (*removeByName)(const QString&) = &QFile::remove; // data-folder: QFile::remove
    return removeByName(p);
}

void members(QFile& f, const QString& q)
{
    f.rename(q); // data-folder: QFile::rename
    f.remove();  // data-folder: QFile::remove
}

void folders(const QString& p)
{
    QDir d(p);
    d.entryList();                             // data-folder: QDir::entryList
    d.mkdir(QStringLiteral("x"));              // data-folder: QDir::mkdir
    d.mkpath(QStringLiteral("x"));             // data-folder: QDir::mkpath
    d.removeRecursively();                     // data-folder: QDir::removeRecursively
    QDir().rename(p, p + QStringLiteral("x")); // data-folder: QDir::rename
    QDirIterator it(p);                        // data-folder: QDirIterator::QDirIterator
}

void streams(const std::string& p)
{
    std::ifstream in(p); // data-folder: std::basic_ifstream::basic_ifstream
    std::ofstream out;
    out.open(p);                  // data-folder: std::basic_ofstream::open
    std::fstream both(p.c_str()); // data-folder: std::basic_fstream::basic_fstream
    std::ifstream moved(std::move(in));
}

void filesystem(const std::filesystem::path& p)
{
    std::filesystem::remove(p);                                      // data-folder: std::filesystem::remove
    std::filesystem::create_directories(p);                          // data-folder: std::filesystem::create_directories
    for (const auto& entry : std::filesystem::directory_iterator(p)) // data-folder: std::filesystem::directory_iterator::directory_iterator
        (void)entry;
    (void)std::filesystem::exists(p);
    (void)p.filename();
}

void posix(const char* p, int folderFd)
{
    ::close(::open(p, O_RDONLY));             // data-folder: ::open
    ::close(::openat(AT_FDCWD, p, O_RDONLY)); // data-folder: ::openat(AT_FDCWD)
    ::close(::openat(folderFd, "x", O_RDONLY | O_NOFOLLOW));
    std::fclose(std::fopen(p, "r"));      // data-folder: ::fopen
    ::unlink(p);                          // data-folder: ::unlink
    std::rename(p, "x");                  // data-folder: ::rename
    ::mkdir(p, 0700);                     // data-folder: ::mkdir
    ::rmdir(p);                           // data-folder: ::rmdir
    ::chmod(p, 0600);                     // data-folder: ::chmod
    ::chown(p, 0, 0);                     // data-folder: ::chown
    ::truncate(p, 0);                     // data-folder: ::truncate
    ::utimensat(AT_FDCWD, p, nullptr, 0); // data-folder: ::utimensat(AT_FDCWD)
    ::closedir(::opendir(p));             // data-folder: ::opendir
    ::unlinkat(folderFd, "x", 0);
    struct stat st {};
    ::stat(p, &st);
    ::lstat(p, &st);
    ::fstatat(folderFd, "x", &st, AT_SYMLINK_NOFOLLOW);
}

bool settingsFile(const QString& p)
{
    QSettings settings(p, QSettings::IniFormat); // data-folder: QSettings::QSettings
    QSettings byProduct(QStringLiteral("maker"), QStringLiteral("product"));
    return settings.contains(QStringLiteral("x")) || byProduct.contains(QStringLiteral("x"));
}

// A stat by name opens nothing and waits on nothing; a path's text and an
// open descriptor name no entry.
bool notByName(const QString& p, int fd)
{
    QFile f;
    const bool seen = QFile::exists(p) || QFileInfo(p).isFile() || QFileInfo::exists(p) || QDir(p).exists();
    return seen && f.open(fd, QIODevice::ReadOnly) && !QFile::encodeName(p).isEmpty();
}

// Listed as "other": its calls pass.
bool listedAsOther(const QString& p)
{
    return QFile::remove(p);
}

// Listed as anything but "other": the entry is refused and the call found.
bool listedAsData(const QString& p)
{
    return QFile::remove(p); // data-folder: QFile::remove
}

// Listed for its one call: a call by name added beside it is found.
bool listedGrownByAnotherCall(const QString& p, const QString& q)
{
    QFile::copy(p, q); // data-folder: QFile::copy
    return QFile::remove(p);
}

// Listed for one call and making two: the entry's count is wrong.
bool listedGrownByTheSameCall(const QString& p, const QString& q)
{
    return QFile::remove(p) && QFile::remove(q);
}

// Listed for the two calls it makes: both pass.
bool listedTwoOfTheSame(const QString& p, const QString& q)
{
    return QFile::remove(p) && QFile::remove(q);
}

// Listed with two calls in one entry: the entry is refused and both found.
bool listedAsTwoFuncs(const QString& p, const QString& q)
{
    const bool removed = QFile::remove(p); // data-folder: QFile::remove
    return QFile::copy(p, q) && removed;   // data-folder: QFile::copy
}

// A folder or a picture made by its name.
bool madeByName(const QString& p, const QImage& image, const QPixmap& pixmap)
{
    QTemporaryDir folder;          // data-folder: QTemporaryDir::QTemporaryDir
    QTemporaryDir inPlace(p);      // data-folder: QTemporaryDir::QTemporaryDir
    QImageWriter writer(p, "png"); // data-folder: QImageWriter::QImageWriter
    QImageWriter onDevice(static_cast<QIODevice*>(nullptr), "png");
    onDevice.setFileName(p);                                      // data-folder: QImageWriter::setFileName
    QPdfWriter pdf(p);                                            // data-folder: QPdfWriter::QPdfWriter
    return folder.isValid() && inPlace.isValid() && image.save(p) // data-folder: QImage::save
        && pixmap.save(p)                                         // data-folder: QPixmap::save
        && writer.write(image) && pdf.newPage();
}

} // namespace planted
