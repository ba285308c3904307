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

void frmTemplateRunning::showOnTop()
{
    show();
    FVF().StayOnTop(windowHandle());
    raise();
}
