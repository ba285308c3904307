/*
 * Builds and runs the load-template window. findTemplates, called from the constructor, keeps
 * template files whose publisher fits IssuerNumber and whose form is a local form, then fills the
 * form box in the forms list's order. Choosing a form lists its templates, each item holding an
 * index into m_entries. Choosing a template shows its header and records the path, form id and
 * version that LoadClicked uses. LoadClicked either opens the template's stored form part
 * directly, or opens the local form, reads the template's data into it and rewrites the template
 * through adapt.
 */
#include "pdfengine/frmTemplateLoad.h"

#include "datastore/ProgramState.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "pdfengine/FormEngineRole.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/TemplateFolder.h"
#include "platform/AtomicFile.h"
#include "platform/BusyPointer.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/ui/WindowFit.h"
#include "startup/MainWindowRoles.h"
#include "startup/modGen.h"
#include "startup/modMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Item number handed to TemplateFolder::helpAddress; the Help button shows only when an address
// comes back.
constexpr int kLoadHelpItem = 405;

// A temporary file of the run whose name ends with `suffix` (the engine tells
// own form files by their extension); removed when the scope ends.
ScopedTempFile tempFileEndingWith(const QString& suffix)
{
    // Made only for its unique name. The suffixed name is registered with the FVF temp list and
    // adopted, and the base file is removed.
    ScopedTempFile base;
    if (base.path().isEmpty())
        return ScopedTempFile(nullptr);
    const QString named = base.path() + suffix;
    base.remove();
    FVF().TempFileListAdd(named);
    return ScopedTempFile::adopt(named);
}

const LocalFormEntry* localForm(qint32 formId)
{
    // Returns the first local form whose header carries the id, or null when none does;
    // findTemplates skips templates that get null.
    for (const LocalFormEntry& e : LocalForms) {
        if (e.Header.FormId == formId)
            return &e;
    }
    return nullptr;
}

bool loadHeader(const QString& templateFile, clsDataCollection& header)
{
    const ScopedTempFile part1;
    // Part 1 of a serial template file is its header. Returns false when no temp file could be
    // made, extraction returns nonzero, or Load throws; the temp file goes when the function
    // returns.
    if (part1.path().isEmpty() || FVF().FileExtractSerial(templateFile, 1, part1.path()) != 0)
        return false;
    try {
        header.Load(part1.path());
    } catch (const platform::RuntimeError&) {
        return false;
    }
    return true;
}

QLineEdit* readOnlyField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}

} // namespace

