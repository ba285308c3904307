/*
 * Holds the registered main window and hands callers either it or a shared default surface whose
 * calls do nothing.
 */
#include "datastore/MainWindowSurface.h"

namespace MainWindow {

namespace {

MainWindowSurface* g_window = nullptr;

MainWindowSurface& nothing()
{
    static MainWindowSurface stand_in;
    return stand_in;
}

} // namespace

MainWindowSurface& surface()
{
    return g_window ? *g_window : nothing();
}

void registerSurface(MainWindowSurface* window)
{
    // Passing the shared default object stores null, so restoring a surface() taken before any
    // registration leaves nothing registered.
    g_window = (window == &nothing()) ? nullptr : window;
}

} // namespace MainWindow
