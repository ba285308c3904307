#include "server/ServerFormsList.h"

namespace ServerFormsList {

QList<ServerFormRecord>& forms()
{
    static QList<ServerFormRecord> list;
    return list;
}

void reset()
{
    forms() = QList<ServerFormRecord>(1);
}

} // namespace ServerFormsList
