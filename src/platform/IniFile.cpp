/*
 * Reads and writes single values in Windows-style INI files by parsing the whole file into a list
 * of lines, each keeping its original bytes plus a classification as section header, entry or
 * other. readString finds the first matching section and key without regard to case and returns
 * the unquoted value. writeString edits that list in place (replacing, inserting or appending one
 * line) and writes every line's bytes back with the file's own line end through AtomicFile.
 * Windows-1252 decoding is used only to classify lines and encoding only to build new ones, so
 * untouched lines keep their exact bytes; each call reads the file afresh and no state is shared.
 */
#include "platform/IniFile.h"
#include "platform/Logging.h"

#include "platform/AtomicFile.h"
#include "platform/SafeFile.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform::IniFile {
namespace {

// Profile files are small; one far beyond that is not read.
constexpr qint64 kMaxIniFileSize = 16 * 1024 * 1024;

// A fresh decoder per call, so no decoding state carries over from one line to the next.
QString fromAnsi(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder(bytes);
}

QByteArray toAnsi(const QString& text)
{
    // The whole text is encoded in one pass first; the slower per-character fallback below runs
    // only when some character has no Windows-1252 code.
    QStringEncoder encoder("windows-1252");
    QByteArray bytes = encoder(text);
    if (!encoder.hasError())
        return bytes;
    // One "?" per character that has no code, as Windows writes it.
    bytes.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is encoded as one unit, so one character outside the BMP becomes a
        // single "?" rather than two.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QStringEncoder one("windows-1252");
        const QByteArray b = one(QStringView(text).mid(i, len));
        bytes += one.hasError() ? QByteArray("?") : b;
        // Skips the low surrogate that was consumed together with its high one.
        i += len - 1;
    }
    return bytes;
}

bool isBlank(QChar c)
{
    // Only these ASCII blanks count, so a non-breaking space (U+00A0) stays part of a name or
    // value, unlike with QString::trimmed.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\v')
        || c == QLatin1Char('\f') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

QString trimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    // An all-blank string leaves b equal to e and gives "".
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

QString trimTrailingBlanks(const QString& s)
{
    // Used for the default value only: "  x " becomes "  x", leading blanks kept.
    qsizetype e = s.size();
    while (e > 0 && isBlank(s.at(e - 1)))
        --e;
    return s.left(e);
}

bool sameIniName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file: its bytes (without the line end) and what it is.
struct Line {
    enum Kind { Other, Section, Entry };
    // The line without its line end; written back unchanged unless the line is replaced.
    QByteArray bytes;
    Kind kind = Other;
    QString name;  // section or key name, trimmed
    QString value; // entry value, trimmed
};

Line parseLine(const QByteArray& bytes)
{
    Line line;
    line.bytes = bytes;
    const QString text = trimBlanks(fromAnsi(bytes));
    // Blank lines and ";" comments stay Other and are never matched, but are written back as they
    // were.
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')))
        return line;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        line.kind = Line::Section;
        // A missing "]" takes the rest of the line, "[Main" gives "Main"; text after "]" is
        // ignored, "[A] x" gives "A".
        line.name = trimBlanks(close < 0 ? text.mid(1) : text.mid(1, close - 1));
        return line;
    }
    // The first "=" splits, so "a=b=c" gives key "a" and value "b=c"; a line without "=" stays
    // Other.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return line;
    line.kind = Line::Entry;
    line.name = trimBlanks(text.left(eq));
    line.value = trimBlanks(text.mid(eq + 1));
    return line;
}

struct Parsed {
    QList<Line> lines;
    // CR LF is kept for a missing file or one without any LF.
    QByteArray eol = QByteArrayLiteral("\r\n");
};

// Missing is kept apart from Failed so writeString may create an absent file but never overwrites
// one it could not read.
enum class ReadResult { Ok, Missing, Failed };

ReadResult readLines(const QString& fileName, Parsed& parsed)
{
    QFile file;
    if (!QFile::exists(fileName))
        return ReadResult::Missing;
    // A file above the size limit is refused as a whole rather than read truncated.
    if (!platform::SafeFile::open(file, fileName, QIODevice::ReadOnly) || file.size() > kMaxIniFileSize) {
        qCWarning(lcPlatform).noquote() << "INI-Datei nicht lesbar:" << fileName;
        return ReadResult::Failed;
    }
    const QByteArray bytes = file.read(kMaxIniFileSize);
    // Only a file with LF but no CR LF anywhere keeps bare LF; a file mixing both is written back
    // with CR LF throughout.
    if (bytes.contains('\n') && !bytes.contains("\r\n"))
        parsed.eol = QByteArrayLiteral("\n");
    // "a\r\nb\r\n" splits into "a\r", "b\r", "" and the empty last part is dropped; a file lacking
    // a closing line end gets one when written.
    QList<QByteArray> raw = bytes.split('\n');
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast(); // the file's closing line end
    for (QByteArray& l : raw) {
        if (l.endsWith('\r'))
            l.chop(1);
        parsed.lines.append(parseLine(l));
    }
    return ReadResult::Ok;
}

