#include "mainwindow/mdfMain.h"

#include "clientui/LoginValues.h"
#include "datastore/BinaryRecord.h"
#include "datastore/CopyBooking.h"
#include "datastore/FormCounterList.h"
#include "datastore/StoreLock.h"
#include "datastore/TransferRecords.h"
#include "datastore/UserRecord.h"
#include "datastore/clsFVF.h"
#include "datastore/modFileOperations.h"
#include "formscounter/FormsCounterControl.h"
#include "pdfengine/QMBPdf.h"
#include "pdfengine/frmPDFMaker.h"
#include "pdfengine/frmPrint.h"
#include "platform/CaughtError.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "startup/modLog.h"
#include "viewer/ViewerPrinting.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QToolButton>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdlib>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {

const QString kNotBoughtTitle = QStringLiteral("Drucken nicht möglich");
const QString kNotBought = QStringLiteral("Dieses Formular haben Sie noch nicht gekauft.");
const QString kUsedUp = QStringLiteral(
    "Dieses Formular haben Sie aufgebraucht. Bitte bestellen Sie nach, damit ein Ausdruck wieder möglich ist.");
const QString kNoRecord = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant sie nicht vorab im Datenordner festhalten kann "
    "(Datenträger voll oder schreibgeschützt). Es wurde nichts ausgegeben und nichts gebucht.");
const QString kPdfNotPossibleTitle = QStringLiteral("PDF-Ausgabe nicht möglich");
const QString kNoCopiesForOutput = QStringLiteral(
    "Die Ausgabe kann nicht beginnen: Die bezahlten Exemplare dieses Formulars reichen nicht mehr aus: Auf diesem PC "
    "sind noch %1 verfügbar. Die übrigen wurden inzwischen verbraucht, auch von einem anderen Programm im selben "
    "Datenordner. Es wurde nichts ausgegeben und nichts gebucht.");
const QString kNotSavedAhead = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant den Verbrauch nicht vorab im Datenordner speichern kann "
    "(Datenträger voll, schreibgeschützt oder die Datei gerade nicht lesbar). Es wurde nichts ausgegeben und nichts "
    "gebucht.");
// Every store write passes through the temp folder: when that is the full
// one, the data folder is not to blame.
QString savedAheadFailure(const QString& dataFolderText)
{
    if (!TempFolderTheFullOne())
        return dataFolderText;
    return QStringLiteral("Die Ausgabe kann nicht beginnen: ") + TempFolderFailureText()
        + QStringLiteral("\r\n\r\nEs wurde nichts ausgegeben und nichts gebucht.");
}

const QString kNoRecordAtPlaces = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant sie nicht vorab im Datenordner festhalten kann: An der Stelle "
    "des Ordners „%1“ steht kein Ordner, sondern %2. Das kann ein anderer Benutzer oder ein anderes Programm dorthin "
    "gelegt haben, das den gemeinsamen Datenordner mitbenutzt. Bitte lassen Sie diesen Eintrag von der Person "
    "entfernen, die den Datenordner betreut. Es wurde nichts ausgegeben und nichts gebucht.");
const QString kNoRecordUnreached = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant sie nicht vorab im Datenordner festhalten kann: Den Ordner "
    "„%1“ kann es nicht benutzen. Bitte lassen Sie den Datenordner von der Person prüfen, die ihn betreut. Es wurde "
    "nichts ausgegeben und nichts gebucht.");
const QString kNoRecordFile = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant sie nicht vorab im Datenordner festhalten kann: An der Stelle "
    "der Datei „%1“ steht nicht die Datei des Programms, sondern %2. Das kann ein anderer Benutzer oder ein anderes "
    "Programm dorthin gelegt haben, das den gemeinsamen Datenordner mitbenutzt. Bitte lassen Sie diesen Eintrag von "
    "der Person entfernen, die den Datenordner betreut. Es wurde nichts ausgegeben und nichts gebucht.");
const QString kNoRecordLock = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant sie nicht vorab im Datenordner festhalten kann. Es wurde nichts "
    "ausgegeben und nichts gebucht.\r\n\r\n%1");

