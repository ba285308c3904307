/*
 * Defines the datastore log category, showing info messages and above by default.
 */
#include "datastore/Logging.h"

Q_LOGGING_CATEGORY(lcDatastore, "ferrovant.datastore", QtInfoMsg)
