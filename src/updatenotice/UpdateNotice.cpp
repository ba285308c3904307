/*
 * Builds the update notice's dialog on first use and fills it on each ShowNotice call with the
 * three texts, the help caption, the buttons named by the button-set bits and the colour of the
 * top band. NoticeForm creates the dialog lazily. ShowNotice calls NoticeForm first, so every
 * widget pointer is set before it is used. CloseNotice only hides a dialog that already exists.
 * The help, update and move-and-update buttons raise NoticeAction with 3, 1 and 4, while the close
 * button only closes the dialog.
 */
#include "updatenotice/UpdateNotice.h"

#include "platform/OleColor.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes a word-wrapped label whose text the mouse can select but not edit.
QLabel* textLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    // The texts come from the configuration: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A text that is empty or only blanks hides its label, so the layout closes the gap instead of
// keeping an empty line.
void showText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setVisible(!text.trimmed().isEmpty());
}

} // namespace

UpdateNotice::UpdateNotice(QWidget* parent) : UpdateNoticeControl(parent)
{
    // The control itself draws nothing; the notice is a window of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

UpdateNotice::~UpdateNotice()
{
    // m_form is a QPointer, so if the main window has already destroyed the dialog it reads null
    // and this delete does nothing.
    delete m_form;
}

void UpdateNotice::build()
{
    // Owned by the main window so it stays above it; deleted with the control.
    m_form = new QDialog(window(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_form->setObjectName(QStringLiteral("frmUpdateNotice"));
    m_form->setWindowTitle(QStringLiteral("Programm-Update"));
    // Non-modal, so the main window stays usable while the notice is open.
    m_form->setModal(false);
    auto* layout = new QVBoxLayout(m_form);
    m_band = new QLabel(m_form);
    m_band->setObjectName(QStringLiteral("band"));
    m_band->setAutoFillBackground(true);
    m_band->setFixedHeight(8);
    layout->addWidget(m_band);
    m_message = textLabel(m_form, "lblMessage");
    m_text2 = textLabel(m_form, "lblText2");
    m_text3 = textLabel(m_form, "lblText3");
    // The second text is bold and is laid out above the message, whatever order the arguments come
    // in.
    QFont bold = m_text2->font();
    bold.setBold(true);
    m_text2->setFont(bold);
    layout->addWidget(m_text2);
    layout->addWidget(m_message);
    layout->addWidget(m_text3);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, m_form);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    // The help caption stays empty until ShowNotice sets it.
    m_help = button("cmdHelp", QString());
    buttons->addStretch(1);
    m_update = button("cmdUpdate", QStringLiteral("Update starten"));
    m_moveAndUpdate = button("cmdMoveAndUpdate", QStringLiteral("Formulare ins Kontingent übertragen und Update starten"));
    m_close = button("cmdClose", QStringLiteral("Schließen"));
    layout->addLayout(buttons);
    connect(m_help, &QPushButton::clicked, this, [this] { Q_EMIT NoticeAction(3, 0); });
    connect(m_update, &QPushButton::clicked, this, [this] { Q_EMIT NoticeAction(1, 0); });
    connect(m_moveAndUpdate, &QPushButton::clicked, this, [this] { Q_EMIT NoticeAction(4, 0); });
    // Close raises no NoticeAction; it only closes the dialog.
    connect(m_close, &QPushButton::clicked, m_form, &QDialog::close);
}

QWidget* UpdateNotice::NoticeForm()
{
    if (!m_form)
        build();
    return m_form;
}

void UpdateNotice::ShowNotice(QString& Message, QString& Text2, qint32 Buttons, const QString& Unused,
                              QString& Text3, const QString& HelpCaption, qint32 BackColor)
{
    Q_UNUSED(Unused);
    NoticeForm();
    showText(m_message, Message);
    showText(m_text2, Text2);
    showText(m_text3, Text3);
    m_help->setText(HelpCaption);
    // Each button shows only when its bit is set; Buttons 10 (2|8) shows "Update starten" and
    // "Schließen" only.
    m_help->setVisible(Buttons & Help);
    m_update->setVisible(Buttons & Update);
    m_moveAndUpdate->setVisible(Buttons & MoveAndUpdate);
    m_close->setVisible(Buttons & Close);
    QPalette p = m_band->palette();
    p.setColor(QPalette::Window, OleColor::toColor(BackColor, p));
    m_band->setPalette(p);
    // Enter never starts an update by chance: the default is to close.
    m_close->setDefault(m_close->isVisibleTo(m_form));
    m_form->adjustSize();
    // adjustSize fits the dialog to its content, then the width is raised to at least 560 pixels
    // while a wider fitted width is kept.
    m_form->resize(std::max(m_form->width(), 560), m_form->height());
    m_form->show();
    // raise and activateWindow bring an already open dialog back to the front on every call.
    m_form->raise();
    m_form->activateWindow();
}

void UpdateNotice::CloseNotice()
{
    if (m_form)
        m_form->hide();
}
