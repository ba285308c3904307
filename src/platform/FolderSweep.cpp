#include "platform/FolderSweep.h"

#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> g_mostEntries {FolderSweep::MostEntries};

// The places are the user's own, so no other user can make a sweep start
// anywhere but where this user's last one stopped (and any place read back
// is only a directory offset: a wrong one costs at most a sweep that ends early).
const QString& placesKey()
{
    static const QString key = ProgramSettings::ProductKey + QStringLiteral("Ordnerdurchsicht");
    return key;
}

// One value per swept folder: a line "<path below it>\t<offset>" for the
// folder and each subfolder the sweep stopped in.
QHash<QString, long> placesOf(const QString& folder)
{
    QHash<QString, long> places;
    const std::optional<RegistryStore::Value> kept
        = RegistryStore::value(RegistryStore::HKEY_CURRENT_USER, placesKey(), folder);
    if (!kept)
        return places;
    for (const QString& line : kept->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.lastIndexOf(QLatin1Char('\t'));
        bool ok = false;
        const long offset = tab >= 0 ? line.mid(tab + 1).toLong(&ok) : 0;
        if (ok && offset > 0)
            places.insert(line.left(tab), offset);
    }
    return places;
}

void keepPlaces(const QString& folder, const QHash<QString, long>& places)
{
    using namespace RegistryStore;
    if (places.isEmpty()) {
        if (value(HKEY_CURRENT_USER, placesKey(), folder))
            deleteValue(HKEY_CURRENT_USER, placesKey(), folder);
        return;
    }
    QStringList lines;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        lines << it.key() + QLatin1Char('\t') + QString::number(it.value());
    lines.sort();
    if (createKey(HKEY_CURRENT_USER, placesKey()))
        setValue(HKEY_CURRENT_USER, placesKey(), folder, Value::fromText(lines.join(QLatin1Char('\n'))));
}

} // namespace

FolderSweep::FolderSweep(const QString& folder)
    : m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))
    , m_opened(folder.isEmpty() ? SafeFile::Handle() : SafeFile::openFolder(folder))
{
}

FolderSweep::~FolderSweep()
{
    if (m_ran && m_from != m_stopped)
        keepPlaces(m_folder, m_stopped);
}

void FolderSweep::run(const Visit& visit, int depth)
{
    if (!m_opened || m_ran)
        return;
    m_ran = true;
    m_from = placesOf(m_folder);
    m_left = std::max(1, g_mostEntries.load());
    walk(m_opened, QString(), std::max(0, depth), visit);
}

// False when the sweep stopped inside the folder, its place noted.
bool FolderSweep::walk(const SafeFile::Handle& folder, const QString& below, int depth, const Visit& visit)
{
    const int listed = ::dup(folder.fd());
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return true;
    }
    if (const long from = m_from.value(below, 0); from > 0)
        ::seekdir(dir, from);
    bool whole = true;
    for (;;) {
        const long before = ::telldir(dir);
        if (m_left <= 0) {
            m_stopped.insert(below, before);
            whole = false;
            break;
        }
        const dirent* found = ::readdir(dir);
        if (!found)
            break;
        if (std::strcmp(found->d_name, ".") == 0 || std::strcmp(found->d_name, "..") == 0)
            continue;
        --m_left;
        ++m_looked;
        SafeFile::Entry entry;
        if (::fstatat(folder.fd(), found->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.name = QFile::decodeName(found->d_name);
        if (!S_ISDIR(entry.st.st_mode) || depth == 0) {
            visit(folder, entry);
            continue;
        }
        const SafeFile::Handle sub(
            ::openat(folder.fd(), found->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
            SafeFile::Found::File);
        const QString subBelow = below + QLatin1Char('/') + entry.name;
        if (sub && !walk(sub, subBelow, depth - 1, visit)) {
            // Back into that subfolder first next time.
            m_stopped.insert(below, before);
            whole = false;
            break;
        }
    }
    ::closedir(dir);
    return whole;
}

std::optional<qint64> FolderSweep::ageMsOf(const SafeFile::Entry& entry)
{
    if (!m_clockAsked) {
        m_clockAsked = true;
        m_nowMs = SafeFile::fileSystemNowMs(m_opened);
    }
    if (!m_nowMs)
        return std::nullopt;
    return *m_nowMs - SafeFile::modifiedMs(entry.st);
}

FolderSweep::ScopedMostEntries::ScopedMostEntries(int most)
{
    g_mostEntries = most;
}

FolderSweep::ScopedMostEntries::~ScopedMostEntries()
{
    g_mostEntries = FolderSweep::MostEntries;
}

} // namespace platform
