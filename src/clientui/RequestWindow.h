#pragma once

#include "server/modHTTP.h"

class QWidget;

/// How a window of the server client ends its errand when the server could
/// not be reached: the request layer has told the user and leaves the window
/// alone; the window closes itself, and its opener lets it go as always.
namespace RequestWindow {

/// Closes `window` when `answer`'s connection failed (no answer in time,
/// refused, cut, untrusted). True when it closed the window; a refusal by the
/// server, a cancelled or a refused request leave it open.
bool closeAfterConnectionFailure(QWidget& window, const modHTTP::RequestAnswer& answer);

} // namespace RequestWindow