// Why the output's record could not be written, as it stands now: a folder
// of the data folder that another user's entry keeps from the program,
// something else at the record file's name, the outputs' lock not taken,
// else the disk or the temp folder.
QString noRecordText()
{
    for (const QString& place : platform::Folders::unusableAt(DataPath)) {
        struct stat st {};
        if (!platform::SafeFile::statEntry(place, &st))
            return kNoRecordUnreached.arg(QDir::toNativeSeparators(place));
        if (!S_ISDIR(st.st_mode))
            return kNoRecordAtPlaces.arg(QDir::toNativeSeparators(place), platform::SafeFile::kindInWords(st.st_mode));
    }
    struct stat st {};
    if (platform::SafeFile::statEntry(OutputRecords::File(), &st) && !S_ISREG(st.st_mode))
        return kNoRecordFile.arg(QDir::toNativeSeparators(OutputRecords::File()),
                                 platform::SafeFile::kindInWords(st.st_mode));
    const StoreLock look(OutputRecords::File(), 0);
    if (!look.held())
        return kNoRecordLock.arg(look.refusal().text());
    return savedAheadFailure(kNoRecord);
}

// The lock's own words follow: what keeps the counters' file from this
// program, checked as the box is shown.
const QString kListRefused = QStringLiteral(
    "Die Ausgabe kann nicht beginnen. Es wurde nichts ausgegeben und nichts gebucht.\r\n\r\n%1");
const QString kNotBookedAhead = QStringLiteral(
    "Die Ausgabe kann nicht beginnen, weil Ferrovant den Verbrauch nicht buchen kann. Es wurde nichts ausgegeben und "
    "nichts gebucht.");
const QString kNotGivenBack = QStringLiteral(
    "Die nicht ausgegebenen Exemplare konnten noch nicht zurückgebucht werden. Ferrovant holt das nach, spätestens "
    "beim nächsten Programmstart.");
const QString kSettledElsewhere = QStringLiteral(
    "Diese Ausgabe wurde inzwischen von einem anderen Programm abgeschlossen, das dieses Programm für beendet "
    "hielt (zum Beispiel nach einem Ruhezustand des Computers). Ferrovant hat danach nichts mehr ausgegeben und "
    "nichts zurückgebucht: Die Formularzähler zeigen den Stand nach diesem Abschluss.");
const QString kSettledDuringHandOff = QStringLiteral(
    "Diese Ausgabe wurde inzwischen von einem anderen Programm abgeschlossen, das dieses Programm für beendet "
    "hielt (zum Beispiel nach einem Ruhezustand des Computers). Der Ausdruck, den Ferrovant in diesem Moment an den "
    "Drucker übergab, ist noch erschienen und wurde nicht gebucht. Danach hat Ferrovant nichts mehr ausgegeben und "
    "nichts zurückgebucht: Die Formularzähler zeigen den Stand nach diesem Abschluss.");
const QString kUndecided = QStringLiteral(
    "Die Aufzeichnung dieser Ausgabe ging mit einer beschädigten oder ersetzten Datei im Datenordner verloren, und "
    "ob ein anderes Programm sie inzwischen abgeschlossen hat, lässt sich nicht mehr feststellen. Ferrovant hat "
    "danach nichts mehr ausgegeben und nichts zurückgebucht. Was nicht ausgegeben wurde, bucht der nächste "
    "Programmstart nach dem Ende dieses Programms anhand der Formularzähler zurück.");
const QString kNoLongerOnRecord = QStringLiteral(
    "Die Ausgabe kann nicht beginnen: Ihre Aufzeichnung ging mit einer beschädigten oder ersetzten Datei im "
    "Datenordner verloren. Es wurde nichts ausgegeben und nichts gebucht. Bitte versuchen Sie es noch einmal.");
const QString kNotSavedAtClose =
    QStringLiteral("Der Verbrauch folgender Formulare konnte nicht gespeichert werden:");
const QString kDeliveryNotSavedAtClose =
    QStringLiteral("Die Lieferung folgender Formulare konnte nicht gespeichert werden:");
const QString kMoveNotSavedAtClose =
    QStringLiteral("Das Verschieben folgender Formulare in das Kontingent konnte nicht gespeichert werden:");
const QString kTransfersComeBack =
    QStringLiteral("Lieferungen und Verschiebungen gehen nicht verloren: Ferrovant gleicht sie beim nächsten Start "
                   "nach der Anmeldung mit dem Formularserver ab.");

const QString kMarkMissingTitle = QStringLiteral("Ausgabe nicht möglich");
const QString kMarkMissing = QStringLiteral(
    "Der Vermerk „Probedruck“ konnte nach der letzten Ausgabe nicht wieder in dieses Formular gesetzt werden. "
    "Bitte öffnen Sie das Formular neu, zum Beispiel mit einem Klick in der Formularliste; danach können Sie es "
    "wieder drucken oder als PDF ausgeben. Es wurde nichts ausgegeben und nichts gebucht.");
