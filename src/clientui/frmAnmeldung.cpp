/*
 * Runs the registration dialog: one line edit per row of the field table, laid out as an address
 * block on the left and a bank block on the right. Each field's keys are filtered in eventFilter,
 * its text is checked when the focus leaves, and it is copied into the current user record in
 * LoginState. Sending checks the bank rules and builds the request from the table's tags in fixed
 * orders. It then either registers a new customer or sends a data change, chosen by m_sendTag. On
 * each showing the dialog asks the server once for the logged-in user's data and fills the fields
 * from the pipe-separated answer, and cmdAdresseChange_Click switches between showing those data
 * read-only and editing them.
 */
#include "clientui/frmAnmeldung.h"

#include "clientui/LoginState.h"
#include "clientui/RequestWindow.h"
#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/SystemDataFile.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/FittingScrollArea.h"
#include "platform/ui/FocusCheck.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "server/modHTTP.h"
#include "startup/Registry.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Line break used to build the message box texts and the info texts.
const QString kCrLf = QStringLiteral("\r\n");

// One row of the field table. It holds the caption with its mnemonic, the tag used as request
// parameter name and widget property, the input limit, the name shown in error boxes and the
// minimum length checked when the field is left.
struct FieldDef {
    const char* caption;
    const char* tag;
    int maxLength;
    const char* messageName;
    int minLength; // 0: no length check on leaving
};

// Index order is the window's; the table is the one place of captions and names.
const FieldDef kFields[frmAnmeldung::FieldCount] = {
    {"&Firma:", "Firma", 80, "Firma", 3},
    {"Zusatz &1:", "Zusatz1", 80, "Zusatz 1", 0},
    {"Zusatz &2:", "Zusatz2", 80, "Zusatz 2", 0},
    {"&Name:", "Name", 80, "Name", 3},
    {"&Vorname:", "Vorname", 80, "Vorname", 3},
    {"&Strasse:", "Strasse", 80, "Strasse", 5},
    {"&HsNnr:", "Hnr", 10, "Hnr", 0},
    {"&Postleitzahl, Ort:", "PLZ", 5, "Postleitzahl", 5},
    {"Ort", "Ort", 80, "Ort", 5},
    {"E&-Mail:", "Mail", 160, "EMail", 0},
    {"Telefon 1:", "Telefon1", 50, "Telefon Durchwahl", 5},
    {"Fax / Telefon 2:", "Telefon2", 50, "Fax / Telefon", 0},
    {"&Kontonummer:", "Kontonummer", 12, "Kontonummer", 0},
    {"&Bankleitzahl:", "Bankleitzahl", 8, "Bankleitzahl", 0},
    {"Name der &Bank:", "Bankname", 27, "Name der Bank", 0},
    {"Konto&inhaber:", "Kontoinhaber", 27, "Kontoinhaber", 0},
    {"&IBAN:", "IBAN", 27, "IBAN", 0},
    {"BI&C:", "SWIFT", 27, "BIC", 0},
};

// The order in which the address block goes to the server.
const int kAddressOrder[] = {0, 3, 4, 5, 1, 2, 7, 8, 6, 9, 10, 11};
// The bank block's order.
const int kBankOrder[] = {15, 12, 13, 14, 16, 17};
// Fields 0 to 17 filled from the kind-6 answer's fields 2 to 20 (field 18 is the status).
const int kAnswerField[frmAnmeldung::FieldCount] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 14, 19, 20};

// Only ASCII capitals, so TypedChar tests a character after toUpper.
const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kDigits = QStringLiteral("0123456789");

// The run of blanks after "mit" is where starredInfo7 puts the red star. Its replace has to match
// this run exactly, or the text shows without a star.
const QString kInfo7 = QStringLiteral(
    "Die mit      versehenen Felder müssen korrekt ausgefüllt sein. Da Sie mit dem Formularhersteller eine "
    "Geschäftsbeziehung eingehen, ist  eine korrekte Anmeldung unabdingbar. Mißbrauch kann strafrechtliche Folgen "
    "nach sie ziehen. Bei Anmeldung mit fehlerhafter Email-Adresse oder anderen falschen Angaben erfolgt keine "
    "Freischaltung.");
// Consent text for a new registration. cmdSend_Click and FillUserData overwrite it, and
// cmdAdresseChange_Click keeps and restores whatever it holds.
const QString kInfo8 = QStringLiteral(
    "Zur Sicherheit erhalten Sie nach Absendung dieser Daten eine Email an die hier angegebene Adresse, in der Sie "
    "gebeten werden, Ihr Interesse an der Teilnahme am Formularsystem zu bestätigen. Ihre Daten werden verschlüsselt "
    "übertragen und zur Begründung einer Geschäftsbeziehung bei Quembrik und beim jeweiligen Verlag gespeichert. Die "
    "Daten werden nicht an Dritte weitergegeben. Mit dem Absenden der oben stehenden Benutzerdaten geben Sie Ihr "
    "Einverständnis hierzu.");

// Account number and bank code were retired at the turn of 2014 (the window
// from the last moment of 2013 on, the send rules from the first of 2014).
bool windowRetired()
{
    // Calls platform::now() on each call, so each construction decides afresh whether account
    // number and bank code are greyed out.
    return platform::now() > QDateTime(QDate(2013, 12, 31), QTime(0, 0));
}
bool sendRulesRetired()
{
    // Inclusive comparison. From the cut-off on, cmdSend_Click requires IBAN and BIC and stops
    // requiring account number and bank code.
    return platform::now() >= QDateTime(QDate(2014, 1, 1), QTime(0, 0));
}

