/*
 * Builds the frameless count dialog shared by the forms counter's two directions from a Design
 * that supplies the texts and positions that differ. The opener sets the available count in
 * lblVorhanden and the start value in txVerschieben, and may call applyMaxLength. Every change to
 * the count box runs checkCount, which enables the move button and shows the error line by
 * comparing the two counts. confirm stores the chosen count in m_result before accepting, and
 * reject resets it to 0, so Result tells a move from a cancel. The event filter keeps the box to
 * digits and selects its text on focus.
 */
#include "formscounter/CountDialog.h"

#include "platform/NumberText.h"
#include "platform/OleColor.h"
#include "platform/Text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// Selects the font by family name only, with a fractional point size.
QFont tahoma(double points, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Both colours are OLE values converted by OleColor::toColor. They are set for all three colour
// groups so the widget keeps them when the dialog is inactive or disabled.
void setColors(QWidget* widget, qint32 text, qint32 back)
{
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, OleColor::toColor(text));
        palette.setColor(group, QPalette::Window, OleColor::toColor(back));
    }
    widget->setPalette(palette);
    // Without auto-fill, a plain QWidget or QLabel would not paint its Window colour.
    widget->setAutoFillBackground(true);
}

} // namespace

CountDialog::CountDialog(const Design& design, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(312, 161);

    Shape1 = new QWidget(this);
    Shape1->setGeometry(0, 0, 313, 25);
    // In the 0x00BBGGRR form, 0x000000FF gives a red band with white text.
    setColors(Shape1, 0x00FFFFFF, 0x000000FF);

    Label1[0] = new QLabel(design.title, this);
    Label1[0]->setGeometry(6, 5, 305, 25);
    Label1[0]->setFont(tahoma(9, true));
    Label1[0]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Only the text colour changes and there is no auto-fill, so the red band shows through the
    // title.
    QPalette white = Label1[0]->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1[0]->setPalette(white);

    Label1[1] = new QLabel(design.availableCaption, this);
    Label1[1]->setGeometry(design.availableCaptionRect);
    Label1[1]->setFont(tahoma(9.75));
    Label1[1]->setAlignment(Qt::AlignRight | Qt::AlignTop);

    lblVorhanden = new QLabel(QStringLiteral("0"), this);
    lblVorhanden->setGeometry(design.availableRect);
    lblVorhanden->setFont(tahoma(9, true));
    lblVorhanden->setAlignment(Qt::AlignCenter);
    lblVorhanden->setFrameShape(QFrame::Box);
    // The frame takes from the inside: the digits keep their whole line.
    lblVorhanden->resize(lblVorhanden->width(), std::max(lblVorhanden->height(), lblVorhanden->fontMetrics().height()
                                                                                     + 2 * lblVorhanden->frameWidth()));
    // Both values are system colours in the 0x800000nn form, so they follow the platform palette.
    setColors(lblVorhanden, qint32(0x80000008), qint32(0x80000005));

    Label1[2] = new QLabel(design.countCaption, this);
    Label1[2]->setGeometry(design.countCaptionRect);
    Label1[2]->setFont(tahoma(9.75));
    Label1[2]->setAlignment(Qt::AlignRight | Qt::AlignTop);

    txVerschieben = new QLineEdit(QStringLiteral("0"), this);
    txVerschieben->setGeometry(design.countRect);
    txVerschieben->setFont(tahoma(9, true));
    txVerschieben->setAlignment(Qt::AlignCenter);
    txVerschieben->setToolTip(QStringLiteral("Anzahl wählen"));
    txVerschieben->installEventFilter(this);

    lblError = new QLabel(QStringLiteral("Sie haben mehr Formulare gewählt, als vorhanden sind!"), this);
    lblError->setGeometry(0, 104, 313, 14);
    lblError->setFont(tahoma(6.75, true));
    lblError->setAlignment(Qt::AlignCenter);
    // Red text on yellow, hidden until checkCount finds a count above the available count.
    setColors(lblError, 0x000000FF, 0x0000FFFF);
    lblError->hide();

    cmdAbbrechen = new QPushButton(QStringLiteral("A&bbrechen"), this);
    cmdAbbrechen->setGeometry(16, 128, 113, 25);
    // With auto-default off, focusing Cancel does not take Enter from the move button.
    cmdAbbrechen->setAutoDefault(false);

    cmdOK = new QPushButton(QStringLiteral("&Verschieben"), this);
    cmdOK->setGeometry(184, 128, 113, 25);
    cmdOK->setDefault(true);

    // The count box first, so it has the focus when the dialog opens.
    setTabOrder(txVerschieben, cmdAbbrechen);
    setTabOrder(cmdAbbrechen, cmdOK);
    txVerschieben->setFocus();

    connect(txVerschieben, &QLineEdit::textChanged, this, &CountDialog::checkCount);
    connect(cmdOK, &QPushButton::clicked, this, &CountDialog::confirm);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &CountDialog::reject);
    // Both boxes start at "0", so the move button starts disabled and the error line hidden.
    checkCount();
}

void CountDialog::applyMaxLength()
{
    // Example: an available text of " 12 " allows 2 digits. An empty text still allows 1.
    txVerschieben->setMaxLength(qMax(1, int(platform::trimBlanks(lblVorhanden->text()).size())));
}

void CountDialog::checkCount()
{
    // Example: 5 available and 7 chosen disables the button and shows the error. 0 chosen disables
    // the button without the error.
    const double available = platform::leadingNumber(lblVorhanden->text());
    const double chosen = platform::leadingNumber(txVerschieben->text());
    cmdOK->setEnabled(chosen > 0 && chosen <= available);
    lblError->setVisible(chosen > available);
}

void CountDialog::confirm()
{
    // Only reachable while the count lies between 1 and the available count.
    if (!cmdOK->isEnabled())
        return;
    // The chosen count is rounded to a 32-bit integer before accept closes the dialog.
    m_result = platform::roundToInt32(platform::leadingNumber(txVerschieben->text()));
    accept();
}

void CountDialog::reject()
{
    // Clearing the result here makes Esc and the Cancel button both report 0.
    m_result = 0;
    QDialog::reject();
}

bool CountDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txVerschieben) {
        if (event->type() == QEvent::KeyPress) {
            // Digits and backspace only; keys without a character (arrows,
            // Enter, Esc, Tab, shortcuts such as paste) still do their work.
            const QString text = static_cast<QKeyEvent*>(event)->text();
            // Only printable input is checked. If any character is not a digit, the whole key
            // press is swallowed by returning true.
            if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0) != QChar(0x7F)) {
                for (const QChar c : text) {
                    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                        return true;
                }
            }
        } else if (event->type() == QEvent::FocusIn) {
            // Deferring selectAll lets the line edit finish its own focus handling first, which
            // would otherwise undo the selection.
            QTimer::singleShot(0, txVerschieben, &QLineEdit::selectAll);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CountDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // A fixed border in place of the missing window frame.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // Shrinking the rectangle by one keeps the right and bottom edges of the 1-pixel pen inside
    // the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
