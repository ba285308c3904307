#include "adspanel/RtfToHtml.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace RtfToHtml {
namespace {

// Windows-1252 bytes 0x80..0x9F; the others are Latin-1. Unassigned ones become "?".
constexpr char16_t kCp1252High[32] = {
    0x20AC, u'?', 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, u'?',
    0x017D, u'?', u'?', 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, u'?', 0x017E, 0x0178};

// Bytes 0x80 to 0x9F are looked up in kCp1252High at byte minus 0x80, so 0x85 reads entry 5; every
// other byte is taken as the Latin-1 code point of the same value.
QChar fromCp1252(int byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar(byte);
}

// The character format a span is opened with; the defaulted == lets text compare the open span's
// format with the top group's.
struct Format {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 0; // 0: the box's own size
    int color = 0;      // index into the colour table; 0 the default colour
    bool operator==(const Format&) const = default;
};

// One entry of the group stack; openGroup copies the parent, so format, skip and unicodeSkip carry
// into nested groups.
struct Group {
    Format format;
    // Set by skipped destinations, by colortbl and by a leading \*; while set, text and paragraph
    // output nothing in this group and in every group nested in it.
    bool skip = false;
    // True only in the group that holds \colortbl itself; openGroup clears it for child groups.
    bool colorTable = false;
    int unicodeSkip = 1;
};

// Groups opened beyond this depth are not pushed but counted in m_overflow, so deep nesting cannot
// grow the stack without bound.
constexpr int kMaxDepth = 200;

class Converter {
public:
    explicit Converter(const QString& in) : m_in(in) {}

    QString run()
    {
        // The base group is never popped (closeGroup keeps at least one), so top() always has a
        // group even for a stray closing brace.
        m_stack.push_back(Group{});
        while (m_pos < m_in.size()) {
            const QChar c = m_in.at(m_pos);
            if (c == QLatin1Char('{')) {
                ++m_pos;
                openGroup();
            } else if (c == QLatin1Char('}')) {
                ++m_pos;
                closeGroup();
            } else if (c == QLatin1Char('\\')) {
                ++m_pos;
                control();
            } else {
                ++m_pos;
                // Bare CR and LF in the source are line wrapping, not text; only \par, \line or an
                // escaped line break produce a break.
                if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                    text(c);
            }
        }
        closeSpan();
        return m_out;
    }

private:
    Group& top() { return m_stack.back(); }

    void openGroup()
    {
        // The extra opening brace is counted so that its matching closing brace is absorbed by
        // m_overflow instead of popping a real group.
        if (m_stack.size() >= kMaxDepth) {
            ++m_overflow;
            return;
        }
        Group g = top();
        g.colorTable = false;
        m_stack.push_back(g);
        // Lets control know that the next control word or symbol is the first in the group, which
        // is where \* must appear to mark the group as skipped.
        m_groupStart = true;
    }

    void closeGroup()
    {
        m_groupStart = false;
        // Overflowed groups are closed first, innermost ones being the uncounted ones.
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_stack.size() > 1)
            m_stack.pop_back();
    }

