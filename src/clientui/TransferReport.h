#pragma once

#include "clientui/TransferResolution.h"

#include <QString>

/// What the user learns of transfers a former run left in flight once the
/// login has settled them: the main window's counter shows the form's counts
/// as they are now, and one line in the counter's message row and one entry
/// in the activity log say what was settled.
namespace TransferReport {

/// The line that says what a settlement did; empty when it settled nothing.
QString settledText(const TransferResolution::Outcome& outcome);

/// Reports a settlement at login (nothing when it settled nothing).
void afterLogin(const TransferResolution::Outcome& outcome);

} // namespace TransferReport
