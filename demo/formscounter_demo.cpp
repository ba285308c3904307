// Shows the forms counter as the main window hosts it, with keys that set
// what the host sets, and a log of every event the control raises. The demo
// plays the host: it moves the copies the user asks for.
#include "FormsCounterDemoStyle.h"

#include "formscounter/FormsCounterControl.h"
#include "formscounter/QMB_FormsCounter.h"
#include "platform/RunObjects.h"
#include "platform/ui/ShowModal.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QVBoxLayout>

namespace {

// A spin box for a counter value; its range of −999999 to 999999 lets negative values be entered
// and sent to SetCounters.
QSpinBox* countBox(int value)
{
    auto* box = new QSpinBox;
    box->setRange(-999999, 999999);
    box->setValue(value);
    return box;
}

} // namespace

int main(int argc, char** argv)
{
    // The owner of what the layers keep for the run, ended last.
    platform::RunObjects objects;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Formularzähler"));
    platform::installQtSeams();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Formularzähler"));
    auto* layout = new QVBoxLayout(&window);

    // The counter's frame, as in the main window's information pane.
    auto* frAnzahl = new QFrame;
    frAnzahl->setFrameShape(QFrame::StyledPanel);
    // The frame is the counter's size plus 16 each way: 321+16 by 65+16 gives 337×81, which holds
    // the counter placed at 8,8 with an 8-pixel margin on all four sides.
    frAnzahl->setFixedSize(321 + 16, 65 + 16);
    layout->addWidget(frAnzahl, 0, Qt::AlignLeft);
    FormsCounterControl* counter = createFormsCounter(frAnzahl);
    applyMainWindowCounterStyle(*counter);
    counter->FormID(4711);
    counter->FormName(QStringLiteral("Musterformular Mietvertrag"));
    counter->CountTotal(1234);
    counter->BisherGekauft(17);
    counter->UsersCount(1);
    counter->SetCounters(3, 12);

    auto* controls = new QGroupBox(QStringLiteral("Was das Hauptfenster setzt"));
    auto* form = new QFormLayout(controls);
    layout->addWidget(controls);

    // The boxes start at 3 and 12, the values given to SetCounters above, so they begin in step
    // with the control.
    auto* quota = countBox(3);
    auto* pc = countBox(12);
    auto* setCounts = new QPushButton(QStringLiteral("Zähler setzen"));
    auto* countsRow = new QHBoxLayout;
    countsRow->addWidget(quota);
    countsRow->addWidget(pc);
    countsRow->addWidget(setCounts);
    form->addRow(QStringLiteral("Kontingent / PC:"), countsRow);

    auto* message = new QLineEdit(QStringLiteral("Kein Formular geladen."));
    message->setMinimumWidth(180);
    auto* line = new QSpinBox;
    line->setRange(1, 2);
    auto* blink = new QCheckBox(QStringLiteral("blinken"));
    auto* show = new QPushButton(QStringLiteral("Meldung"));
    auto* clear = new QPushButton(QStringLiteral("Meldungen löschen"));
    auto* messageRow = new QHBoxLayout;
    messageRow->addWidget(message);
    messageRow->addWidget(line);
    messageRow->addWidget(blink);
    messageRow->addWidget(show);
    messageRow->addWidget(clear);
    form->addRow(QStringLiteral("Meldung / Zeile:"), messageRow);

    auto* enabled = new QCheckBox(QStringLiteral("aktiv"));
    // These boxes start checked but send nothing until toggled, since toggled fires only on a
    // change of state; until then the counter keeps whatever state it had.
    enabled->setChecked(true);
    auto* privateChoice = new QCheckBox(QStringLiteral("Privat"));
    privateChoice->setChecked(true);
    auto* thirdRow = new QCheckBox(QStringLiteral("Zeile für Privat/Öffentlich"));
    auto* users = new QSpinBox;
    users->setRange(0, 99);
    // Starts at 1 to match UsersCount(1) above; valueChanged sends each later value.
    users->setValue(1);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(enabled);
    stateRow->addWidget(privateChoice);
    stateRow->addWidget(thirdRow);
    stateRow->addWidget(users);
    form->addRow(QStringLiteral("Zustand / Benutzer:"), stateRow);

    auto* log = new QPlainTextEdit;
    log->setReadOnly(true);
    log->setMinimumHeight(160);
    layout->addWidget(log);
    // Stamps each entry with HH:mm:ss; this log stays in the window only.
    auto write = [log](const QString& text) {
        log->appendPlainText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
    };

    // The lambdas copy the widget pointers, and counter as the context object ends the connections
    // when it is destroyed.
    QObject::connect(setCounts, &QPushButton::clicked, counter,
                     [=] { counter->SetCounters(quota->value(), pc->value()); });
    QObject::connect(show, &QPushButton::clicked, counter, [=] {
        counter->MeldungShow(message->text(), qint16(line->value()), blink->isChecked());
    });
    QObject::connect(clear, &QPushButton::clicked, counter, [=] {
        // MeldungenDelete is reached through QMB_FormsCounter; if the cast fails the button does
        // nothing.
        if (auto* control = qobject_cast<QMB_FormsCounter*>(counter))
            control->MeldungenDelete();
    });
    QObject::connect(enabled, &QCheckBox::toggled, counter, [=](bool on) { counter->Enabled(on); });
    QObject::connect(privateChoice, &QCheckBox::toggled, counter, [=](bool on) { counter->PrivatePublic(on); });
    QObject::connect(thirdRow, &QCheckBox::toggled, counter, [=](bool on) { counter->ShowPrivatePublic(on); });
    QObject::connect(users, &QSpinBox::valueChanged, counter, [=](int n) { counter->UsersCount(n); });

    // The host's side of the events: log each one and do what it asks.
    QObject::connect(counter, &FormsCounterControl::MoveToKontingent, counter, [=](qint32 id, qint32 n) {
        write(QStringLiteral("MoveToKontingent(%1, %2)").arg(id).arg(n));
        // Moves n from the PC count to the quota by reading both current values: with 3 and 12 and
        // n = 2 the counter is set to 5 and 10.
        counter->SetCounters(counter->CountKontingent() + n, counter->CountPC() - n);
    });
    QObject::connect(counter, &FormsCounterControl::MoveToPC, counter, [=](qint32 id, qint32& n) {
        write(QStringLiteral("MoveToPC(%1, %2)").arg(id).arg(n));
        // The reverse move: with 5 and 10 and n = 3 the counter is set to 2 and 13. n arrives by
        // reference, so a handler could write back to it; this one only reads it.
        counter->SetCounters(counter->CountKontingent() - n, counter->CountPC() + n);
    });
    QObject::connect(counter, &FormsCounterControl::KeyTopClick, counter, [=] { write(QStringLiteral("KeyTopClick")); });
    QObject::connect(counter, &FormsCounterControl::KeyBottomClick, counter,
                     [=] { write(QStringLiteral("KeyBottomClick")); });
    QObject::connect(counter, &FormsCounterControl::RefreshKontingentInfo, counter, [=](qint32& k) {
        // k is only logged; the handler leaves the referenced value unchanged.
        write(QStringLiteral("RefreshKontingentInfo(%1)").arg(k));
    });
    QObject::connect(counter, &FormsCounterControl::ChangedValues, counter, [=](qint32 k, qint32 c, qint32 code) {
        write(QStringLiteral("ChangedValues(%1, %2, %3)").arg(k).arg(c).arg(code));
        // The spin boxes follow the control's values; only the button is connected to SetCounters,
        // so updating them sends nothing back.
        quota->setValue(k);
        pc->setValue(c);
    });
    QObject::connect(counter, &FormsCounterControl::ClickPrivatePublic, counter, [=](bool on) {
        // The flag is written as the words True or False.
        write(QStringLiteral("ClickPrivatePublic(%1)").arg(on ? QStringLiteral("True") : QStringLiteral("False")));
    });
    // The password never shows in the log.
    QObject::connect(counter, &FormsCounterControl::Login, counter,
                     [=](const QString& user, const QString& password, qint32 result) {
                         // An empty password shows as "" and any other as ****, so the log still
                         // tells an empty password from a given one.
                         write(QStringLiteral("Login(\"%1\", %2, %3)")
                                   .arg(user, password.isEmpty() ? QStringLiteral("\"\"") : QStringLiteral("****"))
                                   .arg(result));
                     });
    QObject::connect(counter, &FormsCounterControl::Help, counter,
                     [=](qmb_Elements element) { write(QStringLiteral("Help(%1)").arg(qint32(element))); });

    window.show();
    return app.exec();
}
