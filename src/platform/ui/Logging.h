#pragma once

#include <QLoggingCategory>

/// The log category of the Qt implementations of the seams ("ferrovant.platform.ui"): every message of this library goes
/// through it, so that it can be switched on and off on its own
/// (QT_LOGGING_RULES="ferrovant.platform.ui.debug=true"). No address, password or decrypted
/// content goes into a message.
Q_DECLARE_LOGGING_CATEGORY(lcPlatformUi)
