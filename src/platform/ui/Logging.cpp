/*
 * Defines the UI log category; info messages and above show by default.
 */
#include "platform/ui/Logging.h"

Q_LOGGING_CATEGORY(lcPlatformUi, "ferrovant.platform.ui", QtInfoMsg)
