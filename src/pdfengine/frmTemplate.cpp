/*
 * Builds and runs the save-template window. The constructor lays out a header band, four text
 * fields and the buttons, then lists the existing templates whose header carries the form id it
 * was given. Typing a name that matches a listed one (ignoring case and outer blanks) or picking
 * one from the list loads that template's header part into the fields. Save checks the name,
 * writes a header collection with the form id and version the caller set through SetID_Form and
 * SetVersionNumber, records result 1 and closes. The destructor removes that header file unless
 * the result is 1.
 */
#include "pdfengine/frmTemplate.h"

#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "pdfengine/TemplateFolder.h"
#include "platform/BusyPointer.h"
#include "platform/CaughtError.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {
// Item number handed to TemplateFolder::helpAddress; the Help button appears only when that yields
// an address.
constexpr int kHelpItem = 405;
}

frmTemplate::frmTemplate(qint32 currentFormId, qint32 currentVersion, QWidget* parent)
    : QDialog(parent)
    , m_currentFormId(currentFormId)
    , m_currentVersion(qAbs(currentVersion))
{
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(QStringLiteral("Formularvorlage"));

    lblHeader0 = new QLabel(this);
    lblHeader0->setAutoFillBackground(true);
    lblHeader = new QLabel(QStringLiteral("Formularbezeichnung"), lblHeader0);
    auto* band = new QHBoxLayout(lblHeader0);
    band->addWidget(lblHeader);
    // A label sizes itself by its own text (none), not by the layout it holds.
    lblHeader0->setMinimumHeight(band->sizeHint().height());

    cmbBezeichnung = new QComboBox(this);
    cmbBezeichnung->setEditable(true);
    // NoInsert keeps typed names out of the list, so the list holds only templates found on disk,
    // and a typed name that matches none stays a new name.
    cmbBezeichnung->setInsertPolicy(QComboBox::NoInsert);
    cmbBezeichnung->setToolTip(QStringLiteral("Liste vorhandener Vorlagen des Formulars"));
    txBeschreibung = new QLineEdit(this);
    txHinweis = new QLineEdit(this);
    txMadeBy = new QLineEdit(this);
    lblVersionInfo = new QLabel(this);
    // The note comes and goes with the entry chosen: its line is kept, so the
    // window does not jump.
    lblVersionInfo->setMinimumHeight(lblVersionInfo->fontMetrics().height());
    // Room for a name or a description as users write them, not the few
    // letters an empty box asks for.
    const int fieldWidth = fontMetrics().averageCharWidth() * 40;
    for (QWidget* field : std::initializer_list<QWidget*> {cmbBezeichnung, txBeschreibung, txHinweis, txMadeBy})
        field->setMinimumWidth(fieldWidth);

    auto* form = new QFormLayout;
    auto addRow = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("&Bezeichnung:"), cmbBezeichnung);
    addRow(QStringLiteral("Besch&reibung:"), txBeschreibung);
    addRow(QStringLiteral("&Hinweis:"), txHinweis);
    addRow(QStringLiteral("Gespeichert &von:"), txMadeBy);

    cmdSave = new QPushButton(QStringLiteral("&Speichern"), this);
    cmdSave->setToolTip(QStringLiteral("Speichert die Vorlage"));
    // Stays disabled until the name box holds something besides blanks; nameEdited and
    // entrySelected switch it on.
    cmdSave->setEnabled(false);
    cmdAbort = new QPushButton(QStringLiteral("A&bbrechen"), this);
    cmdHelpTemplates = new QPushButton(QStringLiteral("Hilfe"), this);
    cmdHelpTemplates->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelpTemplates);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdAbort);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader0);
    layout->addLayout(form);
    layout->addWidget(lblVersionInfo);
    layout->addLayout(buttons);

    modGen::SetHeaderColors(this, lblHeader, lblHeader0);
    // Runs before the signals are connected, so clearing and filling the name box here never
    // reaches nameEdited.
    fillNames();
    const QString help = TemplateFolder::helpAddress(kHelpItem);
    if (!help.isEmpty()) {
        cmdHelpTemplates->setProperty("Tag", help);
        cmdHelpTemplates->setVisible(true);
    }

    connect(cmbBezeichnung, &QComboBox::editTextChanged, this, &frmTemplate::nameEdited);
    // activated fires only when the user picks from the list, not on the setCurrentIndex calls
    // made in code, which is why nameEdited calls entrySelected itself.
    connect(cmbBezeichnung, &QComboBox::activated, this, [this] { entrySelected(); });
    connect(cmdSave, &QPushButton::clicked, this, &frmTemplate::save);
    connect(cmdAbort, &QPushButton::clicked, this, [this] {
        // Cancel records 0, so GetResult reports no save and the destructor treats any header file
        // from an earlier Save as unused.
        m_result = 0;
        reject();
    });
    connect(cmdHelpTemplates, &QPushButton::clicked, this, &frmTemplate::help);
    // Its contents and its title whole, within the screen.
    platform::fitWindowToContents(*this);
}

