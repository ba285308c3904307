/*
 * Keeps the print dialog's state apart from its widgets: the page fields, the range option, the
 * two count lists and the result of a run. Writing a page field runs its change handler, which may
 * move the preview page and recompute the partial-print note. previewOf can in turn rewrite a
 * field and run that field's handler again. Filling or selecting in a count list rebuilds the
 * tooltip and the explanation text. startPrint turns fields and selections into a PrintJob, and
 * finished or cancel record the outcome that the result getters report.
 */
#include "pdfengine/frmPrintModel.h"

#include <Qt>

#include <algorithm>
#include <limits>

namespace {

// Any count other than 1 gets the ending, so 0 and negative counts read as plural too.
QString plural(qint64 n, const char* ending)
{
    return n != 1 ? QString::fromLatin1(ending) : QString();
}

// Saturates at either end of qint32 instead of wrapping.
qint32 clampToInt(qint64 v)
{
    return qint32(std::clamp<qint64>(v, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

// A negative page count is stored as 0.
frmPrintModel::frmPrintModel(qint32 pageCount)
    : m_pageCount(std::max(0, pageCount))
{
    Bereichsart(0);
    // Whatever the field handlers above computed, the loaded window starts with the note hidden.
    m_noteVisible = false;
}

// Reads only the leading digits after trimming: "12a3" gives 12, and "" or "a1" give 0.
// QChar::isDigit also accepts non-ASCII digits, whose code points lie above '9', so the second
// test stops at them.
qint64 frmPrintModel::valueOf(const QString& text)
{
    qint64 value = 0;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit() || c.unicode() > '9')
            break;
        // Saturates: a very long number is simply beyond every page.
        value = std::min<qint64>(value * 10 + (c.unicode() - '0'), std::numeric_limits<qint32>::max());
    }
    return value;
}

QString frmPrintModel::noteText()
{
    return QStringLiteral("ACHTUNG:\r\nDer Druck einzelner Seiten führt zur Abrechnung des gesamten Formulars!");
}

void frmPrintModel::PrintRange(qint32 lVon, qint32 lbis, qint32 AmoutOriginals, qint32 MaxCopies,
                               const QString& sInfoText)
{
    setVon(QString::number(lVon));
    setBis(QString::number(lbis));
    m_availablePaidPrints = AmoutOriginals;
    m_maxCopiesPerPrint = MaxCopies;
    FillCountLists();
    m_info = sInfoText;
    // Only the pair 1/1 sets this flag, and nothing clears it again.
    if (lVon == 1 && lbis == 1)
        m_onePage = true;
    // The preview follows the from-page here even when reverse is set, and the call counts as a
    // new preview request.
    m_previewPage = previewOf(lVon);
}

void frmPrintModel::Bereichsart(qint32 art)
{
    // Assigning the fields below runs their change handling, which must not
    // come back here.
    if (m_optionGuard)
        return;
    m_optionGuard = true;
    // Any value other than 1 counts as the whole-document option.
    m_option = art == 1 ? 1 : 0;
    if (m_option == 0) {
        // These bounds are the reference updateNote compares against, so they are set before the
        // fields are filled. Option 1 leaves the fields as they are.
        m_wholeFirstPage = 1;
        m_wholeLastPage = m_pageCount;
        setVon(QStringLiteral("1"));
        setBis(QString::number(m_pageCount));
    }
    m_optionGuard = false;
}

void frmPrintModel::Copies(qint32 cop)
{
    m_copies.clear();
    for (qint32 i = 1; i <= cop; ++i)
        m_copies.append(QString::number(i));
    // For example, cop 5 preselects "2" and cop 3 preselects "3". A cop of 0 or less leaves the
    // list empty with index -1.
    m_copiesIndex = m_copies.size() > 3 ? 1 : qint32(m_copies.size()) - 1;
    const QString last = m_copies.isEmpty() ? QString() : m_copies.last();
    m_copiesToolTip = QStringLiteral("Ausdrucke je bezahltem Formular: maximal ") + last + QStringLiteral(" Exemplar")
        + (last != QLatin1String("1") ? QStringLiteral("e") : QString());
    updateExplanation();
}

void frmPrintModel::Prints(qint32 cop)
{
    m_prints.clear();
    if (cop >= 1) {
        for (qint32 i = 1; i <= cop; ++i)
            m_prints.append(QString::number(i));
    } else if (cop == 0) {
        // A free document: it prints, and uses no purchased form.
        m_prints.append(QStringLiteral("0"));
    }
    // Index -1 for the empty list makes startPrint use 0 paid prints.
    m_printsIndex = m_prints.isEmpty() ? -1 : 0;
    const QString last = m_prints.isEmpty() ? QString() : m_prints.last();
    m_printsToolTip = QStringLiteral("Verfügbare Anzahl bezahlter Formulare: ") + last + QStringLiteral(" Exemplar")
        + (last != QLatin1String("1") ? QStringLiteral("e") : QString());
    updateExplanation();
}

void frmPrintModel::FillCountLists()
{
    Copies(m_maxCopiesPerPrint);
    Prints(m_availablePaidPrints);
    m_listsEnabled = true;
}

void frmPrintModel::selectCopies(qint32 index)
{
    // An out-of-range index keeps the previous selection, but the explanation is still rebuilt.
    if (index >= 0 && index < m_copies.size())
        m_copiesIndex = index;
    updateExplanation();
}

void frmPrintModel::selectPrints(qint32 index)
{
    if (index >= 0 && index < m_prints.size())
        m_printsIndex = index;
    updateExplanation();
}

bool frmPrintModel::isFree() const
{
    // Free means exactly the single entry "0", as Prints builds it for a count of 0.
    return m_prints == QStringList{QStringLiteral("0")};
}

QString frmPrintModel::printsCaption() const
{
    return isFree() ? QStringLiteral("Verbrauchte gekaufte Formulare:")
                    : QStringLiteral("Anzahl kostenpflichtiger Drucke:");
}

QString frmPrintModel::copiesCaption() const
{
    return isFree() ? QStringLiteral("Anzahl Ausdrucke (kostenloses Formular):")
                    : QStringLiteral("Anzahl Ausdrucke je kostenpflichtiger Druck:");
}

void frmPrintModel::updateExplanation()
{
    const QString printsText = (m_printsIndex >= 0 && m_printsIndex < m_prints.size()) ? m_prints.at(m_printsIndex)
                                                                                        : QString();
    const QString copiesText = (m_copiesIndex >= 0 && m_copiesIndex < m_copies.size()) ? m_copies.at(m_copiesIndex)
                                                                                        : QString();
    const qint64 p = valueOf(printsText);
    const qint64 c = valueOf(copiesText);
    // For example, 3 paid prints × 2 copies give 6 printouts and 3 forms used. A free document
    // counts only the copies.
    const qint64 t = isFree() ? c : p * c;
    m_explanation = QStringLiteral("Erläuterung: Sie erhalten insgesamt ") + QString::number(t)
        + QStringLiteral(" Ausdruck") + plural(t, "e") + QStringLiteral(". ");
    if (isFree())
        m_explanation += QStringLiteral("Das Formular ist kostenlos.");
    else
        m_explanation += QStringLiteral("Sie verbrauchen dafür ") + printsText + QStringLiteral(" gekaufte")
            + (p == 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" Formular") + plural(p, "e")
            + QStringLiteral(".");
}

bool frmPrintModel::acceptsKey(int key, const QString& text)
{
    // Backspace passes whatever its text holds.
    if (key == Qt::Key_Backspace)
        return true;
    // Keys that type nothing visible (Tab, Return, arrows) are not the field's business here.
    for (QChar c : text) {
        // Characters that print nothing pass. A printing character other than an ASCII digit
        // rejects the key, and that includes non-ASCII digits.
        if (c.isPrint() && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

void frmPrintModel::setVon(const QString& text)
{
    m_von = text;
    changedVon();
}

void frmPrintModel::setBis(const QString& text)
{
    m_bis = text;
    changedBis();
}

void frmPrintModel::changedVon()
{
    const qint64 v = valueOf(m_von);
    // An empty or non-numeric field (value 0) leaves the preview where it is. Only the field the
    // print starts from drives the preview.
    if (!m_reverse && v > 0)
        m_previewPage = previewOf(clampToInt(v));
    updateNote();
}

void frmPrintModel::changedBis()
{
    const qint64 v = valueOf(m_bis);
    if (m_reverse && v > 0)
        m_previewPage = previewOf(clampToInt(v));
    updateNote();
}

void frmPrintModel::updateNote()
{
    // For example, with 10 pages, fields 2 and 10 show the note; fields 1 and 10 hide it.
    m_noteVisible = valueOf(m_bis) != m_wholeLastPage || valueOf(m_von) != m_wholeFirstPage;
}

qint32 frmPrintModel::previewOf(qint32 p)
{
    // The serial rises on every call, even for the page already shown.
    ++m_previewSerial;
    qint32 index = p - 1;
    if (index < 0) {
        index = 0;
        // The field is written directly and its handler then runs once; that handler may call
        // previewOf again, which raises the serial a second time.
        m_von = QStringLiteral("1");
        changedVon();
    } else if (index > m_pageCount - 1) {
        index = m_pageCount - 1;
        m_bis = QString::number(m_pageCount);
        changedBis();
    }
    // For example, with 10 pages, p = 15 writes "10" into the to-field and returns 10.
    return index + 1;
}

void frmPrintModel::validateVon()
{
    const qint64 v = valueOf(m_von);
    // Going through the setters updates the preview and the note; for example, 25 with 10 pages
    // becomes "10".
    if (v < 1)
        setVon(QStringLiteral("1"));
    else if (v > m_pageCount)
        setVon(QString::number(m_pageCount));
}

void frmPrintModel::validateBis()
{
    const qint64 v = valueOf(m_bis);
    if (v < 1)
        setBis(QStringLiteral("1"));
    else if (v > m_pageCount)
        setBis(QString::number(m_pageCount));
}

void frmPrintModel::setReverse(bool reverse)
{
    m_reverse = reverse;
    // Switching direction re-reads the other end, so the preview moves to the page printed first.
    if (m_reverse)
        changedBis();
    else
        changedVon();
}

frmPrintModel::PrintJob frmPrintModel::startPrint(const QString& documentName)
{
    m_buttonPressed = 1;
    // Each end is clamped before they are ordered, so no end can fall outside
    // the document whatever the fields hold.
    const qint64 last = std::max<qint32>(1, m_pageCount);
    qint64 a = std::clamp<qint64>(valueOf(m_von), 1, last);
    qint64 b = std::clamp<qint64>(valueOf(m_bis), 1, last);
    // For example, fields "8" and "3" give pages 3..8, which is nStart 2 and nEnd 7.
    if (b < a)
        std::swap(a, b);

    PrintJob job;
    job.nStart = qint32(a - 1);
    job.nEnd = qint32(b - 1);
    job.CopiesPerPrint = (m_copiesIndex >= 0) ? qint32(valueOf(m_copies.at(m_copiesIndex))) : 0;
    job.PaidPrints = (m_printsIndex >= 0) ? qint32(valueOf(m_prints.at(m_printsIndex))) : 0;
    job.Passes = isFree() ? 1 : job.PaidPrints;
    job.Reverse = m_reverse;
    // Kept for finished, which works out the paid prints used from them.
    m_copiesPerPrint = job.CopiesPerPrint;
    m_paidPrints = job.PaidPrints;

    job.DocumentLine = documentName + QStringLiteral(" wird gedruckt ...");
    // Compares the field values but shows the field texts as they stand, not the clamped and
    // ordered pages.
    job.PagesLine = valueOf(m_von) == valueOf(m_bis) ? QStringLiteral("Seite ") + m_von
                                                     : QStringLiteral("Seiten ") + m_von + QStringLiteral(" bis ") + m_bis;
    job.CopiesLine = job.CopiesPerPrint == 1 ? QStringLiteral("Kopie: 1 von 1")
                                             : QStringLiteral("Kopien: 1 von ") + QString::number(job.CopiesPerPrint);
    return job;
}

void frmPrintModel::cancel()
{
    // Clears the counters so that the results report nothing printed and nothing used.
    m_buttonPressed = 0;
    m_lastPrintResult = -2;
    m_paidPrints = 0;
    m_printoutsMade = 0;
    m_originalsUsed = 0;
}

void frmPrintModel::finished(qint32 printoutsMade, qint32 result)
{
    m_lastPrintResult = result;
    m_printoutsMade = std::max(0, printoutsMade);
    // With no copies per print there is nothing to divide by, so no paid print counts as used.
    if (isFree() || m_copiesPerPrint < 1) {
        m_originalsUsed = 0;
        return;
    }
    // Paid print k owns printouts (k-1)*copies+1 ... k*copies.
    const qint32 used = (m_printoutsMade + m_copiesPerPrint - 1) / m_copiesPerPrint;
    m_originalsUsed = std::min(used, m_paidPrints);
}
