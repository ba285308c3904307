#pragma once

// Stand-ins for the order dialog and the quota move the main window starts:
// each is the window's role for as long as it lives, and what was registered
// before comes back as it goes.

#include "mainwindow/OrderRoles.h"
#include "platform/Roles.h"

#include <functional>
#include <utility>

namespace fvtest {

/// The order dialog, answered by a test's function.
class ScriptedOrderDialog final : public MainWindow::OrderDialog {
public:
    using Answer = std::function<qint32(bool silent, qint32 count)>;
    explicit ScriptedOrderDialog(Answer answer)
        : m_answer(std::move(answer))
    {
    }

    qint32 Open(bool silent, qint32 count) override { return m_answer(silent, count); }

private:
    Answer m_answer;
    platform::RegisteredRoles<MainWindow::OrderDialog> m_registered {this};
};

/// The quota move, answered by a test's function.
class ScriptedQuotaMove final : public MainWindow::QuotaMove {
public:
    using Answer = std::function<void(qint32 formId, qint32 count, bool quiet)>;
    explicit ScriptedQuotaMove(Answer answer)
        : m_answer(std::move(answer))
    {
    }

    void MoveFormsToKontingent(qint32 formId, qint32 count, bool quiet) override { m_answer(formId, count, quiet); }

private:
    Answer m_answer;
    platform::RegisteredRoles<MainWindow::QuotaMove> m_registered {this};
};

/// No order dialog at all, as in a window without the client windows.
class NoOrderDialog {
    platform::RegisteredRoles<MainWindow::OrderDialog> m_none {static_cast<MainWindow::OrderDialog*>(nullptr)};
};

} // namespace fvtest
