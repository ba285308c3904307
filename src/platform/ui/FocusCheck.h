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

} // namespace FocusCheck

} // namespace platform
