#pragma once

#include <QtGlobal>

#include <exception>

namespace platform {

/// Writes an error that its catcher goes on from into the program's log: the
/// place, the error's number when it has one (a `RuntimeError`) and its text.
/// For catches whose fallback is complete on its own (a label left as it was, a
/// flag left unset); where the user's data or paid copies are at stake the
/// catcher tells the user as well. A catch that is the expected way of a call
/// (the bridge's "use the default when there is no such field or document")
/// logs as `QtDebugMsg`, so an ordinary run's log is not filled with it.
void logCaught(const std::exception& error, const char* place, QtMsgType type = QtWarningMsg);

} // namespace platform
