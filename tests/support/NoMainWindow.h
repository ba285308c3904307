#pragma once

#include "mainwindow/WindowRoles.h"
#include "support/RoleDefaults.h"

namespace fvtest {

/// A main window that plays every role and does nothing, registered for its
/// lifetime: for a test that runs the start without the real window, where
/// what the window is asked does not matter. A test that checks some calls
/// registers its own recorder for those roles after this one.
class NoMainWindow final : public fvtest::CurrentFormDefaults,
                           public fvtest::CounterViewDefaults,
                           public fvtest::TransferIndicatorDefaults,
                           public fvtest::WindowFrameDefaults,
                           public fvtest::MenuCommandsDefaults,
                           public fvtest::PublishersMenuDefaults,
                           public fvtest::FormsListDefaults,
                           public fvtest::AccountDefaults,
                           public fvtest::AdsPanelDefaults,
                           public fvtest::FormEngineDefaults,
                           public fvtest::CounterControlDefaults {
public:
    NoMainWindow() : m_roles(this) {}

private:
    MainWindow::ScopedAllRoles m_roles;
};

} // namespace fvtest
