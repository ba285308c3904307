#pragma once

#include "mainwindow/WindowRoles.h"

namespace fvtest {

/// A main window that plays every role and does nothing, registered for its
/// lifetime: for a test that runs the start without the real window, where
/// what the window is asked does not matter. A test that checks some calls
/// registers its own recorder for those roles after this one.
class NoMainWindow final : public MainWindow::CurrentForm,
                           public MainWindow::CounterView,
                           public MainWindow::TransferIndicator,
                           public MainWindow::WindowFrame,
                           public MainWindow::MenuCommands,
                           public MainWindow::PublishersMenu,
                           public MainWindow::FormsList,
                           public MainWindow::Account,
                           public MainWindow::AdsPanel,
                           public MainWindow::FormEngine,
                           public MainWindow::CounterControl {
public:
    NoMainWindow() : m_roles(this) {}

private:
    MainWindow::ScopedAllRoles m_roles;
};

} // namespace fvtest
