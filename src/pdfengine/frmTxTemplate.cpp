/*
 * A dialog for named text blocks, listed in an editable combo box from modFileOperations and
 * looked up in the TextBlocks collection, where each value is stored as body|issuer|formId. A
 * chosen block goes into the engine's last form field when the document can be modified, and into
 * the clipboard otherwise; F4 takes a new block from that field or from the clipboard. m_filling
 * is set around every programmatic change so that nameEdited and textEdited react only to the
 * user. m_shownName names the block whose text the box shows. updateCommands recomputes which
 * commands are enabled after each change. settleUnsavedBlock asks about unsaved text before a
 * choice of name, a change of list or closing would discard it.
 */
#include "pdfengine/frmTxTemplate.h"

#include "datastore/ProgramState.h"
#include "datastore/modFileOperations.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/TemplateFolder.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "startup/MainWindowRoles.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Item number handed to TemplateFolder::helpAddress; the help button appears only when that call
// returns an address.
constexpr int kTxHelpItem = 406;
// Stands for "no last field" both when there is no engine and when the engine reports an empty
// name, so callers compare against this one value.
const QString kNoField = QStringLiteral("*");
const QString kNameWanted = QStringLiteral("Bitte geben Sie dem Baustein einen Namen, damit er gespeichert werden kann.");

// The main window shows the busy pointer while the text blocks are read, on
// every way out.
class TextBlocksBusyPointer {
public:
    // Sets pointer 11 on the main window's frame; the destructor puts back 0 even when loading
    // throws, because it also runs during unwinding.
    TextBlocksBusyPointer() { MainWindow::frame().MousePointer(11); }
    ~TextBlocksBusyPointer() { MainWindow::frame().MousePointer(0); }
    TextBlocksBusyPointer(const TextBlocksBusyPointer&) = delete;
    TextBlocksBusyPointer& operator=(const TextBlocksBusyPointer&) = delete;
};

// The window's pictures: 1 into the field, 2 from the clipboard, 4 into the
// clipboard, 5 from the field. Drawn here, small and plain.
QIcon picture(int number)
{
    // Draws a page outline on a transparent 16x16 pixmap. It is filled pale for 2 and 4 and white
    // otherwise. A green arrow points right into the page for 1 and 4; a blue arrow points left,
    // away from it, otherwise. Any other number gives the white page with the blue arrow.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool clipboard = number == 2 || number == 4;
    const bool intoTarget = number == 1 || number == 4;
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(clipboard ? QColor(0xE8, 0xD8, 0xA8) : QColor(Qt::white));
    p.drawRect(QRectF(6.5, 1.5, 8, 13));
    p.setPen(QPen(intoTarget ? QColor(0x20, 0x80, 0x20) : QColor(0x20, 0x40, 0xA0), 2));
    if (intoTarget) {
        p.drawLine(QPointF(1, 8), QPointF(9, 8));
        p.drawLine(QPointF(6, 5), QPointF(9, 8));
        p.drawLine(QPointF(6, 11), QPointF(9, 8));
    } else {
        p.drawLine(QPointF(10, 8), QPointF(2, 8));
        p.drawLine(QPointF(5, 5), QPointF(2, 8));
        p.drawLine(QPointF(5, 11), QPointF(2, 8));
    }
    return QIcon(pixmap);
}

QString firstWord(const QString& text)
{
    // Splits only at the first plain space: "Sehr geehrte Damen" gives "Sehr". Text without a
    // space comes back whole, a newline or tab does not split, and a leading space gives an empty
    // string.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

} // namespace

