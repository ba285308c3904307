/*
 * A progress dialog with a caption label, an info label, a bar and a hidden cancel button, showing
 * the busy cursor over itself. Callers show it with showOnTop and set lblInfo and pgBar directly.
 * offerCancel stores a callback, reveals the button and switches the window to application modal,
 * showing it again if it was already up. cancelAsked runs the stored callback at most once per
 * offer, whether the button or reject reaches it.
 */
#include "pdfengine/frmTemplateRunning.h"

#include "datastore/clsFVF.h"
#include "platform/EventPump.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

frmTemplateRunning::frmTemplateRunning(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmTemplateRunning"));
    setWindowTitle(QStringLiteral("Ferrovant"));
    // Starts modeless; only offerCancel raises it to application modal.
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
    // Hidden until Frame1Caption sets a non-empty text, so an empty caption takes no row.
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
    cmdCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // The button is reachable while the rest of the window shows busy.
    cmdCancel->setCursor(Qt::ArrowCursor);
    cmdCancel->hide();
    connect(cmdCancel, &QPushButton::clicked, this, &frmTemplateRunning::cancelAsked);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);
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
    // show() comes first because it creates the native window, so windowHandle() is non-null when
    // handed to StayOnTop; raise() then brings the window forward.
    show();
    FVF().StayOnTop(windowHandle());
    raise();
}

void frmTemplateRunning::offerCancel(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    // An empty function withdraws the offer: the button is hidden and disabled, and the modality
    // is left as it was.
    const bool offered = bool(m_cancel);
    cmdCancel->setVisible(offered);
    cmdCancel->setEnabled(offered);
    if (!offered)
        return;
    if (windowModality() != Qt::ApplicationModal) {
        // Modality changes only take effect on a window shown anew.
        const bool shown = isVisible();
        if (shown)
            hide();
        setWindowModality(Qt::ApplicationModal);
        if (shown)
            showOnTop();
    }
    // create() makes sure a native window exists even if the dialog was never shown, so the
    // windowHandle() passed to letInputReach is not null.
    create();
    platform::RunGuard::letInputReach(windowHandle());
}

void frmTemplateRunning::cancelAsked()
{
    if (!m_cancel)
        return;
    // Once: a second click has nothing more to stop.
    const std::function<void()> cancel = std::exchange(m_cancel, {});
    // The button stays disabled after the callback until the next offerCancel enables it again.
    cmdCancel->setEnabled(false);
    cancel();
}

void frmTemplateRunning::reject()
{
    // Closing the window (its close box, Escape) gives the run up as the button does.
    cancelAsked();
    // Hides the window even when no cancel was offered; in that case cancelAsked returns at once.
    QDialog::reject();
}
