#pragma once

#include "datastore/TransferRecords.h"

namespace TransferRecords {

/// A transfer's record as though the store's lock had handed it out, for the
/// tests that play a booking some run made earlier (its record written by a
/// run that has ended, or by a fake store).
struct HeldForTests {
    static Held of(qint64 id)
    {
        Record record;
        record.id = id;
        return Held(record);
    }
};

} // namespace TransferRecords
