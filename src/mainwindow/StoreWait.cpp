/*
 * Implements the lock wait as three calls made in order: begins opens the small wait window and
 * takes a run guard, pass spins a local event loop for one step and says whether to keep waiting,
 * and ends tears both down. m_givenUp, set by the window's cancel button, carries the user's
 * choice from one step to the next. m_since and m_mostMs drive the progress bar from the first
 * step up to the limit.
 */
#include "mainwindow/StoreWait.h"

#include "pdfengine/frmTemplateRunning.h"
#include "startup/MainWindowRoles.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

namespace {

const QString kCaption = QStringLiteral("Datendatei gesperrt");
const QString kWaiting = QStringLiteral(
    "Die Datei „%1“ wird gerade von einem anderen Programm verwendet%2. Ferrovant wartet höchstens %3 Sekunden "
    "darauf, dass sie frei wird. Mit „Abbrechen“ beenden Sie das Warten sofort.");

QString holderWords(const StoreLock::Holder& holder)
{
    QString who;
    if (!holder.user.isEmpty())
        who += QStringLiteral(" von Benutzer „%1“").arg(holder.user);
    if (!holder.computer.isEmpty())
        who += QStringLiteral(" auf dem Computer „%1“").arg(holder.computer);
    // mid(1) drops the leading space of the first part; with only a user "u1" this gives " (von
    // Benutzer „u1“)", and with no names it gives nothing.
    return who.isEmpty() ? QString() : QStringLiteral(" (") + who.mid(1) + QLatin1Char(')');
}

} // namespace

StoreWait::StoreWait(QWidget& window, MainWindow::CounterView& counter)
    : m_window(window)
    , m_counter(counter)
{
}

StoreWait::~StoreWait()
{
    // Deletes a wait window that ends never removed; the QPointer is null once the window is gone,
    // and deleting null does nothing.
    delete m_shown.data();
}

void StoreWait::begins(const QString& file, int mostMs)
{
    m_givenUp = false;
    // At least 1 ms keeps the bar's range non-empty; the shown seconds round up, so 1500 ms reads
    // as 2.
    m_mostMs = std::max(1, mostMs);
    m_since.start();
    // A run holds the window for the wait, so its input waits while it
    // draws; the wait's own window takes the user's "Abbrechen".
    m_run.emplace();
    m_counter.ShowStoreWait(true);
    auto* shown = new frmTemplateRunning(&m_window);
    m_shown = shown;
    shown->setObjectName(QStringLiteral("frmStoreWait"));
    shown->Frame1Caption(kCaption);
    shown->lblInfo->setWordWrap(true);
    shown->lblInfo->setText(kWaiting.arg(QDir::toNativeSeparators(file), holderWords(StoreLock::holderOf(file)),
                                         QString::number((m_mostMs + 999) / 1000)));
    shown->pgBar->setRange(0, m_mostMs);
    shown->pgBar->setValue(0);
    shown->showOnTop();
    shown->offerCancel([this] { m_givenUp = true; });
}

bool StoreWait::pass(int ms)
{
    // After a cancel, or when no wait has begun, it returns at once without pumping events; it
    // returns true only when no cancel was made.
    if (m_givenUp || !m_run)
        return !m_givenUp;
    QEventLoop loop;
    QTimer::singleShot(std::max(1, ms), &loop, &QEventLoop::quit);
    // "Abbrechen" ends the step at once, not at its end.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (m_givenUp)
            loop.quit();
    });
    poll.start(10);
    m_run->runUntilQuit(loop);
    if (m_shown)
        m_shown->pgBar->setValue(int(std::min<qint64>(m_since.elapsed(), m_mostMs)));
    return !m_givenUp;
}

void StoreWait::ends()
{
    if (m_shown) {
        // The cancel callback captures this, so it is cleared before the window is scheduled for
        // deletion.
        m_shown->offerCancel({});
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_shown = nullptr;
    m_counter.ShowStoreWait(false);
    m_run.reset();
}
