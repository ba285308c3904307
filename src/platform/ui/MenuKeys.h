#pragma once

class QMenu;

namespace platform {

/// Lets a menu's access keys reach the entries that can be chosen. Qt counts
/// a disabled entry among those sharing a letter and puts the selection on
/// it, which selects nothing: a letter a disabled entry shares with enabled
/// ones then reaches none of them. With this, such a letter chooses the one
/// enabled entry on it, moves among several, and does nothing without any;
/// letters no disabled entry shares keep Qt's own handling. The filter is
/// the menu's child and goes with it.
void reachEnabledEntriesByKey(QMenu& menu);

} // namespace platform
