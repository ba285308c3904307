#pragma once

#include <QString>

#include <functional>

/// The copy loop of the print progress window frmPrinting, apart from the
/// window: `passes` × `copies` printouts, one print call each, with the copy
/// line before each call. The loop stops at the first failed call and, after
/// the printout under way, when an abort was asked.
class frmPrintingRun {
public:
    struct Calls {
        /// Prints one printout; its result (0 failed, any other value printed).
        /// An exception counts as a failed call.
        std::function<qint32()> printOne;
        /// Shows the copy line and lets pending window messages run (where a
        /// click on the abort button arrives).
        std::function<void(const QString&)> showCopyLine;
        /// Whether an abort was asked (the window's button or the engine's flag).
        std::function<bool()> abortAsked;
    };

    /// Runs the loop. 0 when nothing was asked for (no printout is no
    /// success) or a call failed; -2 when an abort stopped it; otherwise the
    /// last call's result.
    qint32 run(qint32 passes, qint32 copies, const Calls& calls);

    /// Printouts that came out in the last run.
    qint32 printoutsMade() const { return m_made; }

    /// The copy line before printout `n` of `total`.
    static QString copyLine(qint64 n, qint64 total);

private:
    qint32 m_made = 0;
};
