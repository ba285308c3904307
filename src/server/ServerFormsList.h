#pragma once

#include "server/ServerRecords.h"

#include <QList>

/// The process-wide list of forms the server described last. The
/// reconciliation window replaces it with a whole forms-list answer; the order
/// dialog resets it to one empty element on every document-status answer and
/// puts the current form's record into element 0 before a download.
namespace ServerFormsList {

/// The list itself (index from 0); empty until first filled or reset.
QList<ServerFormRecord>& forms();

/// Resets the list to one empty element.
void reset();

} // namespace ServerFormsList
