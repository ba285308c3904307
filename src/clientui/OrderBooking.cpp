/*
 * Writes the order dialog's bookings to the shared forms stock or the current user's record, and
 * supplies the save-failure message and the present time.
 */
#include "clientui/OrderBooking.h"

#include "datastore/BinaryRecord.h"
#include "datastore/UserRecord.h"
#include "datastore/modFileOperations.h"
#include "platform/Clock.h"

namespace OrderBooking {

bool saveList(bool stock)
{
    if (stock)
        return modFileOperations::SaveFormsData();
    modFileOperations::SaveUserData(CurrentUser, false);
    return true;
}

QString saveFailureText()
{
    return QStringLiteral("Die Formularanzahl konnte nicht gespeichert werden. Die Änderung bleibt erhalten und wird "
                          "beim nächsten Speichern geschrieben.");
}

double now()
{
    // Converts the platform clock into the OLE date form that BinaryRecord stores.
    return BinaryRecord::toOleDate(platform::now());
}

} // namespace OrderBooking
