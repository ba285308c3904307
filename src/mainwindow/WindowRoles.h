#pragma once

#include "clientui/ClientWindowRoles.h"
#include "pdfengine/FormEngineRole.h"
#include "startup/MainWindowRoles.h"

namespace MainWindow {

/// Every role the main window plays (the start's and the others' in
/// `startup/MainWindowRoles.h`, the form engine's, the client windows'),
/// registered for the guard's lifetime.
using ScopedAllRoles = ScopedRoles<CurrentForm, CounterView, TransferIndicator, WindowFrame, MenuCommands,
                                   PublishersMenu, FormsList, AdsPanel, FormEngine, Account, CounterControl>;

/// Registers `window` as every role (the main window, once, when it loads).
template <class Window>
void registerAllRoles(Window* window)
{
    registerRole<CurrentForm>(window);
    registerRole<CounterView>(window);
    registerRole<TransferIndicator>(window);
    registerRole<WindowFrame>(window);
    registerRole<MenuCommands>(window);
    registerRole<PublishersMenu>(window);
    registerRole<FormsList>(window);
    registerRole<AdsPanel>(window);
    registerRole<FormEngine>(window);
    registerRole<Account>(window);
    registerRole<CounterControl>(window);
}

/// Unregisters every role `window` holds (the main window as it goes).
template <class Window>
void unregisterAllRoles(const Window* window)
{
    unregisterRole<CurrentForm>(window);
    unregisterRole<CounterView>(window);
    unregisterRole<TransferIndicator>(window);
    unregisterRole<WindowFrame>(window);
    unregisterRole<MenuCommands>(window);
    unregisterRole<PublishersMenu>(window);
    unregisterRole<FormsList>(window);
    unregisterRole<AdsPanel>(window);
    unregisterRole<FormEngine>(window);
    unregisterRole<Account>(window);
    unregisterRole<CounterControl>(window);
}

} // namespace MainWindow