// The record slot a field's text goes to; nullptr for IBAN and BIC.
QString* slotOf(UserRecord& r, int index)
{
    // The record's bank slots do not follow the field order: field 12 goes to BankText4, and 13 to
    // 15 go to BankText1 to BankText3. Any index outside 0 to 15 yields nullptr, and every caller
    // then skips storing.
    switch (index) {
    case 0: return &r.Company;
    case 1: return &r.Addition1;
    case 2: return &r.Addition2;
    case 3: return &r.LastName;
    case 4: return &r.FirstName;
    case 5: return &r.Street;
    case 6: return &r.HouseNumber;
    case 7: return &r.PostalCode;
    case 8: return &r.City;
    case 9: return &r.EMail;
    case 10: return &r.Phone1;
    case 11: return &r.Phone2;
    case 12: return &r.BankText4;
    case 13: return &r.BankText1;
    case 14: return &r.BankText2;
    case 15: return &r.BankText3;
    default: return nullptr;
    }
}

// A text that begins with a whole number (after blanks).
bool anmeldungStartsWithNumber(const QString& text)
{
    // Static, so the pattern is compiled once. It matches "  -12abc" but not "abc12" or an empty
    // text. It only decides whether leadingNumber is worth calling.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d"));
    return re.match(text).hasMatch();
}

