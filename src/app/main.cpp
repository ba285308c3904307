#include "platform/ui/ShowModal.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrovant"));
    platform::installQtSeams();
    return 0;
}
