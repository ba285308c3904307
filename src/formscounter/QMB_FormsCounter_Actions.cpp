// The user's actions on the forms counter: the keys and their count dialogs,
// the popup menu, the quota refresh, dragging a copy between the rows and
// the private/public choice. Each wish becomes an event; the host does the work.
#include "formscounter/QMB_FormsCounter.h"

#include "formscounter/SymbolRow.h"
#include "formscounter/frmToKontingent.h"
#include "formscounter/frmToPC.h"
#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/ui/ShowModal.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace {

// Sets a busy flag for the length of an action; a second action of the same
// kind that starts meanwhile (from a handler's local event loop) is refused.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_flag;
};

qint32 markCount(const QString& mark)
{
    const double n = platform::leadingNumber(mark);
    return std::isfinite(n) && std::fabs(n) < 2147483647.0 ? platform::roundToInt32(n) : 0;
}

} // namespace

// --- the keys and their dialogs ---------------------------------------------------------------

void QMB_FormsCounter::cmdKontingent_Click()
{
    const QPoint pointer = QCursor::pos();
    Q_EMIT KeyTopClick();

    frmToPC dialog(this);
    dialog.lblVorhanden->setText(QString::number(m_countKontingent));
    dialog.applyMaxLength();
    dialog.txVerschieben->setText(QStringLiteral("1"));
    dialog.txVerschieben->setReadOnly(m_countKontingent < 2);
    dialog.move(pointer.x() - dialog.width(), pointer.y() - qRound(1.3 * dialog.height()));

    platform::execModal(dialog);
    qint32 n = dialog.Result();
    if (n > 0)
        Q_EMIT MoveToPC(m_formID, n);
}

void QMB_FormsCounter::cmdPC_Click()
{
    const QPoint pointer = QCursor::pos();
    Q_EMIT KeyBottomClick();

    frmToKontingent dialog(this);
    const QString available = QString::number(m_countPC);
    dialog.txVerschieben->setMaxLength(int(available.size()));
    dialog.lblVorhanden->setText(available);
    // All copies preset.
    dialog.txVerschieben->setText(dialog.lblVorhanden->text());
    dialog.txVerschieben->setReadOnly(m_countPC < 2);
    dialog.move(pointer.x() - dialog.width(),
                pointer.y() - qRound(1.3 * dialog.height()) - 2 * cmdKontingent->height());

    platform::execModal(dialog);
    const qint32 n = dialog.Result();
    if (n > 0)
        Q_EMIT MoveToKontingent(m_formID, n);
}

// --- popup menu --------------------------------------------------------------------------------

void QMB_FormsCounter::showCountMenu(qmb_Elements element, const QPoint& globalPos)
{
    m_menuModel.build(element, element == qmb_El_Kontingent ? m_countKontingent : m_countPC);
    if (!m_menu)
        m_menu = new QMenu(this);
    m_menu->clear();
    for (const CountMenuItem& item : m_menuModel.items()) {
        QAction* action = item.separator ? m_menu->addSeparator() : m_menu->addAction(item.caption);
        action->setObjectName(item.index >= 0 ? item.name + QString::number(item.index) : item.name);
        action->setVisible(item.visible);
        action->setEnabled(item.enabled);
        if (!item.separator) {
            const QString name = item.name;
            const int index = item.index;
            connect(action, &QAction::triggered, this, [this, name, index] { chooseMenuItem(name, index); });
        }
    }
    // Not a blocking loop: the choice arrives through the entry's action.
    m_menu->popup(globalPos);
}

void QMB_FormsCounter::chooseMenuItem(const QString& name, int index)
{
    if (name == QLatin1String("men_Item")) {
        if (m_countItemBusy)
            return;
        BusyScope busy(m_countItemBusy);
        qint32 n = index + 1;
        if (m_menuModel.direction() == 2)
            Q_EMIT MoveToKontingent(m_formID, n);
        else
            Q_EMIT MoveToPC(m_formID, n);
    } else if (name == QLatin1String("m_all")) {
        qint32 n = m_menuModel.menuCount();
        if (m_menuModel.allMark() == QLatin1String("P"))
            Q_EMIT MoveToKontingent(m_formID, n);
        else
            Q_EMIT MoveToPC(m_formID, n);
    } else if (name == QLatin1String("men_Help")) {
        Q_EMIT Help(m_menuModel.helpElement());
    } else if (name == QLatin1String("men_KontingernAktuell")) {
        refreshKontingentOnce();
    }
}

// --- quota refresh ---------------------------------------------------------------------------

void QMB_FormsCounter::refreshKontingentOnce()
{
    if (m_refreshBusy)
        return;
    BusyScope busy(m_refreshBusy);
    RefreshKontingent();
}

