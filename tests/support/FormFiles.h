#pragma once

#include "datastore/FormFileRecords.h"
#include "support/TestForms.h"

#include <QByteArray>
#include <QString>

namespace fvtest {

/// Writes an own form file in the standard layout: the plain header block,
/// then the encrypted inner container of header block and the form's PDF.
/// False when a step fails.
bool writeOwnFormFile(const QString& target, const FormFileHeader& header, TestForms::Kind kind, const QString& key);
/// The same with the form's PDF as given (a damaged one, say).
bool writeOwnFormFile(const QString& target, const FormFileHeader& header, const QByteArray& pdfBytes, const QString& key);

/// Writes a form package as the forms server hands it out: package information
/// of kind 3 ("Text", 1, 2, "Mehr") and the form's PDF combined, encrypted with
/// `key`. Returns the combined plain bytes; empty when a step fails.
QByteArray writeFormPackage(const QString& target, const QString& key, TestForms::Kind kind = TestForms::OnePage);

} // namespace fvtest
