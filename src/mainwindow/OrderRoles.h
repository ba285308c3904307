#pragma once

#include "platform/Roles.h"

#include <QtGlobal>

/// What the main window's counter and commands start in the client windows
/// above it: the order dialog and the move of copies into the quota. The
/// wiring registers them (`ProgramWiring::wireMainWindow`); until it has,
/// the window orders and moves nothing (a window of the tests without the
/// client windows), so the window asks `platform::hasRole` first.
namespace MainWindow {

/// The order dialog.
class OrderDialog {
public:
    static constexpr const char* kRoleName = "OrderDialog";
    class Nothing;
    virtual ~OrderDialog() = default;

    /// `silent` false shows it modally, true runs it without showing it to
    /// bring `count` copies from the quota (0: only read the quota). Returns
    /// its quota count afterwards.
    virtual qint32 Open(bool silent, qint32 count) = 0;
};

/// Moves paid copies of this PC into the user's server quota.
class QuotaMove {
public:
    static constexpr const char* kRoleName = "QuotaMove";
    class Nothing;
    virtual ~QuotaMove() = default;

    /// A form ID and count (-1 and -1: every movable form); `quiet` false
    /// reports the outcome to the user.
    virtual void MoveFormsToKontingent(qint32 formId, qint32 count, bool quiet) = 0;
};

class OrderDialog::Nothing final : public OrderDialog {
public:
    qint32 Open(bool, qint32) override { return 0; }
};

class QuotaMove::Nothing final : public QuotaMove {
public:
    void MoveFormsToKontingent(qint32, qint32, bool) override {}
};

} // namespace MainWindow