    void control()
    {
        const bool first = m_groupStart;
        m_groupStart = false;
        // A backslash at the very end of input is dropped.
        if (m_pos >= m_in.size())
            return;
        const QChar c = m_in.at(m_pos);
        // Any non-letter, or a letter outside ASCII, is a control symbol: exactly one character
        // follows the backslash.
        if (!c.isLetter() || c.unicode() > 0x7f) {
            ++m_pos;
            symbol(c, first);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_in.size() && m_in.at(m_pos).unicode() < 0x80 && m_in.at(m_pos).isLetter())
            ++m_pos;
        const QString word = m_in.mid(start, m_pos - start);
        bool hasParam = false;
        long long param = 0;
        const qsizetype numStart = m_pos;
        if (m_pos < m_in.size() && m_in.at(m_pos) == QLatin1Char('-'))
            ++m_pos;
        // At most 10 characters are taken for the parameter, sign included: "\fs12345678901" reads
        // 1234567890 and leaves the last digit as text, which keeps the value well inside long
        // long.
        while (m_pos < m_in.size() && m_in.at(m_pos).isDigit() && m_in.at(m_pos).unicode() < 0x80 && m_pos - numStart < 10)
            ++m_pos;
        // A lone "-" with no digits is not a parameter; m_pos goes back so the "-" is read as
        // text.
        if (m_pos > numStart && !(m_pos == numStart + 1 && m_in.at(numStart) == QLatin1Char('-'))) {
            hasParam = true;
            param = m_in.mid(numStart, m_pos - numStart).toLongLong();
        } else {
            m_pos = numStart;
        }
        // One space after a control word is its delimiter and is consumed; a second space is text.
        if (m_pos < m_in.size() && m_in.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
        word_(word, hasParam, param, first);
    }

    void symbol(QChar c, bool first)
    {
        switch (c.unicode()) {
        case '\\':
        case '{':
        case '}':
            text(c);
            break;
        case '~':
            text(QChar(0xA0));
            break;
        case '*':
            // \* only counts as the first thing in a group; elsewhere it is ignored.
            if (first)
                top().skip = true;
            break;
        case '\'': {
            // With fewer than two characters left nothing more is consumed and no byte is output.
            if (m_pos + 2 > m_in.size())
                return;
            bool ok = false;
            const int byte = m_in.mid(m_pos, 2).toInt(&ok, 16);
            // On bad hex the two characters are not consumed, so they are read again as plain
            // text.
            if (!ok)
                return;
            m_pos += 2;
            if (m_pendingSkip > 0) {
                --m_pendingSkip;
                return;
            }
            // Passed with mayBeSkipped false because the pending skip was already checked above
            // and must not be counted twice.
            text(fromCp1252(byte), false);
            break;
        }
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break;
        }
    }

    void word_(const QString& w, bool hasParam, long long param, bool first)
    {
        Group& g = top();
        // A word without parameter or with a nonzero one turns a toggle on, so "\b" and "\b1" set
        // bold and "\b0" clears it.
        const bool on = !hasParam || param != 0;
        static const QStringList skipped = {QStringLiteral("fonttbl"), QStringLiteral("stylesheet"),
                                            QStringLiteral("info"),    QStringLiteral("pict"),
                                            QStringLiteral("object"),  QStringLiteral("header"),
                                            QStringLiteral("footer"),  QStringLiteral("listtable"),
                                            QStringLiteral("fldinst"), QStringLiteral("themedata")};
        if (skipped.contains(w)) {
            g.skip = true;
        } else if (w == QLatin1String("colortbl")) {
            // The table is read as text inside this group: red/green/blue set the components and
            // each ";" in text closes one entry.
            g.colorTable = true;
            g.skip = true;
            m_colors.clear();
            m_red = m_green = m_blue = 0;
            m_colorSeen = false;
        } else if (w == QLatin1String("red") || w == QLatin1String("green") || w == QLatin1String("blue")) {
            const int v = static_cast<int>(std::clamp<long long>(param, 0, 255));
            (w == QLatin1String("red") ? m_red : w == QLatin1String("green") ? m_green : m_blue) = v;
            m_colorSeen = true;
        } else if (w == QLatin1String("b")) {
            g.format.bold = on;
        } else if (w == QLatin1String("i")) {
            g.format.italic = on;
        } else if (w == QLatin1String("ul")) {
            g.format.underline = on;
        } else if (w == QLatin1String("ulnone")) {
            g.format.underline = false;
        } else if (w == QLatin1String("plain")) {
            g.format = Format{};
        } else if (w == QLatin1String("fs")) {
            // Without a parameter the size goes back to the box's own size (0); with one it is
            // clamped to 0..2000 half-points.
            g.format.halfPoints = hasParam ? static_cast<int>(std::clamp<long long>(param, 0, 2000)) : 0;
        } else if (w == QLatin1String("cf")) {
            g.format.color = static_cast<int>(std::clamp<long long>(param, 0, 10000));
        } else if (w == QLatin1String("par") || w == QLatin1String("line")) {
            paragraph();
        } else if (w == QLatin1String("tab")) {
            text(QChar(u'\t'));
        } else if (w == QLatin1String("uc")) {
            g.unicodeSkip = static_cast<int>(std::clamp<long long>(param, 0, 10));
        } else if (w == QLatin1String("u") && hasParam) {
            long long code = param < 0 ? param + 65536 : param;
            if (code < 0 || code > 0xFFFF)
                code = '?';
            const auto unit = static_cast<char16_t>(code);
            // Characters beyond the first plane come as two "\u" words; a half
            // of such a pair on its own is no character.
            if (QChar::isHighSurrogate(unit)) {
                m_highSurrogate = unit;
            } else if (QChar::isLowSurrogate(unit)) {
                if (m_highSurrogate) {
                    text(QChar(m_highSurrogate), false, true);
                    text(QChar(unit), false, true);
                } else {
                    text(QChar(QChar::ReplacementCharacter));
                }
                m_highSurrogate = 0;
            } else {
                text(QChar(unit));
            }
            m_pendingSkip = g.unicodeSkip;
        }
        Q_UNUSED(first);
    }

    void paragraph()
    {
        // Breaks inside skipped groups, such as a \par in a font table, produce no output.
        if (top().skip)
            return;
        closeSpan();
        m_out += QLatin1String("<br>");
    }

    void text(QChar c, bool mayBeSkipped = true, bool pairing = false)
    {
        if (mayBeSkipped && m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        // A stored high surrogate followed by anything other than its low half is replaced by
        // U+FFFD before c; clearing it first stops the recursive call from doing this again.
        if (m_highSurrogate && !pairing && !c.isHighSurrogate()) {
            m_highSurrogate = 0;
            text(QChar(QChar::ReplacementCharacter), false);
        }
        Group& g = top();
        if (g.colorTable) {
            if (c == QLatin1Char(';')) {
                // An entry without values is the text's default colour.
                m_colors.append(m_colorSeen ? QStringLiteral("#%1%2%3")
                                                  .arg(m_red, 2, 16, QLatin1Char('0'))
                                                  .arg(m_green, 2, 16, QLatin1Char('0'))
                                                  .arg(m_blue, 2, 16, QLatin1Char('0'))
                                            : QString());
                // Each entry starts again at 0,0,0, so a component not given in an entry reads as
                // 0; with red 255 and blue 128 only, the entry is "#ff0080".
                m_red = m_green = m_blue = 0;
                m_colorSeen = false;
            }
            return;
        }
        if (g.skip)
            return;
        // Consecutive characters with the same format share one span; any change closes it and
        // opens another.
        if (!m_spanOpen || !(m_spanFormat == g.format)) {
            closeSpan();
            openSpan(g.format);
        }
        switch (c.unicode()) {
        case '<':
            m_out += QLatin1String("&lt;");
            break;
        case '>':
            m_out += QLatin1String("&gt;");
            break;
        case '&':
            m_out += QLatin1String("&amp;");
            break;
        case '"':
            m_out += QLatin1String("&quot;");
            break;
        // Tabs become four non-breaking spaces because HTML collapses a plain tab.
        case '\t':
            m_out += QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;");
            break;
        default:
            m_out += c;
        }
    }

    void openSpan(const Format& f)
    {
        QStringList style;
        if (f.bold)
            style << QStringLiteral("font-weight:bold");
        if (f.italic)
            style << QStringLiteral("font-style:italic");
        if (f.underline)
            style << QStringLiteral("text-decoration:underline");
        // Half-points are halved for points: \fs24 gives "12pt" and \fs25 "12.5pt".
        if (f.halfPoints > 0)
            style << QStringLiteral("font-size:%1pt").arg(f.halfPoints / 2.0);
        // Colours are looked up only among entries already read; an index past the table or an
        // empty entry (such as the usual empty first entry) adds no colour.
        if (f.color >= 0 && f.color < m_colors.size() && !m_colors.at(f.color).isEmpty())
            style << QStringLiteral("color:%1").arg(m_colors.at(f.color));
        // A span with no style is still opened so that closeSpan always has a tag to close.
        m_out += style.isEmpty() ? QStringLiteral("<span>")
                                 : QStringLiteral("<span style=\"%1\">").arg(style.join(QLatin1Char(';')));
        m_spanOpen = true;
        m_spanFormat = f;
    }

    void closeSpan()
    {
        // Safe to call twice: it closes only a span that is open.
        if (m_spanOpen)
            m_out += QLatin1String("</span>");
        m_spanOpen = false;
    }

    // Held by reference, so the input string must outlive the Converter; convert keeps it alive
    // for the whole run.
    const QString& m_in;
    qsizetype m_pos = 0;
    std::vector<Group> m_stack;
    // Number of opening braces past kMaxDepth that are still open.
    int m_overflow = 0;
    // True only between an opening brace and the next token.
    bool m_groupStart = false;
    int m_pendingSkip = 0;
    char16_t m_highSurrogate = 0;
    QStringList m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSeen = false;
    QString m_out;
    bool m_spanOpen = false;
    Format m_spanFormat;
};

} // namespace

bool isRtf(const QString& text)
{
    // The test is case-sensitive and allows no leading whitespace.
    return text.startsWith(QLatin1String("{\\rtf"));
}

QString convert(const QString& rtf)
{
    return Converter(rtf).run();
}

} // namespace RtfToHtml
