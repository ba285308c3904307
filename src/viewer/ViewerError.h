#pragma once

namespace viewer {

/// Run-time error numbers that the JavaScript bridge raises (as
/// `platform::RuntimeError`), the numbers an automation client of a viewer
/// receives for the same failures.
namespace ViewerError {
/// A bad argument: a field number out of range, an unknown display value.
inline constexpr int InvalidArgument = 5;
/// The object is gone: its document was closed or its field flattened.
inline constexpr int ObjectNotSet = 91;
/// No property or method of that name.
inline constexpr int NoSuchMember = 438;
/// A script failed: it threw, or ran too long and was interrupted.
inline constexpr int ScriptFailed = 440;
} // namespace ViewerError

} // namespace viewer
