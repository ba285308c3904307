#pragma once

#include "datastore/clsDataCollection.h"

#include <QStringList>

#include <optional>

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

// --- text blocks -------------------------------------------------------------

/// The path of the text-blocks file: configuration item 34, else
/// "<data folder>/Fvs/bst.fvb".
QString TextBlocksFile();

/// Whether a block value ("text|issuer|form") belongs in the list for form F
/// of issuer I: its own form and issuer, a block for every form (0 and 0), or
/// any block when F <= 0 or I < 0.
bool TextBlockFits(const QString& value, qint32 F, qint32 I);

/// Loads the text-blocks file into TextBlocks and gives the names to list for
/// form F of issuer I, in the collection's order. Nothing (the list stays as it
/// is) when the file is missing or holds no blocks. A file that cannot be read
/// is never loaded in part: it is kept beside under a new name, the user is
/// told, and TextBlocks stays as it was.
std::optional<QStringList> LoadTextBlocks(qint32 F, qint32 I);

/// Writes TextBlocks to the text-blocks file; the old file stays until the new
/// one is complete. `listEmpty` and the list's choice (every block, or those of
/// form F of issuer I) decide whether blocks that are no longer listed go: an
/// empty list drops the blocks it would have shown only when no other block is
/// left. On failure the user is told and TextBlocks stays unchanged. True when saved.
bool SaveTextBlocks(bool listEmpty, bool showAll, qint32 F, qint32 I);

} // namespace modFileOperations

/// The text blocks of the run (block name -> "text|issuer|form"), empty at start.
extern clsDataCollection TextBlocks;
