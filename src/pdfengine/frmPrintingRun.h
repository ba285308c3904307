#pragma once

#include <QString>

/// The copy loop of the print progress window frmPrinting, apart from the
/// window: `passes` × `copies` printouts, one print call each, with the copy
/// line before each call. The loop stops at the first failed call and, after
/// the printout under way, when an abort was asked.
class frmPrintingRun {
public:
    /// What the loop asks of its window and engine.
    class Calls {
    public:
        virtual ~Calls() = default;
        /// Prints one printout; its result (0 failed, any other value printed).
        /// An exception counts as a failed call.
        virtual qint32 printOne() = 0;
        /// Shows the copy line and lets pending window messages run (where a
        /// click on the abort button arrives).
        virtual void showCopyLine(const QString& line) = 0;
        /// Whether an abort was asked (the window's button or the engine's flag).
        virtual bool abortAsked() = 0;
    };

    /// Runs the loop. 0 when nothing was asked for (no printout is no
    /// success) or a call failed; -2 when an abort stopped it; otherwise the
    /// last call's result.
    qint32 run(qint32 passes, qint32 copies, Calls& calls);

    /// Printouts that came out in the last run.
    qint32 printoutsMade() const { return m_made; }

    /// The copy line before printout `n` of `total`.
    static QString copyLine(qint64 n, qint64 total);

private:
    qint32 m_made = 0;
};
