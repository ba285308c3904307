#pragma once

#include <QString>

/// Connectivity checks for the user and the activity log: whether the computer
/// is online, and whether the forms-server host answers an echo.
namespace modInternet {

/// True when the computer reports a network connection; no other effect.
bool IsOnline();

/// Echoes the forms-server host (configuration item 20, the built-in server
/// address when the item is missing) with a time-out of 1000 ms and returns the
/// German report: "Verbindung zum Formularserver: " with "Ja" or "Nein" and
/// CR LF, and after "Ja" the lines "Ziel: " with the configured address and
/// "IP:   " with the address that answered. Sets ServerIPAddress to "0.0.0.0"
/// first and to the answering address on success. Shows the busy mouse pointer
/// while it works (when the program has a screen) and lets pending events run
/// before it returns. Never throws.
QString ConnectionReport();

/// The forms-server host a connection report echoes (item 20, else the
/// built-in server address).
QString ReportHost();

/// What a connection report finds for `host`, without its side effects: the
/// address that answered the echo (1000 ms), "0.0.0.0" when none did. Touches
/// no shared value, no window and no event loop, so it may run on a thread of
/// its own; the name lookup may take up to its bound first.
QString ProbeServerAddress(const QString& host);

/// Sets the process-wide server address text (what a probe found).
void SetServerIPAddress(const QString& address);

/// The process-wide server address text: "0.0.0.0" until an echo succeeded,
/// then the address of the host that answered the last report.
QString ServerIPAddress();

} // namespace modInternet
