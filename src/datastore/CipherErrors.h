#pragma once

#include <QString>

/// Turns a failed status of the data cipher (modCryptoSys) into the run-time
/// error that the data-file routines pass on to their caller, so that a file
/// that cannot be decrypted or written is never taken for an empty one.
namespace CipherErrors {

/// Run-time error number for a cipher status: 0 for success; for an unreadable
/// source 53 when sourceFile is missing, else 75; 61 for a full disk, 75 when the target cannot be
/// written; 321 for encrypted bytes of a wrong length or padding; 5 for a
/// key that cannot be used.
int errorNumber(int status, const QString& sourceFile);

/// Returns for status 0; otherwise throws platform::RuntimeError with the
/// number of errorNumber, its description and module as the source.
void check(int status, const QString& sourceFile, const QString& module);

} // namespace CipherErrors
