#include "pdfengine/frmFormVersionList.h"

#include "datastore/modFileOperations.h"
#include "startup/Processes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <cmath>

namespace {

// The text box breaks lines at "\n".
const QString kCrLf = QStringLiteral("\n");

int pixelsX(const QWidget* w, double twips)
{
    return static_cast<int>(std::lround(twips / Processes::TwipsPerPixelX(w)));
}

int pixelsY(const QWidget* w, double twips)
{
    return static_cast<int>(std::lround(twips / Processes::TwipsPerPixelY(w)));
}

} // namespace

frmFormVersionList::frmFormVersionList(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFormVersionList"));
    setWindowTitle(QStringLiteral(" Lokal vorhandene Formularversionen"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFixedSize(pixelsX(this, 12030), pixelsY(this, 4380));
    txForms = new QPlainTextEdit(this);
    txForms->setObjectName(QStringLiteral("txForms"));
    txForms->setLineWrapMode(QPlainTextEdit::NoWrap);
    txForms->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txForms->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txForms->setGeometry(pixelsX(this, 120), pixelsY(this, 360), pixelsX(this, 11775), pixelsY(this, 3975));
    Form_Load();
}

frmFormVersionList::~frmFormVersionList() = default;

QString frmFormVersionList::PadLeft(qint64 value, qint16 width)
{
    const QString padded = QString(100, QLatin1Char(' ')) + QString::number(value);
    return padded.right(std::max<qint16>(width, 0));
}

void frmFormVersionList::Form_Load()
{
    QString text;
    bool found = false;
    for (const LocalFormEntry& entry : std::as_const(LocalForms)) {
        const FormFileHeader& h = entry.Header;
        // The entry's own file: the name the forms folder gives a form is
        // not always its ID (a negative ID is stored under its absolute value).
        const QFileInfo file(entry.FilePath);
        const bool dated = !entry.FilePath.isEmpty() && file.isFile() && file.lastModified().isValid();
        const QString date = dated ? file.lastModified().toString(QStringLiteral("dd.MM.yyyy")) : QString();
        text += PadLeft(h.PublisherId, 3) + QLatin1Char('|') + PadLeft(h.FormId, 5) + QLatin1Char('|')
                + PadLeft(h.Version, 5) + QLatin1Char('|') + date + QLatin1Char('|') + h.FormName
                + QStringLiteral(", ") + h.FormText + kCrLf;
        found = found || dated;
    }
    if (found) {
        m_header = {QStringLiteral("___|_____|_____|__________ ") + QString(150, QLatin1Char('_')),
                    QStringLiteral("IDV|ID   |Ver. |Release am|Bezeichnung")};
        txForms->setPlainText(text);
    } else {
        m_header.clear();
        txForms->setPlainText(kCrLf + kCrLf + QStringLiteral("Diese Anzeige ist zur Zeit nicht möglich."));
    }
}

void frmFormVersionList::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    if (m_header.size() != 2)
        return;
    QPainter painter(this);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // Rows are placed by their top edge; the header is drawn last, above the
    // ruled line that the underline row makes.
    // The header's bars stand over the table's: it starts where the text box's
    // text starts, inside its frame and margin.
    const int x = txForms->x() + txForms->frameWidth()
                  + static_cast<int>(std::lround(txForms->document()->documentMargin()));
    painter.drawText(x, pixelsY(this, 100) + metrics.ascent(), m_header.at(0));
    painter.drawText(x, pixelsY(this, 30) + metrics.ascent(), m_header.at(1));
}
