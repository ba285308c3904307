#include "mainwindow/mdfMain.h"

#include "adspanel/AdsPanelControl.h"
#include "mainwindow/frmListInfo.h"
#include "platform/EventPump.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>

#include <algorithm>

void mdfMain::wirePanes()
{
    m_listInfo = new frmListInfo(this);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) { tsForms_Click(); });
    connect(m_ads, &AdsPanelControl::Resized, this,
            [this](qint32, qint32&, qint32&, qint32&) { Werbung_Resized(); });
    // Moves of the mouse over the bare toolbar and viewer panel hide the popup.
    m_icons->setMouseTracking(true);
    m_pdfPanel->setMouseTracking(true);
    m_icons->installEventFilter(this);
    m_pdfPanel->setFocusPolicy(Qt::ClickFocus);
    m_pdfPanel->installEventFilter(this);
}

bool mdfMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (watched == m_icons)
            pIcons_Resize();
        else if (watched == m_tree)
            pTree_Resize();
        else if (watched == m_pdfPanel)
            pPDF_Resize();
        else if (watched == m_info)
            pInfo_Resize();
    } else if (watched == m_icons && event->type() == QEvent::MouseMove)
        pIcons_MouseMove();
    // A label of the strip whose text changed asks its parent for a new layout.
    else if (watched == m_icons && event->type() == QEvent::LayoutRequest)
        pIcons_Resize();
    else if (watched == m_pdfPanel && event->type() == QEvent::MouseMove)
        pPDF_MouseMove();
    else if (watched == m_pdfPanel && event->type() == QEvent::FocusIn)
        pPDF_GotFocus();
    return QMainWindow::eventFilter(watched, event);
}

void mdfMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        MDIForm_Deactivate();
    // Back from another program of the data folder: the counts it booked show.
    else if (event->type() == QEvent::ActivationChange)
        refreshChangedStores();
}

void mdfMain::mousePressEvent(QMouseEvent* event)
{
    MDIForm_MouseDown();
    QMainWindow::mousePressEvent(event);
}

void mdfMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    MDIForm_Resize();
}

// --- the left pane ------------------------------------------------------------------

void mdfMain::pTree_Resize()
{
    const int width = m_tree->width();
    const bool notice = !m_updateInfo->isHidden();
    const int noticeHeight = notice ? m_updateInfo->height() : 0;
    // The ads panel ends one pixel above the pane's bottom; the list takes the rest.
    const int listHeight = std::max(0, m_tree->height() - m_ads->height() - noticeHeight - 2);
    m_list->setGeometry(0, 0, width, listHeight);
    {
        // Selecting the first tab from here is no click on it.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    m_tabs->hide();
    m_list->show();
    if (notice)
        m_updateInfo->setGeometry(0, listHeight - 1, width, noticeHeight);
    m_ads->move(std::max(0, (width - m_ads->width()) / 2), listHeight + 1 + noticeHeight);
    m_ads->raise();
}

void mdfMain::tsForms_Click()
{
    const int tab = m_tabs->currentIndex();
    m_list->setVisible(tab >= 0 && m_tabs->tabText(tab) == QLatin1String("Ferrovant"));
    FormsListIndex(-1);
}

void mdfMain::Werbung_Resized()
{
    pTree_Resize();
}

void mdfMain::FetchPublics(const QString& destination, const QString& definitionFile, const QString& remoteFolder,
                           QString& postalCode, bool events)
{
    Q_UNUSED(events);
    // The login or the window that asked goes on at once; the fetch starts
    // when the user is back at this window, and the last one asked for
    // waits for the one that runs.
    m_adsFetch = AdsFetch {destination, definitionFile, remoteFolder, postalCode};
    if (!m_adsFetchTimer) {
        m_adsFetchTimer = new QTimer(this);
        m_adsFetchTimer->setInterval(250);
        connect(m_adsFetchTimer, &QTimer::timeout, this, [this] { FetchAdsWhenFree(); });
    }
    m_adsFetchTimer->start();
}

void mdfMain::FetchAdsWhenFree()
{
    if (!m_adsFetch || QApplication::activeModalWidget() || platform::RunGuard::active() || m_loadFormRunning
        || (m_ads && m_ads->Fetching()))
        return;
    m_adsFetchTimer->stop();
    AdsFetch fetch = std::move(*m_adsFetch);
    m_adsFetch.reset();
    // The downloads run while the user goes on; what they fetched shows in
    // the panel's rotation, and a refused download is its own log line.
    if (m_ads)
        m_ads->StartFetchPublics(fetch.destination, fetch.definitionFile, fetch.remoteFolder, fetch.postalCode);
}

// --- focus, activation and the popup --------------------------------------------------

void mdfMain::pPDF_GotFocus()
{
    // The document view inside the container takes the keys when one is shown.
    QWidget* target = m_pdfControl;
    for (QWidget* child : m_pdfControl->findChildren<QWidget*>()) {
        if (child->isVisibleTo(m_pdfControl) && child->isEnabled() && (child->focusPolicy() & Qt::ClickFocus)) {
            target = child;
            break;
        }
    }
    target->setFocus(Qt::OtherFocusReason);
}

void mdfMain::focusViewer()
{
    // A field the user is typing in keeps the keys.
    if (QWidget* focus = focusWidget(); focus && m_pdfControl->isAncestorOf(focus))
        return;
    pPDF_GotFocus();
}

void mdfMain::MDIForm_Deactivate()
{
    // No printer is switched back here. The program's printer choice never
    // becomes the system's default printer, so other programs keep the user's
    // default while this window is inactive. Nor is the program's own printer
    // set back: the printing window's activation deactivates this window while
    // a paid print runs, and the remaining copies would go to another printer.
    // The print windows set the start printer again when their run ends.
}

void mdfMain::MDIForm_MouseDown()
{
    m_listInfo->hide();
}

void mdfMain::MDIForm_Resize()
{
    if (m_listInfo)
        m_listInfo->hide();
}

void mdfMain::pIcons_MouseMove()
{
    m_listInfo->hide();
}

void mdfMain::pPDF_MouseMove()
{
    m_listInfo->hide();
}
