#pragma once

#include <QList>
#include <QString>

/// The support report: a plain text file of the system's facts (system,
/// viewer, program, local forms, the users' form counters, the toolbar) that
/// the support window sends to our support. It names users and their
/// companies, so it is readable by its owner only, and it never holds a
/// password, a password hash, a keyring entry, bank data or a customer key.
namespace modFileOperations {

/// The main engine's facts the report names (`modMain::ViewerFactsSource`;
/// without one the engine's lines stay empty).
struct SupportViewerFacts {
    QString version;
    QString language;
    bool isAcrobat = false;
    QString lastFileName;
};

/// One line of the report: the file names a fact by a short key that our
/// support reads; the system information window shows the label instead.
struct SupportReportLine {
    enum Kind { Fact,
                FactIfKnown,
                Heading,
                Separator };
    QString key;   ///< the file's text before the value ("  WINV: ")
    QString label; ///< what the line is about, in the user's words ("Betriebssystem")
    QString value;
    /// What the readable view shows instead of `value`, when the file's value
    /// is a code our support reads rather than words ("" when the same).
    QString shownValue;
    int level = 0; ///< nesting in the readable view
    Kind kind = Fact;
};

/// The report's lines in order.
QList<SupportReportLine> SupportReportLines();

/// The report as the user reads it: labels instead of keys, values in one
/// column, LF lines; facts this system does not have are left out.
QString SupportReportReadableText();

/// DataPath "/Fvl/FVF.rsl".
QString SupportReportFile();

/// The report's lines, each ended by CR LF.
QString SupportReportText();

/// Writes the report anew (Windows-1252, mode 0600) through the atomic
/// writer. Returns 0 or the write's error number; the old report then stays.
qint32 WriteSupportReport();

/// A currency amount (times 10000) as the report writes it: decimal comma, no
/// currency sign, no trailing zeros ("12,5", "0").
QString SupportPriceText(qint64 amount);

} // namespace modFileOperations
