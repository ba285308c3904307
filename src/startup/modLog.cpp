#include "startup/modLog.h"

#include "datastore/BinaryRecord.h"
#include "datastore/ProgramState.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/SafeFile.h"
#include "server/modInternet.h"
#include "startup/Logging.h"
#include "startup/StartRoles.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <memory>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstring>
#include <exception>

namespace modLog {
namespace {

// The viewer reads a line field by field at "|" and a record ends at ";" and
// the line break, so a text may hold none of them.
QString field(const QString& text)
{
    QString s = text;
    for (QChar& c : s) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('|'))
            c = QLatin1Char('/');
        else if (c == QLatin1Char(';'))
            c = QLatin1Char(',');
    }
    return s;
}

QString codeText(qint32 code)
{
    const qint64 magnitude = code < 0 ? -qint64(code) : qint64(code);
    return (code < 0 ? QStringLiteral("-") : QString())
        + QString::number(magnitude).rightJustified(4, QLatin1Char('0'));
}

// The start record up to ", IP: ": everything that is known at once.
QString startRecordHead(const QString& text)
{
    QString s = QStringLiteral("|Start|") + field(text) + QStringLiteral(", Ver: ")
        + VersionText(modFileOperationsPart2::RunningVersion());
    try {
        const ViewerFacts facts = platform::hasRole<modMain::ViewerFactsSource>()
            ? platform::role<modMain::ViewerFactsSource>().StartRecordFacts()
            : ViewerFacts {};
        s += QStringLiteral(", ") + field(facts.TypeText) + QStringLiteral(" (") + field(facts.FileVersion)
            + QLatin1Char(')');
    } catch (const std::exception& e) {
        // The provider belongs to a library above this one: whatever it
        // raises only leaves the viewer facts out.
        qCWarning(lcStartup).noquote() << "Protokoll: Viewer-Angaben fehlen:" << e.what();
    }
    s += QStringLiteral(", Inet: ") + (modInternet::IsOnline() ? QStringLiteral("Ja") : QStringLiteral("Nein"));
    return s;
}

QString startRecord(const QString& text)
{
    QString s = startRecordHead(text);
    modInternet::ConnectionReport();
    s += QStringLiteral(", IP: ") + field(modInternet::ServerIPAddress());
    return s;
}

// Behind the fields older programs wrote, so that they still read the line.
QString runField()
{
    return QLatin1Char('|') + RunId();
}

void appendLine(qint32 code, const QDateTime& at, const QString& fields)
{
    const QString line = codeText(code) + QLatin1Char('|') + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        + fields + QStringLiteral(";\r\n");
    const QByteArray bytes = BinaryRecord::toAnsi(line);

    // One write on a file opened for appending: entries are only ever added.
    // The log lies in a folder other users may share: a link or a pipe put in
    // its place is left alone and the line dropped, never followed or waited on.
    // A new log gets the place's mode (names of users, forms and purchases:
    // in the user's own data folder the user's alone).
    QFile file;
    platform::SafeFile::Found found = platform::SafeFile::Found::Missing;
    if (!platform::SafeFile::open(file, LogFile(), QIODevice::WriteOnly | QIODevice::Append, &found)) {
        if (found == platform::SafeFile::Found::NotAFile)
            qCWarning(lcStartup).noquote() << "Protokoll nicht geschrieben: an seiner Stelle steht"
                                           << platform::SafeFile::describe(found) << "-" << LogFile();
        else
            qCWarning(lcStartup).noquote() << "Protokoll nicht geschrieben:" << LogFile() << ::strerror(errno);
        return;
    }
    if (file.write(bytes) != bytes.size())
        qCWarning(lcStartup).noquote() << "Protokoll unvollständig geschrieben:" << LogFile() << file.errorString();
}

// A start record kept for after the window's first view, with its time.
struct DeferredStart {
    QString text;
    QDateTime at;
};

// The run's start and end records, kept by the run (window thread only).
struct RecordsState {
    std::optional<DeferredStart> deferredStart;
    // Whether this run's start record was written and whether an end record
    // followed it: the run's end is written once, however the run ends.
    bool runStarted = false;
    bool runEnded = false;
    // The start record's connection check while it runs or its result waits.
    QThread* startCheck = nullptr;
    quint64 startCheckNumber = 0;
    std::shared_ptr<QString> startAddress;
};

RecordsState& records()
{
    return platform::runObject<RecordsState>();
}

// Takes the check's result: the process-wide address and its own line after
// the start record. `joined` when the caller waited for the thread here, else
// the thread is ending and goes with the event loop.
void finishCheck(bool joined)
{
    RecordsState& state = records();
    QThread* check = std::exchange(state.startCheck, nullptr);
    const std::shared_ptr<QString> found = std::move(state.startAddress);
    check->wait();
    modInternet::SetServerIPAddress(*found);
    appendLine(logStartAddress, platform::now(), QStringLiteral("|IP: ") + field(*found));
    if (joined)
        delete check;
    else
        check->deleteLater();
}

