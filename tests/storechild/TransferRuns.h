#pragma once

#include <QtGlobal>

/// The program's own transfer runs in the child, each stopped (SIGSTOP) with
/// its request out until the test continues it.
namespace storechild {

/// Loads 2 copies of |form| from purchase 9's quota into the user's own list;
/// the server accepts. Prints "abgeschlossen" when the run was told another
/// program settled the load, "ungeklaert" when nothing told whether one did,
/// else "geliefert <copies delivered>".
int loadFromQuota(qint32 userId, qint32 form);

/// Moves 2 of the user's own copies of |form| to purchase 9's quota; the
/// server refuses. Prints "abgeschlossen" when the run found the move settled
/// by another program, "ungeklaert" when nothing told whether one did, else
/// "ergebnis <QuotaMove::Failure>".
int moveRefused(qint32 userId, qint32 form);

} // namespace storechild
