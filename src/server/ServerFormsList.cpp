#include "server/ServerFormsList.h"

#include "platform/RunObjects.h"

namespace ServerFormsList {

namespace {

/// The server's forms list of the run.
struct FormsOfTheServer {
    QList<ServerFormRecord> list;
};

} // namespace

QList<ServerFormRecord>& forms()
{
    return platform::runObject<FormsOfTheServer>().list;
}

void reset()
{
    forms() = QList<ServerFormRecord>(1);
}

} // namespace ServerFormsList
