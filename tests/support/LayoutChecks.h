#pragma once

#include <QStringList>

class QWidget;

namespace fvtest {

/// Geometry checks of a shown window, as a user with that screen meets it. Each
/// returns what it found wrong, one line per control, empty when all is well.

/// A widget that draws something the user sees: a button, an input, a list,
/// a label with a text or a picture, a control of its own. Empty labels,
/// placeholders and plain containers draw nothing and may lie anywhere.
bool draws(QWidget* w);

/// Class, name, text and geometry of a control, for failure messages.
QString describe(QWidget* w);

/// The visible children of `pane` that draw something: none reaches out of
/// the pane and no two intersect.
QStringList overlaps(QWidget* pane);

/// `overlaps` for every container of the window (its own contents included),
/// leaving out the inner parts of Qt's compound controls and the contents of
/// scrolled areas, which may be larger than what shows of them.
QStringList overlapsInWindow(QWidget* window);

/// Visible one-line labels below `root` whose text this font does not fit.
QStringList clippedTexts(QWidget* root);

/// Visible word-wrapped labels below `root` lower than their lines need at
/// the width they got: the last lines are cut off.
QStringList clippedWrappedTexts(QWidget* root);

/// Visible buttons below `root` whose caption (and picture) do not fit.
QStringList clippedButtonTexts(QWidget* root);

/// Visible inputs below `root` that got less room than the least
/// they need to show themselves (a box squashed to a few pixels).
QStringList squashedControls(QWidget* root);

/// A framed window is wide enough for its title bar to show its title.
QStringList clippedTitle(QWidget* window);

/// The window's frame lies within the available area of its screen.
QStringList outsideScreen(QWidget* window);

/// Visible buttons of the window that a click at their centre misses
/// (another control lies over it there). Buttons scrolled out of sight are left out.
QStringList missedClicks(QWidget* window);

/// Moves the pointer onto each visible control of the window in turn and
/// names every other widget whose place or size changed meanwhile.
QStringList movedByHover(QWidget* window);

/// All of the above for one window.
QStringList layoutProblems(QWidget* window);

} // namespace fvtest
