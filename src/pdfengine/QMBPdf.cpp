/*
 * Builds and tears down the form engine's viewer objects, reports its errors and counts the pages
 * of the open document. The viewer objects come from a factory installed for the whole run, or
 * from the real viewer classes when none is installed. Each error goes through ReportAcroError.
 * While HeldReports is set, reports are queued there for GiveReport. Otherwise a report sets
 * LastErrorNumber and LastErrorText and raises AcroError at once, so listeners read the same
 * number and text the members keep.
 */
#include "pdfengine/QMBPdf.h"

#include "datastore/modFileOperationsPart2.h"
#include "platform/EventPump.h"
#include "platform/RunObjects.h"
#include "startup/MainWindowRoles.h"
#include "startup/SupportReport.h"
#include "startup/cCommonDialog.h"
#include "startup/frmStart.h"
#include "startup/modLog.h"
#include "startup/modMain.h"
#include "viewer/JsBridge.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPage.h"
#include "viewer/ViewerPageView.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

namespace {

// The engines' factory of the run; null: the real viewer objects.
struct EngineFactory {
    QMBPdf::ViewerFactory* installed = nullptr;
};

// The factory lives in a run object, so it applies to every engine instance of the run.
QMBPdf::ViewerFactory* factory()
{
    return platform::runObject<EngineFactory>().installed;
}

} // namespace

QMBPdf::QMBPdf(QObject* parent)
    : QObject(parent)
{
}

QMBPdf::~QMBPdf()
{
    // The document window goes first: it still shows the working copy.
    AcroJSO.reset();
    AcroPDPage.reset();
    AcroPageView.reset();
    AcroPDDoc.reset();
    AcroAVDoc.reset();
    // The working copy is deleted only after all viewer objects are released.
    RemoveWorkingCopy();
}

void QMBPdf::setViewerFactory(ViewerFactory* f)
{
    // The caller keeps the factory alive; a null factory brings back the real viewer objects.
    platform::runObject<EngineFactory>().installed = f;
}

void QMBPdf::Initialize(QWidget* pCont)
{
    const platform::RunGuard run;
    Container = pCont;
    // The start shows its progress in its splash; a restart while the program
    // runs leaves no splash of its own behind.
    const bool splashShown = frmStart::Instance() != nullptr;
    frmStart::StartText(QStringLiteral("PDF-Viewer-Verbindung startet ..."));

    // The failure of the first object stays in force when the second is made,
    // so a viewer that cannot start is reported twice.
    bool failed = false;
    // A factory that cannot make the object gives none; nothing here raises.
    ViewerFactory* const installed = factory();
    // A factory may return null to simulate a viewer object that cannot be created.
    AcroAVDoc = installed ? installed->createAVDoc() : std::make_unique<viewer::ViewerAVDoc>();
    if (!AcroAVDoc) {
        failed = true;
        const QString crlf = QStringLiteral("\r\n");
        // The first report carries the repair hint, the support phone and mail from the
        // configuration, and a trailing "Fehlernummer: ". Code 1000 becomes error number 81000.
        ReportAcroError(1000,
                        crlf + crlf
                            + QStringLiteral("Unter Info->Programminformationen können Sie einen automatischen "
                                             "Reparaturversuch ausführen. Sollte dieser Fehler danach erneut "
                                             "auftreten, versuchen Sie bitten den unten stehenden Lösungsansatz "
                                             "oder wenden Sie sich bitte an den Support unter ")
                            + modFileOperationsPart2::configText(ConfigItem::SupportPhone) + QStringLiteral(" oder ")
                            + modFileOperationsPart2::configText(ConfigItem::SupportMail) + QStringLiteral(".") + crlf
                            + crlf + QStringLiteral("Fehlernummer: "));
    }

    frmStart::StartText(QStringLiteral("PDF-Viewer-Komponenten laden ..."));
    // Pending events run between the status texts, before the second viewer object is made.
    run.letEventsRun();

    AcroApp = installed ? installed->createApp() : std::make_unique<viewer::ViewerApp>();
    // Here a failure only sets the flag; the report below follows either failure, without the
    // detail.
    if (!AcroApp)
        failed = true;
    if (failed)
        ReportAcroError(1000);

    frmStart::StartText(QStringLiteral("PDF-Viewer startet ..."));
    // A splash that existed before the call is left to the start; one only this call needed is
    // unloaded.
    if (!splashShown)
        frmStart::Unload();
}

