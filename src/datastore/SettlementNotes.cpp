#include "datastore/SettlementNotes.h"

#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "platform/AtomicFile.h"
#include "platform/FolderSweep.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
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

bool Write(const ProcessOwner& owner, Store store, quint64 id, Decision decision)
{
    if (!platform::Folders::ensureFolder(folder())) {
        qCWarning(lcDatastore) << "Abschlussvermerk nicht geschrieben: Ordner fehlt";
        return false;
    }
    int error = 0;
    if (!platform::AtomicFile::writeAll(noteFile(owner, store, id), QByteArray(1, char(decision)),
                                        platform::AtomicFile::Sync::Yes, &error)) {
        qCWarning(lcDatastore) << "Abschlussvermerk nicht geschrieben, Fehler" << error;
        return false;
    }
    return true;
}

std::optional<Decision> Find(const ProcessOwner& owner, Store store, quint64 id)
{
    QFile file;
    if (!platform::SafeFile::open(file, noteFile(owner, store, id), QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(2);
    if (bytes.size() != 1 || !known(bytes.at(0)))
        return Decision::Settled; // a note is there: some program settled it
    return Decision(bytes.at(0));
}

int RemoveOld()
{
    // Listed and removed through the folder's descriptor: a link in the
    // notes' place or among them is never followed. A bounded number of
    // entries a start, each judged against one time of the folder's clock:
    // anyone of the folder's group may fill it.
    int removed = 0;
    platform::FolderSweep sweep(folder());
    sweep.run([&](const platform::SafeFile::Handle& in, const platform::SafeFile::Entry& entry) {
        if (!S_ISREG(entry.st.st_mode))
            return;
        const std::optional<qint64> age = sweep.ageMsOf(entry);
        if (age && *age >= kKeepSecs * 1000 && ::unlinkat(in.fd(), QFile::encodeName(entry.name).constData(), 0) == 0)
            ++removed;
    });
    return removed;
}

QString Text(Decision decision)
{
    switch (decision) {
    case Decision::Booked:
        return QStringLiteral("als ausgeführt gebucht");
    case Decision::NotBooked:
        return QStringLiteral("als nicht ausgeführt abgeschlossen, ohne etwas zu buchen");
    case Decision::GivenBack:
        return QStringLiteral("abgeschlossen und die zurückgelegten Exemplare zurückgebucht");
    case Decision::Settled:
        break;
    }
    return QStringLiteral("abgeschlossen");
}

} // namespace SettlementNotes
