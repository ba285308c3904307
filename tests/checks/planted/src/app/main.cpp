// The application's loop runs in main() alone.
#include <QApplication>

int again()
{
    return QApplication::exec(); // event-pump: QApplication::exec
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return app.exec();
}
