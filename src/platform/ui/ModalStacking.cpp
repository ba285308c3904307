#include "platform/ui/ModalStacking.h"

#include "platform/RunObjects.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

bool anotherOnTop(const QWidget& window)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && staysOnTop(*w))
            return true;
    return false;
}

// The flag goes to the native window alone: the widget's own flags stay as
// its window made them, so the next showing decides afresh.
class ModalStackingFilter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isModal())
            return false;
        if (QWindow* handle = window->windowHandle()) {
            const bool own = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            handle->setFlag(Qt::WindowStaysOnTopHint, own || anotherOnTop(*window));
        }
        return false;
    }
};

// The run's filter, once the application object exists.
struct ModalStacking {
    QPointer<ModalStackingFilter> filter;
};

} // namespace

bool staysOnTop(const QWidget& window)
{
    return window.windowFlags().testFlag(Qt::WindowStaysOnTopHint)
        || (window.windowHandle() && window.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

void keepModalWindowsAbove()
{
    QPointer<ModalStackingFilter>& filter = runObject<ModalStacking>().filter;
    if (filter || !qApp)
        return;
    filter = new ModalStackingFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace platform
