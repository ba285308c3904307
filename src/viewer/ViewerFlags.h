#pragma once

namespace viewer {

/// Change flags of an open document (`ViewerPDDoc::GetFlags`, `ClearFlags`).
///
/// Editing sets `NeedsSave` and `Modified` together, and `Modified` never
/// outlives `NeedsSave`: clearing `NeedsSave` (as the masks 3 and 9 do) clears
/// `Modified` too, and a successful save clears both. So a document counts as
/// unchanged exactly when neither bit is set.
namespace DocFlags {
inline constexpr int NeedsSave = 0x1;
inline constexpr int RequiresFullSave = 0x2;
inline constexpr int Modified = 0x4;
/// Never set by this viewer; accepted in masks.
inline constexpr int DeleteOnClose = 0x8;
} // namespace DocFlags

} // namespace viewer
