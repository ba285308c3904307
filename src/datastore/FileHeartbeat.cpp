#include "datastore/FileHeartbeat.h"

#include "datastore/ComputerMemory.h"
#include "datastore/Logging.h"
#include "datastore/StoreSwitches.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>

namespace FileHeartbeat {

namespace {

// Sets the time of every file it beats for all the while. A file is named
// here, not held open: a name is removed from the beats before its owner
// lets it go, so a file another program makes under that name afterwards is
// never touched. Each beat opens the name afresh through the one opener and
// sets the time on that descriptor: the folder is shared, and a link put in
// the file's place must never make the beat create or touch its target.
// Ends the beats as the run whose objects they use ends.
struct EndsWithTheRun {
    EndsWithTheRun() = default;
    EndsWithTheRun(const EndsWithTheRun&) = delete;
    EndsWithTheRun& operator=(const EndsWithTheRun&) = delete;
    ~EndsWithTheRun();
};

class Beats {
public:
    static Beats& instance()
    {
        // Made before the beats, so gone only after their thread: a beat logs.
        lcDatastore();
        static Beats beats;
        return beats;
    }

    Beats() = default;
    Beats(const Beats&) = delete;
    Beats& operator=(const Beats&) = delete;
    ~Beats() { end(); }

    // A beat under way is finished (no open of a beat waits), none begins.
    void end()
    {
        std::thread ending;
        {
            const std::lock_guard guard(m_mutex);
            m_ending = true;
            ending = std::move(m_thread);
        }
        m_wake.notify_all();
        if (ending.joinable())
            ending.join();
        const std::lock_guard guard(m_mutex);
        m_ending = false;
    }

    void add(const QByteArray& file)
    {
        const std::lock_guard guard(m_mutex);
        m_files.insert(file);
        if (!m_thread.joinable()) {
            // The beats open files through the run's objects: they end with
            // the run that began them, never after it.
            platform::runObject<EndsWithTheRun>();
            m_thread = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    void remove(const QByteArray& file)
    {
        const std::lock_guard guard(m_mutex);
        m_files.erase(file);
    }

    void setInterval(int ms)
    {
        {
            const std::lock_guard guard(m_mutex);
            m_intervalMs = ms;
        }
        m_wake.notify_all();
    }

private:
    // False when the file cannot be beaten any more (its folder is gone).
    static bool beatOnce(const QByteArray& file)
    {
        using platform::SafeFile::Found;
        const QString name = QFile::decodeName(file);
        platform::SafeFile::Handle opened = platform::SafeFile::openExisting(name, QIODevice::ReadOnly);
        if (opened) {
            // No times of our own: the file system sets the time it keeps,
            // which is the one every computer of the folder compares with.
            ::futimens(opened.fd(), nullptr);
            return true;
        }
        if (opened.found() == Found::Failed)
            return true; // not readable for now; the next beat tries again
        if (opened.found() == Found::NotAFile)
            qCWarning(lcDatastore).noquote() << "Lebenszeichen ersetzt: an seiner Stelle stand"
                                             << platform::SafeFile::describe(opened.found()) << "-" << name;
        // Removed by hand or put out of place: made anew under a name of its
        // own and renamed into place while its folder is there, else (a data
        // folder given up) no longer beaten.
        const platform::SafeFile::Handle made = platform::SafeFile::makeAnew(name);
        if (!made && made.found() != Found::Failed)
            qCWarning(lcDatastore).noquote() << "Lebenszeichen nicht mehr gesetzt:" << name
                                             << platform::SafeFile::describe(made.found());
        return bool(made) || made.found() == Found::Failed;
    }

    void run()
    {
        std::unique_lock guard(m_mutex);
        for (;;) {
            m_wake.wait(guard, [this] { return !m_files.empty() || m_ending; });
            if (!m_ending)
                m_wake.wait_for(guard, std::chrono::milliseconds(m_intervalMs));
            if (m_ending)
                return;
            for (auto it = m_files.begin(); it != m_files.end();)
                it = beatOnce(*it) ? std::next(it) : m_files.erase(it);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<QByteArray> m_files;
    bool m_ending = false;
    int m_intervalMs = DefaultIntervalMs;
    // Last: it runs on what comes before.
    std::thread m_thread;
};

EndsWithTheRun::~EndsWithTheRun()
{
    Beats::instance().end();
}

} // namespace

void beat(const QByteArray& file)
{
    Beats::instance().add(file);
}

void stop(const QByteArray& file)
{
    Beats::instance().remove(file);
}

void end()
{
    Beats::instance().end();
}

std::optional<qint64> fileSystemNowMs(const QString& besideFile)
{
    // The probe is made in the folder reached as the heartbeat's own file is:
    // a link put in a folder's place on the way would otherwise have it made
    // (and its time read) in whatever folder the link names.
    return platform::SafeFile::fileSystemNowMs(platform::SafeFile::openFolderOf(besideFile, nullptr));
}

Age ageOf(const QString& file)
{
    struct stat st {};
    errno = 0;
    if (!platform::SafeFile::statEntry(file, &st)) {
        Age age;
        age.missing = errno == ENOENT;
        return age;
    }
    // Only a program's own file is its heartbeat. A link put at the name
    // would lend a gone program the times of whatever it points to; and
    // anyone who can write the folder can put one there, so it is no sign of
    // death either: the caller judges without a heartbeat.
    if (!S_ISREG(st.st_mode)) {
        qCWarning(lcDatastore).noquote() << "Lebenszeichen nicht gelesen: an seiner Stelle steht"
                                         << platform::SafeFile::describe(platform::SafeFile::Found::NotAFile)
                                         << "-" << file;
        Age age;
        age.notAFile = true;
        return age;
    }
    const std::optional<qint64> now = fileSystemNowMs(file);
    if (!now)
        return {};
    // A step forward of the folder's clock since a program of this boot first
    // looked at it is no time passed: the file's silence is that much shorter.
    return {false, *now - ComputerMemory::folderClockStepMs(*now) - platform::SafeFile::modifiedMs(st)};
}

void paceChanged()
{
    Beats::instance().setInterval(platform::runObject<StoreSwitches>().heartbeatIntervalMs.load());
}

} // namespace FileHeartbeat
