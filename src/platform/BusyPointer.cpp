#include "platform/BusyPointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

BusyPointer::BusyPointer()
    : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
{
    if (m_active)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyPointer::~BusyPointer()
{
    if (m_active)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace platform
