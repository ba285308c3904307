#pragma once

/// Gives the request layer (library server, below this one) the services of
/// the start-up library it calls: the log writer and the browser start, and
/// registers the layer's downloader and configuration request; wires what an
/// applied server configuration changes in the main window (its result flag,
/// the update notice, the menu settings). Called once at
/// start, before the first request; tests that need the real log call it too.
namespace ServerWiring {
void WireServerLayer();
} // namespace ServerWiring
