#pragma once

#include <QLoggingCategory>

/// The log category of the server client's windows ("ferrovant.clientui"). No address,
/// password or customer key goes into a message.
Q_DECLARE_LOGGING_CATEGORY(lcClientUi)
