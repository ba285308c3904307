#include "platform/FolderSweep.h"

#include "platform/ProgramSettings.h"
#include "platform/RegistryStore.h"
#include "platform/RunObjects.h"
#include "platform/WindowThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The places are the user's own, so no other user can make a sweep start
// anywhere but where this user's last one stopped (and any place read back
// is only a name to go on from: a wrong one costs at most a sweep that ends
// early). A place kept as a directory offset by an earlier version reads as
// the name of its digits.
const QString& placesKey()
{
    static const QString key = ProgramSettings::ProductKey + QStringLiteral("Ordnerdurchsicht");
    return key;
}

// One value per swept folder: a line "<path below it>\t<name>" for the folder
// and each subfolder the sweep stopped in, both percent-encoded (a name may
// hold a tab, a line break or bytes of no encoding).
QHash<QString, QByteArray> placesOf(const QString& folder)
{
    QHash<QString, QByteArray> places;
    const std::optional<RegistryStore::Value> kept
        = RegistryStore::value(RegistryStore::HKEY_CURRENT_USER, placesKey(), folder);
    if (!kept)
        return places;
    for (const QString& line : kept->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            continue;
        const QByteArray name = QByteArray::fromPercentEncoding(line.mid(tab + 1).toLatin1());
        if (!name.isEmpty())
            places.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(line.left(tab).toLatin1())), name);
    }
    return places;
}

void keepPlaces(const QString& folder, const QHash<QString, QByteArray>& places)
{
    using namespace RegistryStore;
    if (places.isEmpty()) {
        if (value(HKEY_CURRENT_USER, placesKey(), folder))
            deleteValue(HKEY_CURRENT_USER, placesKey(), folder);
        return;
    }
    QStringList lines;
    for (auto it = places.cbegin(); it != places.cend(); ++it)
        lines << QString::fromLatin1(it.key().toUtf8().toPercentEncoding() + '\t' + it.value().toPercentEncoding());
    lines.sort();
    if (createKey(HKEY_CURRENT_USER, placesKey()))
        setValue(HKEY_CURRENT_USER, placesKey(), folder, Value::fromText(lines.join(QLatin1Char('\n'))));
}

// The names in `dir` from `from` on (all when empty) in byte order, at most
// `most` of them, chosen among the first `MostNamesRead` names the listing
// gives: names are read, none is looked at, and what is kept stays within
// `most` names however many the folder holds.
std::vector<QByteArray> namesFrom(DIR* dir, const QByteArray& from, int most)
{
    // Compared as bytes, as QByteArray compares; a name is copied only when kept.
    const auto bytes = [](const QByteArray& b) { return std::string_view(b.constData(), std::size_t(b.size())); };
    const std::string_view start = bytes(from);
    std::vector<QByteArray> first; // a heap: its greatest name on top
    int read = 0;
    while (read++ < FolderSweep::MostNamesRead) {
        const dirent* found = ::readdir(dir);
        if (!found)
            break;
        const std::string_view name(found->d_name);
        if (name == "." || name == ".." || name < start)
            continue;
        if (int(first.size()) < most) {
            first.emplace_back(name.data(), qsizetype(name.size()));
            std::push_heap(first.begin(), first.end());
        } else if (name < bytes(first.front())) {
            std::pop_heap(first.begin(), first.end());
            first.back() = QByteArray(name.data(), qsizetype(name.size()));
            std::push_heap(first.begin(), first.end());
        }
    }
    std::sort_heap(first.begin(), first.end());
    return first;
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
    platform::WindowThread::expect(Q_FUNC_INFO);
    if (!m_opened || m_ran)
        return;
    m_ran = true;
    m_from = placesOf(m_folder);
    m_left = std::max(1, runObject<SweepLimits>().mostEntries.load());
    walk(m_opened, QString(), std::max(0, depth), visit);
}

// False when the sweep stopped inside the folder, its place noted. The
// entries go in the byte order of their names, so a sweep goes on by the name
// where the last one stopped, whatever order a new listing of the folder
// gives (a listing's offset holds only for the stream it came from).
bool FolderSweep::walk(const SafeFile::Handle& folder, const QString& below, int depth, const Visit& visit)
{
    const int listed = ::dup(folder.fd());
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return true;
    }
    // One more than can be looked at: the first one left is where the next sweep goes on.
    const std::vector<QByteArray> names = namesFrom(dir, m_from.value(below), m_left + 1);
    ::closedir(dir);
    for (const QByteArray& name : names) {
        if (m_left <= 0) {
            m_stopped.insert(below, name);
            return false;
        }
        --m_left;
        ++m_looked;
        SafeFile::Entry entry;
        if (::fstatat(folder.fd(), name.constData(), &entry.st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.name = QFile::decodeName(name);
        if (!S_ISDIR(entry.st.st_mode) || depth == 0) {
            visit(folder, entry);
            continue;
        }
        const SafeFile::Handle sub(
            ::openat(folder.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
            SafeFile::Found::File);
        const QString subBelow = below + QLatin1Char('/') + entry.name;
        if (sub && !walk(sub, subBelow, depth - 1, visit)) {
            // Back into that subfolder first next time.
            m_stopped.insert(below, name);
            return false;
        }
    }
    return true;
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

} // namespace platform