const QString kMarkNotHidden = QStringLiteral(
    "Der Vermerk „Probedruck“ ließ sich für die bezahlte Ausgabe nicht ausblenden. Es wurde nichts ausgegeben "
    "und nichts gebucht. Bitte öffnen Sie das Formular neu und versuchen Sie es noch einmal.");

// Switching the marks is no change of the user's: an unchanged form stays
// unchanged, so closing it after a print asks nothing.
bool printingFormModified(QMBPdf& engine)
{
    try {
        return engine.docModified();
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
        return true;
    }
}

void printingKeepUnmodified(QMBPdf& engine, bool wasModified)
{
    try {
        if (!wasModified && engine.DocIsLoaded())
            engine.docClearFlagsAll(0);
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// The watermark is hidden only for the paid output: every way out of the run
// shows it again, so a printout made elsewhere carries it.
class WatermarkHidden {
public:
    WatermarkHidden(mdfMain& window, QMBPdf& engine, bool (mdfMain::*hide)(), bool (mdfMain::*restore)())
        : m_window(window)
        , m_engine(engine)
        , m_restore(restore)
        , m_wasModified(printingFormModified(engine))
        , m_file(engine.docLastFileName())
    {
        m_markGone = (m_window.*hide)();
    }
    /// False where the form's mark still shows: a paid output must not leave so.
    bool markGone() const { return m_markGone; }
    ~WatermarkHidden() { restore(); }
    WatermarkHidden(const WatermarkHidden&) = delete;
    WatermarkHidden& operator=(const WatermarkHidden&) = delete;
    void restore()
    {
        if (!std::exchange(m_hidden, false))
            return;
        // A form shown or closed meanwhile is not the run's: the run's own
        // is gone from the window, and a load of it sets its mark anew. (A
        // PDF output reopens the run's form from a copy under its own name.)
        if (!m_engine.DocIsLoaded() || m_engine.docLastFileName() != m_file)
            return;
        (m_window.*m_restore)();
        printingKeepUnmodified(m_engine, m_wasModified);
    }

private:
    mdfMain& m_window;
    QMBPdf& m_engine;
    bool (mdfMain::*m_restore)();
    bool m_hidden = true;
    bool m_wasModified = true;
    bool m_markGone = true;
    QString m_file;
};

// The PDF window's check before it writes, answered by the output's steps.
template <class Check>
class OutputCheckOf final : public frmPDFMaker::OutputCheck {
public:
    explicit OutputCheckOf(Check check)
        : m_check(std::move(check))
    {
    }

    bool mayWrite(const QString& pdfFile) override { return m_check(pdfFile); }

private:
    Check m_check;
};

} // namespace

void mdfMain::mDrucken_Click()
{
    PrintCurrentForm(true);
}

bool mdfMain::HideProbedruck()
{
    // A form without the mark, or one the viewer keeps from changes, prints
    // as it is; a mark that is there and stays shown would be paid for.
    try {
        if (!m_pdf->docCanModify())
            return true;
        m_pdf->docSetFieldDisplay_Hidden(QStringLiteral("N"));
        return m_pdf->docSetFieldDisplay_Hidden(QStringLiteral("Probedruck")) != QMBPdf::DisplayChange::NotSet;
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
        return !m_pdf->DocIsLoaded();
    }
}

bool mdfMain::RestoreProbedruck()
{
    // A form without the mark has nothing to put back; one whose mark stays
    // hidden is owed it until a later try or a new load sets it.
    bool restored = true;
    try {
        if (m_pdf->docCanModify()) {
            m_pdf->docSetFieldDisplay_Hidden(QStringLiteral("N"));
            restored = m_pdf->docSetFieldDisplay_NoView(QStringLiteral("Probedruck"))
                != QMBPdf::DisplayChange::NotSet;
        }
    } catch (const platform::RuntimeError& e) {
        platform::logCaught(e, Q_FUNC_INFO);
        restored = !m_pdf->DocIsLoaded();
    }
    if (!restored)
        qWarning("Der Vermerk \"Probedruck\" von %s ist nach der Ausgabe nicht wieder gesetzt",
                 qPrintable(m_currentDocFile));
    m_shown.probedruckOwed = !restored;
    return restored;
}

void mdfMain::PrintCurrentForm(bool ForPrint)
{
    const platform::RunGuard run;
    // Nothing to print or book without a form; the commands are off then, but
    // a shortcut or a direct call can still arrive.
    if (!m_pdf->DocIsLoaded())
        return;
    // A mark an earlier run could not put back is tried again first; while
    // it cannot be set nothing of the form goes out, paid or not, until a new
    // load of the form brings it back.
    if (m_shown.probedruckOwed) {
        const bool wasModified = printingFormModified(*m_pdf);
        const bool restored = RestoreProbedruck();
        printingKeepUnmodified(*m_pdf, wasModified);
        if (!restored) {
            platform::MsgBox(kMarkMissing, platform::vbExclamation, kMarkMissingTitle);
            return;
        }
    }
    OutputCurrentForm(ForPrint);
}

void mdfMain::OutputCurrentForm(bool ForPrint)
{
    const platform::RunGuard run;
    // The output commands are off while the run goes and decided anew
    // however it ends.
    struct Running {
        mdfMain& window;
        explicit Running(mdfMain& w)
            : window(w)
        {
            window.m_outputRunning = true;
            window.RefreshCommands();
        }
        ~Running()
        {
            window.m_outputLockWait.reset();
            window.m_outputRunning = false;
            window.RefreshCommands();
            // From the event loop, once the run has returned: a document shown
            // meanwhile in its place is not the one the user closed.
            if (const std::optional<QString> file = std::exchange(window.m_closeAfterOutput, std::nullopt)) {
                platform::RunGuard::whenIdle(window.m_pdf.get(), [&w = window, file = *file] {
                    if (w.m_shown.file == file)
                        w.msCloseDoc_Click();
                });
            }
        }
    } running(*this);
    const bool own = m_counter->PrivatePublic();
    const CopyBooking::List list = CopyBooking::listOf(own);
    // Paid or free is the shown document's, read now: the price of the form
    // this output is made of.
    const bool paid = m_shown.paid();
    const qint32 formId = m_shown.formId;
    m_outputSettledElsewhere = false;
    m_outputUndecided = false;
    m_printoutAfterSettlement = false;
    qint32 available = 0;
    if (paid) {
        // A list another program holds is waited for once in this output: a
        // wait that ran out before the dialog stops the output there, and the
        // booking, a give-back and the counter's refresh after it wait only
        // for what is left of the one bound.
        m_outputLockWait.emplace(StoreLock::DefaultWaitMs);
        {
            const StoreLock lock(list == CopyBooking::List::Shared ? modFileOperations::FormsStockFile()
                                                                   : modFileOperations::UsersFile());
            if (!lock.held()) {
                platform::MsgBox(kListRefused.arg(lock.refusal().text()), platform::vbExclamation,
                                 QStringLiteral("Ausgabe"));
                SetPDFPrintButton();
                return;
            }
            // Another program of the data folder may have used copies meanwhile.
            CopyBooking::Refresh(list);
        }
        const FormCounterRecord record = CopyBooking::Find(list, formId).value_or(FormCounterRecord {});
        if (record.PCCount < 1) {
            // The counter shows the count just read before the box speaks of it.
            RefreshCounterValues(formId);
            platform::MsgBox(record.TotalBought == 0 ? kNotBought : kUsedUp, platform::vbExclamation,
                             kNotBoughtTitle);
            SetPDFPrintButton();
            return;
        }
        available = record.PCCount;
    }

    // A paid output is on record before anything comes out, so a run that
    // ends during it (a kill, a signal) is booked at the next start from
    // what really came out. Without the record nothing is output.
    OutputRecords::Record output;
    output.list = list;
    output.UserID = own ? CurrentUserID() : 0;
    output.FormID = formId;
    output.kind = ForPrint ? OutputRecords::Kind::Print : OutputRecords::Kind::Pdf;
    if (paid && ForPrint && !BeginOutput(output)) {
        SetPDFPrintButton();
        return;
    }

    // Only a paid output, whose copies are booked before it goes out, leaves
    // without the mark: a free document (a form of price 0, a plain PDF, the
    // decrypted copy of a paid form opened as a file) prints with it.
    std::optional<WatermarkHidden> watermark;
    if (paid)
        watermark.emplace(*this, *m_pdf, &mdfMain::HideProbedruck, &mdfMain::RestoreProbedruck);
    if (watermark && !watermark->markGone()) {
        DropOutput();
        watermark->restore();
        platform::MsgBox(kMarkNotHidden, platform::vbExclamation, kMarkMissingTitle);
        SetPDFPrintButton();
        return;
    }
    // Only what this run reports is booked, whatever the dialog's result:
    // an abort after a paid print has used that print.
    m_printedOriginals = 0;
    if (ForPrint) {
        try {
            m_pdf->docPrintDialog(available, m_shown.copiesPerPrint(), 1,
                                  QStringLiteral("\r\nAuswahl von Einstellungen und Start des Drucks"),
                                  QStringLiteral("Drucken"), 0, false, false, QStringLiteral("&Drucken"), true, 0, 0,
                                  true, 0, 0, false, false, 0, 0, QString(), QString());
        } catch (const platform::RuntimeError& e) {
            // The printer chosen for printing is gone: nothing was printed.
            PDFqmb_AcroError(e.number(), e.description());
        }
    } else {
        OutputCheckOf check([this, output](const QString& pdfFile) mutable {
            output.Target = pdfFile;
            OutputRecords::NoteTargetBefore(output);
            return BeginOutput(output) && BookOutputAhead(1) && OutputStands();
        });
        frmPDFMaker maker(this);
        maker.setPaid(paid);
        if (paid)
            maker.setBeforeOutput(&check);
        maker.ShowModal();
        run.letEventsRun();
        if (maker.Aborted()) {
            // Nothing was written: a copy booked for it goes back.
            SettleOutput(0);
            SetPDFPrintButton();
            return;
        }
        m_printedOriginals = 1;
    }
    if (watermark)
        watermark->restore();
    const qint32 printed = m_printedOriginals;
    run.letEventsRun();

    if (paid && printed > 0) {
        // Booked before it went out; only what did not come out goes back.
        SettleOutput(printed);
        // What the store holds now, as the counter shows it: another program
        // of the data folder may have booked the form since the booking.
        CopyBooking::Refresh(list);
        const FormCounterRecord now = CopyBooking::Find(list, formId).value_or(FormCounterRecord {});
        // Shared copies leave the user record as the login left it, possibly
        // empty: the line names who printed.
        const qint32 user = CurrentUser().UserID != 0 ? CurrentUser().UserID : CurrentUserID();
        // A PDF output has its line from the window that wrote the file.
        if (ForPrint)
            modLog::WriteLog(modLog::logPrinted, user, formId, -1, now.PCCount, now.FormName, 0, 0, QString());
        // The counter shows the form the window shows by now.
        RefreshCounterValues(m_shown.formId);
    } else {
        // Nothing was used: what was booked for it goes back, and the form
        // prints as before the run, whichever way the dialog was left (the
        // run's end decides the commands again).
        SettleOutput(0);
        if (paid)
            RefreshCounterValues(m_shown.formId);
    }
    unsetCursor();
    run.letEventsRun();
    SetPDFPrintButton();
}

bool mdfMain::BookOutputAhead(qint32 copies)
{
    if (!m_outputInFlight)
        return false;
    OutputRecords::Record& output = *m_outputInFlight;
    const qint32 formId = output.FormID;
    const CopyBooking::List list = output.list;
    // The booking's date marks it in the list as well as its id.
    const double stamp = BinaryRecord::toOleDate(platform::now());
    output.BookedAhead = copies;
    output.BookingStamp = stamp;
    // Held from the note to the booking: a start that takes this run for gone
    // resolves its record under this lock, so it never finds the note without
    // the booking it announces (and gives back nothing for copies then taken).
    const StoreLock lock(OutputRecords::File());
    // On record before the booking: a run that ends after it gets back at the
    // next start what did not come out.
    OutputRecords::Standing standing = OutputRecords::Standing::Unknown;
    if (!lock.held() || !OutputRecords::Update(output, &standing)) {
        if (standing == OutputRecords::Standing::SettledElsewhere) {
            // Resolved by another program before anything was booked.
            m_outputSettledElsewhere = true;
            m_outputInFlight.reset();
            return false;
        }
        if (standing == OutputRecords::Standing::Undecided) {
            // Nothing booked yet: its record has nothing left to settle.
            DropOutput();
            platform::MsgBox(kNoLongerOnRecord, platform::vbExclamation, QStringLiteral("Ausgabe"));
            return false;
        }
        DropOutput();
        platform::MsgBox(noRecordText(), platform::vbExclamation, QStringLiteral("Ausgabe"));
        return false;
    }
    CopyBooking::Outcome booked;
    // Not confirmed after all (the file unreadable now): nothing is booked.
    booked.waits = true;
    try {
        OutputRecords::WhileStanding(output, [&](const OutputRecords::Held& held) {
            booked = CopyBooking::Book(list, formId, [copies, stamp, &held](FormCounterRecord& r) {
                r.PCCount -= copies;
                r.LastPrintDate = stamp;
                OutputRecords::NameInBooking(r, held);
            });
        });
    } catch (const platform::RuntimeError& e) {
        // No room for the form's record: nothing was booked.
        DropOutput();
        platform::MsgBox(kNotBookedAhead + QStringLiteral("\r\n\r\n") + e.description(), platform::vbExclamation);
        return false;
    }
    if (booked.refused) {
        // The list, read again under its lock, no longer holds the copies:
        // another program of the data folder used them.
        const bool pdf = output.kind == OutputRecords::Kind::Pdf;
        DropOutput();
        RefreshCounterValues(formId);
        platform::MsgBox(kNoCopiesForOutput.arg(std::max(booked.record.PCCount, 0)), platform::vbExclamation,
                         pdf ? kPdfNotPossibleTitle : kNotBoughtTitle);
        return false;
    }
    if (booked.waits) {
        // The list could not be locked or read again: nothing was booked.
        DropOutput();
        platform::MsgBox(booked.lockRefused ? kListRefused.arg(booked.lockRefused.text())
                                            : savedAheadFailure(kNotSavedAhead),
                         platform::vbExclamation,
                         QStringLiteral("Ausgabe"));
        return false;
    }
    if (!booked.saved) {
        // Copies used only in memory could be used by another program of the
        // data folder as well: they are taken back, nothing goes out.
        CopyBooking::Outcome back;
        back.waits = true;
        try {
            OutputRecords::WhileStanding(output, [&](const OutputRecords::Held& held) {
                back = CopyBooking::Book(list, formId, [copies, &held](FormCounterRecord& r) {
                    r.PCCount += copies;
                    OutputRecords::NameSettled(r, held);
                });
            });
        } catch (const platform::RuntimeError& e) {
            platform::logCaught(e, Q_FUNC_INFO);
        }
        // Taken back in memory (saved or not, the next write carries both):
        // the record goes. Not taken back: the booking ahead waits in memory
        // for a later write, and the record stays so that the next start gives
        // the copies back.
        if (back.saved || (!back.refused && !back.waits && back.record.FormID == formId))
            DropOutput();
        else
            m_outputInFlight.reset();
        RefreshCounterValues(formId);
        platform::MsgBox(savedAheadFailure(kNotSavedAhead), platform::vbExclamation, QStringLiteral("Ausgabe"));
        return false;
    }
    return true;
}

void mdfMain::SettleOutput(qint32 copiesOut)
{
    const auto settledElsewhere = [this] {
        m_outputInFlight.reset();
        const bool handedOver = std::exchange(m_printoutAfterSettlement, false);
        platform::MsgBox(std::exchange(m_outputUndecided, false) ? kUndecided
                             : handedOver                        ? kSettledDuringHandOff
                                                                 : kSettledElsewhere,
                         platform::vbExclamation, QStringLiteral("Ausgabe"));
    };
    if (std::exchange(m_outputSettledElsewhere, false)) {
        settledElsewhere();
        return;
    }
    if (!m_outputInFlight)
        return;
    const OutputRecords::Record output = *m_outputInFlight;
    const qint32 back = output.BookedAhead - std::min(output.BookedAhead, copiesOut);
    if (back <= 0) {
        DropOutput();
        return;
    }
    // Only while the record stands, and named as the output's settlement:
    // whoever gives back first, the copies come back once.
    switch (OutputRecords::GiveBack(output, back)) {
    case OutputRecords::GiveBackResult::Done: {
        // Booked ahead, not put out and given back: the log says where the
        // copies went, as it says where the used ones did.
        const FormCounterRecord now = CopyBooking::Find(output.list, output.FormID).value_or(FormCounterRecord {});
        const qint32 user = CurrentUser().UserID != 0 ? CurrentUser().UserID : CurrentUserID();
        modLog::WriteLog(modLog::logOutputGivenBack, user, output.FormID, back, now.PCCount, now.FormName, 0, 0,
                         QString());
        m_outputInFlight.reset();
        return;
    }
    case OutputRecords::GiveBackResult::SettledElsewhere:
        settledElsewhere();
        return;
    case OutputRecords::GiveBackResult::Undecided:
        m_outputUndecided = true;
        settledElsewhere();
        return;
    case OutputRecords::GiveBackResult::NotSaved:
        break;
    }
    // The record stays: the next start gives back what did not come out,
    // unless a later write brought the booking back to the file.
    m_outputInFlight.reset();
    platform::MsgBox(kNotGivenBack, platform::vbExclamation);
}

bool mdfMain::OutputStands()
{
    if (!m_outputInFlight)
        return false;
    switch (OutputRecords::Confirm(*m_outputInFlight)) {
    case OutputRecords::Standing::Stands:
        return true;
    case OutputRecords::Standing::Undecided:
        m_outputUndecided = true;
        [[fallthrough]];
    case OutputRecords::Standing::SettledElsewhere:
        m_outputSettledElsewhere = true;
        m_outputInFlight.reset();
        return false;
    case OutputRecords::Standing::Unknown:
        break;
    }
    return false;
}

bool mdfMain::BeginOutput(OutputRecords::Record record)
{
    if (!OutputRecords::Add(record)) {
        platform::MsgBox(noRecordText(), platform::vbExclamation, QStringLiteral("Ausgabe"));
        return false;
    }
    m_outputInFlight = record;
    return true;
}

void mdfMain::DropOutput()
{
    // A record that cannot be removed is resolved at the next start: a print
    // that used nothing and a PDF output that wrote nothing book nothing.
    if (m_outputInFlight)
        OutputRecords::Remove(m_outputInFlight->Id);
    m_outputInFlight.reset();
}

bool mdfMain::noteOrStop(bool handedOver)
{
    OutputRecords::Standing standing = OutputRecords::Standing::Unknown;
    if (OutputRecords::Update(*m_outputInFlight, &standing))
        return true;
    if (standing == OutputRecords::Standing::SettledElsewhere || standing == OutputRecords::Standing::Undecided) {
        m_outputSettledElsewhere = true;
        m_outputUndecided = standing == OutputRecords::Standing::Undecided;
        m_printoutAfterSettlement = handedOver;
        m_outputInFlight.reset();
    }
    m_pdf->docPrintingAbort();
    return false;
}

void mdfMain::PDFqmb_AcroPaidPrintHanding(qint32 PaidPrints, bool& mayGo)
{
    if (m_outputSettledElsewhere) {
        mayGo = false;
        return;
    }
    if (!m_outputInFlight || PaidPrints <= std::max(m_outputInFlight->Used, m_outputInFlight->Handing))
        return;
    m_outputInFlight->Handing = PaidPrints;
    // A printout into a file is told whole by that file at the next start;
    // one to a printer counts once the print system took it (Used).
    m_outputInFlight->Target = viewer::ViewerPrinting::outputFile();
    OutputRecords::NoteTargetBefore(*m_outputInFlight);
    // A printout that is not on record, or whose record another program
    // settled, is held back: the run stops before its hand-off.
    if (!noteOrStop(false))
        mayGo = false;
}

void mdfMain::PDFqmb_AcroPaidPrintsBooking(qint32 PaidPrints)
{
    if (!m_outputInFlight || PaidPrints <= 0)
        return;
    if (!BookOutputAhead(PaidPrints))
        m_pdf->docPrintingAbort();
}

void mdfMain::PDFqmb_AcroPaidPrintsHanded(qint32 PaidPrints)
{
    if (!m_outputInFlight || PaidPrints <= m_outputInFlight->Used)
        return;
    m_outputInFlight->Used = PaidPrints;
    // A print that can no longer be recorded stops after this printout,
    // which the run's end still books.
    noteOrStop(true);
}

void mdfMain::PDFqmb_AcroPaidPrintoutNext()
{
    if (m_outputSettledElsewhere || (m_outputInFlight && !OutputStands()))
        m_pdf->docPrintingAbort();
}

bool mdfMain::IsCompleteFlatPdf(const QString& file)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(file).constData());
        if (QPDFPageDocumentHelper(pdf).getAllPages().empty())
            return false;
        return QPDFAcroFormDocumentHelper(pdf).getFormFields().empty();
    } catch (const std::exception&) {
        return false;
    }
}

