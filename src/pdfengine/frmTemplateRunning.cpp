#include "pdfengine/frmTemplateRunning.h"

#include "datastore/clsFVF.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

frmTemplateRunning::frmTemplateRunning(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmTemplateRunning"));
    setWindowTitle(QStringLiteral("Ferrovant"));
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    Frame1 = new QFrame(this);
    Frame1->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(Frame1);
    m_frameCaption = new QLabel(Frame1);
    m_frameCaption->setObjectName(QStringLiteral("Frame1Caption"));
    QFont bold = m_frameCaption->font();
    bold.setBold(true);
    m_frameCaption->setFont(bold);
    m_frameCaption->hide();
    inner->addWidget(m_frameCaption);
    lblInfo = new QLabel(QStringLiteral("Formularvorlage"), Frame1);
    QFont font(QStringLiteral("Tahoma"));
    lblInfo->setFont(font);
    pgBar = new QProgressBar(Frame1);
    pgBar->setTextVisible(false);
    inner->addWidget(lblInfo);
    inner->addWidget(pgBar);
    outer->addWidget(Frame1);
    setMinimumWidth(360);
    setCursor(Qt::BusyCursor);
}

frmTemplateRunning::~frmTemplateRunning() = default;

void frmTemplateRunning::Frame1Caption(const QString& caption)
{
    m_frameCaption->setText(caption);
    m_frameCaption->setVisible(!caption.isEmpty());
}

QString frmTemplateRunning::Frame1Caption() const
{
    return m_frameCaption->text();
}

void frmTemplateRunning::showOnTop()
{
    show();
    FVF().StayOnTop(windowHandle());
    raise();
}
