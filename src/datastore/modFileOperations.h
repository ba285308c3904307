#pragma once

#include "datastore/FormFileRecords.h"

#include <QString>
#include <QVariant>

/// Looking into own form files without opening them in the viewer.
///
/// A file that cannot be opened or read, or whose records do not fit the
/// file, throws platform::RuntimeError (53 missing, 62 too short, 321
/// malformed or undecryptable); temporary files made on the way are removed
/// first.
namespace modFileOperations {

/// The web address of configuration item `Key` with every "_" replaced by the
/// issuer number; without the item, the issuer's page on the product's web
/// site. Never throws: on a failure, what was built so far (else "").
QString GetIssuerURL(const QVariant& Key);

/// The header of a form file. Standard layout (`Decrypt` false): the header
/// at the start of the plain first part; when its Version is below 1 the save
/// record that follows goes to `SaveInfo` (when given), which is left alone
/// otherwise. Special layout (`Decrypt` true): an otherwise empty header whose
/// Extra carries ExtraText2, ExtraValue1, ExtraValue2 and ExtraText3 from the
/// decrypted payload; an empty header when the file has no "#" prefix.
FormFileHeader ReadFormHeader(const QString& FileName, bool Decrypt, FormFileSaveInfo* SaveInfo = nullptr);

/// The 16-bit number that begins the first part (in the standard layout the
/// low half of FormId); with `Decrypt`, of the decrypted special-layout
/// payload, 0 when the file has no "#" prefix.
qint16 ReadFormVersion(const QString& FileName, bool& Decrypt);

/// Decrypts the payload of a special-layout file (what follows a "#" within
/// its first 13 bytes) into a new registered temporary file and returns its
/// name; "" when there is no "#" there.
QString DecryptFormFile(const QString& FileName);

} // namespace modFileOperations
