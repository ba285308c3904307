/*
 * Passes each transfer start or end on to the registered Sign role.
 */
#include "datastore/TransferSign.h"

namespace TransferSign {

void show(bool transferRunning)
{
    platform::role<Sign>().showTransfer(transferRunning);
}

} // namespace TransferSign
