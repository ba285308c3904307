#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace fvtest {

/// What the user does, queued as the window system hands it to Qt: it counts
/// as user input (modality and a pump that holds input back apply to it), and
/// arrives at the next point where events run, not at once.
namespace WindowSystemInput {

/// A left click at `pos` of `widget` (in its coordinates).
void click(QWidget* widget, QPoint pos);
/// The same click made at `timestamp` by the window system's clock, however
/// late it arrives (as X hands over a click that waited in its connection).
void click(QWidget* widget, QPoint pos, unsigned long timestamp);
/// The window system's clock now: what a click made now carries.
unsigned long now();
/// A key press and release on `widget`'s window (the focus widget gets it).
void key(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString());
/// `text` typed on `widget`'s window, a key per character (Latin-1: letters,
/// digits, blanks, punctuation, umlauts and "ß").
void type(QWidget* widget, const QString& text);
/// The close box of `widget`'s window.
void closeBox(QWidget* widget);
/// True while Qt has not yet taken every event queued so far.
bool queued();

} // namespace WindowSystemInput

} // namespace fvtest