void mdfMain::ResolveOutputsLeftOver()
{
    OutputRecords::AtStart found;
    OutputRecords::ResolveLeftOver(&mdfMain::IsCompleteFlatPdf, &found);
    if (found.gone)
        platform::MsgBox(OutputRecords::GoneText(), platform::vbExclamation, QStringLiteral("Datendatei fehlt"));
    if (found.older)
        platform::MsgBox(OutputRecords::OlderText(found.olderDone.size(), found.olderUnclear), platform::vbExclamation,
                         QStringLiteral("Ältere Datendatei"));
    if (!found.told.isEmpty())
        platform::MsgBox(leftOverSettledText(found.told), platform::vbInformation,
                         QStringLiteral("Ausgabe abgeschlossen"));
}

namespace {

// The form's name as its list holds it; its number where the list does not.
QString formNameOf(const OutputRecords::Record& r)
{
    const FormCounterList* list = CopyBooking::ListInMemory(r.list, r.UserID);
    if (list) {
        for (const FormCounterRecord& c : list->Items) {
            if (c.FormID == r.FormID && !c.FormName.trimmed().isEmpty())
                return c.FormName.trimmed();
        }
    }
    return QString::number(r.FormID);
}

QString copiesText(qint32 copies)
{
    return copies == 1 ? QStringLiteral("1 Exemplar") : QString::number(copies) + QStringLiteral(" Exemplare");
}

} // namespace