frmTemplateLoad::frmTemplateLoad(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTemplateLoad"));
    setWindowTitle(QStringLiteral("Vorlage öffnen"));

    lblHeader0 = new QLabel(this);
    lblHeader0->setAutoFillBackground(true);
    lblHeader = new QLabel(QStringLiteral("Formularvorlage auswählen"), lblHeader0);
    auto* band = new QHBoxLayout(lblHeader0);
    band->addWidget(lblHeader);
    // A label sizes itself by its own text (none), not by the layout it holds.
    lblHeader0->setMinimumHeight(band->sizeHint().height());

    cmbFormType = new QComboBox(this);
    cmbFormType->setToolTip(QStringLiteral("Liste nach Formularen"));
    lstTemplates = new QListWidget(this);
    lstTemplates->setToolTip(QStringLiteral("Liste der Vorlagen des Formulars"));

    auto* frame = new QGroupBox(this);
    txBezeichnung = readOnlyField(frame);
    txBeschreibung = readOnlyField(frame);
    txHinweis = readOnlyField(frame);
    txMadeBy = readOnlyField(frame);
    lblDate = new QLabel(frame);
    lblVersionsHinweis = new QLabel(frame);
    lblVersionsHinweis->setWordWrap(true);
    auto* details = new QFormLayout(frame);
    details->addRow(QStringLiteral("Bezeichnung:"), txBezeichnung);
    details->addRow(QStringLiteral("Beschreibung:"), txBeschreibung);
    details->addRow(QStringLiteral("Hinweis:"), txHinweis);
    details->addRow(QStringLiteral("Gespeichert von:"), txMadeBy);
    details->addRow(lblDate);
    details->addRow(lblVersionsHinweis);
    lblFormInfo = new QLabel(this);
    lblFormInfo->setWordWrap(true);

    cmdLoad = new QPushButton(QStringLiteral("Vorlage öffnen"), this);
    cmdLoad->setDefault(true);
    cmdKill = new QPushButton(QStringLiteral("Vorlage &löschen"), this);
    cmdAbort = new QPushButton(QStringLiteral("Fenster &schließen"), this);
    cmdHelpTemplates = new QPushButton(QStringLiteral("Hilfe"), this);
    cmdHelpTemplates->setVisible(false);

    auto* choose = new QFormLayout;
    auto* formLabel = new QLabel(QStringLiteral("&Formular:"), this);
    formLabel->setBuddy(cmbFormType);
    choose->addRow(formLabel, cmbFormType);
    auto* listLabel = new QLabel(QStringLiteral("&Vorlagen:"), this);
    listLabel->setBuddy(lstTemplates);
    choose->addRow(listLabel, lstTemplates);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelpTemplates);
    buttons->addStretch();
    buttons->addWidget(cmdLoad);
    buttons->addWidget(cmdKill);
    buttons->addWidget(cmdAbort);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeader0);
    layout->addLayout(choose);
    layout->addWidget(frame);
    layout->addWidget(new QLabel(QStringLiteral("Formular- Information:"), this));
    layout->addWidget(lblFormInfo);
    layout->addLayout(buttons);

    // Connected before findTemplates runs, so filling the form box there already calls formChosen
    // through this signal.
    connect(cmbFormType, &QComboBox::currentIndexChanged, this, [this] { formChosen(); });
    connect(lstTemplates, &QListWidget::currentRowChanged, this, [this] { templateChosen(); });
    // A double click loads the template just as the Load button does.
    connect(lstTemplates, &QListWidget::itemDoubleClicked, this, [this] { LoadClicked(); });
    connect(cmdLoad, &QPushButton::clicked, this, &frmTemplateLoad::LoadClicked);
    connect(cmdKill, &QPushButton::clicked, this, &frmTemplateLoad::KillClicked);
    connect(cmdAbort, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdHelpTemplates, &QPushButton::clicked, this, &frmTemplateLoad::help);

    modGen::SetHeaderColors(this, lblHeader, lblHeader0);
    // Shows its message box from inside the constructor when nothing is found; the opener checks
    // TemplatesFound afterwards.
    findTemplates();
    const QString helpAddress = TemplateFolder::helpAddress(kLoadHelpItem);
    if (!helpAddress.isEmpty()) {
        cmdHelpTemplates->setProperty("Tag", helpAddress);
        cmdHelpTemplates->setVisible(true);
    }
    // Its contents and its title whole, within the screen.
    platform::fitWindowToContents(*this);
}

frmTemplateLoad::~frmTemplateLoad() = default;

QMBPdf* frmTemplateLoad::engine() const
{
    // May be null; LoadClicked and canModify check for that.
    return MainWindow::formEngine().PDFqmb();
}

bool frmTemplateLoad::canModify() const
{
    QMBPdf* pdf = engine();
    // Delete is enabled only when the engine's document allows changes; LoadClicked also needs
    // this before it adapts a template.
    return pdf && pdf->docCanModify();
}