void QMB_FormsCounter::RefreshKontingent()
{
    hideCheckMark();
    Q_EMIT Login(m_userName, m_password, 0);
    qint32 k = m_countKontingent;
    Q_EMIT RefreshKontingentInfo(k);
    // The handler's answer is the quota count, whatever it set meanwhile;
    // SetCounters then only redraws. A handler that learnt nothing gives
    // back what was shown: an unknown quota stays unknown, never 0.
    if (!m_kontingentKnown && k == m_countKontingent) {
        redrawRows();
    } else {
        m_countKontingent = k;
        SetCounters(k, m_countPC);
    }
    showCheckMark();
}

// --- drag and drop -----------------------------------------------------------------------------

QPixmap QMB_FormsCounter::dragImage(bool quota) const
{
    const qint32 count = quota ? m_countKontingent : m_countPC;
    const qint32 colour = count > 9 ? m_symbolsColor3 : count >= 5 ? m_symbolsColor2 : m_symbolsColor1;
    QPixmap image(24, 24);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(OleColor::toColor(colour));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // An arrow towards the other row: down from the quota, up from the PC.
    QPainterPath arrow;
    if (quota) {
        arrow.moveTo(14, 12);
        arrow.lineTo(22, 12);
        arrow.lineTo(18, 22);
    } else {
        arrow.moveTo(14, 22);
        arrow.lineTo(22, 22);
        arrow.lineTo(18, 12);
    }
    arrow.closeSubpath();
    painter.setBrush(Qt::black);
    painter.drawPath(arrow);
    return image;
}

void QMB_FormsCounter::startDrag(bool quota)
{
    if (!m_dragAndDrop || m_dragging != 0)
        return;
    if ((quota ? m_countKontingent : m_countPC) < 1)
        return;
    (quota ? m_dragMarkKontingent : m_dragMarkPC) = QStringLiteral("1");
    m_dragging = quota ? 1 : 2;
    SymbolRow* row = quota ? picKontingent : picPC;
    // The drag stays inside the control: the row keeps the mouse until the
    // release, and the pointer shows the copy being carried.
    if (row->isVisible())
        row->grabMouse(QCursor(dragImage(quota), 12, 12));
}

void QMB_FormsCounter::endDrag(bool quota, const QPoint& globalPos)
{
    if (m_dragging != (quota ? 1 : 2))
        return;
    m_dragging = 0;
    SymbolRow* row = quota ? picKontingent : picPC;
    if (QWidget::mouseGrabber() == row)
        row->releaseMouse();
    const QWidget* target = childAt(mapFromGlobal(globalPos));
    qint32 n = markCount(quota ? m_dragMarkKontingent : m_dragMarkPC);
    if (n <= 0)
        return;
    if (quota && target == picPC)
        Q_EMIT MoveToPC(m_formID, n);
    else if (!quota && target == picKontingent)
        Q_EMIT MoveToKontingent(m_formID, n);
}

void QMB_FormsCounter::handleKey(QObject* part, int key)
{
    // Esc ends every drag, dropping where the pointer is; in the quota row any
    // other key ends its drag, in the PC row Esc does.
    const QPoint pointer = QCursor::pos();
    if (key == Qt::Key_Escape) {
        endDrag(true, pointer);
        endDrag(false, pointer);
    }
    if (part == picKontingent && key != Qt::Key_Escape)
        endDrag(true, pointer);
    if (part == picPC && key == Qt::Key_Escape)
        endDrag(false, pointer);
}

void QMB_FormsCounter::keyPressEvent(QKeyEvent* event)
{
    handleKey(this, event->key());
    FormsCounterControl::keyPressEvent(event);
}

bool QMB_FormsCounter::eventFilter(QObject* watched, QEvent* event)
{
    const bool quotaPart = watched == picKontingent || watched == lblKontingent || watched == cmdKontingent;
    const bool pcPart = watched == picPC || watched == lblPC || watched == cmdPC;
    switch (event->type()) {
    case QEvent::KeyPress:
        handleKey(watched, static_cast<QKeyEvent*>(event)->key());
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && (watched == picKontingent || watched == picPC))
            startDrag(watched == picKontingent);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint globalPos = mouse->globalPosition().toPoint();
        if (mouse->button() == Qt::LeftButton && m_dragging != 0) {
            endDrag(m_dragging == 1, globalPos);
        } else if (mouse->button() == Qt::RightButton && (quotaPart || pcPart)) {
            showCountMenu(quotaPart ? qmb_El_Kontingent : qmb_El_PC, globalPos);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (watched == picKontingent || watched == lblKontingent) {
            refreshKontingentOnce();
            return true;
        }
        break;
    default:
        break;
    }
    return FormsCounterControl::eventFilter(watched, event);
}