// Index of the section line, or -1.
qsizetype findSection(const QList<Line>& lines, const QString& section)
{
    // The first matching section wins; a later section of the same name is never searched.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).kind == Line::Section && sameIniName(lines.at(i).name, section))
            return i;
    }
    return -1;
}

// One past the section's last line (the next section line, or the end).
qsizetype sectionEnd(const QList<Line>& lines, qsizetype sectionLine)
{
    qsizetype i = sectionLine + 1;
    while (i < lines.size() && lines.at(i).kind != Line::Section)
        ++i;
    return i;
}

qsizetype findKey(const QList<Line>& lines, qsizetype sectionLine, const QString& key)
{
    // Only up to the next header, so a key under a duplicate section further down is not found.
    const qsizetype end = sectionEnd(lines, sectionLine);
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        if (lines.at(i).kind == Line::Entry && sameIniName(lines.at(i).name, key))
            return i;
    }
    return -1;
}

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        // Only one pair, and only with matching ends: 'a' gives a, while "a' stays as it is.
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool breaksLines(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

} // namespace

QString readString(const QString& fileName, const QString& section, const QString& key,
                   const QString& defaultValue, int size)
{
    // Zero or less gives "" even when the key exists.
    if (size <= 0)
        return QString();
    QString result = trimTrailingBlanks(defaultValue);
    Parsed parsed;
    // An empty name, a missing file and an unreadable one all fall back to the default.
    if (!fileName.isEmpty() && readLines(fileName, parsed) == ReadResult::Ok) {
        const qsizetype s = findSection(parsed.lines, section);
        const qsizetype k = s < 0 ? -1 : findKey(parsed.lines, s, key);
        if (k >= 0)
            result = unquote(parsed.lines.at(k).value);
    }
    // size 4 cuts "abcdef" to "abc"; size 1 gives "".
    return result.left(size - 1);
}

bool writeString(const QString& fileName, const QString& section, const QString& key,
                 const QString& value)
{
    // Refused before the file is touched.
    if (fileName.isEmpty() || breaksLines(section) || breaksLines(key) || breaksLines(value))
        return false;
    Parsed parsed;
    // A Missing file goes on with no lines, so the file is created.
    if (readLines(fileName, parsed) == ReadResult::Failed)
        return false;
    QList<Line>& lines = parsed.lines;

    const qsizetype s = findSection(lines, section);
    if (s < 0) {
        // A blank line sets the new section off from earlier content, unless the last line is
        // already blank or the file is empty.
        if (!lines.isEmpty() && !lines.last().bytes.trimmed().isEmpty())
            lines.append(parseLine(QByteArray()));
        lines.append(parseLine(toAnsi(QLatin1Char('[') + section + QLatin1Char(']'))));
        lines.append(parseLine(toAnsi(key + QLatin1Char('=') + value)));
    } else if (const qsizetype k = findKey(lines, s, key); k >= 0) {
        // The key keeps its spelling from the file: "Port=1" written as "port" becomes
        // "Port=value"; the blanks around it are not kept.
        lines[k] = parseLine(toAnsi(lines.at(k).name + QLatin1Char('=') + value));
    } else {
        // After the section's last non-blank line, before the blank lines that
        // set off the next section.
        qsizetype at = sectionEnd(lines, s);
        // Stops at s + 1, so the insert never lands before the header.
        while (at > s + 1 && lines.at(at - 1).bytes.trimmed().isEmpty())
            --at;
        lines.insert(at, parseLine(toAnsi(key + QLatin1Char('=') + value)));
    }

    QByteArray bytes;
    for (const Line& l : lines)
        bytes += l.bytes + parsed.eol;
    int error = 0;
    // error only receives AtomicFile's failure code for the log.
    if (!AtomicFile::writeAll(fileName, bytes, AtomicFile::Sync::Yes, &error)) {
        qCWarning(lcPlatform).noquote() << "INI-Datei nicht geschrieben:" << fileName << "Fehler" << error;
        return false;
    }
    return true;
}

} // namespace platform::IniFile