void frmTemplateLoad::findTemplates()
{
    const QStringList files = TemplateFolder::templates();
    if (!files.isEmpty()) {
        const platform::BusyPointer busy(Qt::BusyCursor);
        for (const QString& file : files) {
            const TemplateFolder::Header h = TemplateFolder::readHeader(file);
            // Example: with IssuerNumber 0, a header publisher of -5 fits and 5 does not; with
            // IssuerNumber 7, only 7 fits. adapt writes the publisher by the same sign rule.
            const bool issuerFits = IssuerNumber < 1 ? h.publisher < 0 : h.publisher == IssuerNumber;
            const LocalFormEntry* local = issuerFits ? localForm(h.formId) : nullptr;
            if (!local)
                continue;
            // The change notes are those of the matching local form, so every entry of one form
            // carries the same notes.
            m_entries.append({h.formId, h.version, file, local->Header.ChangeNotes});
        }
        if (!m_entries.isEmpty()) {
            QList<qint32> added;
            // Forms appear in the forms list's order, each id once even when several rows carry
            // it, and only when at least one template was kept for it.
            for (const FormsListRow& row : MainWindow::formsList().FormsListRows()) {
                if (row.index < 0 || row.index >= LocalForms.size())
                    continue;
                const qint32 id = LocalForms.at(row.index).Header.FormId;
                const bool hasTemplate = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                                     [id](const Entry& e) { return e.formId == id; });
                if (hasTemplate && !added.contains(id)) {
                    cmbFormType->addItem(row.text, id);
                    added << id;
                }
            }
            // Set whenever any entry was kept, even if no forms-list row names its form and the
            // box stays empty.
            m_found = true;
            if (cmbFormType->count() > 0) {
                cmbFormType->setCurrentIndex(0);
                // setCurrentIndex(0) emits nothing when index 0 is already current, as it is after
                // the first addItem, so formChosen is called directly.
                formChosen();
            }
        }
    }
    if (!m_found)
        platform::MsgBox(QStringLiteral("Keine Vorlagen vorhanden"), platform::vbInformation, QStringLiteral("Keine Vorlagen"));
}

void frmTemplateLoad::clearDetails()
{
    txBezeichnung->clear();
    txBeschreibung->clear();
    txHinweis->clear();
    txMadeBy->clear();
    lblDate->clear();
}

void frmTemplateLoad::formChosen()
{
    // Blocking the list's signals keeps clear, the item inserts and setCurrentRow from calling
    // templateChosen for rows in between; it is called once, explicitly, for the first row.
    const QSignalBlocker block(lstTemplates);
    lstTemplates->clear();
    clearDetails();
    const qint32 formId = cmbFormType->currentData().toInt();
    QString info;
    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries.at(i);
        // Entries deleted by KillClicked have an empty path and are skipped. Their slots stay, so
        // stored indices keep pointing at the right entries.
        if (e.path.isEmpty() || e.formId != formId)
            continue;
        auto* item = new QListWidgetItem(QFileInfo(e.path).completeBaseName(), lstTemplates);
        // The item stores its index in m_entries rather than a row number, because rows shift when
        // items are removed.
        item->setData(Qt::UserRole, i);
        info = e.changeNotes;
    }
    if (lstTemplates->count() > 0) {
        lstTemplates->setCurrentRow(0);
        templateChosen();
        cmdLoad->setEnabled(true);
        // Load is available for any listed template; Delete also needs a modifiable document.
        cmdKill->setEnabled(canModify());
    } else {
        cmdLoad->setEnabled(false);
        cmdKill->setEnabled(false);
    }
    // Left empty when the form has no template left.
    lblFormInfo->setText(info);
}

void frmTemplateLoad::templateChosen()
{
    QListWidgetItem* item = lstTemplates->currentItem();
    if (!item)
        return;
    // The buttons are enabled and the path recorded before the header is read, so a template whose
    // header cannot be read can still be loaded or deleted.
    cmdLoad->setEnabled(true);
    cmdKill->setEnabled(canModify());
    const Entry& e = m_entries.at(item->data(Qt::UserRole).toInt());
    m_selectedPath = e.path;
    clsDataCollection header;
    if (!loadHeader(e.path, header))
        return;
    try {
        // Form id and version come from the template's header, not from the entry, and are
        // compared with the local forms here and in LoadClicked.
        m_selectedFormId = header.Item(QStringLiteral("0"), true, 0).toInt();
        txBezeichnung->setText(header.Item(QStringLiteral("1"), true, QString()).toString());
        txBeschreibung->setText(header.Item(QStringLiteral("2"), true, QString()).toString());
        txHinweis->setText(header.Item(QStringLiteral("3"), true, QString()).toString());
        txMadeBy->setText(header.Item(QStringLiteral("4"), true, QString()).toString());
        const QDateTime saved = header.Item(QStringLiteral("5"), true, QDateTime()).toDateTime();
        lblDate->setText(QStringLiteral("Vorlage erzeugt am ") + saved.toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                         + QStringLiteral(" h"));
        // Stored without sign before it is compared with local versions.
        m_selectedVersion = qAbs(header.Item(QStringLiteral("6"), true, 0).toInt());
    } catch (const platform::RuntimeError&) {
        return;
    }
    const LocalFormEntry* local = localForm(m_selectedFormId);
    lblVersionsHinweis->setText(
        local && local->Header.Version == m_selectedVersion
            ? QStringLiteral("Die Vorlage entspricht der zur Zeit auf dem Client verfügbaren Originalversion.")
            : QStringLiteral("Die Vorlage wird bei Verwendung automatisch an die aktuelle Version angepasst."));
}

