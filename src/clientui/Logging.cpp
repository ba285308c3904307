/*
 * Messages of this category are on from info level up; debug messages are off.
 */
#include "clientui/Logging.h"

Q_LOGGING_CATEGORY(lcClientUi, "ferrovant.clientui", QtInfoMsg)
