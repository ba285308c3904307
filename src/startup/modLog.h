#pragma once

#include <QString>

/// The activity log: one line per event appended to "Fvl/Fvf.fvl" in the data
/// folder, read back by the log viewer, which splits a line at "|".
namespace modLog {

/// Event codes of the log. Any other number may be written too; it gets the
/// full layout (see WriteLog).
enum LogEventCode : qint32 {
    logUnknown = 0,      ///< a missing picture resource file
    logProgramStart = 1, ///< the start record
    logProgramEnd = 2,
    logStartAddress = 3, ///< the start record's server address, when its check ends
    logFormDownload = 10,
    logFormDeleted = 11,
    logFormDeleteFailed = 12,
    logUserLogin = 20,
    logUserDataChanged = 21,
    logFormConverted = 30,
    logTemplatePathSet = 40,
    logTextBlockPathSet = 41,
    logServerLoginCustomer = 50,
    logServerLogin = 51,
    logNewPasswordRequested = 55,
    logTakenFromQuota = 80,
    logPaidPurchase = 81,
    logNotMovedToQuota = 82,
    logMovedToQuotaPart = 83,
    logMovedToQuotaAll = 84,
    logMovedToQuota = 85,
    logLoadedFromQuota = 86,
    logTransferSettledByUser = 87, ///< an unclear transfer the user settled with the support (C copies, D 1: booked)
    logPrinted = 90,
    logPdfExported = 91,
    logOutputGivenBack = 92, ///< copies booked for an output that did not come out went back (C copies, D left)
    logServerCall = 100,
    logServerError = 200,
    logHttpError = 300,
    logUpdateError = 400,
    logUpdateStart = 401,
    logUpdateEnd = 402,
    logNotAuthorised = 500,
    logAdDropped = 600, ///< an ad whose file did not show went from the ads panel's store
};

/// What the start record tells about the PDF viewer: its type text and its
/// program file's version (`modMain::ViewerFactsSource`; without one both are
/// empty, and one that throws leaves the viewer part out of the record).
struct ViewerFacts {
    QString TypeText;
    QString FileVersion;
};

/// The version as the start record writes it: "major.minor.revision" with the
/// revision in at least four digits ("2.1.12" gives "2.1.0012"); missing or
/// unreadable parts count 0.
QString VersionText(const QString& version);

/// This program run's id in its start and end records: 16 hex digits drawn
/// at random once per process. Several programs may write one log at once;
/// the viewer pairs a start with its end by this id.
QString RunId();

/// The log file: `DataPath` followed by "Fvl/Fvf.fvl".
QString LogFile();

/// Appends one line for the event: the code with at least four digits, "|",
/// the local time "yyyy-mm-dd hh:nn:ss" (24 hours, from the clock seam), the
/// code's fields each behind a "|", ";" and CR LF, in Windows-1252.
///
/// Fields by code: 1 "Start", then text, ", Ver: " major.minor.revision (the
/// revision with four digits), ", " viewer type " (" viewer version ")",
/// ", Inet: " "Ja"/"Nein", ", IP: " the forms server's address after a fresh
/// connection report (waits for its echo, at most a second), RunId; 2 "End",
/// text, RunId;
/// 3 text; 10 B, text; 11 and 12 A, B, text; 20, 21, 50, 51 A, text; 55 and 100 A, E,
/// text; 80 and 81 A, B, C, D; 90 A, B, D, text; 92 A, B, C, D, text; 200 A, B, E, text; every
/// other code A, B, C, D, text, E, "Erno: " F, text2.
///
/// The end record (code 2) first waits for the start record's check
/// (FinishStartRecord), so that a run's lines stay in their order.
///
/// Texts cannot split or forge a record: inside a text CR and LF become a
/// blank, "|" becomes "/" and ";" becomes ",". The folder is not created;
/// every failure leaves the entry out and is reported by a warning only.
void WriteLog(qint32 code, qint32 A, qint32 B, qint32 C, qint32 D, const QString& text, qint32 E,
              qint32 F, const QString& text2);

/// Writes the end record (code 2, an empty text) as the main window's
/// closing does, when this run's start record was written (a kept one is
/// written first) and no end record followed it yet: a run ended by a signal
/// closes its log once, and a run that logged no start writes no end.
void WriteEndRecordOnce();

/// Writes the start record (code 1 with `text`) at once, without ", IP: "
/// (its run id follows as ever), and checks the forms server without
/// holding the caller: the connection report's echo runs on a thread of its
/// own, and what it found follows as its own line (code 3, "IP: " and the
/// address, "0.0.0.0" when nothing answered), appended on the caller's
/// thread when the echo ends.
/// Without an event loop running afterwards that line waits until
/// FinishStartRecord, which the end record and the application's end call.
void WriteStartRecordBeside(const QString& text);

/// Keeps the start record (code 1 with `text`, the time of this call) for
/// later: WritePendingStartRecord writes it as WriteStartRecordBeside does,
/// and so does any line logged before that (WriteLog, FinishStartRecord), so
/// the record stays the run's first line. The start defers it until the
/// window has shown: its viewer and network facts take a while to gather.
void DeferStartRecord(const QString& text);

/// Writes a start record DeferStartRecord kept, if one waits.
void WritePendingStartRecord();

/// True while the start record's check runs or its result waits.
bool StartRecordPending();

/// Writes a deferred start record, waits for the start record's check (at
/// most the echo's bounds), then writes its line and joins its thread.
void FinishStartRecord();

} // namespace modLog