void frmTemplateLoad::KillClicked()
{
    QListWidgetItem* item = lstTemplates->currentItem();
    if (!item)
        return;
    // The entry index is taken from the item's stored data before the confirmation prompt.
    const int entry = item->data(Qt::UserRole).toInt();
    if (platform::MsgBox(QStringLiteral("Sind Sie sicher, dass Sie die Vorlage \"") + item->text()
                             + QStringLiteral("\" löschen möchten?"),
                         platform::vbYesNo | platform::vbQuestion, QStringLiteral("Vorlage löschen"))
        != platform::vbYes)
        return;
    // What another member of the folder's group put at the template's name
    // since it was listed (a link, a pipe, a folder) is not the user's to delete.
    if (platform::SafeFile::removeFile(m_entries.at(entry).path) != platform::SafeFile::Found::File) {
        platform::MsgBox(QStringLiteral("Die Vorlage \"") + item->text() + QStringLiteral("\" konnte nicht gelöscht werden."),
                         platform::vbExclamation, QStringLiteral("Vorlage löschen"));
        return;
    }
    // The entry is blanked instead of removed, because other items hold indices into m_entries;
    // the empty path keeps formChosen from listing it again.
    m_entries[entry].path.clear();
    m_entries[entry].formId = 0;
    m_selectedPath.clear();
    {
        // Blocked so that removing the current item does not select the next row and fill the
        // details cleared below; afterwards nothing is chosen.
        const QSignalBlocker block(lstTemplates);
        delete lstTemplates->takeItem(lstTemplates->row(item));
        lstTemplates->setCurrentRow(-1);
    }
    lblFormInfo->clear();
    clearDetails();
    lblVersionsHinweis->clear();
    // Removing the current form from the box makes another one current, and the box's signal then
    // runs formChosen for it.
    if (lstTemplates->count() == 0)
        cmbFormType->removeItem(cmbFormType->currentIndex());
}

bool frmTemplateLoad::adapt(qint32 localVersion, qint32 publisher)
{
    QMBPdf* pdf = engine();
    const ScopedTempFile data;
    // Part 2 of the template holds the field data, read into the form that LoadClicked just
    // opened. Any failure up to here returns false, and nothing is rewritten.
    if (data.path().isEmpty() || FVF().FileExtractSerial(m_selectedPath, 2, data.path()) != 0
        || !pdf->DocReadFieldsFromFile(data.path(), true, QStringLiteral("Vorlage wird aktualisiert ...")))
        return false;

    clsDataCollection header;
    if (!loadHeader(m_selectedPath, header))
        return false;
    // The header now records the local version, so the next load of this template finds the
    // versions equal.
    header.Add(localVersion, QStringLiteral("6"));
    // Same sign rule as the publisher check in findTemplates: negative when IssuerNumber is below
    // 1.
    const qint32 signedPublisher = IssuerNumber < 1 ? -qAbs(publisher) : qAbs(publisher);
    const QString tag = QStringLiteral("Template001|%1|%2|%3").arg(m_selectedFormId).arg(localVersion).arg(signedPublisher);

    // The new template is built aside and replaces the old one only when all
    // three parts are in it.
    const ScopedTempFile headerFile;
    const ScopedTempFile form = tempFileEndingWith(QStringLiteral(".fvf"));
    ScopedTempFile built;
    QFile::remove(built.path());
    // Parts are combined in order: the header with the tag, then the data, then the form saved
    // from the engine, giving the three parts LoadClicked counts. The chain stops at the first
    // failure.
    const bool complete = header.Save(headerFile.path()) == 0 && FVF().FilesCombineSerial(headerFile.path(), built.path(), tag) == 0
        && FVF().FilesCombineSerial(data.path(), built.path(), QString()) == 0
        && pdf->docSaveTo(form.path(), QString()) && FVF().FilesCombineSerial(form.path(), built.path(), QString()) == 0;
    // Only a complete build replaces the template, through AtomicFile; otherwise the old file
    // stays as it was.
    if (complete)
        platform::AtomicFile::copyFile(built.path(), m_selectedPath);
    // A template that cannot be rewritten leaves the form open with its data.
    return true;
}