QString starredInfo7()
{
    // Escapes first, so the only markup in the result is the span added here and the paragraph
    // around it.
    QString html = kInfo7.toHtmlEscaped();
    html.replace(QStringLiteral("mit      versehenen"),
                 QStringLiteral("mit <span style=\"color:red\">*</span> versehenen"));
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

QLabel* wrappedPlainLabel(const QString& text, QWidget* parent)
{
    // Plain text, so nothing in the info texts is taken as markup. The caller that shows kInfo7
    // switches back to AutoText for the starred HTML.
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

QString frmAnmeldung::FieldTag(int index)
{
    // An index out of range gives an empty tag instead of reading past the table.
    return index >= 0 && index < FieldCount ? QString::fromLatin1(kFields[index].tag) : QString();
}

frmAnmeldung::frmAnmeldung(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAnmeldung"));
    setWindowTitle(QStringLiteral("Benutzeranmeldung bei Ferrovant"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    m_lblHeader0 = new QLabel(this);
    m_lblHeader = new QLabel(
        QStringLiteral("Um Formulare kaufen zu können, melden Sie sich bitte jetzt beim Formularserver an."), this);
    QFont bold = m_lblHeader->font();
    bold.setBold(true);
    m_lblHeader->setFont(bold);
    m_lblHeader->setWordWrap(true);
    // Both headers take their colours from modGen::SetHeaderColors, so they fill their own
    // background. The fixed vertical policy stops them from growing when the window gets taller.
    for (QLabel* header : {m_lblHeader0, m_lblHeader}) {
        header->setAutoFillBackground(true);
        header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        root->addWidget(header);
    }

    m_frmInput = new QFrame(this);
    m_frmInput->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_frmInput);
    // Filled with nullptr because only some fields get a marker. The address loop checks for null.
    // The bank loop adds markers unchecked, because each of fields 12 to 17 has one.
    m_markers.fill(nullptr, FieldCount);
    for (int i = 0; i < FieldCount; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kFields[i].caption), m_frmInput);
        label->setObjectName(QStringLiteral("lblAnmeldung%1").arg(i));
        // The caption turns bold while its field has the focus: its column keeps
        // the bold width from the start, so the fields beside it never move.
        label->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(label->text()) + 2 * label->margin() + 1);
        auto* field = new QLineEdit(m_frmInput);
        field->setObjectName(QStringLiteral("txAnmeldung%1").arg(i));
        // Typing stops at the table's limit, e.g. five characters in the postal code or eight in
        // the bank code.
        field->setMaxLength(kFields[i].maxLength);
        field->setProperty("tag", FieldTag(i));
        label->setBuddy(field);
        m_labels << label;
        m_fields << field;
        // Keys and focus changes of every field go through eventFilter, which finds the field's
        // index by its position in m_fields.
        field->installEventFilter(this);
        // Registers txAnmeldung_Validate for this field with FocusCheck. The lambda captures i by
        // value, so each field is checked against its own index.
        platform::FocusCheck::attach(field, [this, i] { return txAnmeldung_Validate(i); });
    }
    // Markers beside the fields with a minimum or the bank rules.
    for (int i : {0, 3, 4, 5, 7, 9, 10, 12, 13, 14, 15, 16, 17}) {
        m_markers[i] = new QLabel(QStringLiteral("*"), m_frmInput);
        m_markers[i]->setStyleSheet(QStringLiteral("color: red"));
    }
    // Left column: the address block; field 8 shares the row of the postal code.
    int row = 0;
    // Only fields 0 to 11 form the left column, one row each, except field 8, which joins field 7.
    for (int i = 0; i <= 11; ++i) {
        if (i == 8)
            continue;
        grid->addWidget(m_labels[i], row, 0);
        if (i == 7) {
            auto* pair = new QHBoxLayout;
            pair->addWidget(m_fields[7], 1);
            // Stretch 1 against 3 gives the postal code a quarter of the pair's width and the city
            // three quarters. The city's own label is hidden, because the postal code's caption
            // names both.
            pair->addWidget(m_fields[8], 3);
            grid->addLayout(pair, row, 1);
            m_labels[8]->setVisible(false);
            auto* marks = new QHBoxLayout;
            marks->addWidget(m_markers[7]);
            grid->addLayout(marks, row, 2);
        } else {
            grid->addWidget(m_fields[i], row, 1);
            if (m_markers[i])
                grid->addWidget(m_markers[i], row, 2);
        }
        ++row;
    }
    // Right column: the bank block under its heading, in the tab order's order.
    auto* lblLastschrift = new QLabel(QStringLiteral("Lastschrifteinzug"), m_frmInput);
    lblLastschrift->setFont(bold);
    auto* label2 = new QLabel(QStringLiteral(" (obligatorisch)"), m_frmInput);
    label2->setToolTip(QStringLiteral("Lastschrifteinzug ist obligatorisch"));
    auto* head = new QHBoxLayout;
    head->addWidget(lblLastschrift);
    head->addWidget(label2);
    head->addStretch(1);
    grid->addLayout(head, 0, 3, 1, 3);
    // Rows follow the tab order: IBAN, BIC, holder, account number, bank code, bank name. The
    // heading takes row 0, so these fill rows 1 to 6, and the SSL note and the legend come below
    // them.
    const int bankRows[] = {16, 17, 15, 12, 13, 14};
    int bankRow = 1;
    for (int i : bankRows) {
        grid->addWidget(m_labels[i], bankRow, 3);
        grid->addWidget(m_fields[i], bankRow, 4);
        grid->addWidget(m_markers[i], bankRow, 5);
        ++bankRow;
    }
    auto* label3 = new QLabel(QStringLiteral("Ihre Daten werden per SSL verschlüsselt übertragen"), m_frmInput);
    grid->addWidget(label3, bankRow, 3, 1, 3);
    m_chkLastschrift = new QCheckBox(QStringLiteral("&Lastschrifteinzug"), m_frmInput);
    m_chkLastschrift->setToolTip(QStringLiteral("Lastschrifteinzug ist obligatorisch."));
    m_chkLastschrift->setChecked(true);
    // Hidden but checked. Its state still counts in cmdSend_Click's bankComplete test, so the bank
    // block is sent whenever the lengths there suffice.
    m_chkLastschrift->setVisible(false);
    // The legend's star is the red one it explains.
    auto* legend = new QLabel(QStringLiteral("(<span style=\"color:red\">*</span>) Obligatorische Felder"), m_frmInput);
    legend->setTextFormat(Qt::RichText);
    grid->addWidget(legend, bankRow + 1, 3, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    // The fields and notes scroll on a screen too small for them; the header
    // and the buttons stay in sight.
    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_frmInput);
    // Stretch 1 gives the scroll area all spare height, so the header, the message row and the
    // buttons keep their natural size.
    root->addWidget(new platform::FittingScrollArea(body, this), 1);

    // Tab order: the address block, then IBAN, BIC, holder, account number, bank code, bank name.
    QList<int> tabOrder = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17, 15, 12, 13, 14};
    // Links each entry to the next. For example, k = 12 links field 11, the second phone number,
    // to field 16, the IBAN.
    for (int k = 1; k < tabOrder.size(); ++k)
        setTabOrder(m_fields[tabOrder[k - 1]], m_fields[tabOrder[k]]);

    m_frmInfo = new QFrame(this);
    auto* info = new QVBoxLayout(m_frmInfo);
    m_cmdAdresseChange = new QPushButton(QStringLiteral("&Eigene Daten ändern"), m_frmInfo);
    m_cmdAdresseChange->setToolTip(QStringLiteral("Diese Taste wird nur für Adressänderungen benötigt"));
    // None of the buttons is auto-default, so Return in a line edit does not press a button.
    m_cmdAdresseChange->setAutoDefault(false);
    m_cmdAdresseChange->setVisible(false);
    auto* infoRow = new QHBoxLayout;
    // The red star stands in the sentence that explains it, where the blanks
    // of the text leave its room.
    m_marker13 = new QLabel(QStringLiteral("*"), m_frmInfo);
    m_marker13->setStyleSheet(QStringLiteral("color: red"));
    m_marker13->setVisible(false);
    m_info7 = wrappedPlainLabel(kInfo7, m_frmInfo);
    // Built as a plain label and then switched to AutoText, so the span from starredInfo7 is shown
    // as a red star.
    m_info7->setTextFormat(Qt::AutoText);
    m_info7->setText(starredInfo7());
    infoRow->addWidget(m_info7, 1);
    info->addLayout(infoRow);
    m_info8 = wrappedPlainLabel(kInfo8, m_frmInfo);
    info->addWidget(m_info8);
    info->addWidget(m_cmdAdresseChange, 0, Qt::AlignLeft);
    bodyLayout->addWidget(m_frmInfo);
    bodyLayout->addStretch(1);

    auto* msgRow = new QHBoxLayout;
    // Wait animation beside the status text, switched by Animation through
    // modMain::TransmitAnimation.
    m_aniWait = new QLabel(this);
    m_aniWait->setVisible(false);
    m_lblMsg = new QLabel(QStringLiteral("Verbindungsaufbau mit dem Formularserver ..."), this);
    m_lblMsg->setVisible(false);
    msgRow->addWidget(m_aniWait);
    msgRow->addWidget(m_lblMsg, 1);
    root->addLayout(msgRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cmdSend = new QPushButton(QStringLiteral("Einverstanden. &Anmeldung absenden."), this);
    m_cmdAbort = new QPushButton(QStringLiteral("Abbrechen. Ich möchte mich später anmelden."), this);
    m_cmdSend->setAutoDefault(false);
    m_cmdAbort->setAutoDefault(false);
    // The filter only tracks whether the mouse is over the abort button. While it is,
    // txAnmeldung_Validate lets every field go unchecked.
    m_cmdAbort->installEventFilter(this);
    platform::FocusCheck::passFreely(m_cmdAbort);
    buttons->addWidget(m_cmdSend);
    buttons->addWidget(m_cmdAbort);
    root->addLayout(buttons);

    connect(m_cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(m_cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    connect(m_cmdAdresseChange, &QPushButton::clicked, this, [this] { cmdAdresseChange_Click(); });

    // Decided once per dialog. Fields 12 and 13 stay disabled, without frame and without marker
    // for the dialog's life.
    m_retired = windowRetired();
    if (m_retired) {
        for (int i : {12, 13}) {
            m_fields[i]->setEnabled(false);
            m_fields[i]->setFrame(false);
            m_fields[i]->setStyleSheet(QStringLiteral("background-color: #C0C0C0"));
            m_labels[i]->setEnabled(false);
            m_markers[i]->setVisible(false);
        }
    }
    // Called again in showEvent, so the header colours are renewed on every showing.
    SetHeaderColors();
}

frmAnmeldung::~frmAnmeldung() = default;

void frmAnmeldung::SetHeaderColors()
{
    try {
        // A failure only gets logged, and the dialog goes on with its default colours.
        modGen::SetHeaderColors(this, m_lblHeader, m_lblHeader0);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

void frmAnmeldung::Animation(bool on)
{
    modMain::TransmitAnimation(m_aniWait, on);
}

void frmAnmeldung::ShowModal()
{
    // Sizes the window to its contents before the modal run, within the limits of the screen that
    // FittingScrollArea allows for.
    platform::fitWindowToContents(*this);
    platform::execModal(*this);
}

void frmAnmeldung::ShowOnly(bool b)
{
    m_showOnly = b;
    // Until the user's data arrive the window is no registration form; once
    // shown, they keep their title through a change of them.
    if (!m_result)
        setWindowTitle(b ? QStringLiteral("Ihre Benutzerdaten werden geladen")
                         : QStringLiteral("Benutzeranmeldung bei Ferrovant"));
    // With b true the texts turn read-only, the input frame is disabled and the send button and
    // info frame go away. The status label shows instead. With b false each of these is undone.
    for (QLineEdit* f : m_fields)
        f->setReadOnly(b);
    m_chkLastschrift->setEnabled(!b);
    m_cmdSend->setVisible(!b);
    m_frmInfo->setVisible(!b);
    m_lblMsg->setVisible(b);
    m_frmInput->setEnabled(!b);
}

QChar frmAnmeldung::TypedChar(int index, const QString& text, int caret, QChar c)
{
    // Control code 22 and backspace pass unchanged in every field, before any per-field rule.
    if (c == QChar(22) || c == QChar(8))
        return c;
    // Numeric fields take digits only. A null QChar makes eventFilter swallow the key.
    if (index == PLZ || index == Kontonummer || index == Bankleitzahl) {
        if (!kDigits.contains(c))
            return {};
    } else if (index == IBAN) {
        // The IBAN is uppercased and capped at 22 characters. Its first two places take letters
        // and the rest take digits. For example, "1" at caret 0 is refused, "d" at caret 0 becomes
        // "D" and "a" at caret 5 is refused.
        c = c.toUpper();
        if (text.size() >= 22)
            return {};
        if (kDigits.contains(c) && caret < 2)
            return {};
        if (kLetters.contains(c) && caret >= 2)
            return {};
    } else if (index == SWIFT) {
        // The BIC is uppercased and capped at 11 characters, with no limit on which characters.
        c = c.toUpper();
        if (text.size() >= 11)
            return {};
    } else if (index == Mail) {
        if (c == QLatin1Char(' '))
            return {};
    }
    // Every field but the mail address starts with a capital: "m" typed at position 0 of Name
    // becomes "M". Digits are not changed by toUpper.
    if (index != Mail && caret == 0)
        c = c.toUpper();
    return c;
}

bool frmAnmeldung::CheckEmailAddress(const QString& Address)
{
    const QString a = Address.trimmed().toLower();
    if (a.size() < 7 || a.size() > 254)
        return false;
    // Exactly one "@". Zero or two of them fail before the split.
    if (a.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = a.indexOf(QLatin1Char('@'));
    const QString local = a.left(at);
    const QString host = a.mid(at + 1);
    if (local.isEmpty() || local.size() > 64)
        return false;
    // What the server and the mail programs downstream cannot take: quoting,
    // separators and header characters, runs of dots, dashes or underscores.
    static const QString forbidden = QStringLiteral("\"!#$%^&*()=+{}[]|\\;:'/?>,< ");
    // Control characters such as tab or line feed fail, just like the listed characters.
    for (QChar ch : local) {
        if (forbidden.contains(ch) || ch.category() == QChar::Other_Control)
            return false;
    }
    if (local.contains(QLatin1String("..")) || local.contains(QLatin1String("--"))
        || local.contains(QLatin1String("__")) || local.startsWith(QLatin1Char('.'))
        || local.endsWith(QLatin1Char('.')))
        return false;
    // Any registered top-level domain counts: the list of names grows every
    // year (.berlin, .online, .email), so the host is checked by its form.
    if (host.size() > 253)
        return false;
    // Splitting on dots turns "a..b" or a trailing dot into an empty label. The label pattern then
    // rejects it, because it needs at least one character.
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    // A label is 1 to 63 letters, digits or dashes, and begins and ends with a letter or digit. A
    // top-level label is 2 to 63 letters or an "xn--" encoded name.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$"));
    static const QRegularExpression topLevel(QStringLiteral("^([a-z]{2,63}|xn--[a-z0-9-]{1,59})$"));
    for (const QString& l : labels) {
        if (!label.match(l).hasMatch())
            return false;
        // Dashes in the third and fourth place are reserved to encoded names.
        if (l.mid(2, 2) == QLatin1String("--") && !l.startsWith(QLatin1String("xn--")))
            return false;
    }
    return topLevel.match(labels.last()).hasMatch();
}

bool frmAnmeldung::eventFilter(QObject* watched, QEvent* event)
{
    // The abort button's events only set the hover flag and then take the normal path.
    if (watched == m_cmdAbort) {
        if (event->type() == QEvent::Enter)
            m_mouseOverAbort = true;
        else if (event->type() == QEvent::Leave)
            m_mouseOverAbort = false;
        return QDialog::eventFilter(watched, event);
    }
    // qobject_cast gives null for anything that is not a line edit. indexOf then gives -1, and the
    // event takes the normal path.
    const int index = m_fields.indexOf(qobject_cast<QLineEdit*>(watched));
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    QLineEdit* field = m_fields[index];
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only single characters typed without Ctrl into an editable field are filtered.
        // Shortcuts, pasted or composed text and read-only fields go on unchanged.
        if (text.size() != 1 || (key->modifiers() & Qt::ControlModifier) || field->isReadOnly())
            break;
        const QChar c = text.at(0);
        // Return, Tab and other control characters skip TypedChar. Backspace goes through it and
        // comes back unchanged.
        if (c.category() == QChar::Other_Control && c != QChar(8))
            break;
        const QChar out = TypedChar(index, field->text(), field->cursorPosition(), c);
        if (out.isNull())
            return true;
        // When TypedChar changed the character, e.g. uppercased it, the changed one is inserted
        // here and the key is consumed. An unchanged character goes on to QLineEdit.
        if (out != c) {
            field->insert(QString(out));
            return true;
        }
        break;
    }
    case QEvent::FocusIn: {
        // A palette, not a style sheet: a style sheet gives the box another size,
        // and the columns beside it would move.
        QPalette highlighted = field->palette();
        highlighted.setColor(QPalette::Base, QColor(0xC0, 0xFF, 0xC0));
        field->setPalette(highlighted);
        // Deferred until the focus event has been handled in full, so QLineEdit's own cursor
        // placement does not undo the selection.
        QTimer::singleShot(0, field, [field] { field->selectAll(); });
        QFont f = m_labels[index]->font();
        f.setBold(true);
        m_labels[index]->setFont(f);
        break;
    }
    case QEvent::FocusOut:
        // Leaving the field undoes the highlight and stores the text. The check itself runs
        // through FocusCheck.
        txAnmeldung_LostFocus(index);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void frmAnmeldung::txAnmeldung_LostFocus(int index)
{
    QLineEdit* field = m_fields.at(index);
    QFont f = m_labels[index]->font();
    f.setBold(false);
    m_labels[index]->setFont(f);
    field->setPalette(QPalette());
    // Reads the current record, writes this field's trimmed text into its slot and stores the
    // record back, so LoginState follows every edit. IBAN and BIC have no slot and are only read
    // from the widgets when sending.
    UserRecord user = CurrentUser();
    if (QString* slot = slotOf(user, index))
        *slot = field->text().trimmed();
    // Leaving a name field rebuilds the account holder as first name, blank, last name,
    // overwriting whatever the holder field held. With an empty last name the outer trim drops the
    // blank.
    if (index == Name || index == Vorname) {
        m_fields[Kontoinhaber]->setText(
            (m_fields[Vorname]->text().trimmed() + QLatin1Char(' ') + m_fields[Name]->text().trimmed()).trimmed());
        user.BankText3 = m_fields[Kontoinhaber]->text();
    }
    LoginState::SetCurrentUser(user);
}

bool frmAnmeldung::txAnmeldung_Validate(int index)
{
    // Skipped while the mouse is over abort or the data are only shown, so the focus can leave for
    // the abort button.
    if (m_mouseOverAbort || m_showOnly)
        return true;
    QLineEdit* field = m_fields.at(index);
    // The blanks are removed in the field itself, so the length check and the stored value both
    // see the trimmed text.
    if (field->text() != field->text().trimmed())
        field->setText(field->text().trimmed());
    const int n = int(field->text().size());
    // The mail address is judged by CheckEmailAddress alone, not by a minimum length.
    if (index == Mail) {
        if (!CheckEmailAddress(field->text())) {
            ShowInputError(index, 1, 0);
            return false;
        }
        return true;
    }
    const int minimum = index < FieldCount ? kFields[index].minLength : 0;
    // For example, a street of "Weg", three characters, is under the minimum of 5 and brings up
    // the length error with 5.
    if (minimum > 0 && n < minimum) {
        ShowInputError(index, 0, minimum);
        return false;
    }
    return true;
}

void frmAnmeldung::ShowInputError(int index, int kind, int minLength)
{
    // Kind 0 gives the minimum length in place of the "%" of its message. Any other kind gives the
    // invalid-mail message with the field's text.
    const QString name = QString::fromUtf8(kFields[index].messageName);
    QString message;
    if (kind == 0)
        message = QStringLiteral("Sie müssen mindestens % Zeichen eingeben.")
                      .replace(QLatin1Char('%'), QString::number(minLength));
    else
        message = m_fields[index]->text() + kCrLf + QStringLiteral("Dies ist keine gültige Email-Adresse:");
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    platform::MsgBox(QStringLiteral("Eingabefeld ") + quoted + kCrLf + kCrLf + message + kCrLf + kCrLf
                         + QStringLiteral("Bitte korrigieren Sie die Eingabe."),
                     platform::vbExclamation, QStringLiteral("Eingabefehler Feld ") + quoted);
    // The focus goes back to the faulty field. Send is enabled again, because cmdSend_Click
    // disabled it before checking.
    m_fields[index]->setFocus(Qt::OtherFocusReason);
    m_cmdSend->setEnabled(true);
}

void frmAnmeldung::LockFields(bool locked)
{
    for (QLineEdit* f : m_fields)
        f->setReadOnly(locked);
}

modHTTP::RequestValues frmAnmeldung::FieldValues(bool bankComplete) const
{
    // The registration pages read a "\\" as "&#92".
    modHTTP::RequestValues values;
    // Each value is sent under the table's tag, with its blanks trimmed.
    auto add = [this, &values](int i) {
        values.add(FieldTag(i), m_fields[i]->text().trimmed(), modHTTP::ValueForm::BackslashAsEntity);
    };
    // Address order: company, name, first name, street, both additions, postal code, city, house
    // number, mail and both phones.
    for (int i : kAddressOrder)
        add(i);
    // The bank block, in the order holder, account number, bank code, bank name, IBAN, BIC, is
    // sent only when bankComplete holds, and is left out entirely otherwise.
    if (bankComplete) {
        for (int i : kBankOrder)
            add(i);
    }
    return values;
}

void frmAnmeldung::cmdSend_Click()
{
    const platform::RunGuard run;
    // Send is disabled at once. Every failed check below enables it again through ShowInputError.
    m_cmdSend->setEnabled(false);
    // Only the address fields 0 to 11 run the field validator. The first one that fails gets the
    // focus, and sending stops there.
    for (int i = 0; i <= 11; ++i) {
        if (!txAnmeldung_Validate(i)) {
            m_fields[i]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    auto len = [this](int i) { return int(m_fields[i]->text().trimmed().size()); };
    const bool retired = sendRulesRetired();
    struct Rule {
        int field;
        int minimum;
        bool applies;
    };
    // Before the cut-off with the IBAN empty, the account number needs 3 characters and the bank
    // code 5, and IBAN and BIC are not checked. A partly typed IBAN of 10 characters must still
    // reach 22. From the cut-off on, IBAN needs 22 and BIC 8.
    const Rule rules[] = {
        {Bankname, 5, true},
        {Kontoinhaber, 5, true},
        {IBAN, 22, retired || len(IBAN) > 0},
        {SWIFT, 8, retired || len(SWIFT) > 0},
        {Kontonummer, 3, !retired},
        {Bankleitzahl, 5, !retired},
    };
    for (const Rule& r : rules) {
        if (r.applies && len(r.field) < r.minimum) {
            ShowInputError(r.field, 0, r.minimum);
            return;
        }
    }
    UserRecord user = CurrentUser();
    // Copies every field into the record, including any the user never left, before the record
    // goes to LoginState.
    for (int i = 0; i < FieldCount; ++i) {
        if (QString* slot = slotOf(user, i))
            *slot = m_fields[i]->text().trimmed();
    }
    // The customer key is loaded from file and goes both into the record and to the front of the
    // request.
    const QString key = modFileOperations::LoadKundenKey();
    user.CustomerKey = key;
    LoginState::SetCurrentUser(user);

    m_cmdSend->setEnabled(false);
    m_cmdAbort->setEnabled(true);
    m_frmInfo->setVisible(false);
    m_lblMsg->setVisible(true);

    // Stricter than the rules: before the cut-off, an account number of 5 digits passes the rule,
    // but the request is then sent without the bank block.
    const bool bankComplete = m_chkLastschrift->isChecked() && len(Bankname) >= 5 && len(Kontoinhaber) >= 5
        && (retired || (len(Kontonummer) >= 8 && len(Bankleitzahl) >= 5));
    LockFields(true);
    modHTTP::RequestValues values;
    // The request holds Kunden_Key, then the field values, then the support information as
    // Version.
    values.add(QStringLiteral("Kunden_Key"), key, modHTTP::ValueForm::BackslashAsEntity)
        .add(FieldValues(bankComplete))
        .add(QStringLiteral("Version"), modMain::GetSupportInfo(), modHTTP::ValueForm::BackslashAsEntity);

    // The postal code is also saved as setting "PlParameter" under the file key. FillUserData does
    // the same with the loaded data.
    Registry::SaveSettingValue(QStringLiteral("PlParameter"), m_fields[PLZ]->text(), CipherKeys::FileKey());
    // The ads panel is refreshed with the outcome of the previous request before sending and with
    // this one's after.
    modHTTP::RefreshAdsPanel(m_lastRequestFailed);

    Animation(true);
    modHTTP::RequestAnswer sent;
    // The text "0" selects a new registration. Any other tag sends a change of the existing
    // customer's data.
    if (m_sendTag == QLatin1String("0")) {
        // Cleared first, so a missing or blank answer leaves it empty and AfterRegistration finds
        // no number.
        m_answer.clear();
        sent = modHTTP::Send(this, RequestKind::Registration, values);
        if (sent.delivered)
            modHTTP::ReadAnswer(sent, [&] { TakeAnswer(RequestKind::Registration, sent.body); });
        m_lastRequestFailed = sent.failed();
        AfterRegistration(m_answer, sent.acceptedAs(RequestKind::Registration));
    } else {
        m_cmdAdresseChange->setEnabled(false);
        run.letEventsRun();
        // Name and password travel encoded: "&", "#" or "%" in a password
        // must neither end it nor add parameters.
        values.add(modHTTP::LoginValues());
        sent = modHTTP::Send(this, RequestKind::CustomerDataChange, values);
        if (sent.delivered)
            modHTTP::ReadAnswer(sent, [&] { TakeAnswer(RequestKind::CustomerDataChange, sent.body); });
        m_lastRequestFailed = sent.failed();
        const bool accepted = sent.acceptedAs(RequestKind::CustomerDataChange);
        // After a data change, the info texts report the outcome and the change button goes back
        // to its first caption, disabled.
        m_info8->setText(kCrLf + QStringLiteral("Ihr Ferrovant-Team"));
        m_cmdAdresseChange->setText(QStringLiteral("&Eigene Daten ändern"));
        m_cmdAdresseChange->setEnabled(false);
        QApplication::beep();
        if (accepted)
            m_info7->setText(kCrLf + QStringLiteral("Ihre Datenänderung wurde erfolgreich an Ferrovant gesendet.") + kCrLf
                             + QStringLiteral("Die Änderungen werden aus Sicherheitsgründen erst nach Verifizierung frei "
                                              "gegeben.")
                             + kCrLf + QStringLiteral("Dies kann bis zu 2 Werktage dauern."));
        else
            m_info7->setText(kCrLf + QStringLiteral("Ihre Datenänderung war leider nicht erfolgreich.") + kCrLf
                             + QStringLiteral("Bitte versuchen Sie es später nochmals. Sollte dieser Fehler weiterhin "
                                              "auftreten, wenden Sie sich bitte an den Support."));
        m_lblMsg->setVisible(false);
        m_frmInfo->setVisible(true);
    }
    // Runs after both branches, so a failed connection can close the dialog whichever request was
    // sent.
    RequestWindow::closeAfterConnectionFailure(*this, sent);
    Animation(false);
    modHTTP::RefreshAdsPanel(m_lastRequestFailed);
}

void frmAnmeldung::AfterRegistration(const QString& answer, bool passed)
{
    const platform::RunGuard run;
    // Only an answer that passed the check and names a customer number
    // registers anyone; nothing is stored before.
    const qint32 number = anmeldungStartsWithNumber(answer) ? platform::roundToInt32(platform::leadingNumber(answer)) : 0;
    if (!passed || number <= 0) {
        m_result = false;
        // On failure the current user becomes an empty record. A message appears here only when
        // the check passed but no number came.
        LoginState::SetCurrentUser(UserRecord::empty());
        if (passed)
            platform::MsgBox(QStringLiteral("Die Anmeldung konnte nicht abgeschlossen werden: Der Formularserver hat "
                                            "keine Kundennummer gesendet."),
                             platform::vbExclamation, QStringLiteral("Fehler"));
        return;
    }
    // On success the number goes into LoginState as user ID and customer number. It also goes into
    // the record, which is saved to file before it becomes the current user.
    LoginState::SetCurrentUserID(number);
    UserRecord user = CurrentUser();
    user.UserID = number;
    LoginState::SetCustomerNumber(number);
    m_result = true;
    modFileOperations::SaveUserData(user, true);
    LoginState::SetCurrentUser(user);

    run.letEventsRun();
    platform::MsgBox(QStringLiteral("Ihre Anmeldung war erfolgreich.") + kCrLf + kCrLf
                         + QStringLiteral("Sie erhalten in Kürze eine Email an die angegebene Emailadresse ")
                         + CurrentUser().EMail.trimmed()
                         + QStringLiteral(", in der Ihnen eine Benutzernamen und ein Passwort mitggeteilt wird. ") + kCrLf
                         + QStringLiteral("Bitte notieren Sie Benutzername und Passwort und beachten Sie die "
                                          "Informationen dieser Mail, damit Ihr Zugang frei geschaltet werden kann. "
                                          "Anschließend können Sie Formulare bestellen.")
                         + kCrLf + kCrLf + QStringLiteral("Vielen Dank für die Nutzung von ") + ProgramName
                         + QLatin1Char('.'),
                     platform::vbInformation, QStringLiteral("Ihre Anmeldung wurde entgegengenommen."));
    // The dialog hides, and a page is shown in its place. The page comes from the config item,
    // falling back to the fixed web site plus the help path.
    hide();
    const QVariant page = modFileOperationsPart2::configItem(ConfigItem::RegistrationDonePage,
                                                             modFileOperationsPart2::Fixed().webSite
                                                                 + QStringLiteral("/ProgrammHilfe/registrationOK.htm"));
    modMain::ShowWebPage(page, QStringLiteral("Ferrovant - Anmeldung erfolgreich"), 1, true, false);
}

void frmAnmeldung::TakeAnswer(RequestKind Kind, const QString& Result)
{
    // Blank answers are ignored, and the status text and the fields stay as they were.
    if (Result.trimmed().isEmpty())
        return;
    m_lblMsg->setVisible(false);
    switch (Kind) {
    case RequestKind::CustomerData: {
        // The customer data turn the dialog into a display. The fields are locked and filled, the
        // transfer stops, m_result is set, the send button hides, abort becomes Close and the
        // change button appears.
        LockFields(true);
        FillUserData(Result);
        modHTTP::StopTransfer(this);
        m_result = true;
        m_cmdSend->setVisible(false);
        m_cmdSend->setEnabled(true);
        m_cmdAbort->setText(QStringLiteral("&Schließen"));
        m_cmdAbort->setEnabled(true);
        m_cmdAdresseChange->setVisible(true);
        m_info7->setText(QStringLiteral("Sie können hier Ihre Adress- und Bankdaten ändern. Die Änderungen werden an "
                                        "die Herausgeber weiter geleitet, bei denen Sie angemeldet sind."));
        m_info7->setVisible(true);
        m_marker13->setVisible(false);
        m_frmInfo->setVisible(true);
        m_cmdAbort->setFocus(Qt::OtherFocusReason);
        break;
    }
    case RequestKind::Registration:
        // A registration answer is only kept. cmdSend_Click passes it to AfterRegistration once
        // the request is done.
        m_answer = Result;
        break;
    default:
        break;
    }
}

void frmAnmeldung::FillUserData(const QString& data)
{
    // field(n) counts from 1: for "17|A|B" field(1) is "17" and field(2) is "A". A section beyond
    // the last gives an empty text.
    auto field = [&data](int n) { return data.section(QLatin1Char('|'), n - 1, n - 1); };
    // The user ID is taken only from a pipe-separated answer whose first section starts with a
    // number.
    if (data.contains(QLatin1Char('|')) && anmeldungStartsWithNumber(field(1)))
        LoginState::SetCurrentUserID(platform::roundToInt32(platform::leadingNumber(field(1))));
    for (QLineEdit* f : m_fields)
        f->clear();
    // Uses kAnswerField, e.g. field 12, the account number, comes from section 15 and field 15,
    // the holder, from section 14.
    for (int i = 0; i < FieldCount; ++i)
        m_fields[i]->setText(field(kAnswerField[i]));
    Registry::SaveSettingValue(QStringLiteral("PlParameter"), m_fields[PLZ]->text(), CipherKeys::FileKey());
    // Section 18 is the status. Only "50", "20", "70" and "100" have a text, and any other value
    // leaves the second info line empty.
    const QString status = field(18);
    QString text;
    if (status == QLatin1String("50"))
        text = QStringLiteral("Sie haben sich soeben angemeldet und Ihre Anmeldung bestätigt.");
    else if (status == QLatin1String("20"))
        text = QStringLiteral("Sie haben sich soeben angemeldet und Ihre Anmeldung abgelehnt.");
    else if (status == QLatin1String("70"))
        text = QStringLiteral("Sie sind zur Zeit für alle Herausgeber gesperrt, können jedoch bereits gekaufte und "
                              "noch nicht verbrauchte Formulare aufbrauchen.");
    else if (status == QLatin1String("100"))
        text = QStringLiteral("Sie sind für den Formularkauf frei geschaltet.");
    m_info8->setText(text);
    m_info8->setAlignment(Qt::AlignHCenter);
    m_info8->setVisible(true);
    m_cmdAdresseChange->raise();
    m_cmdAdresseChange->setVisible(true);
    m_marker13->setVisible(false);
    setWindowTitle(QStringLiteral("Anzeige Ihrer Benutzerdaten"));
    m_lblHeader->setText(QStringLiteral("Sie sind beim Formularserver wie folgt registriert:      "));
    m_frmInfo->setVisible(true);
}

void frmAnmeldung::Form_Activate()
{
    // Once per showing: Qt activates the dialog again whenever a message box
    // closes, so a request per activation would loop while the server is down.
    if (m_requestedThisShow)
        return;
    m_requestedThisShow = true;
    // Without a login name nothing is requested, and the dialog stays an empty registration form.
    if (modDefinitions::LoginUserName.trimmed().isEmpty())
        return;
    // The first request of this showing. m_requestedThisShow stays set until the dialog hides or a
    // data change is cancelled.
    modHTTP::RequestAnswer data = modHTTP::Send(this, RequestKind::CustomerData, modHTTP::LoginValues());
    m_lastRequestFailed = data.failed();
    // If the connection failed and the dialog was closed for it, nothing more happens here.
    if (RequestWindow::closeAfterConnectionFailure(*this, data))
        return;
    if (data.delivered)
        modHTTP::ReadAnswer(data, [&] { TakeAnswer(RequestKind::CustomerData, data.body); });
    m_lastRequestFailed = data.failed();
    // Shown to display the user's data: without them (the error was told)
    // there is nothing to show.
    if (m_showOnly && !m_result && isVisible())
        close();
}

void frmAnmeldung::cmdAdresseChange_Click()
{
    // An empty m_changeTag means the data are only shown, so the click starts editing. Otherwise
    // it cancels the edit.
    if (m_changeTag.isEmpty()) {
        m_keptInfo7 = m_info7->text();
        m_keptInfo8 = m_info8->text();
        m_marker13->setVisible(false);
        // Both tags become "1", so the next send in cmdSend_Click goes out as a data change, not
        // as a registration.
        m_changeTag = QStringLiteral("1");
        m_sendTag = QStringLiteral("1");
        m_cmdAdresseChange->setText(QStringLiteral("Datenänderung abbrechen"));
        // Unlocks the fields and brings back the send button and the info frame. The window title
        // stays, because m_result is already set.
        ShowOnly(false);
        m_lblMsg->setVisible(false);
        m_info7->setText(QStringLiteral("Jetzt können Sie die Datenänderungen vornehmen.") + kCrLf
                         + QStringLiteral("Vor Freigabe der Änderungen werden wir die Daten verifizieren, soweit uns "
                                          "dies möglich ist."));
        m_cmdSend->setText(QStringLiteral("Datenänderung absenden"));
        m_cmdSend->setEnabled(true);
        m_fields[0]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Cancelling locks the fields again and puts back the tags and the kept info texts.
    ShowOnly(true);
    m_changeTag.clear();
    m_sendTag = QStringLiteral("0");
    m_cmdAdresseChange->setText(QStringLiteral("&Eigene Daten ändern"));
    m_info7->setText(m_keptInfo7);
    m_info8->setText(m_keptInfo8);
    m_info7->setVisible(true);
    m_info8->setVisible(true);
    // Clears the flag, so Form_Activate loads the data from the server again and replaces any
    // edits that were not sent.
    m_requestedThisShow = false;
    Form_Activate();
    m_frmInfo->setVisible(true);
}

void frmAnmeldung::cmdAbort_Click()
{
    m_cmdAbort->setEnabled(false);
    // Marks the dialog as having no result, stops a running transfer and hides.
    m_result = false;
    modHTTP::RefreshAdsPanel(m_lastRequestFailed);
    modHTTP::StopTransfer(this);
    hide();
}

void frmAnmeldung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    SetHeaderColors();
    // Deferred, so the window is on screen before the request starts. The check skips the request
    // if the dialog was hidden in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Form_Activate();
    });
}

void frmAnmeldung::hideEvent(QHideEvent* event)
{
    // Cleared on every hide, so the next showing asks the server again.
    m_requestedThisShow = false;
    QDialog::hideEvent(event);
}

void frmAnmeldung::closeEvent(QCloseEvent* event)
{
    // The close box aborts; the request layer's close (a failed transfer) proceeds.
    if (event->spontaneous()) {
        // Only a close coming from the window system counts as abort, handled like the abort
        // button.
        event->ignore();
        cmdAbort_Click();
        return;
    }
    QDialog::closeEvent(event);
}

void frmAnmeldung::reject()
{
    // Escape and every other reject go through the abort path instead of QDialog::reject. m_result
    // is then false, and a running transfer stops.
    cmdAbort_Click();
}
