// Viewer control: page size, zoom and pages, view mode, flags and document
// information, form and viewer versions, the viewer application and process.
#include "pdfengine/QMBPdf.h"

#include "datastore/BinaryRecord.h"
#include "pdfengine/BridgeAccess.h"
#include "pdfengine/VariantText.h"
#include "platform/RuntimeError.h"
#include "viewer/FieldValue.h"
#include "viewer/JsBridge.h"
#include "viewer/ViewerAVDoc.h"
#include "viewer/ViewerApp.h"
#include "viewer/ViewerPDDoc.h"
#include "viewer/ViewerPage.h"
#include "viewer/ViewerPageView.h"

#include <QLocale>
#include <QStringList>
#include <QWidget>

#include <limits>

using BridgeAccess::bridge;
using BridgeAccess::quietly;

namespace {

// A point is 1/72 inch and an inch 25.4 mm, so 595 points give about 209.9 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;
const QString kFullViewer = QStringLiteral("acrobat.exe");
const QString kReader = QStringLiteral("acrord32.exe");

// Where the viewer interface takes a 16-bit number, a larger one cannot be
// passed and the call does not happen.
bool fitsInt16(qint32 value)
{
    // Range -32768 to 32767: a zoom of 40000 is dropped without any call.
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

// The running viewer "program" is the in-process viewer: full viewer or reader
// by its identity; all empty while it does not run.
viewer::ViewerProcessInfo runningViewer()
{
    return viewer::ViewerApp::processInfo();
}

QString viewerFileName()
{
    return runningViewer().fileName.toLower();
}

double versionNumber(const QString& text)
{
    return viewer::FieldValue::leadingNumber(text);
}

// The form's own list of the viewer versions it was made for; empty when the
// form cannot tell.
QString madeForVersions(const std::shared_ptr<viewer::JsBridge>& jso)
{
    // The text is trimmed, so a list made only of whitespace counts as empty.
    return quietly<QString>([&] { return bridge(jso).call(QStringLiteral("GetMadeForVersion")).toString(); })
        .trimmed();
}

QStringList versionEntries(const QString& list)
{
    // "9; 8 ;7" gives "9", "8", "7"; an empty piece stays an empty entry.
    QStringList entries = list.split(QLatin1Char(';'));
    for (QString& e : entries)
        e = e.trimmed();
    return entries;
}

struct InfoKey {
    const char* lower;
    const char* number;
    const char* key;
};

// Each entry is matched either by its lower-case name or by its number; DocInfo walks the numbers
// 1 to 9 to list them all.
constexpr InfoKey kInfoKeys[] = {
    {"title", "1", "Title"},           {"author", "2", "Author"},   {"subject", "3", "Subject"},
    {"keywords", "4", "Keywords"},     {"creator", "5", "Creator"}, {"producer", "6", "Producer"},
    {"creationdate", "7", "CreationDate"}, {"moddate", "8", "ModDate"}, {"trapped", "9", "Trapped"},
};

// Matches case-insensitively; an unknown type gives an empty key.
QString infoKey(const QString& infoType)
{
    const QString t = infoType.toLower();
    for (const InfoKey& k : kInfoKeys) {
        if (t == QLatin1String(k.lower) || t == QLatin1String(k.number))
            return QLatin1String(k.key);
    }
    return {};
}

struct LanguageName {
    const char* code;
    const char* german;
    const char* english;
};

// Maps the viewer's language code to its German and English names.
constexpr LanguageName kLanguages[] = {
    {"DEU", "Deutsch", "German"},       {"ENU", "Englisch", "English"},
    {"ESP", "Spanisch", "Spanish"},     {"FRA", "Französisch", "French"},
    {"ITA", "Italienisch", "Italian"},  {"NLD", "Niederländisch", "Dutch"},
    {"SVE", "Schwedisch", "Swedish"},
};

// Two digits (or four) of a date text as a number; nothing when they are not digits.
bool digitsAt(const QString& text, qsizetype from, qsizetype count, int* out)
{
    // Fails when the text is too short or any character is not a digit: "0412" gives 412, "04a2"
    // gives nothing.
    if (from + count > text.size())
        return false;
    int v = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    *out = v;
    return true;
}

} // namespace

// --- page size ---------------------------------------------------------------------

double QMBPdf::PageWidthMm()
{
    // Without a page the size is 0; the viewer's size in points is kept in AcroSizePoint.
    if (!AcroPDPage)
        return 0;
    return quietly<double>([&] {
        AcroSizePoint = AcroPDPage->GetSize();
        return AcroSizePoint.x * kMmPerPoint;
    });
}

double QMBPdf::PageHeightMm()
{
    if (!AcroPDPage)
        return 0;
    return quietly<double>([&] {
        AcroSizePoint = AcroPDPage->GetSize();
        return AcroSizePoint.y * kMmPerPoint;
    });
}

double QMBPdf::docGetPageWidthMm()
{
    return PageWidthMm();
}

double QMBPdf::docGetPageHeightMm()
{
    return PageHeightMm();
}

// Callers take this for millimetres; the name stays as they know it.
double QMBPdf::docGetPageWidthPoints()
{
    return docGetPageWidthMm();
}

double QMBPdf::docGetPageHeightPoints()
{
    return docGetPageHeightMm();
}

// --- zoom and navigation --------------------------------------------------------------

void QMBPdf::docZoomType(qint32 ZoomType)
{
    // Types outside 0..5 are ignored silently, while a missing page view throws error 91 instead
    // of returning.
    if (ZoomType < 0 || ZoomType > 5)
        return;
    if (!AcroPageView)
        throw platform::RuntimeError(91, QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt"),
                                     QStringLiteral("QMBPdf"));
    AcroPageView->ZoomTo(ZoomType, 100);
}

qint32 QMBPdf::docZoomType()
{
    return AcroPageView ? AcroPageView->GetZoomType() : 0;
}

void QMBPdf::docZoom(qint32 lPercent)
{
    // A percentage outside the 16-bit range is ignored.
    if (AcroPageView && fitsInt16(lPercent))
        AcroPageView->ZoomTo(0, lPercent);
}

qint32 QMBPdf::docZoom()
{
    return AcroPageView ? AcroPageView->GetZoom() : 0;
}

qint32 QMBPdf::docGetPageNum()
{
    return AcroPageView ? AcroPageView->GetPageNum() : 0;
}

void QMBPdf::docGoBack()
{
    if (AcroPageView)
        AcroPageView->DoGoBack();
}

void QMBPdf::docGoForward()
{
    if (AcroPageView)
        AcroPageView->DoGoForward();
}

void QMBPdf::docGoFirstPage()
{
    if (AcroPageView)
        AcroPageView->Goto(0);
}

void QMBPdf::docGoLastPage()
{
    if (AcroPageView)
        AcroPageView->Goto(PageCountCache - 1);
}

void QMBPdf::docGoPageUp()
{
    if (AcroPageView)
        AcroPageView->ReadPageUp();
}

void QMBPdf::docGoPageDown()
{
    if (AcroPageView)
        AcroPageView->ReadPageDown();
}

bool QMBPdf::docPageGoto(qint32 PageNumber)
{
    // False when there is no page view or the viewer reports the jump as not made.
    return AcroPageView && AcroPageView->Goto(PageNumber) != 0;
}

// --- view mode ----------------------------------------------------------------------------

qint32 QMBPdf::docViewMode()
{
    return AcroAVDoc ? AcroAVDoc->GetViewMode() : 0;
}

void QMBPdf::docViewMode(qint32 ViewMode)
{
    if (ViewMode < 0 || !AcroAVDoc)
        return;
    qint32 mode = ViewMode;
    // Viewers before 7 show forms and the manual only in their page-only mode,
    // and know no modes above 4 for other documents.
    if (versionNumber(appGetExeVersionInformation()) < 7) {
        const bool manual = AcroAVDoc->GetTitle().toLower().contains(QStringLiteral("handbuch"));
        if (manual || IsFormFile)
            mode = 5;
        else if (mode > 4)
            mode = 4;
    }
    AcroAVDoc->SetViewMode(mode);
}

// --- flags and information ------------------------------------------------------------------

void QMBPdf::docClearFlags(qint32)
{
    if (AcroPDDoc)
        AcroPDDoc->ClearFlags(3);
}

void QMBPdf::docClearFlagsAll(qint32)
{
    if (IsLoaded && AcroPDDoc)
        AcroPDDoc->ClearFlags(9);
}

qint32 QMBPdf::docGetFlags()
{
    return AcroPDDoc ? AcroPDDoc->GetFlags() : 0;
}

bool QMBPdf::docModified()
{
    const qint32 flags = docGetFlags();
    return (flags & 4) != 0 || (flags & 1) != 0;
}

void QMBPdf::docSetModified()
{
    if (IsLoaded && AcroPDDoc)
        AcroPDDoc->MarkModified();
}

QString QMBPdf::docGetInfo(const QString& Key)
{
    return AcroPDDoc ? AcroPDDoc->GetInfo(Key) : QString();
}

// The text must start with "D:" and carry year, month and day at offsets 2, 6 and 8. Time is added
// only when hours, minutes and seconds are all digits, and anything after second 14 is ignored.
// Each failure returns the OLE date 0.
QDateTime QMBPdf::PdfDateToDate(const QString& text)
{
    const QDateTime zero = BinaryRecord::fromOleDate(0);
    if (!text.startsWith(QStringLiteral("D:")))
        return zero;
    int year = 0;
    int month = 0;
    int day = 0;
    if (!digitsAt(text, 2, 4, &year) || !digitsAt(text, 6, 2, &month) || !digitsAt(text, 8, 2, &day))
        return zero;
    // Out-of-range months and days carry over, as a date built from its parts does.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    if (!date.isValid())
        return zero;
    QDateTime result(date, QTime(0, 0));
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (digitsAt(text, 10, 2, &hours) && digitsAt(text, 12, 2, &minutes) && digitsAt(text, 14, 2, &seconds))
        result = result.addSecs(hours * 3600 + minutes * 60 + seconds);
    return result;
}

QString QMBPdf::DocInfo(const QString& InfoType)
{
    if (!DocIsLoaded())
        return {};
    // A type of only spaces lists all nine entries, each "Key: value", with CRLF after each line.
    if (QString(InfoType).remove(QLatin1Char(' ')).isEmpty()) {
        QString all;
        for (int i = 1; i <= 9; ++i) {
            const QString line = DocInfo(QString::number(i));
            if (!line.isEmpty())
                all += line + QStringLiteral("\r\n");
        }
        return all;
    }
    const QString key = infoKey(InfoType);
    const QString prefix = key + QStringLiteral(": ");
    // The title comes from the document window, not from the PDF's info.
    if (key == QLatin1String("Title"))
        return prefix + (AcroAVDoc ? AcroAVDoc->GetTitle() : QString());
    const QString value = docGetInfo(key);
    if (key == QLatin1String("CreationDate") || key == QLatin1String("ModDate"))
        return prefix + VariantText::generalDate(PdfDateToDate(value));
    return prefix + value;
}

// --- form and viewer versions ------------------------------------------------------------------

QDateTime QMBPdf::templateChangedDate()
{
    return BinaryRecord::fromOleDate(CurrentFormHeader.ChangedDate);
}

// Entries are read in list order: an equal entry gives 0, the first lower one gives 1, and higher
// ones are skipped. With "9;8;7", wanted 8 gives 0, wanted 8.5 gives 1 and wanted 6 gives -1; no
// list also gives -1.
qint32 QMBPdf::templateVersionCompare(const QString& VersionNr)
{
    const QString list = madeForVersions(AcroJSO);
    if (list.isEmpty())
        return -1;
    const double wanted = versionNumber(VersionNr);
    for (const QString& entry : versionEntries(list)) {
        const double v = versionNumber(entry);
        if (v == wanted)
            return 0;
        if (v < wanted)
            return 1;
    }
    return -1;
}

bool QMBPdf::templateWorksWithVersion(const QString& VersionNr)
{
    const QString list = madeForVersions(AcroJSO);
    if (!list.isEmpty())
        return versionEntries(list).contains(VersionNr);

    // Forms of that date on without a list were made for viewer 7 and later.
    const QDateTime changed = templateChangedDate();
    if (changed.isValid() && changed.date() >= QDate(2005, 3, 9) && versionNumber(VersionNr) >= 7)
        return true;
    bool ok = false;
    // Parsed with the current locale: a text that is not a number throws a type mismatch, and any
    // number below 7 counts as working.
    const double number = QLocale().toDouble(VersionNr.trimmed(), &ok);
    if (!ok)
        throw platform::RuntimeError(platform::Err::TypeMismatch, QStringLiteral("Typen unverträglich"),
                                     QStringLiteral("QMBPdf"));
    return number < 7;
}

// --- viewer application -------------------------------------------------------------------------

QVariant QMBPdf::appMenuItemRemove(const QString& sItem)
{
    // Removes both the menu item and the tool button that share the name.
    if (AcroApp) {
        AcroApp->MenuItemRemove(sItem);
        AcroApp->ToolButtonRemove(sItem);
    }
    return {};
}

qint32 QMBPdf::appLock(const QString& AppName)
{
    return AcroApp ? AcroApp->Lock(AppName) : 0;
}

void QMBPdf::appUnlock(const QString& AppName)
{
    if (AcroApp)
        AcroApp->UnlockEx(AppName);
}

QString QMBPdf::appGetLanguage()
{
    return AcroApp ? AcroApp->GetLanguage() : QStringLiteral("Unbekannt");
}

QString QMBPdf::appGetLanguageLong(qint32 Language)
{
    if (!AcroApp)
        return {};
    const QString code = AcroApp->GetLanguage();
    // Language 1 asks for German names; every other value gives English.
    const bool german = (Language == 1);
    for (const LanguageName& l : kLanguages) {
        if (code == QLatin1String(l.code))
            return german ? QString::fromUtf8(l.german) : QString::fromUtf8(l.english);
    }
    return german ? QStringLiteral("Unbekannt") : QStringLiteral("Unknown");
}

bool QMBPdf::appSetPreference(qint32 Preference, qint32 Value)
{
    // Only the preference id must fit 16 bits; the value is passed unchecked.
    return AcroApp && fitsInt16(Preference) && AcroApp->SetPreferenceEx(Preference, Value) != 0;
}

bool QMBPdf::appClose()
{
    // Errors while closing the document are ignored, so the shutdown goes on.
    quietly([&] { docClose(true); });
    bool cancel = false;
    // Receivers may set cancel; the document is closed already when they are asked.
    Q_EMIT AcroTermintionStart(cancel);
    if (cancel)
        return false;
    if (AcroApp) {
        AcroApp->CloseAllDocs();
        AcroApp->UnlockEx(QStringLiteral("acroQMB"));
        AcroApp->Exit();
    }
    // Cached viewer objects and sizes are dropped so later calls take their "no viewer" branches.
    AcroSizePoint = {};
    AcroFrameRect = {};
    AcroJSO.reset();
    AcroPDPage.reset();
    AcroPageView.reset();
    AcroPDDoc.reset();
    if (Container)
        Container->hide();
    Q_EMIT AcroTerminated();
    return true;
}

// --- the running viewer ---------------------------------------------------------------------------

QString QMBPdf::appGetExeVersionInformation()
{
    return runningViewer().version;
}

bool QMBPdf::appIsReader()
{
    return viewerFileName() == kReader;
}

bool QMBPdf::appIsAcrobat()
{
    return viewerFileName() == kFullViewer;
}

bool QMBPdf::appIsAcrobatOrReaderLoaded()
{
    const QString name = viewerFileName();
    return name == kFullViewer || name == kReader;
}

QString QMBPdf::appAcroTypeStr()
{
    const viewer::ViewerProcessInfo info = runningViewer();
    const QString name = info.fileName.toLower();
    // The version is formatted as a number; for the reader a comma in it is turned into a dot.
    const QString number = VariantText::numberText(versionNumber(info.version));
    if (name == kFullViewer)
        return QStringLiteral("Acrobat ") + number;
    if (name == kReader)
        return QStringLiteral("Acrobat ") + QString(number).replace(QLatin1Char(','), QLatin1Char('.'));
    return {};
}

void QMBPdf::appStopAcrobat()
{
    // Only the program's own viewer is ever stopped, whichever kind it presents.
    viewer::ViewerApp::stopViewer();
}

// --- document window ---------------------------------------------------------------------------------

void QMBPdf::docMaximize()
{
    if (!Container)
        return;
    // The frame fills the container from its top-left corner.
    AcroFrameRect = {0, 0, Container->width(), Container->height()};
    if (AcroAVDoc)
        AcroAVDoc->SetFrame(AcroFrameRect);
}

bool QMBPdf::DocVisible()
{
    // Without a container the document is never visible.
    return Container && !Container->isHidden();
}

void QMBPdf::DocVisible(bool value)
{
    if (Container)
        Container->setVisible(value);
}

bool QMBPdf::DocIsLoaded() const
{
    return IsLoaded;
}
