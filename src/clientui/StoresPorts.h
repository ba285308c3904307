#pragma once

#include "clientui/OrderRun.h"
#include "clientui/QuotaMove.h"
#include "datastore/CopyBooking.h"
#include "datastore/TransferRecords.h"

#include <functional>
#include <optional>

/// The bookings and transfer records of a run on this PC's stores, the same
/// for every run that books for real: a run's own port adds only what it
/// sends, shows and tells.
template <class RunPort>
class OnTheStores : public RunPort {
public:
    std::optional<FormCounterRecord> find(CopyBooking::List list, qint32 formId) override
    {
        return CopyBooking::Find(list, formId);
    }
    OrderRun::Booked book(CopyBooking::List list, qint32 formId,
                          const std::function<void(FormCounterRecord&)>& change) override
    {
        return OrderRun::bookInStores(list, formId, change);
    }
    bool addRecord(TransferRecords::Record& record, int* error) override { return TransferRecords::Add(record, error); }
    void removeRecord(qint64 id) override { TransferRecords::Remove(id); }
    void markBookedUnsaved(qint64 id) override { TransferRecords::MarkBookedUnsaved(id); }
    void settleRecords() override { TransferRecords::Settle(); }
    TransferRecords::Standing stands(qint64 id) override { return TransferRecords::Confirm(id); }
};

/// An order run's port on this PC's stores.
class OrderRunOnTheStores : public OnTheStores<OrderRun::Port> {
public:
    TransferRecords::Standing whileStands(qint64 id, const std::function<void(const TransferRecords::Held&)>& act,
                                          TransferRecords::Decided* decided) override
    {
        return TransferRecords::WhileStanding(id, act, decided);
    }
};

/// A quota move's port on this PC's stores.
class QuotaMoveOnTheStores : public OnTheStores<QuotaMove::Port> {
public:
    TransferRecords::Standing whileStands(qint64 id,
                                          const std::function<void(const TransferRecords::Held&)>& act) override
    {
        return TransferRecords::WhileStanding(id, act);
    }
};
