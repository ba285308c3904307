#include "pdfengine/frmPrintingRun.h"

#include <algorithm>
#include <limits>

QString frmPrintingRun::copyLine(qint64 n, qint64 total)
{
    return QStringLiteral("Kopien: ") + QString::number(n) + QStringLiteral(" von ") + QString::number(total);
}

qint32 frmPrintingRun::run(qint32 passes, qint32 copies, Calls& calls)
{
    m_made = 0;
    const qint64 total = (passes > 0 && copies > 0) ? qint64(passes) * qint64(copies) : 0;
    if (total == 0)
        return 0;

    qint32 result = 1;
    bool aborted = false;
    auto checkAbort = [&] {
        aborted = aborted || calls.abortAsked();
        return aborted;
    };
    for (qint64 i = 1; i <= total; ++i) {
        if (result == 0 || checkAbort())
            break;
        calls.showCopyLine(copyLine(i, total));
        // An abort clicked while messages ran stops before this printout:
        // the engine's own flag would be cleared by the next print call.
        if (checkAbort())
            break;
        qint32 r = 0;
        try {
            r = calls.printOne();
        } catch (const std::exception&) {
            r = 0;
        }
        result = r;
        if (r != 0)
            m_made = (m_made < std::numeric_limits<qint32>::max()) ? m_made + 1 : m_made;
        // An abort asked during a failing call still counts as the abort.
        const bool stop = checkAbort();
        if (r == 0 || stop)
            break;
    }
    return aborted ? -2 : result;
}
