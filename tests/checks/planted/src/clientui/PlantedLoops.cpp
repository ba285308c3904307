// Planted forms of letting events run outside the platform layer: every
// marked line must be reported with the call its mark names, no other line
// (scripts/check-calls.py planted). Parsed, never compiled into a program.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QColorDialog>
#include <QDrag>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProgressDialog>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>

namespace QTest {
// As QtTest declares it: the program's libraries do not see QtTest.
void qWait(int ms);
} // namespace QTest

#define SHOW_MODALLY(dialog) (dialog).exec()

namespace planted {

int loopNotNamedLoop()
{
    QEventLoop wait;
    return wait.exec(); // event-pump: QEventLoop::exec
}

void loopThroughPointer(QEventLoop* l)
{
    l->exec();          // event-pump: QEventLoop::exec
    l->processEvents(); // event-pump: QEventLoop::processEvents
}

int dialogs(QDialog& d, QMessageBox* box, QPrintDialog& print, QPageSetupDialog& page, QFileDialog& files)
{
    int result = d.exec();             // event-pump: QDialog::exec
    result += box->exec();             // event-pump: QDialog::exec
    result += print.exec();            // event-pump: QPrintDialog::exec
    result += page.exec();             // event-pump: QPageSetupDialog::exec
    result += files.exec();            // event-pump: QDialog::exec
    return result + d.QDialog::exec(); // event-pump: QDialog::exec
}

int throughBase(QMessageBox& box)
{
    QDialog& d = box;
    return d.exec(); // event-pump: QDialog::exec
}

int methodPointer(QDialog& d)
{
    int (QDialog::*run)() = &QDialog::exec; // event-pump: QDialog::exec
    return (d.*run)();
}

int macroWrapped(QDialog& d)
{
    return SHOW_MODALLY(d); // event-pump: QDialog::exec
}

void conveniences(QWidget* parent)
{
    QMessageBox::question(parent, QString(), QString());    // event-pump: QMessageBox::question
    QMessageBox::information(parent, QString(), QString()); // event-pump: QMessageBox::information
    QMessageBox::warning(parent, QString(), QString());     // event-pump: QMessageBox::warning
    QMessageBox::critical(parent, QString(), QString());    // event-pump: QMessageBox::critical
    QMessageBox::about(parent, QString(), QString());       // event-pump: QMessageBox::about
    QFileDialog::getOpenFileName(parent);                   // event-pump: QFileDialog::getOpenFileName
    QFileDialog::getExistingDirectory(parent);              // event-pump: QFileDialog::getExistingDirectory
    QInputDialog::getText(parent, QString(), QString());    // event-pump: QInputDialog::getText
    QInputDialog::getInt(parent, QString(), QString());     // event-pump: QInputDialog::getInt
    QColorDialog::getColor();                               // event-pump: QColorDialog::getColor
    bool ok = false;
    QFontDialog::getFont(&ok); // event-pump: QFontDialog::getFont
    QMessageBox::standardIcon(QMessageBox::Warning);
}

void dispatching()
{
    QCoreApplication::processEvents();                                          // event-pump: QCoreApplication::processEvents
    QCoreApplication::sendPostedEvents();                                       // event-pump: QCoreApplication::sendPostedEvents
    QApplication::processEvents();                                              // event-pump: QCoreApplication::processEvents
    qApp->processEvents();                                                      // event-pump: QCoreApplication::processEvents
    QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents); // event-pump: QAbstractEventDispatcher::processEvents
    QTest::qWait(10);                                                           // event-pump: QTest::qWait
    QCoreApplication::sendEvent(qApp, nullptr);
    QGuiApplication::sync(); // event-pump: QGuiApplication::sync
    QApplication::sync();    // event-pump: QGuiApplication::sync
}

int applicationLoop()
{
    return QApplication::exec(); // event-pump: QApplication::exec
}

void menusAndDrags(QMenu& menu, QDrag* drag, QProgressDialog& progress, QSplashScreen& splash, QWidget* window)
{
    menu.exec(QPoint());                      // event-pump: QMenu::exec
    QMenu::exec(QList<QAction*>(), QPoint()); // event-pump: QMenu::exec
    drag->exec();                             // event-pump: QDrag::exec
    progress.setValue(1);                     // event-pump: QProgressDialog::setValue
    splash.finish(window);                    // event-pump: QSplashScreen::finish
    menu.popup(QPoint());
}

void inALambda(QEventLoop& wait)
{
    QTimer::singleShot(0, [&wait] { wait.exec(); }); // event-pump: QEventLoop::exec
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &wait, &QEventLoop::quit);
}

class OwnDialog : public QDialog {
public:
    int exec() override;
};

int OwnDialog::exec()
{
    return QDialog::exec(); // event-pump: QDialog::exec
}

int ownDialog(OwnDialog& d)
{
    d.open();
    return d.exec(); // event-pump: planted::OwnDialog::exec
}

// A thread's own loop runs that thread's events, never the window's.
class Worker : public QThread {
protected:
    void run() override { exec(); }
};

} // namespace planted