QString QMBPdf::AcroErrorText(qint32 code)
{
    // The table is built once. Codes not in it give an empty text through value().
    static const QHash<qint32, QString> table{
        {1, QStringLiteral("Ungültige Feldnummer")},
        {100, QStringLiteral("Datei wurde nicht geladen:")},
        {101, QStringLiteral("Datei wurde nicht gefunden:")},
        {130, QStringLiteral("Datei darf nicht in das Formularverzeichnis gespeichert werden:")},
        {150, QStringLiteral("Ungültiges Passwort. Dies ist kann auf einen Lesefehler in der Datei zurück zu führen "
                             "sein. Bitte erstellen Sie die Datei neu.")},
        {151, QStringLiteral("Diese Datei kann nicht durch ein Passwort geschützt werden")},
        {200, QStringLiteral("Fehler beim Drucken")},
        {1000, QStringLiteral("PDF-Viewer-Objekte konnten nicht gestartet werden. Bitte klicken Sie unter Menüpunkt "
                              "INFO-Programminformationen die Taste [PDF-Viewer-Verbindung reparieren] und stellen "
                              "Sie sicher, dass nicht mehrere PDF-Viewer-Versionen parallel installiert sind.")},
        {1001, QStringLiteral("Dokument konnte nicht gestartet werden")},
        {2000, QStringLiteral("Zugriff auf das Dokument ist nicht möglich")},
        {2001, QStringLiteral("Das Dokument wurde gesperrt und kann nicht geöffnet werden")},
        {3001, QStringLiteral("Schwerwiegender Fehler beim Speichern einer Systemdatei")},
    };
    return table.value(code);
}

void QMBPdf::ReportAcroError(qint32 code, const QString& detail)
{
    // During docOpen's preparation a report is only queued, with tempFolderFull false. Nothing is
    // set or raised until it is given.
    if (HeldReports) {
        HeldReports->push_back({code, detail, false});
        return;
    }
    QString text = AcroErrorText(code);
    // Only blanks count as empty here; a detail of line breaks is still appended.
    bool blank = true;
    for (QChar c : detail) {
        if (c != QLatin1Char(' ')) {
            blank = false;
            break;
        }
    }
    if (!blank)
        text += QStringLiteral("\r\n") + detail;
    // Every number is offset by 80000. For example, code 101 gives 80101, and the text gets the
    // detail on a new line.
    LastErrorNumber = code + 80000;
    LastErrorText = text;
    Q_EMIT AcroError(LastErrorNumber, LastErrorText);
}

qint32 QMBPdf::docGetNumPages()
{
    // A count of 1 or more cached at open wins. A cache of 0 falls through to the viewer objects.
    if (PageCountCache >= 1)
        return PageCountCache;
    if (AcroPDDoc) {
        // A PDDoc that answers 0 pages is not trusted, so the page view is tried next.
        if (const int n = AcroPDDoc->GetNumPages(); n != 0)
            return n;
    }
    if (AcroPageView) {
        const int current = AcroPageView->GetPageNum();
        // Going to page 90000 leaves the view on its last page. Pages count from 0, so on a 5-page
        // document it reads back 4, which gives 5. The view is then sent back to the page it
        // showed before.
        AcroPageView->Goto(90000);
        const int pages = AcroPageView->GetPageNum() + 1;
        AcroPageView->Goto(current);
        return pages;
    }
    // With neither a PDDoc nor a page view, the count is 0.
    return 0;
}
