#pragma once

#include <QObject>

#include <utility>

class QWidget;

namespace platform {

/// A field whose value is checked when the focus leaves it for another
/// control of its window. A failing check keeps the focus in the field (the
/// check shows its own message). Buttons that act on the window's values call
/// `checkFocused` first, since an access key presses them without moving the focus.
namespace FocusCheck {

namespace detail {

/// A field's check, held as the field's child so it goes with the field.
class Check : public QObject {
public:
    /// Replaces the check `field` had.
    explicit Check(QWidget* field);
    virtual bool run() = 0;
};

template <class Callable>
class CheckBy final : public Check {
public:
    CheckBy(QWidget* field, Callable check)
        : Check(field)
        , m_check(std::move(check))
    {
    }
    bool run() override { return m_check(); }

private:
    Callable m_check;
};

} // namespace detail

/// Attaches `check` (callable as bool()) to `field` for the field's lifetime
/// (a second call replaces it).
template <class Callable>
void attach(QWidget* field, Callable check)
{
    new detail::CheckBy<Callable>(field, std::move(check));
}

/// Runs the check of the window's focused field when that field has one;
/// false when the check refuses (the focus stays in the field).
bool checkFocused(QWidget* window);

/// Lets the focus go to `control` without the check of the field it leaves:
/// a window's cancel and its reset to standard values use no typed value, so
/// a refused value must never keep the user from them.
void passFreely(QWidget* control);

} // namespace FocusCheck

} // namespace platform
