#pragma once

#include <functional>

class QWidget;

namespace platform {

/// A field whose value is checked when the focus leaves it for another
/// control of its window. A failing check keeps the focus in the field (the
/// check shows its own message). Buttons that act on the window's values call
/// `checkFocused` first, since an access key presses them without moving the focus.
namespace FocusCheck {

/// Attaches `check` to `field` for the field's lifetime (a second call replaces it).
void attach(QWidget* field, std::function<bool()> check);

/// Runs the check of the window's focused field when that field has one;
/// false when the check refuses (the focus stays in the field).
bool checkFocused(QWidget* window);

/// Lets the focus go to `control` without the check of the field it leaves:
/// a window's cancel and its reset to standard values use no typed value, so
/// a refused value must never keep the user from them.
void passFreely(QWidget* control);

} // namespace FocusCheck

} // namespace platform
