/*
 * Defines the platform logging category; debug messages stay off unless enabled.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "ferrovant.platform", QtInfoMsg)