// Builds and wires the widgets only; the list is filled by Form_Activate once the window becomes
// active.
frmTxTemplate::frmTxTemplate(QMBPdf* engine, QWidget* parent)
    : QDialog(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("frmTxTemplate"));
    setWindowTitle(QStringLiteral("Textbausteine"));

    coTxBausteine = new QComboBox(this);
    coTxBausteine->setEditable(true);
    // Enter never turns a typed name into a list entry; entries are added only by
    // saveCurrentBlock.
    coTxBausteine->setInsertPolicy(QComboBox::NoInsert);
    txBaustein = new QPlainTextEdit(this);
    txBaustein->setFont(QFont(QStringLiteral("Arial")));
    txBaustein->setToolTip(QStringLiteral("Bausteintext bearbeiten"));
    optBausteine[0] = new QRadioButton(QStringLiteral("&Passende Bausteine"), this);
    optBausteine[0]->setToolTip(QStringLiteral("Bausteine, die mit diesem Formulartyp gespeichert wurden"));
    optBausteine[1] = new QRadioButton(QStringLiteral("&Alle Bausteine"), this);
    auto* options = new QButtonGroup(this);
    options->addButton(optBausteine[0], 0);
    options->addButton(optBausteine[1], 1);
    // The form-type list starts checked; Form_Activate forces the full list when there is no form
    // id.
    optBausteine[0]->setChecked(true);

    coZW = new QPushButton(QStringLiteral("Diesen Baustein in die &Zwischenablage"), this);
    coOverwrite = new QPushButton(QStringLiteral("Baustein einfügen. Text überschreiben."), this);
    coOverwrite->setToolTip(QStringLiteral("Baustein einfügen und ggf. Inhalt Überschreiben"));
    cmdInsertNew = new QPushButton(QStringLiteral("Zwischenablage als &neuer Baustein F4"), this);
    cmdAdd = new QPushButton(QStringLiteral("Baustein &hinzufügen"), this);
    cmdAdd->setToolTip(QStringLiteral("Baustein hinzufügen"));
    coDelete = new QPushButton(QStringLiteral("Baustein löschen"), this);
    cmdClose = new QPushButton(QStringLiteral("&Schließen"), this);
    cmdHelpBaustein = new QPushButton(QStringLiteral("Hilfe"), this);
    cmdHelpBaustein->setVisible(false);
    // A focused button never becomes default; the default button is set deliberately by
    // ResetButtons and showBlock.
    for (QPushButton* b : {coZW, coOverwrite, cmdInsertNew, cmdAdd, coDelete, cmdClose, cmdHelpBaustein})
        b->setAutoDefault(false);
    // Save and delete stay off until updateCommands finds a name and text they can act on.
    cmdAdd->setEnabled(false);
    coDelete->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(coTxBausteine, 1);
    top->addWidget(optBausteine[0]);
    top->addWidget(optBausteine[1]);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Text des jeweiligen Bausteins hier bearbeiten:"), this));
    layout->addWidget(txBaustein, 1);
    auto* grid = new QGridLayout;
    grid->addWidget(coZW, 0, 0);
    grid->addWidget(coOverwrite, 0, 1);
    grid->addWidget(cmdInsertNew, 1, 0);
    grid->addWidget(cmdAdd, 1, 1);
    grid->addWidget(coDelete, 2, 0);
    grid->addWidget(cmdHelpBaustein, 2, 1);
    grid->addWidget(cmdClose, 3, 1);
    layout->addLayout(grid);

    // F4 works wherever the focus is in the window.
    auto* f4 = new QShortcut(QKeySequence(Qt::Key_F4), this);
    f4->setContext(Qt::WindowShortcut);
    connect(f4, &QShortcut::activated, this, &frmTxTemplate::newBlock);

    // editTextChanged also fires on programmatic changes, so nameEdited checks m_filling;
    // activated fires only on a user's choice.
    connect(coTxBausteine, &QComboBox::editTextChanged, this, &frmTxTemplate::nameEdited);
    connect(coTxBausteine, &QComboBox::activated, this, &frmTxTemplate::nameSelected);
    // The name field also changes when the user picks a name from the list; only what the user
    // types there, or what its completion fills in, names the text in the box.
    connect(coTxBausteine->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { m_shownName = text; });
    connect(coTxBausteine->completer(), qOverload<const QString&>(&QCompleter::highlighted), this,
            [this] { m_shownName = coTxBausteine->currentText(); });
    connect(txBaustein, &QPlainTextEdit::textChanged, this, &frmTxTemplate::textEdited);
    connect(cmdAdd, &QPushButton::clicked, this, &frmTxTemplate::saveClicked);
    connect(coDelete, &QPushButton::clicked, this, &frmTxTemplate::deleteClicked);
    connect(coZW, &QPushButton::clicked, this, &frmTxTemplate::insertClicked);
    connect(coOverwrite, &QPushButton::clicked, this, &frmTxTemplate::overwriteClicked);
    connect(cmdInsertNew, &QPushButton::clicked, this, &frmTxTemplate::newBlock);
    // Schließen goes through reject, so an unsaved block is offered for saving first.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelpBaustein, &QPushButton::clicked, this, &frmTxTemplate::help);
    // idClicked fires only on clicks, not on setChecked, so the checks made in Form_Activate and
    // optionChosen do not re-enter optionChosen.
    connect(options, &QButtonGroup::idClicked, this, &frmTxTemplate::optionChosen);
    // A double click on a chosen name inserts it.
    coTxBausteine->lineEdit()->installEventFilter(this);
}

