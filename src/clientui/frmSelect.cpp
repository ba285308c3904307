/*
 * Builds a plain choice dialog in code: a bold header, four hidden standard message-box pictures,
 * a word-wrapped message and a caller-chosen number of unlabelled buttons. A click on any button
 * records that button's index through Cmd_Click and hides the dialog. On the first show, showEvent
 * hides the dialog and shows it once more.
 */
#include "clientui/frmSelect.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

frmSelect::frmSelect(QWidget* parent, int buttons) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelect"));
    auto* top = new QVBoxLayout(this);
    m_lblHead = new QLabel(this);
    QFont bold = m_lblHead->font();
    bold.setBold(true);
    m_lblHead->setFont(bold);
    top->addWidget(m_lblHead);
    auto* body = new QHBoxLayout;
    // The pictures of the four kinds of message; the caller shows the one it needs.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxQuestion, QStyle::SP_MessageBoxInformation,
                                            QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
    for (QStyle::StandardPixmap icon : icons) {
        auto* picture = new QLabel(this);
        picture->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
        picture->setVisible(false);
        body->addWidget(picture);
        m_imgIcon << picture;
    }
    m_lblMsg = new QLabel(this);
    m_lblMsg->setWordWrap(true);
    body->addWidget(m_lblMsg, 1);
    top->addLayout(body);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // With buttons at zero or below no button is made, and Cmd then returns null for every index.
    for (int i = 0; i < buttons; ++i) {
        auto* button = new QPushButton(this);
        // i is captured by value, so each button reports its own position, which is also its index
        // in m_cmd.
        connect(button, &QPushButton::clicked, this, [this, i] { Cmd_Click(i); });
        row->addWidget(button);
        m_cmd << button;
    }
    top->addLayout(row);
}

void frmSelect::Cmd_Click(int index)
{
    // hide() only makes the dialog invisible and does not set a QDialog result code, so callers
    // read the choice through Button.
    m_button = qint16(index);
    hide();
}

void frmSelect::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Hidden and shown again once, which brings it in front of the window
    // that was active.
    if (!m_shownAgain) {
        m_shownAgain = true;
        // The zero timer defers the second round until the current show has finished. The flag is
        // set first, so that second show does not schedule another round, and the visibility check
        // skips the round if the dialog was hidden meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                return;
            hide();
            show();
        });
    }
}