QString mdfMain::leftOverSettledText(const QList<OutputRecords::AtStart::Told>& told)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("Als Ferrovant zuletzt endete (etwa durch einen Absturz), war eine bezahlte Ausgabe "
                                  "nicht abgeschlossen. Ferrovant hat sie jetzt nach dem abgeschlossen, was "
                                  "tatsächlich herausgekommen ist:")
        + crlf;
    for (const OutputRecords::AtStart::Told& t : told) {
        const bool pdf = t.record.kind == OutputRecords::Kind::Pdf;
        text += crlf + (pdf ? QStringLiteral("PDF-Ausgabe") : QStringLiteral("Ausdruck"))
            + QStringLiteral(" des Formulars ") + formNameOf(t.record) + QStringLiteral(": ");
        if (t.outcome == OutputRecords::Outcome::GivenBack) {
            text += copiesText(t.copies)
                + (pdf ? QStringLiteral(", dessen PDF-Datei nicht vollständig geschrieben wurde")
                       : (t.copies == 1 ? QStringLiteral(", das nicht gedruckt wurde")
                                        : QStringLiteral(", die nicht gedruckt wurden")))
                + (t.copies == 1 ? QStringLiteral(", ist zurückgebucht.") : QStringLiteral(", sind zurückgebucht."));
        } else {
            text += pdf ? QStringLiteral("Die PDF-Datei ") + QDir::toNativeSeparators(t.record.Target)
                    + QStringLiteral(" wurde geschrieben; ") + copiesText(t.copies)
                    + QStringLiteral(" ist jetzt gebucht.")
                        : copiesText(t.copies)
                    + (t.copies == 1 ? QStringLiteral(" wurde gedruckt und ist jetzt gebucht.")
                                     : QStringLiteral(" wurden gedruckt und sind jetzt gebucht."));
        }
    }
    return text;
}

