/*
 * Maps a status of the data cipher to a run-time error number, and check raises that number as a
 * platform::RuntimeError. The number 5 gets a fixed description of its own; every other number
 * takes its description from FileErrors.
 */
#include "datastore/CipherErrors.h"

#include "datastore/FileErrors.h"
#include "datastore/modCryptoSys.h"
#include "platform/RuntimeError.h"

namespace CipherErrors {
namespace {

// Returned for any status not named in the switch, and given its own description text in check.
constexpr int kInvalidArgument = 5;

} // namespace

int errorNumber(int status, const QString& sourceFile)
{
    switch (status) {
    case modCryptoSys::Ok: return 0;
    case modCryptoSys::SourceUnreadable: return FileErrors::openError(sourceFile, false);
    case modCryptoSys::TargetUnwritable: return platform::Err::PathFileAccess;
    case modCryptoSys::TargetDiskFull: return platform::Err::DiskFull;
    case modCryptoSys::BadLength:
    case modCryptoSys::BadPadding: return FileErrors::InvalidFileFormat;
    default: return kInvalidArgument;
    }
}

void check(int status, const QString& sourceFile, const QString& module)
{
    const int number = errorNumber(status, sourceFile);
    if (number == 0)
        return;
    const QString description = number == kInvalidArgument
        ? QStringLiteral("Invalid procedure call or argument")
        : FileErrors::description(number);
    throw platform::RuntimeError(number, description, module);
}

} // namespace CipherErrors