frmTemplate::~frmTemplate()
{
    // The header file belongs to the caller once Save returned it; an unused
    // one from an earlier showing must not stay behind.
    if (m_result != 1 && !m_headerFileName.isEmpty())
        QFile::remove(m_headerFileName);
}

void frmTemplate::SetHeaderText(const QString& Text)
{
    lblHeader->setText(Text);
    // A label does not size itself by the layout inside it: the band is made
    // as wide as the form's name needs, within the screen.
    const QMargins margins = layout()->contentsMargins();
    // Width left for the band: the screen's free width minus the layout's side margins and both
    // sides of the window frame.
    const int room = screen()->availableGeometry().width() - margins.left() - margins.right()
        - platform::windowFrame(*this).left() - platform::windowFrame(*this).right();
    // Example: a band that needs 900 pixels, with 700 left on the screen, gets 700; one that needs
    // 400 gets 400.
    lblHeader0->setMinimumWidth(std::min(lblHeader0->layout()->sizeHint().width(), room));
    platform::fitWindowToContents(*this);
}

void frmTemplate::SetID_Form(qint32 Id)
{
    // Written into the header as key 0 by save; it stays 0 unless set before Save is clicked.
    m_idForm = Id;
}

void frmTemplate::SetVersionNumber(qint32 Version)
{
    // Written as key 6 by save; this value, not the constructor's version, is what the saved
    // header records.
    m_version = Version;
}

void frmTemplate::fillNames()
{
    // With no template files, the box stays as the constructor left it, empty.
    const QStringList files = TemplateFolder::templates();
    if (files.isEmpty())
        return;
    const platform::BusyPointer busy(Qt::BusyCursor);
    cmbBezeichnung->clear();
    cmbBezeichnung->setEditText(QString());
    for (const QString& file : files) {
        // Each file's header is read so that only templates of this window's form are listed. The
        // box shows the file name without its last extension.
        if (TemplateFolder::readHeader(file).formId == m_currentFormId)
            cmbBezeichnung->addItem(QFileInfo(file).completeBaseName());
    }
    // Adding the first item to an empty box makes it current and puts its name in the edit text;
    // resetting both leaves no template chosen.
    cmbBezeichnung->setCurrentIndex(-1);
    cmbBezeichnung->setEditText(QString());
}