void mdfMain::PDFqmb_AcroPrintingAborted()
{
    m_printedOriginals = 0;
}

void mdfMain::PDFqmb_AcroPrintingFinished(qint32& Originals, qint32& Count)
{
    (void)Count;
    m_printedOriginals = Originals;
}

void mdfMain::msPrinterSelect_Click()
{
    frmPrint::ChooseProgramPrinter(this);
}

void mdfMain::BlockPrintAndOrder()
{
    // A deleted or locked account (status 1 to 49) neither prints nor orders:
    // the output commands' rule reads the status.
    RefreshCommands();
}

void mdfMain::SaveUnsavedBookingsAtClose()
{
    const bool saved = CopyBooking::SaveUnsaved();
    // Transfers whose booking reached the disk now are done with.
    TransferRecords::Settle();
    if (saved)
        return;
    platform::MsgBox(unsavedAtCloseText(CopyBooking::Unsaved()), platform::vbExclamation);
}

QString mdfMain::unsavedAtCloseText(const QList<CopyBooking::UnsavedForm>& forms)
{
    // A delivery or a move still has its transfer record on disk, which the
    // next start settles with the server; a print's use has nothing else.
    QString used, delivered, moved;
    for (const CopyBooking::UnsavedForm& form : forms) {
        const QString line = QStringLiteral("\r\n") + form.FormName + QStringLiteral(": ")
            + QString::number(form.PCCount) + QStringLiteral(" Exemplare verfügbar");
        const std::optional<TransferRecords::Kind> transfer =
            TransferRecords::UnsavedTransfer(form.list, form.UserID, form.FormID);
        if (!transfer)
            used += line;
        else if (*transfer == TransferRecords::Kind::Load)
            delivered += line;
        else
            moved += line;
    }
    QString text;
    const auto section = [&text](const QString& head, const QString& lines) {
        if (lines.isEmpty())
            return;
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += head + QStringLiteral("\r\n") + lines;
    };
    section(kNotSavedAtClose, used);
    section(kDeliveryNotSavedAtClose, delivered);
    section(kMoveNotSavedAtClose, moved);
    if (!delivered.isEmpty() || !moved.isEmpty())
        text += QStringLiteral("\r\n\r\n") + kTransfersComeBack;
    return text;
}
