/*
 * Defines lcServer, "ferrovant.server", with messages enabled from info level upward.
 */
#include "server/Logging.h"

Q_LOGGING_CATEGORY(lcServer, "ferrovant.server", QtInfoMsg)
