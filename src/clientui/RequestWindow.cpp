/*
 * Closes a server-client window only when its request could not connect, logging the window's
 * object name, and says whether it closed.
 */
#include "clientui/RequestWindow.h"

#include "clientui/Logging.h"

#include <QWidget>

namespace RequestWindow {

bool closeAfterConnectionFailure(QWidget& window, const modHTTP::RequestAnswer& answer)
{
    if (!answer.connectionFailed)
        return false;
    qCInfo(lcClientUi).noquote() << window.objectName() << "closes: the server could not be reached";
    window.close();
    return true;
}

} // namespace RequestWindow