frmTxTemplate::~frmTxTemplate() = default;

bool frmTxTemplate::event(QEvent* e)
{
    // The event is never consumed here; the base class still handles it after the refresh.
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return QDialog::event(e);
}

bool frmTxTemplate::eventFilter(QObject* watched, QEvent* e)
{
    // Only a double click while the combo has a current entry inserts; returning true consumes it,
    // and any other double click reaches the line edit as usual.
    if (watched == coTxBausteine->lineEdit() && e->type() == QEvent::MouseButtonDblClick
        && coTxBausteine->currentIndex() >= 0) {
        insertClicked();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void frmTxTemplate::closeEvent(QCloseEvent* e)
{
    // The close box hides the window; the opener deletes it.
    e->ignore();
    // Ignoring the event stops Qt from closing the window itself; reject hides it only if the
    // unsaved-block question allows.
    reject();
}

QString frmTxTemplate::lastFieldName() const
{
    if (!m_engine)
        return kNoField;
    const QString name = m_engine->docGetLastFieldName();
    return name.isEmpty() ? kNoField : name;
}

bool frmTxTemplate::fieldMode() const
{
    // Field mode needs a named last field and an engine reporting that the document can be
    // modified; otherwise the commands work through the clipboard.
    return lastFieldName() != kNoField && m_engine && m_engine->docCanModify();
}

qint32 frmTxTemplate::currentFormId() const
{
    // 0 without an engine; Form_Activate treats any id not above 0 as having no form and lists all
    // blocks.
    return m_engine ? m_engine->CurrentFormId : 0;
}

void frmTxTemplate::list(qint32 formId, qint32 issuer)
{
    // The busy pointer covers the load only and is back before the list is refilled. A nullopt
    // result leaves the list and the typed text as they were.
    std::optional<QStringList> names;
    {
        const TextBlocksBusyPointer busy;
        names = modFileOperations::LoadTextBlocks(formId, issuer);
    }
    if (!names)
        return;
    // The refilled list has no chosen entry and an empty name field, so m_shownName is emptied to
    // match; m_filling keeps these changes from reaching nameEdited.
    m_filling = true;
    coTxBausteine->clear();
    coTxBausteine->addItems(*names);
    coTxBausteine->setCurrentIndex(-1);
    coTxBausteine->setEditText(QString());
    m_shownName.clear();
    m_filling = false;
}

void frmTxTemplate::Form_Activate()
{
    // The window becomes active again after every message box and every
    // visit to another program (to copy a text from it): the lists and
    // captions are refreshed, what the user typed stays.
    const QString typedName = coTxBausteine->currentText();
    const QString chosenName = coTxBausteine->currentIndex() >= 0 ? coTxBausteine->itemText(coTxBausteine->currentIndex()) : QString();
    const QString typedText = txBaustein->toPlainText();
    const int caret = txBaustein->textCursor().position();
    const bool typing = !typedName.isEmpty() || !typedText.isEmpty();

    // With a form id the option the user left checked is listed again. Without one the full list
    // is forced through showOption, which also empties the text box; the typed text is restored
    // below.
    if (currentFormId() > 0) {
        optBausteine[0]->setEnabled(true);
        m_listedOption = optBausteine[0]->isChecked() ? 0 : 1;
        if (m_listedOption == 0)
            list(currentFormId(), IssuerNumber);
        else
            list(-1, -1);
    } else {
        optBausteine[0]->setEnabled(false);
        optBausteine[1]->setChecked(true);
        showOption(1);
    }
    coTxBausteine->setFocus();
    // After a successful list() no entry is chosen, so ResetButtons empties the text box; this is
    // why the typed text is restored only afterwards.
    ResetButtons();
    cmdInsertNew->setToolTip(QStringLiteral("Neuen Baustein erstellen"));
    // A chosen entry whose name is missing from the new list, for example after a change of
    // option, comes back as index -1, with the typed name still in the field.
    if (typing) {
        m_filling = true;
        const int chosen = chosenName.isEmpty() ? -1 : coTxBausteine->findText(chosenName);
        coTxBausteine->setCurrentIndex(chosen);
        coTxBausteine->setEditText(typedName);
        m_shownName = typedName;
        txBaustein->setPlainText(typedText);
        QTextCursor cursor = txBaustein->textCursor();
        // The caret is put back within the restored text's length.
        cursor.setPosition(std::min(caret, int(typedText.size())));
        txBaustein->setTextCursor(cursor);
        m_filling = false;
        // setPlainText ran under m_filling and did not reach textEdited, so the commands are
        // recomputed here.
        updateCommands();
    }

    // In the reader the captions keep their earlier wording; otherwise they follow whether a last
    // field is known.
    if (!(m_engine && m_engine->appIsReader())) {
        if (lastFieldName() != kNoField) {
            setWindowTitle(QStringLiteral("Textbausteine"));
            coZW->setText(QStringLiteral("Baustein dem Text im Feld &hinzufügen"));
            coZW->setToolTip(QStringLiteral("Baustein hinzufügen"));
            coOverwrite->setVisible(true);
            cmdInsertNew->setText(QStringLiteral("Feldinhalt als &neuer Baustein F4"));
        } else {
            setWindowTitle(QStringLiteral("Textbausteine (über Zwischenablage)"));
            coZW->setText(QStringLiteral("Diesen Baustein in die &Zwischenablage"));
            coZW->setToolTip(QStringLiteral("Baustein in die Zwischenablage"));
            coOverwrite->setVisible(false);
            cmdInsertNew->setText(QStringLiteral("Zwischenablage als &neuer Baustein F4"));
        }
    }

    // Once an address is found the help button shows and stays visible; the address goes into the
    // "Tag" property that help() reads.
    const QString help = TemplateFolder::helpAddress(kTxHelpItem);
    if (!help.isEmpty()) {
        cmdHelpBaustein->setProperty("Tag", help);
        cmdHelpBaustein->setVisible(true);
    }
}

void frmTxTemplate::ResetButtons()
{
    // With no entry chosen the text box is emptied without reaching textEdited.
    if (coTxBausteine->currentIndex() < 0) {
        m_filling = true;
        txBaustein->clear();
        m_filling = false;
    }
    updateCommands();
    // Field mode puts picture 1 on insert and 5 on new, and offers new only when the field holds
    // non-blank text. Clipboard mode uses 4 and 2, and offers new, and makes it the default, only
    // when the clipboard holds non-blank text.
    if (fieldMode()) {
        setPicture(coZW, 1);
        setPicture(cmdInsertNew, 5);
        // fieldMode has already ensured that m_engine is non-null.
        const QString value = m_engine->docGetFieldValue(lastFieldName()).toString();
        cmdInsertNew->setEnabled(!value.trimmed().isEmpty());
        coTxBausteine->setToolTip(QStringLiteral("Mit Doppelclick Text in das Formular einfügen"));
    } else {
        setPicture(coZW, 4);
        setPicture(cmdInsertNew, 2);
        const bool hasText = !QGuiApplication::clipboard()->text().trimmed().isEmpty();
        cmdInsertNew->setEnabled(hasText);
        cmdInsertNew->setDefault(hasText);
        coTxBausteine->setToolTip(QStringLiteral("Mit Doppelclick Text in die Zwischenablage"));
    }
}

void frmTxTemplate::updateCommands()
{
    // Each command is offered exactly when it can act on what the window
    // shows: after every edit, choice, list, save and delete alike.
    const bool named = !coTxBausteine->currentText().trimmed().isEmpty();
    const bool hasText = !txBaustein->toPlainText().trimmed().isEmpty();
    // Save needs a name, text and a difference from the stored block. Overwrite needs only a name
    // and text. Insert needs text and a chosen entry. Delete needs the name field to match an
    // entry, in any case.
    cmdAdd->setEnabled(named && hasText && hasUnsavedBlock());
    coOverwrite->setEnabled(named && hasText);
    coZW->setEnabled(hasText && coTxBausteine->currentIndex() >= 0);
    coDelete->setEnabled(namedEntry() >= 0);
}

void frmTxTemplate::setPicture(QPushButton* button, int number)
{
    button->setIcon(picture(number));
}

QString frmTxTemplate::blockText() const
{
    // Only the text before the first "|" is used: "Gruß|x" gives "Gruß".
    return txBaustein->toPlainText().section(QLatin1Char('|'), 0, 0);
}

void frmTxTemplate::nameEdited(const QString& text)
{
    Q_UNUSED(text);
    // Ignores programmatic changes; typed names reach m_shownName through the line edit's own
    // signal.
    if (m_filling)
        return;
    updateCommands();
}

int frmTxTemplate::namedEntry() const
{
    // Names are one block in any case, as the store keeps them.
    return coTxBausteine->findText(coTxBausteine->currentText().trimmed(), Qt::MatchFixedString);
}

void frmTxTemplate::nameSelected(int index)
{
    // -1 is no user choice; there is nothing to show.
    if (index < 0)
        return;
    // Read before showName, which changes the current index.
    const QString chosen = coTxBausteine->itemText(index);
    // The name field already shows the chosen name: the question, and a save, are about the block
    // whose text is in the box, so its name comes back while the user decides.
    showName(m_shownName);
    if (!settleUnsavedBlock(QStringLiteral("beim Wechsel des Bausteins"))) {
        updateCommands();
        return;
    }
    // A save may have added its block to the list.
    const int now = coTxBausteine->findText(chosen, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (now >= 0)
        showBlock(now);
}

void frmTxTemplate::showName(const QString& name)
{
    m_filling = true;
    // Chooses the exactly matching entry, or -1 when none matches; setEditText follows so that the
    // field still shows name.
    coTxBausteine->setCurrentIndex(coTxBausteine->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    coTxBausteine->setEditText(name);
    m_filling = false;
}

void frmTxTemplate::showBlock(int index)
{
    // Set first so that later edits and the unsaved-block question refer to this block.
    m_shownName = coTxBausteine->itemText(index);
    m_filling = true;
    coTxBausteine->setCurrentIndex(index);
    coTxBausteine->setEditText(m_shownName);
    m_filling = false;
    try {
        // If the lookup raises platform::RuntimeError, the box keeps its previous text and
        // m_filling is reset.
        const QString value = TextBlocks.Item(m_shownName, true).toString();
        m_filling = true;
        // Only the body is shown; the issuer and form id after "|" are dropped.
        txBaustein->setPlainText(value.section(QLatin1Char('|'), 0, 0));
        m_filling = false;
    } catch (const platform::RuntimeError&) {
        m_filling = false;
    }
    updateCommands();
    // Enter then inserts the block just shown; textEdited takes this back on the first edit.
    coZW->setDefault(true);
}

void frmTxTemplate::textEdited()
{
    if (m_filling)
        return;
    // Any edit ties the text to whatever name the field shows at that moment.
    m_shownName = coTxBausteine->currentText();
    if (!coTxBausteine->currentText().trimmed().isEmpty())
        cmdAdd->setText(QStringLiteral("Baustein speichern"));
    updateCommands();
    coZW->setDefault(false);
}

void frmTxTemplate::saveClicked()
{
    // Disabled first so the button cannot be clicked again while the save runs; updateCommands
    // decides afterwards.
    cmdAdd->setEnabled(false);
    saveCurrentBlock();
    updateCommands();
    coTxBausteine->setFocus();
}

frmTxTemplate::BlockSaved frmTxTemplate::saveCurrentBlock()
{
    // The key is the name as typed, untrimmed, while the list is searched trimmed and
    // case-insensitively. For example, with "brief" listed, typing "Brief" finds that entry, so
    // the value goes to TextBlocks.Add under "Brief" and no entry is added.
    const QString typed = coTxBausteine->currentText();
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return BlockSaved::NoName;
    int listed = -1;
    for (int i = 0; i < coTxBausteine->count() && listed < 0; ++i) {
        if (coTxBausteine->itemText(i).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            listed = i;
    }
    QString body = txBaustein->toPlainText();
    // "|" separates the stored fields, so it becomes ";" in both body and key: body "A|B", issuer
    // 7 and form 12 give "A;B|7|12".
    body.replace(QLatin1Char('|'), QLatin1Char(';'));
    QString key = typed;
    key.replace(QLatin1Char('|'), QLatin1Char(';'));
    const QString value = body + QLatin1Char('|') + QString::number(IssuerNumber) + QLatin1Char('|')
                          + QString::number(currentFormId());
    TextBlocks.Add(value, key);
    // A new name is appended and then shown through showBlock, which reads it back from TextBlocks
    // and chooses it.
    if (listed < 0) {
        m_filling = true;
        coTxBausteine->addItem(key);
        coTxBausteine->setEditText(QString());
        m_filling = false;
        showBlock(coTxBausteine->count() - 1);
    }
    // The file is written after each save; the first argument is true only when the list is empty,
    // and the second tells which option is checked.
    return modFileOperations::SaveTextBlocks(coTxBausteine->count() == 0, optBausteine[1]->isChecked(),
                                             currentFormId(), IssuerNumber)
        ? BlockSaved::Saved
        : BlockSaved::NotWritten;
}

bool frmTxTemplate::hasUnsavedBlock() const
{
    QString body = txBaustein->toPlainText();
    // Blank text never counts as unsaved.
    if (body.trimmed().isEmpty())
        return false;
    body.replace(QLatin1Char('|'), QLatin1Char(';'));
    QString key = coTxBausteine->currentText();
    key.replace(QLatin1Char('|'), QLatin1Char(';'));
    // Text without a name always counts as unsaved, since it cannot be looked up.
    if (key.trimmed().isEmpty())
        return true;
    // A stored block is text: the flag comes back only for a name not stored.
    const QVariant stored = TextBlocks.Item(key, true, QVariant(false));
    // Unsaved when the lookup returns the default false, or when the stored body before "|"
    // differs from the box's text after the same "|" to ";" replacement.
    return stored.typeId() == QMetaType::Bool || stored.toString().section(QLatin1Char('|'), 0, 0) != body;
}

bool frmTxTemplate::settleUnsavedBlock(const QString& losing)
{
    // Nothing would be lost, so the caller goes ahead without a question.
    if (!hasUnsavedBlock())
        return true;
    // Yes saves and goes on only if the file was written; No drops the text and goes on; Cancel,
    // or any other answer, keeps the window as it is.
    switch (platform::MsgBox(QStringLiteral("Dieser Baustein wurde geändert.\r\nDie Änderungen gehen %1 verloren. "
                                            "Möchten Sie den Baustein speichern?")
                                 .arg(losing),
                             platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("Textbausteine"))) {
    case platform::vbYes:
        switch (saveCurrentBlock()) {
        case BlockSaved::NoName:
            // A block without a name cannot be kept: the user names it first.
            platform::MsgBox(kNameWanted, platform::vbOKOnly | platform::vbExclamation, QStringLiteral("Textbausteine"));
            coTxBausteine->setFocus();
            return false;
        case BlockSaved::NotWritten:
            // Its box said why the file was not written: the block stays in
            // sight, where the user can try again or copy it.
            return false;
        case BlockSaved::Saved:
            break;
        }
        return true;
    case platform::vbNo:
        return true;
    default:
        return false;
    }
}

void frmTxTemplate::reject()
{
    // Hides only when the user did not choose to keep the block.
    if (settleUnsavedBlock(QStringLiteral("beim Schließen")))
        QDialog::reject();
}

void frmTxTemplate::deleteClicked()
{
    // The list's chosen entry stays when a new name is typed over it: the
    // block to delete is the one the name field shows.
    const int index = namedEntry();
    if (index < 0)
        return;
    if (platform::MsgBox(QStringLiteral("Diesen Baustein löschen?"), platform::vbOKCancel | platform::vbQuestion,
                         QStringLiteral("Löschen"))
        != platform::vbOK)
        return;
    try {
        // The entry's own text is the key, not the typed one: "brief" typed over "Brief" removes
        // "Brief".
        TextBlocks.Remove(coTxBausteine->itemText(index), true);
    } catch (const platform::RuntimeError& e) {
        // A name that is no longer in the collection only leaves the list.
        platform::logCaught(e, Q_FUNC_INFO);
    }
    // Clears the chosen entry, the name, m_shownName and the text together, with nameEdited and
    // textEdited silenced.
    m_filling = true;
    coTxBausteine->removeItem(index);
    coTxBausteine->setCurrentIndex(-1);
    coTxBausteine->setEditText(QString());
    m_shownName.clear();
    txBaustein->clear();
    m_filling = false;
    updateCommands();
    // The file is written after each delete as after each save; the result is not checked here.
    modFileOperations::SaveTextBlocks(coTxBausteine->count() == 0, optBausteine[1]->isChecked(), currentFormId(),
                                      IssuerNumber);
}

void frmTxTemplate::insertClicked()
{
    const platform::RunGuard run;
    // Field mode focuses and hides the field, appends the block to the old value with one space
    // and trims the result, then shows and refocuses the field. "Hallo" and "Welt" give "Hallo
    // Welt", and an empty old value gives just the block.
    const QString block = blockText();
    if (fieldMode()) {
        const QString name = lastFieldName();
        try {
            m_engine->docSetFocus(name);
            m_engine->docSetFieldDisplay_Hidden(name);
            const QString old = m_engine->docGetFieldValueStr(name);
            m_engine->docSetFieldValue(name, (old + QLatin1Char(' ') + block).trimmed());
            run.letEventsRun();
            m_engine->docSetFieldDisplay_Visible(name);
            run.letEventsRun();
            m_engine->docSetFocus(name);
            run.letEventsRun();
        } catch (const platform::RuntimeError& e) {
            // A field that cannot take the value is left as it was.
            platform::logCaught(e, Q_FUNC_INFO);
        }
    } else {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Clipboard mode replaces the clipboard's content with the block text.
        clipboard->clear();
        clipboard->setText(block);
    }
    // Both paths accept, so the window hides even when the field refused the value.
    accept();
}

void frmTxTemplate::overwriteClicked()
{
    const platform::RunGuard run;
    // Offered in every mode, also when the viewer gives no bridge: the
    // engine's display members then raise, and nothing in the form changes.
    const QString name = lastFieldName();
    // Only an engine and a named field are checked, not docCanModify; the field's value becomes
    // exactly the block text.
    if (m_engine && name != kNoField) {
        try {
            m_engine->docSetFocus(name);
            m_engine->docSetFieldDisplay_Hidden(name);
            run.letEventsRun();
            m_engine->docSetFieldValue(name, blockText());
            run.letEventsRun();
            m_engine->docSetFieldDisplay_Visible(name);
            run.letEventsRun();
            m_engine->docSetFocus(name);
            run.letEventsRun();
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
    }
    accept();
}

void frmTxTemplate::newBlock()
{
    const platform::RunGuard run;
    // Besides a missing field, clipboard mode here also covers the reader and a missing engine.
    // docCanModify is not tested, so a field in a document that cannot be modified is still read.
    const bool clipboardMode = lastFieldName() == kNoField || (m_engine && m_engine->appIsReader()) || !m_engine;
    QString text;
    if (clipboardMode) {
        text = QGuiApplication::clipboard()->text();
        // A blank clipboard leaves the window unchanged.
        if (text.trimmed().isEmpty())
            return;
    } else {
        const QString name = lastFieldName();
        try {
            // The field is hidden and shown again before its value is read; any RuntimeError ends
            // F4 with the window unchanged.
            m_engine->docSetFieldDisplay_Hidden(name);
            run.letEventsRun();
            m_engine->docSetFieldDisplay_Visible(name);
            run.letEventsRun();
            m_engine->docSetFocus(name);
            text = m_engine->docGetFieldValueStr(name);
        } catch (const platform::RuntimeError&) {
            return;
        }
        if (text.trimmed().isEmpty())
            return;
    }
    m_filling = true;
    txBaustein->clear();
    coTxBausteine->setCurrentIndex(-1);
    coTxBausteine->setEditText(QString());
    txBaustein->setPlainText(text);
    // The first word becomes the proposed name: "Sehr geehrte Damen" proposes "Sehr".
    coTxBausteine->setEditText(firstWord(text));
    m_shownName = coTxBausteine->currentText();
    m_filling = false;
    // Called directly because m_filling kept both signals away; its updateCommands sets the
    // commands for the new name and text.
    nameEdited(coTxBausteine->currentText());
    // The caret goes to the start of the proposed name so the user can type over it.
    coTxBausteine->lineEdit()->setCursorPosition(0);
    coTxBausteine->setFocus();
}

void frmTxTemplate::optionChosen(int option)
{
    // Another list empties the text box: a typed block goes only when the user lets it.
    if (!settleUnsavedBlock(QStringLiteral("beim Wechsel der Liste"))) {
        // The clicked button is already checked, so the previous one is checked back; setChecked
        // does not emit idClicked again.
        optBausteine[m_listedOption]->setChecked(true);
        return;
    }
    showOption(option);
}

void frmTxTemplate::showOption(int option)
{
    // The text box is emptied silently; list() then clears the name field and m_shownName.
    m_listedOption = option;
    m_filling = true;
    txBaustein->clear();
    m_filling = false;
    // Option 0 lists the blocks for this form id and issuer; option 1 passes -1 for both.
    if (option == 0)
        list(currentFormId(), IssuerNumber);
    else
        list(-1, -1);
    updateCommands();
    coTxBausteine->setFocus();
}

void frmTxTemplate::help()
{
    const QVariant address = cmdHelpBaustein->property("Tag");
    // Empty until Form_Activate has found an address.
    if (address.toString().isEmpty())
        return;
    // Opens above the window: hiding it would end its modal loop.
    modMain::ShowWebPage(address, QStringLiteral("Hilfe zu Textbausteinen"), 1, true, false);
}