void frmTemplateLoad::LoadClicked()
{
    QMBPdf* pdf = engine();
    if (!lstTemplates->currentItem() || m_selectedPath.isEmpty() || !pdf)
        return;
    const platform::BusyPointer busy(Qt::BusyCursor);

    bool equal = false;
    qint32 publisher = 0;
    // Example: local entries for the chosen id with versions 3 and 4 and a template of version 3
    // end with equal false. equal is true only when every local entry for the id matches, and
    // publisher comes from the last entry looked at.
    for (const LocalFormEntry& e : LocalForms) {
        if (e.Header.FormId != m_selectedFormId)
            continue;
        publisher = qAbs(e.Header.PublisherId);
        equal = e.Header.Version == m_selectedVersion;
        if (!equal)
            break;
    }
    // Counts the parts in the template's serial file; adapt builds three: header, data and form.
    const int parts = FVF().FilesInSerialCount(m_selectedPath);
    bool loaded = false;
    // Adapting needs a modifiable document. Without one, a template with at least three parts
    // opens unchanged even when its version differs.
    if ((parts < 3 || !equal) && canModify()) {
        const qint32 chosenForm = cmbFormType->currentData().toInt();
        // The local form is found through the first forms-list row whose form matches the one
        // chosen in the box.
        for (const FormsListRow& row : MainWindow::formsList().FormsListRows()) {
            if (row.index < 0 || row.index >= LocalForms.size() || LocalForms.at(row.index).Header.FormId != chosenForm)
                continue;
            const LocalFormEntry local = LocalForms.at(row.index);
            QString file = local.FilePath;
            // The local form is opened first so that adapt reads the template's data into it.
            MainWindow::currentForm().LoadForm(file, true);
            hide();
            if (adapt(qAbs(local.Header.Version), publisher)) {
                loaded = true;
            } else {
                platform::MsgBox(QStringLiteral("Die Daten der Vorlage sind beschädigt und wurden nicht übernommen."),
                                 platform::vbExclamation, QStringLiteral("Vorlage öffnen"));
            }
            // Runs after a failed adapt too, so the opened local form is shown either way.
            pdf->DocVisible(true);
            break;
        }
    } else {
        // Fewer than three parts reach this branch only when the document cannot be modified.
        if (parts <= 2) {
            platform::MsgBox(QStringLiteral("Dies ist keine gültige Vorlage"), platform::vbExclamation,
                             QStringLiteral("Ungültige Vorlage"));
            reject();
            return;
        }
        hide();
        // The stored form opens from a working copy of the run, removed with
        // the run's other temporary files.
        QString copy = FVF().CreateTempFileAuto() + QStringLiteral(".fvf");
        FVF().TempFileListAdd(copy);
        // Part 3 is the stored form. When extraction fails, nothing is loaded, and the window
        // still closes through accept below.
        if (FVF().FileExtractSerial(m_selectedPath, 3, copy) == 0) {
            MainWindow::currentForm().LoadForm(copy, true);
            pdf->DocVisible(true);
            loaded = true;
        }
    }
    if (loaded) {
        // The document's last file name is emptied, and the caption names the template, taken from
        // the details field.
        pdf->docLastFileName(QString());
        MainWindow::frame().Caption(ProgramName + QStringLiteral(" - [Vorlage ") + txBezeichnung->text()
                                      + QStringLiteral("]"));
    }
    // Every path except the invalid-template case ends here, whether or not a form was loaded.
    accept();
}

void frmTemplateLoad::help()
{
    const QVariant address = cmdHelpTemplates->property("Tag");
    if (address.toString().isEmpty())
        return;
    // Opens above the window: hiding it would end its modal loop.
    modMain::ShowWebPage(address, QStringLiteral("Hilfe zu Formularvorlagen"), 1, true, false);
}
