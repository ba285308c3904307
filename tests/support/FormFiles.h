#pragma once

#include "datastore/FormFileRecords.h"
#include "support/TestForms.h"

#include <QString>

namespace fvtest {

/// Writes an own form file in the standard layout: the plain header block,
/// then the encrypted inner container of header block and the form's PDF.
/// False when a step fails.
bool writeOwnFormFile(const QString& target, const FormFileHeader& header, TestForms::Kind kind, const QString& key);

} // namespace fvtest
