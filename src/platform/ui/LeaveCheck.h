#pragma once

#include <functional>

class QWidget;

namespace platform {

/// A check that runs when the keyboard focus leaves `field` for another
/// widget of the same window, before the user can act there. When `check`
/// returns false the focus goes back to `field` (the check shows its own
/// message, if any). While a check runs, focus moves it causes (a message
/// box, a focus set by the check) run no check. The check lives as long as
/// the field.
void checkOnLeave(QWidget* field, std::function<bool()> check);

} // namespace platform
