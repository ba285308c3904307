/*
 * Defines the startup log category, whose debug messages are off unless enabled.
 */
#include "startup/Logging.h"

Q_LOGGING_CATEGORY(lcStartup, "ferrovant.startup", QtInfoMsg)
