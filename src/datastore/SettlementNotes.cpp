#include "datastore/SettlementNotes.h"

#include "datastore/ComputerMemory.h"
#include "datastore/ProgramState.h"
#include "platform/FolderSweep.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "platform/WindowThread.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace SettlementNotes {

namespace {

QString folder()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvs"), QStringLiteral("Abgeschlossen"));
}

QString noteFile(const ProcessOwner& owner, Store store, quint64 id)
{
    return platform::joinPath(folder(), QFileInfo(owner.heartbeatFile()).completeBaseName() + QLatin1Char('-') + QLatin1Char(char(store)) + QString::number(id, 16));
}

bool known(char c)
{
    for (const Decision d : {Decision::Settled, Decision::Booked, Decision::NotBooked, Decision::GivenBack}) {
        if (c == char(d))
            return true;
    }
    return false;
}

} // namespace

OlderNote FindOlder(const ProcessOwner& owner, Store store, quint64 id)
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    QFile file;
    platform::SafeFile::Found found = platform::SafeFile::Found::Missing;
    if (!platform::SafeFile::open(file, noteFile(owner, store, id), QIODevice::ReadOnly, &found))
        return {found == platform::SafeFile::Found::Missing ? OlderNote::Is::Absent : OlderNote::Is::Unreadable};
    const QByteArray bytes = file.read(2);
    if (file.error() != QFileDevice::NoError)
        return {OlderNote::Is::Unreadable};
    // A note is there: some program settled it, whatever its byte says.
    if (bytes.size() != 1 || !known(bytes.at(0)))
        return {OlderNote::Is::Present};
    return {OlderNote::Is::Present, Decision(bytes.at(0))};
}

int RemoveOld()
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    // Listed and removed through the folder's descriptor: a link in the
    // notes' place or among them is never followed. A bounded number of
    // entries a start, each judged against one time of the folder's clock:
    // anyone of the folder's group may fill it.
    int removed = 0;
    // A step forward of the folder's clock is no time passed.
    std::optional<qint64> step;
    platform::FolderSweep sweep(folder());
    sweep.run([&](const platform::SafeFile::Handle& in, const platform::SafeFile::Entry& entry) {
        if (!S_ISREG(entry.st.st_mode))
            return;
        const std::optional<qint64> age = sweep.ageMsOf(entry);
        // The sweep's one probe gave the folder's clock: the entry's time and
        // its age add up to it.
        if (age && !step)
            step = ComputerMemory::folderClockStepMs(*age + platform::SafeFile::modifiedMs(entry.st));
        if (age && *age - *step >= kKeepSecs * 1000 && ::unlinkat(in.fd(), QFile::encodeName(entry.name).constData(), 0) == 0)
            ++removed;
    });
    return removed;
}

QString Text(const Settlement& settlement)
{
    const Decision d = settlement.decision;
    switch (settlement.by) {
    case By::User:
        if (d == Decision::Booked)
            return QStringLiteral("Dort hat sie ein Benutzer im Formularabgleich als gebucht geklärt.");
        if (d == Decision::NotBooked || d == Decision::GivenBack)
            return QStringLiteral("Dort hat sie ein Benutzer im Formularabgleich als nicht gebucht geklärt.");
        return QStringLiteral("Dort hat sie ein Benutzer im Formularabgleich geklärt.");
    case By::List:
        if (d == Decision::Booked)
            return QStringLiteral("Es hat sie mit der Kaufliste des Formularservers abgeglichen: laut Liste ausgeführt "
                                  "und gebucht.");
        if (d == Decision::GivenBack)
            return QStringLiteral("Es hat sie mit der Kaufliste des Formularservers abgeglichen: laut Liste nicht "
                                  "ausgeführt, die zurückgelegten Exemplare sind zurückgebucht.");
        return QStringLiteral("Es hat sie mit der Kaufliste des Formularservers abgeglichen: laut Liste nicht "
                              "ausgeführt.");
    case By::Start:
    case By::Unknown:
        break;
    }
    switch (d) {
    case Decision::Booked:
        return QStringLiteral("Es hat sie als ausgeführt gebucht.");
    case Decision::NotBooked:
        return QStringLiteral("Es hat sie als nicht ausgeführt abgeschlossen, ohne etwas zu buchen.");
    case Decision::GivenBack:
        return QStringLiteral("Es hat sie abgeschlossen und die zurückgelegten Exemplare zurückgebucht.");
    case Decision::Settled:
        break;
    }
    return QStringLiteral("Es hat sie abgeschlossen.");
}

} // namespace SettlementNotes
