/*
 * Defines the viewer's logging category, with info messages and above enabled by default.
 */
#include "viewer/Logging.h"

Q_LOGGING_CATEGORY(lcViewer, "ferrovant.viewer", QtInfoMsg)