QString fields(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E, qint32 F,
               const QString& text2)
{
    auto n = [](qint32 v) { return QLatin1Char('|') + QString::number(v); };
    auto t = [](const QString& v) { return QLatin1Char('|') + field(v); };
    switch (code) {
    case logProgramStart:
        return startRecord(text) + runField();
    case logProgramEnd:
        return QStringLiteral("|End") + t(text) + runField();
    case logStartAddress:
        return t(text);
    case logFormDownload:
        return n(B) + t(text);
    case logFormDeleted:
    case logFormDeleteFailed:
        return n(A) + n(B) + t(text);
    case logUserLogin:
    case logUserDataChanged:
    case logServerLoginCustomer:
    case logServerLogin:
        return n(A) + t(text);
    case logNewPasswordRequested:
    case logServerCall:
        return n(A) + n(E) + t(text);
    case logTakenFromQuota:
    case logPaidPurchase:
        return n(A) + n(B) + n(C) + n(D);
    case logPrinted:
        return n(A) + n(B) + n(D) + t(text);
    case logOutputGivenBack:
        return n(A) + n(B) + n(C) + n(D) + t(text);
    case logServerError:
        return n(A) + n(B) + n(E) + t(text);
    default:
        return n(A) + n(B) + n(C) + n(D) + t(text) + n(E) + QStringLiteral("|Erno: ") + QString::number(F)
            + t(text2);
    }
}

} // namespace

QString VersionText(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    auto part = [&](int i) {
        return QString::number(i < parts.size() ? parts.at(i).trimmed().toInt() : 0);
    };
    return part(0) + QLatin1Char('.') + part(1) + QLatin1Char('.') + part(2).rightJustified(4, QLatin1Char('0'));
}

QString RunId()
{
    // Random rather than made of the computer and the process: it names
    // nobody, and a process number given again names another run.
    static const QString id = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    return id;
}

QString LogFile()
{
    return platform::joinPath(DataPath, QStringLiteral("Fvl"), QStringLiteral("Fvf.fvl"));
}

void WriteLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E, qint32 F,
              const QString& text2)
{
    // A start record kept for later comes first: it is the run's first line.
    WritePendingStartRecord();
    // The end record closes the run: the start's check comes before it.
    if (code == logProgramEnd)
        FinishStartRecord();
    // Nothing here raises: the viewer facts' provider is caught where it is called.
    const QDateTime at = platform::now();
    appendLine(code, at, fields(code, A, B, C, D, text, E, F, text2));
    if (code == logProgramEnd)
        records().runEnded = true;
}

void WriteEndRecordOnce()
{
    WritePendingStartRecord();
    if (const RecordsState& state = records(); state.runStarted && !state.runEnded)
        WriteLog(logProgramEnd, -1, -1, -1, -1, QString(), 0, 0, QString());
}

namespace {

void writeStartRecordBeside(const QString& text, const QDateTime& at)
{
    FinishStartRecord();
    const QString host = modInternet::ReportHost();
    modInternet::SetServerIPAddress(QStringLiteral("0.0.0.0"));
    // Written before the check begins: whatever the program logs next, and
    // however soon it ends, follows its start record.
    appendLine(logProgramStart, at, startRecordHead(text) + runField());
    RecordsState& state = records();
    state.runStarted = true;
    state.runEnded = false;

    auto found = std::make_shared<QString>(QStringLiteral("0.0.0.0"));
    QThread* check = QThread::create([host, found] { *found = modInternet::ProbeServerAddress(host); });
    state.startCheck = check;
    state.startAddress = found;
    const quint64 number = ++state.startCheckNumber;
    // The thread must not outlive the application object whose services the
    // echo uses; a run that never reaches its end record still waits here.
    static const bool joinAtExit = [] {
        qAddPostRoutine(FinishStartRecord);
        return true;
    }();
    Q_UNUSED(joinAtExit);
    // Queued to this thread's loop: the file and the address are written here only.
    QObject::connect(check, &QThread::finished, QCoreApplication::instance(), [number] {
        // A check that FinishStartRecord already took may still have left this call queued.
        if (const RecordsState& now = records(); now.startCheck && now.startCheckNumber == number)
            finishCheck(false);
    });
    check->start();
}

} // namespace

void WriteStartRecordBeside(const QString& text)
{
    records().deferredStart.reset();
    writeStartRecordBeside(text, platform::now());
}

void DeferStartRecord(const QString& text)
{
    records().deferredStart = DeferredStart {text, platform::now()};
    // A run that ends before anything wrote it still gets its record.
    static const bool writeAtExit = [] {
        qAddPostRoutine(FinishStartRecord);
        return true;
    }();
    Q_UNUSED(writeAtExit);
}

void WritePendingStartRecord()
{
    std::optional<DeferredStart>& deferred = records().deferredStart;
    if (!deferred)
        return;
    const DeferredStart start = *std::exchange(deferred, std::nullopt);
    writeStartRecordBeside(start.text, start.at);
}

bool StartRecordPending()
{
    return records().startCheck != nullptr;
}

void FinishStartRecord()
{
    WritePendingStartRecord();
    if (records().startCheck)
        finishCheck(true);
}

} // namespace modLog
