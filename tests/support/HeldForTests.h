#pragma once

#include "datastore/OutputRecords.h"
#include "datastore/TransferRecords.h"

// A record as though its store's lock had handed it out, for the tests that
// play a booking some run made earlier (its record written by a run that has
// ended, or held by a fake store).

namespace TransferRecords {

struct HeldForTests {
    static Held of(qint64 id)
    {
        Record record;
        record.id = id;
        return Held(record);
    }
};

} // namespace TransferRecords

namespace OutputRecords {

struct HeldForTests {
    static Held of(quint64 id)
    {
        Record record;
        record.Id = id;
        return Held(record);
    }
};

} // namespace OutputRecords
