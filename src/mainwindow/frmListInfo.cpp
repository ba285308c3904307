#include "mainwindow/frmListInfo.h"

#include "mainwindow/mdfMain.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QVBoxLayout>

frmListInfo::frmListInfo(mdfMain* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_owner(owner)
{
    setObjectName(QStringLiteral("frmListInfo"));
    // The popup only informs: showing it must not take the focus from the list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    m_lbl = new QLabel(this);
    m_lbl->setObjectName(QStringLiteral("lbl"));
    m_lbl->setWordWrap(true);
    m_lbl->installEventFilter(this);
    column->addWidget(m_lbl);
    hide();
}

void frmListInfo::lbl_Click()
{
    bool ok = false;
    const int row = m_tag.trimmed().toInt(&ok);
    if (!ok || row < 0 || row >= m_owner->lstForms()->count())
        return;
    m_owner->FormsListIndex(row);
    m_owner->lstForms_Click();
}

bool frmListInfo::eventFilter(QObject* watched, QEvent* event)
{
    // A click is a press and a release of the left button on the label.
    if (watched == m_lbl && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_lbl->rect().contains(mouse->position().toPoint()))
            lbl_Click();
    }
    return QWidget::eventFilter(watched, event);
}