void frmTemplate::nameEdited(const QString& text)
{
    // Set while this method moves the current index below. Moving it replaces the edit text, which
    // would re-enter here and clear the fields just filled.
    if (m_selecting)
        return;
    // Fields from a previously matched template are cleared on every keystroke; they refill only
    // when the text again names a listed template.
    txBeschreibung->clear();
    txHinweis->clear();
    txMadeBy->clear();
    lblVersionInfo->clear();
    const QString wanted = text.trimmed();
    for (int i = 0; i < cmbBezeichnung->count(); ++i) {
        // Both sides are trimmed and compared without case: typing "rechnung" selects an item
        // "Rechnung " and loads its header.
        if (cmbBezeichnung->itemText(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            m_selecting = true;
            cmbBezeichnung->setCurrentIndex(i);
            m_selecting = false;
            entrySelected();
            // Selecting the item replaced the typed text with the item's own text; the cursor goes
            // to its end so typing continues there.
            cmbBezeichnung->lineEdit()->setCursorPosition(cmbBezeichnung->currentText().size());
            break;
        }
    }
    // Example: a name made only of blanks leaves Save disabled.
    cmdSave->setEnabled(!cmbBezeichnung->currentText().trimmed().isEmpty());
}

void frmTemplate::entrySelected()
{
    // The file is looked up from the text in the box, so this serves both a pick from the list and
    // a typed match.
    const QString file = TemplateFolder::fileOf(cmbBezeichnung->currentText());
    if (QFileInfo::exists(file)) {
        // The header part goes into a temporary file. That file is removed from disk and from the
        // FVF temp list after reading, whether reading worked or not.
        const QString headerFile = FVF().CreateTempFileAuto();
        clsDataCollection header;
        try {
            // Part 1 of the template holds its header; a nonzero result skips Load, leaving the
            // collection empty.
            if (FVF().FileExtractSerial(file, 1, headerFile) == 0)
                header.Load(headerFile);
            txBeschreibung->setText(header.Item(QStringLiteral("2"), true).toString());
            txHinweis->setText(header.Item(QStringLiteral("3"), true).toString());
            txMadeBy->setText(header.Item(QStringLiteral("4"), true).toString());
            const qint32 version = header.Item(QStringLiteral("6"), true).toInt();
            // The note shows whenever the stored version differs from the one the window was
            // opened with, and is cleared when they match.
            lblVersionInfo->setText(version != m_currentVersion
                                        ? QStringLiteral("Diese Vorlage entspricht einer älteren Formularversion.")
                                        : QString());
        } catch (const platform::RuntimeError& e) {
            // A template whose header cannot be read leaves the fields empty.
            platform::logCaught(e, Q_FUNC_INFO);
        }
        QFile::remove(headerFile);
        FVF().TempFileListRemoveFile(headerFile);
    }
    cmdSave->setEnabled(!cmbBezeichnung->currentText().trimmed().isEmpty());
}

void frmTemplate::save()
{
    // The name becomes a file name: a separator would write elsewhere.
    if (!TemplateFolder::isValidName(cmbBezeichnung->currentText())) {
        platform::MsgBox(QStringLiteral("Der Name der Vorlage darf die Zeichen / und \\ nicht enthalten."),
                         platform::vbExclamation, windowTitle());
        return;
    }
    // Each Save makes a new temp file, which the caller takes through GetHeaderFileName.
    m_headerFileName = FVF().CreateTempFileAuto();
    // The result is set before the header is written, so from here on the destructor keeps the
    // file.
    m_result = 1;
    clsDataCollection header;
    // Keys 0 to 6 hold form id, name, description, note, author, save time and version; the load
    // window reads the same keys.
    header.Add(m_idForm, QStringLiteral("0"));
    header.Add(cmbBezeichnung->currentText(), QStringLiteral("1"));
    header.Add(txBeschreibung->text(), QStringLiteral("2"));
    header.Add(txHinweis->text(), QStringLiteral("3"));
    header.Add(txMadeBy->text(), QStringLiteral("4"));
    header.Add(QDateTime::currentDateTime(), QStringLiteral("5"));
    header.Add(m_version, QStringLiteral("6"));
    header.Save(m_headerFileName);
    accept();
}

void frmTemplate::help()
{
    const QVariant address = cmdHelpTemplates->property("Tag");
    if (address.toString().isEmpty())
        return;
    // The page opens modally above the window: hiding a window that waits in
    // its own modal loop would end that loop and with it the caller's wait.
    modMain::ShowWebPage(address, QStringLiteral("Hilfe zu Formularvorlagen"), 1, true, false);
}
