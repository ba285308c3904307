/*
 * Generates the test PDF forms with qpdf. Each TestForms::Kind becomes a FormLayout through
 * layoutOf. A layout is a plain description of pages, fields, widgets and labels, with switches
 * for the quirks other producers write. Builder turns a layout into a qpdf document and writes it
 * to memory. The fonts a layout asks for (a hand-built TrueType or CFF program, composite, office
 * and Differences fonts) are assembled byte by byte here. Signed kinds then pass through signPdf,
 * which patches the written bytes and runs openssl. The other public functions read the same
 * layouts to tell tests which names, states and page counts to expect.
 */
#include "support/TestForms.h"

#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace fvtest {

namespace {

using OH = QPDFObjectHandle;

// The type decides /FT and the flags addField adds. Text and Multiline both become /Tx; Check,
// Radio and Button all become /Btn, told apart by their flags.
enum class FieldType { Text, Multiline, Check, Radio, Combo, List, Button, Signature };

// PDF annotation flags.
constexpr int kHidden = 2;
// Annotation flags go into a widget's /F. A field's default of kPrint alone means the widget is
// shown and printed.
constexpr int kPrint = 4;
constexpr int kNoView = 32;
// Field flags.
constexpr int kReadOnly = 1;
// Field flags go into /Ff. Their shifts are the one-based bit numbers minus one: kMultiline is bit
// 13 (4096) and kRadio is bit 16.
constexpr int kMultiline = 1 << 12;
constexpr int kNoToggleToOff = 1 << 14;
constexpr int kRadio = 1 << 15;
constexpr int kPushButton = 1 << 16;
constexpr int kCombo = 1 << 17;
constexpr int kEdit = 1 << 18;
constexpr int kComb = 1 << 24;
constexpr int kRichText = 1 << 25;

using CharacterMap = TestForms::CharacterMap;

// One widget annotation of a field. fillWidget writes it either into the field's own dictionary or
// into a kid of it.
struct Widget {
    int page = 0;
    QRectF rect; // x, y from the bottom left, in points
    QString onState; // check boxes and radio buttons
    // Only labelFields reads the label, and only for radio buttons.
    QString label = {}; // drawn right of a radio button
    /// The state's name as the file spells it, where its producer did not
    /// write `onState` in UTF-8 (a single-byte encoding, an index into /Opt).
    std::string stateName = {};
    /// A default appearance of the widget's own, beside its field's.
    QString da = {};
    /// Default resources of the widget's own: their "Helv" is Helvetica
    /// naming no encoding.
    bool resources = false;
    /// How far the widget turns its content, counter-clockwise (/MK /R).
    int rotation = 0;
};

// What addField writes as one field dictionary, with fillWidget writing its widgets.
struct Field {
    QString name;
    FieldType type = FieldType::Text;
    QList<Widget> widgets;
    QString value;
    QStringList options;
    /// Choices: the selected options' indices (/I), as some producers keep
    /// them beside /V. Buttons: export values (/Opt), one per widget.
    bool selectionIndices = false;
    bool buttonOptions = false;
    // Extra field flags, ORed with the ones the type adds.
    int ff = 0;
    int annotFlags = kPrint;
    std::optional<QList<double>> fillColor;
    QString caption;
    QString validateJs;
    QString calculateJs;
    QString mouseUpJs;
    QString formatJs;
    QString keystrokeJs;
    // Whether every widget gets the focus script, which records the last field entered.
    bool focusAction = true;
    bool appearance = false; // write a finished appearance of the value
    QString da; // the field's default appearance when not the usual one
    // Border width, style name and whether a border colour is given all go into each widget's /BS
    // and /MK.
    double borderWidth = 1;
    std::string borderStyle = "/S";
    bool borderColour = true;
    /// The field sits below a named field ("<group>.<name>") through a node
    /// of the tree that has no name of its own.
    QString group;
    /// The most characters a text holds (/MaxLen); none when 0.
    int maxLength = 0;
    /// No appearance string of its own: the one its parent or the form gives.
    bool inheritsDa = false;
    /// A rich text (flag 26) with this value as /RV and a default style (/DS).
    QString richValue;
};

// A text drawn into the page content in Helv 10 at x, y in page points.
struct Label {
    int page;
    double x, y;
    QString text;
};

// Everything Builder needs to write one form. Its defaults give one script-bearing form with
// Helvetica in the default resources and /DA "/Helv 0 Tf 0 g".
struct FormLayout {
    QList<QSizeF> pages;
    QList<Field> fields;
    QList<Label> labels;
    bool scripts = true;
    // Written into the form functions as true or false.
    bool allowed = true;
    // Names are looked up in the written fields for /CO, so each one must name a field of the
    // layout, without its group.
    QStringList calcOrder;
    /// What the form's default resources hold.
    enum class Resources { Full, None, WithoutDaFont } resources = Resources::Full;
    /// Whether the Helvetica of the default resources names its encoding.
    bool resourceEncoding = true;
    /// The fields below a group take their appearance string and default
    /// resources (a Helvetica naming no encoding) from the group's named
    /// node and have none of their own.
    bool groupAppearance = false;
    /// The default resources also hold "Arial", a composite font whose
    /// ToUnicode map reaches printable ASCII only (a subset, as other
    /// programs embed one).
    bool compositeFont = false;
    /// Every text field has resources of its own whose "Helv" names no
    /// encoding (the standard one applies: no umlaut, no €).
    bool fieldResources = false;
    /// An XFA packet beside the fields (hybrid) or instead of them (pure).
    bool xfa = false;
    // With no userPassword the form is encrypted but opens without one.
    bool encrypt = false;
    QString userPassword;
    /// Signs the form with a throwaway certificate once it is written.
    bool sign = false;
    /// Written with object streams and a cross-reference stream, as newer
    /// programs write (streams left uncompressed, so the signature can be
    /// filled in).
    bool objectStreams = false;
    /// A document script run after the form functions.
    QString documentScript;
    /// Fonts the default resources hold beside Helvetica: resource name and base font.
    QList<std::pair<QString, QString>> fonts;
    /// The form asks viewers to make its appearances from the values.
    bool needAppearances = false;
    /// The form's default appearance.
    QString formDa = QStringLiteral("/Helv 0 Tf 0 g");
    /// The default resources also hold "F1", a TrueType font as office
    /// suites export it: not embedded, symbolic, an encoding of its own.
    bool officeFont = false;
    /// The default resources' "Helv" has a Differences encoding in the
    /// manner of PDFDocEncoding.
    bool differencesEncoding = false;
    /// That Differences encoding over WinAnsiEncoding as its base.
    bool differencesOverWinAnsi = false;
    /// The default resources also hold "Helvetica", the standard font
    /// naming no encoding, as form programs leave a font they do not embed.
    bool plainHelvetica = false;
    /// States whose producer escaped their names twice: the file spells
    /// "kein Eintrag" as "/kein#2320Eintrag".
    QStringList respelled;
    /// How far every page turns when shown (/Rotate).
    int pageRotation = 0;
    /// FormSans's encoding is a Differences array of its own (printable
    /// ASCII from code 1 on, no base encoding) rather than WinAnsi.
    bool subsetDifferences = false;
    /// FormSans is a Type 1 font whose program is embedded in the compact
    /// format (CFF), as the other kind of subset form programs embed.
    bool subsetCompact = false;
    /// The table of FormSans's TrueType program that reaches its glyphs.
    CharacterMap subsetMap = CharacterMap::Unicode;
    /// That table reaches the letters above ASCII too, their glyphs empty.
    bool subsetHollow = false;
    /// "Arial" is embedded, its maps reach every character of Windows-1252,
    /// and its glyphs above ASCII are empty.
    bool compositeHollow = false;
    /// The default resources also hold "Narrow", Helvetica (WinAnsi) with
    /// widths for printable ASCII only (FirstChar 32, LastChar 126), and
    /// "NarrowTT", Arial as a TrueType font left to the system with the
    /// same widths, as producers give a font the widths of what the page
    /// prints in it.
    bool asciiWidths = false;
    /// The default resources also hold "FormSans", a TrueType font
    /// embedded as a subset with the glyphs of printable ASCII only, as
    /// form programs embed the font of a form's printed text, encoded
    /// WinAnsi.
    bool embeddedSubset = false;
};

// Room for the signature container, in bytes.
constexpr size_t kSignatureSize = 8192;

// All names and texts pass to qpdf as UTF-8.
std::string utf8(const QString& s)
{
    return s.toStdString();
}

// A PDF text string made through qpdf's Unicode string constructor from the UTF-8 bytes.
OH text(const QString& s)
{
    return OH::newUnicodeString(utf8(s));
}

// A literal string operand in WinAnsi bytes, escaped for a content stream.
std::string literal(const QString& s)
{
    std::string bytes;
    // A character with no WinAnsi code becomes '?', so "非" is written as "?".
    QUtil::utf8_to_win_ansi(utf8(s), bytes, '?');
    std::string out = "(";
    for (char c : bytes) {
        // Only the parentheses and the backslash are escaped. Every other WinAnsi byte goes into
        // the content stream as it is.
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

std::string num(double v)
{
    // Always three decimals, so 12.5 becomes "12.500" and content streams stay byte-identical
    // between runs.
    return QString::number(v, 'f', 3).toStdString();
}

OH numbers(const QList<double>& values)
{
    OH a = OH::newArray();
    for (double v : values)
        a.appendItem(OH::newReal(v, 3));
    return a;
}

OH rectArray(const QRectF& r)
{
    // Converts to PDF's [llx lly urx ury]. For example, QRectF(170, 760, 300, 20) becomes [170 760
    // 470 780].
    return numbers({r.x(), r.y(), r.x() + r.width(), r.y() + r.height()});
}

OH jsAction(const QString& script)
{
    OH a = OH::newDictionary();
    a.replaceKey("/S", OH::newName("/JavaScript"));
    a.replaceKey("/JS", text(script));
    return a;
}

// The document-level functions. %1 appears twice, and QString::arg fills both places with the same
// "true" or "false" from FormLayout::allowed.
const QString kFormFunctions = QStringLiteral(
    "var QMBLastField = \"*\";\n"
    "var QMBLastAction = \"\";\n"
    "function GetMadeForVersion() { return \"7;8;9;10;11\"; }\n"
    "function GetLastFieldName() { return QMBLastField; }\n"
    "function FlattenEnabled() { return %1; }\n"
    "function PDFOutputEnabled() { return %1; }\n"
    "function FlattenDoc() { this.flattenPages(); }\n"
    "function QMBSetAction(cType, cCode, cFieldType, cFieldName) {\n"
    "  QMBLastAction = cType + \"|\" + cCode + \"|\" + cFieldType + \"|\" + cFieldName;\n"
    "  if (cFieldName) { var f = this.getField(cFieldName); if (f != null) f.setAction(cType, cCode); }\n"
    "  else this.setAction(cType, cCode);\n"
    "}\n"
    "function ViewerVersion() { return app.viewerVersion; }\n");

// Run on focus, so GetLastFieldName reports the field entered last.
const QString kFocusScript = QStringLiteral("QMBLastField = event.target.name;");

// The validate script of the hidden FunctionCall field. A value such as "display,Name,1" splits
// into three parts and sets the named field's display to 1; any other value does nothing.
const QString kFunctionCallScript = QStringLiteral(
    "var c = String(event.value).split(\",\");\n"
    "if (c.length == 3 && c[0] == \"display\") {\n"
    "  var f = this.getField(c[1]);\n"
    "  if (f != null) f.display = Number(c[2]);\n"
    "}\n");

// Big-endian numbers as font files hold them.
void putU16(std::string& out, int v)
{
    // Only the low 16 bits count. 0x1234 gives the bytes 0x12 0x34, and -200 must be masked first.
    out += static_cast<char>((v >> 8) & 0xff);
    out += static_cast<char>(v & 0xff);
}

void putU32(std::string& out, quint32 v)
{
    // The high half goes first, then the low half: 0x00010000 gives 00 01 00 00.
    putU16(out, static_cast<int>(v >> 16));
    putU16(out, static_cast<int>(v & 0xffff));
}

// The glyph name of a printable ASCII character.
std::string glyphName(QChar c)
{
    // Callers pass printable ASCII only. Letters are their own glyph names, and the other
    // characters are looked up by their distance from the start of their range: '0' (0x30) is
    // index 15 of punctuation, "zero".
    static const char* const punctuation[] = {
        "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft",
        "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three",
        "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater",
        "question", "at"};
    static const char* const between[] = {"bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
                                          "grave"};
    static const char* const after[] = {"braceleft", "bar", "braceright", "asciitilde"};
    const char16_t u = c.unicode();
    if (c.isLetter())
        return std::string(1, static_cast<char>(u));
    if (u >= 0x21 && u <= 0x40)
        return punctuation[u - 0x21];
    if (u >= 0x5b && u <= 0x60)
        return between[u - 0x5b];
    if (u >= 0x7b && u <= 0x7e)
        return after[u - 0x7b];
    // Anything outside the ranges, the blank included, gets "space".
    return "space";
}

// A TrueType font program with a glyph for each of `characters` (a block as
// high as a capital, or as a small letter for the small ones), reached
// through one table of `map`, and an empty glyph 0: the smallest font a
// reader renders, with no glyph for any other character. The characters of
// `hollow` are reached all the same and their glyphs draw nothing, as some
// programs subset a font: they keep its table and empty the glyphs unused.
std::string trueTypeFont(const QString& characters, CharacterMap map = CharacterMap::Unicode,
                         const QString& hollow = QString())
{
    // One glyph per character, plus glyph 0 in front.
    const int glyphs = static_cast<int>(characters.size()) + 1;
    std::string glyf;
    std::string loca;
    // loca uses long offsets with glyphs + 1 entries. The first two are both 0, so glyph 0 has
    // zero length.
    putU32(loca, 0);
    putU32(loca, 0); // glyph 0 draws nothing
    for (const QChar c : characters) {
        if (hollow.contains(c)) {
            // A hollow character repeats the previous offset, so its glyph has zero length and
            // draws nothing, while the cmap still reaches it.
            putU32(loca, static_cast<quint32>(glyf.size()));
            continue;
        }
        const int top = c.isLower() ? 500 : 700;
        std::string g;
        // Simple glyph header: one contour and the bounding box (60, 0)–(496, top).
        putU16(g, 1); // one contour
        for (int v : {60, 0, 496, top})
            putU16(g, v);
        putU16(g, 3);                // its last point
        putU16(g, 0);                // no instructions
        g += std::string(4, '\x01'); // four points on the outline, coordinates as words
        // The coordinates are deltas. The x deltas 60, 0, 436, 0 and the y deltas 0, top, 0, -top
        // give the points (60,0), (60,top), (496,top), (496,0), a filled block 436 units wide.
        for (int dx : {60, 0, 436, 0})
            putU16(g, dx);
        for (int dy : {0, top, 0, -top})
            putU16(g, dy & 0xffff);
        // Each glyph is padded to a multiple of four bytes, so every loca offset falls on a 4-byte
        // boundary.
        while (g.size() % 4)
            g += '\0';
        glyf += g;
        putU32(loca, static_cast<quint32>(glyf.size()));
    }
    std::string head;
    putU32(head, 0x00010000);
    putU32(head, 0x00010000);
    putU32(head, 0); // checksum adjustment
    putU32(head, 0x5f0f3cf5);
    putU16(head, 0x000b);
    putU16(head, 1000);            // units per em
    head += std::string(16, '\0'); // created, modified
    // The font's bounding box runs from (0, 0) to (1000, 800) in units of the 1000-unit em.
    for (int v : {0, 0, 1000, 800})
        putU16(head, v);
    for (int v : {0, 8, 2, 1, 0}) // style, smallest size, direction, long offsets, glyph format
        putU16(head, v);
    std::string hhea;
    putU32(hhea, 0x00010000);
    // hhea: ascender 800, descender -200 (masked), line gap 0, widest advance 556, then the side
    // bearings, extent 496, an upright caret and reserved zeros. The last value is the number of
    // metrics, one per glyph.
    for (int v : {800, -200 & 0xffff, 0, 556, 0, 0, 496, 1, 0, 0, 0, 0, 0, 0, 0, glyphs})
        putU16(hhea, v);
    std::string maxp;
    // maxp: the glyph count, at most 4 points and 1 contour per glyph, no composites, 2 zones, and
    // zeros for the rest.
    putU32(maxp, 0x00010000);
    for (int v : {glyphs, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        putU16(maxp, v);
    std::string hmtx;
    // Every glyph advances 556 units. The left side bearing is 60, matching the outline's left
    // edge, and 0 for the empty glyph 0.
    for (int g = 0; g < glyphs; ++g) {
        putU16(hmtx, 556);
        putU16(hmtx, g == 0 ? 0 : 60);
    }
    // cmap format 4: a segment per character in the order of the codes, and
    // the closing one. A symbol table's code is the Windows-1252 byte from
    // U+F000 on.
    std::vector<std::pair<int, int>> codes; // code, glyph
    // For a symbol table the code is 0xF000 plus the character's Windows-1252 byte, so 'A' is
    // reached at 0xF041. Otherwise the code is the character's code point.
    for (int i = 0; i < characters.size(); ++i) {
        int code = characters.at(i).unicode();
        if (map == CharacterMap::Symbol) {
            QStringEncoder windows("windows-1252");
            const QByteArray byte = windows(characters.mid(i, 1));
            code = 0xf000 + static_cast<unsigned char>(byte.isEmpty() ? 0 : byte[0]);
        }
        codes.emplace_back(code, i + 1);
    }
    // Segments must be in rising code order. The closing 0xFFFF segment is added after sorting so
    // that it stays last.
    std::sort(codes.begin(), codes.end());
    codes.emplace_back(0xffff, 0);
    const int segments = static_cast<int>(codes.size());
    std::string ends, starts, deltas, offsets;
    // Each segment covers a single code, with no glyph array. The delta carries code to glyph
    // modulo 65536: 'A' (0x41) as glyph 33 gets 33 − 65 = −32, written 0xFFE0.
    for (const auto& [code, glyph] : codes) {
        putU16(ends, code);
        putU16(starts, code);
        putU16(deltas, (glyph - code) & 0xffff);
        putU16(offsets, 0);
    }
    // searchRange is twice the largest power of two not above the segment count, and entrySelector
    // is that power's exponent. With 96 segments: segCountX2 192, searchRange 128, entrySelector
    // 6, rangeShift 64.
    int search = 1, selector = 0;
    while (search * 2 <= segments) {
        search *= 2;
        ++selector;
    }
    std::string sub;
    putU16(sub, 4);
    // The subtable's length is 16 bytes of header and pad plus 8 bytes per segment, one word in
    // each of its four arrays. Its language is 0.
    putU16(sub, 16 + segments * 8);
    putU16(sub, 0);
    for (int v : {segments * 2, search * 2, selector, (segments - search) * 2})
        putU16(sub, v);
    sub += ends;
    // A reserved zero word lies between the end codes and the start codes.
    putU16(sub, 0);
    sub += starts + deltas + offsets;
    if (map == CharacterMap::Macintosh) {
        // Format 0: a glyph for each of 256 single-byte codes.
        std::string glyphIds(256, '\0');
        for (int i = 0; i < characters.size(); ++i) {
            QStringEncoder mac("macintosh");
            const QByteArray code = mac(characters.mid(i, 1));
            if (code.size() == 1 && (code != "?" || characters.at(i) == QLatin1Char('?')))
                glyphIds[static_cast<unsigned char>(code[0])] = static_cast<char>(i + 1);
        }
        sub.clear();
        // Format 0 has length 262: six header bytes plus 256 one-byte glyph ids.
        for (int v : {0, 262, 0})
            putU16(sub, v);
        sub += glyphIds;
    }
    std::string cmap;
    // The cmap header holds version 0 and one subtable record. The record gives platform 1 for the
    // Macintosh map and 3 otherwise, and encoding 1 for Unicode and 0 otherwise. The subtable
    // starts at 12, right after the 4-byte header and the 8-byte record.
    for (int v : {0, 1, map == CharacterMap::Macintosh ? 1 : 3, map == CharacterMap::Unicode ? 1 : 0})
        putU16(cmap, v);
    putU32(cmap, 12);
    cmap += sub;
    std::string name;
    // An empty naming table: format 0, no records, strings at offset 6.
    for (int v : {0, 0, 6})
        putU16(name, v);
    std::string post;
    // post version 3 carries no glyph names; every other field is 0.
    putU32(post, 0x00030000);
    for (int i = 0; i < 7; ++i)
        putU32(post, 0);
    // Tables in tag order, which the table directory requires.
    const std::vector<std::pair<std::string, std::string>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}, {"name", name}, {"post", post}};
    std::string out;
    putU32(out, 0x00010000);
    putU16(out, static_cast<int>(tables.size()));
    // Directory search values for 9 tables: searchRange 128, entrySelector 3, rangeShift 9 × 16 −
    // 128 = 16.
    for (int v : {128, 3, static_cast<int>(tables.size()) * 16 - 128})
        putU16(out, v);
    // Table data starts after the 12-byte header and nine 16-byte records, at 156.
    size_t offset = 12 + tables.size() * 16;
    std::string data;
    for (const auto& [tag, table] : tables) {
        std::string padded = table;
        while (padded.size() % 4)
            padded += '\0';
        quint32 sum = 0;
        // The checksum sums the padded table as big-endian 32-bit words, wrapping modulo 2^32.
        // head's checksum adjustment stays 0.
        for (size_t i = 0; i < padded.size(); i += 4)
            sum += (static_cast<quint32>(static_cast<unsigned char>(padded[i])) << 24)
                | (static_cast<quint32>(static_cast<unsigned char>(padded[i + 1])) << 16)
                | (static_cast<quint32>(static_cast<unsigned char>(padded[i + 2])) << 8)
                | static_cast<unsigned char>(padded[i + 3]);
        out += tag;
        putU32(out, sum);
        putU32(out, static_cast<quint32>(offset + data.size()));
        // The recorded length is the unpadded size, while the next offset moves on by the padded
        // size.
        putU32(out, static_cast<quint32>(table.size()));
        data += padded;
    }
    return out + data;
}

// The characters of Windows-1252 above ASCII, the no-break space among them.
QString windows1252Upper()
{
    // Decodes every byte from 0x80 to 0xff. The code keeps the results that are not replacement
    // characters and lie below 0x80 or from 0xa0 on, so it drops both undefined bytes and C1
    // controls.
    QByteArray bytes;
    for (int b = 0x80; b <= 0xff; ++b)
        bytes += static_cast<char>(b);
    QStringDecoder windows("windows-1252");
    const QString decoded = windows(bytes);
    QString upper;
    for (const QChar c : decoded)
        if (c != QChar::ReplacementCharacter && (c.unicode() < 0x80 || c.unicode() >= 0xa0))
            upper += c;
    return upper;
}

// A number of a CFF charstring or dictionary in its shortest form.
std::string compactNumber(int v)
{
    std::string out;
    // Uses the shortest CFF integer form. 100 fits one byte (239); 556 becomes 248 192; −700
    // becomes 253 80; beyond ±1131 it takes operator 28 and a 16-bit word.
    if (v >= -107 && v <= 107) {
        out += static_cast<char>(v + 139);
    } else if (v >= 108 && v <= 1131) {
        out += static_cast<char>((v - 108) / 256 + 247);
        out += static_cast<char>((v - 108) % 256);
    } else if (v <= -108 && v >= -1131) {
        out += static_cast<char>((-v - 108) / 256 + 251);
        out += static_cast<char>((-v - 108) % 256);
    } else {
        out += static_cast<char>(28);
        putU16(out, v & 0xffff);
    }
    return out;
}

// A CFF INDEX of `items` (offsets of four bytes).
std::string compactIndex(const std::vector<std::string>& items)
{
    std::string out;
    // The count comes first. An empty INDEX is that zero count alone, with no offset size or
    // offsets.
    putU16(out, static_cast<int>(items.size()));
    if (items.empty())
        return out;
    // Offsets are four bytes each and start at 1. There are count + 1 of them, the last one
    // marking the end of the data.
    out += static_cast<char>(4);
    quint32 offset = 1;
    putU32(out, offset);
    for (const std::string& item : items) {
        offset += static_cast<quint32>(item.size());
        putU32(out, offset);
    }
    for (const std::string& item : items)
        out += item;
    return out;
}

// The same glyphs as `trueTypeFont` in a bare CFF program, each glyph named
// by its standard string (printable ASCII has the standard strings 1 to 95
// in its own order).
std::string compactFont(const QString& characters)
{
    // .notdef gets width 556 and endchar, drawing nothing, as glyph 0 does in trueTypeFont.
    std::vector<std::string> glyphs = {compactNumber(556) + "\x0e"}; // .notdef draws nothing
    std::string charset(1, '\0');
    for (const QChar c : characters) {
        const int top = c.isLower() ? 500 : 700;
        // Each charstring gives width 556, moves to (60, 0), draws three lines (up by top, right
        // by 436, down by top) and ends. This is the same block as the TrueType glyph.
        glyphs.push_back(compactNumber(556) + compactNumber(60) + compactNumber(0) + "\x15" + compactNumber(0)
                         + compactNumber(top) + "\x05" + compactNumber(436) + compactNumber(0) + "\x05"
                         + compactNumber(0) + compactNumber(-top) + "\x05\x0e");
        // The charset is format 0 (the leading zero byte) with one string id per glyph. id = code
        // − 0x1f, so '!' gets 2 and '~' gets 95, the standard strings of printable ASCII after the
        // blank.
        putU16(charset, c.unicode() - 0x1f);
    }
    const std::string charStrings = compactIndex(glyphs);
    // Default and nominal width are both 0, so each charstring's leading 556 is the glyph's whole
    // width.
    const std::string privateDict = compactNumber(0) + "\x14" + compactNumber(0) + "\x15";
    // Offsets as five-byte numbers, so that the top dictionary's size does
    // not depend on them.
    auto wide = [](quint32 v) {
        std::string out(1, static_cast<char>(29));
        putU32(out, v);
        return out;
    };
    // CFF version 1.0, a 4-byte header, 4-byte offsets.
    const std::string header = std::string("\x01\x00\x04\x04", 4);
    const std::string names = compactIndex({"FormSans"});
    // The top dictionary is three five-byte offsets, a five-byte private size and three one-byte
    // operators: 23 bytes. Sizing a dummy of that length lets every offset be known before the
    // dictionary is written.
    const size_t topSize = compactIndex({std::string(23, '\0')}).size();
    const std::string strings = compactIndex({});
    const std::string subrs = compactIndex({});
    // The file order is header, name INDEX, top dictionary INDEX, string INDEX, global subroutine
    // INDEX, charset, charstrings, private dictionary; the offsets follow that order.
    const quint32 charsetAt = static_cast<quint32>(header.size() + names.size() + topSize + strings.size() + subrs.size());
    const quint32 charStringsAt = charsetAt + static_cast<quint32>(charset.size());
    const quint32 privateAt = charStringsAt + static_cast<quint32>(charStrings.size());
    const std::string top = wide(charsetAt) + "\x0f" + wide(charStringsAt) + "\x11"
        + wide(static_cast<quint32>(privateDict.size())) + wide(privateAt) + "\x12";
    return header + names + compactIndex({top}) + strings + subrs + charset + charStrings + privateDict;
}

// Holds the layout by reference, so the layout must outlive the Builder. build empties the
// document first. The subset font is made once per Builder and shared.
class Builder {
public:
    explicit Builder(const FormLayout& layout) : m_layout(layout) {}

    QByteArray build()
    {
        m_pdf.emptyPDF();
        // One Helvetica (WinAnsi) and one ZapfDingbats object serve the page resources, every
        // appearance stream and the default resources.
        m_helv = m_pdf.makeIndirectObject(OH::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        m_zadb = m_pdf.makeIndirectObject(OH::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"));

        QPDFPageDocumentHelper pages(m_pdf);
        for (int i = 0; i < m_layout.pages.size(); ++i) {
            const QSizeF size = m_layout.pages.at(i);
            OH page = m_pdf.makeIndirectObject(OH::newDictionary());
            page.replaceKey("/Type", OH::newName("/Page"));
            page.replaceKey("/MediaBox", numbers({0, 0, size.width(), size.height()}));
            // /Rotate is written only when the layout turns its pages.
            if (m_layout.pageRotation)
                page.replaceKey("/Rotate", OH::newInteger(m_layout.pageRotation));
            OH res = OH::newDictionary();
            OH fonts = OH::newDictionary();
            fonts.replaceKey("/Helv", m_helv);
            // The form's printed text is what its subset was made for.
            if (m_layout.embeddedSubset)
                fonts.replaceKey("/FormSans", subsetFont());
            res.replaceKey("/Font", fonts);
            page.replaceKey("/Resources", res);
            // Each page's /Annots starts empty; fillWidget appends the widgets later.
            page.replaceKey("/Contents", OH::newStream(&m_pdf, pageContent(i)));
            page.replaceKey("/Annots", OH::newArray());
            pages.addPage(page, false);
        }
        // The page helpers are kept in page order, so a widget's page index picks its page object.
        m_pageObjects = pages.getAllPages();

        OH fields = OH::newArray();
        std::map<QString, OH> groups;
        for (const Field& f : m_layout.fields) {
            // Every field is written first; groups then only change where it hangs in the tree.
            OH field = addField(f);
            if (f.group.isEmpty()) {
                fields.appendItem(field);
                continue;
            }
            // A named node, a node without a name below it, the field below that
            // (right below the named node where that gives the appearance).
            if (!groups.count(f.group)) {
                OH named = m_pdf.makeIndirectObject(OH::newDictionary());
                named.replaceKey("/T", text(f.group));
                named.replaceKey("/Kids", OH::newArray());
                fields.appendItem(named);
                groups[f.group] = named;
                if (m_layout.groupAppearance) {
                    named.replaceKey("/DA", OH::newString("/Helv 10 Tf 0 g"));
                    named.replaceKey("/DR", OH::parse("<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
                } else {
                    OH unnamed = m_pdf.makeIndirectObject(OH::newDictionary());
                    unnamed.replaceKey("/Parent", named);
                    unnamed.replaceKey("/Kids", OH::newArray());
                    named.getKey("/Kids").appendItem(unnamed);
                    groups[f.group] = unnamed;
                }
            }
            // A grouped field gets /Parent and goes into its node's /Kids, not into /Fields.
            field.replaceKey("/Parent", groups[f.group]);
            groups[f.group].getKey("/Kids").appendItem(field);
        }

        OH root = m_pdf.getRoot();
        // A form dictionary is written only when there are fields or XFA, so plain forms have
        // none.
        if (!m_layout.fields.isEmpty() || m_layout.xfa) {
            OH acro = OH::newDictionary();
            acro.replaceKey("/Fields", fields);
            if (m_layout.resources != FormLayout::Resources::None) {
                OH dr = OH::newDictionary();
                OH drFonts = OH::newDictionary();
                // WithoutDaFont leaves out /Helv while /DA still names it. /ZaDb and the other
                // fonts are written either way.
                if (m_layout.resources == FormLayout::Resources::Full)
                    drFonts.replaceKey("/Helv", m_layout.resourceEncoding ? m_helv : m_pdf.makeIndirectObject(OH::parse(
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
                drFonts.replaceKey("/ZaDb", m_zadb);
                for (const auto& [resource, base] : m_layout.fonts)
                    drFonts.replaceKey("/" + utf8(resource), m_pdf.makeIndirectObject(OH::parse(
                        "<< /Type /Font /Subtype /Type1 /BaseFont /" + utf8(base)
                        + " /Encoding /WinAnsiEncoding >>")));
                if (m_layout.compositeFont)
                    drFonts.replaceKey("/Arial", compositeSubset());
                if (m_layout.officeFont)
                    drFonts.replaceKey("/F1", officeFont());
                if (m_layout.asciiWidths) {
                    std::string widths;
                    for (int c = 32; c <= 126; ++c)
                        widths += " 556";
                    drFonts.replaceKey("/Narrow", m_pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding"
                                                                                     " /FirstChar 32 /LastChar 126 /Widths ["
                                                                                     + widths + " ] >>")));
                    drFonts.replaceKey("/NarrowTT", m_pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /Encoding /WinAnsiEncoding"
                                                                                       " /FirstChar 32 /LastChar 126 /Widths ["
                                                                                       + widths + " ] /FontDescriptor << /Type"
                                                                                                  " /FontDescriptor /FontName /ArialMT /Flags 32 /FontBBox [ -665 -325 2000 1040 ]"
                                                                                                  " /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >> >>")));
                }
                if (m_layout.embeddedSubset)
                    drFonts.replaceKey("/FormSans", subsetFont());
                // This replaces the /Helv written above, so differencesEncoding wins over
                // resourceEncoding.
                if (m_layout.differencesEncoding)
                    drFonts.replaceKey("/Helv", differencesHelvetica());
                if (m_layout.plainHelvetica)
                    drFonts.replaceKey("/Helvetica", m_pdf.makeIndirectObject(OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")));
                dr.replaceKey("/Font", drFonts);
                acro.replaceKey("/DR", dr);
            }
            if (m_layout.xfa)
                acro.replaceKey("/XFA", OH::newStream(&m_pdf, std::string(
                    "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><template "
                    "xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><subform name=\"form1\">"
                    "<field name=\"Vorname\"/></subform></template></xdp:xdp>")));
            // Sets the form's signature bits (both set, value 3) for the signed kinds.
            if (m_layout.sign)
                acro.replaceKey("/SigFlags", OH::newInteger(3));
            acro.replaceKey("/DA", OH::newString(utf8(m_layout.formDa)));
            acro.replaceKey("/NeedAppearances", OH::newBool(m_layout.needAppearances));
            // /CO refers to the field objects by name; map::at throws when a name is not a written
            // field.
            if (!m_layout.calcOrder.isEmpty()) {
                OH co = OH::newArray();
                for (const QString& n : m_layout.calcOrder)
                    co.appendItem(m_fieldObjects.at(n));
                acro.replaceKey("/CO", co);
            }
            root.replaceKey("/AcroForm", m_pdf.makeIndirectObject(acro));
        }
        if (m_layout.scripts) {
            const QString functions = kFormFunctions.arg(m_layout.allowed ? QStringLiteral("true")
                                                                        : QStringLiteral("false"));
            // A name tree kept as one flat /Names array of key and value pairs. "QMBFunctions"
            // sorts before "QMBZusatz", so the keys are in the order a name tree needs.
            OH names = OH::newArray();
            names.appendItem(text(QStringLiteral("QMBFunctions")));
            names.appendItem(m_pdf.makeIndirectObject(jsAction(functions)));
            if (!m_layout.documentScript.isEmpty()) {
                names.appendItem(text(QStringLiteral("QMBZusatz")));
                names.appendItem(m_pdf.makeIndirectObject(jsAction(m_layout.documentScript)));
            }
            OH js = OH::newDictionary();
            js.replaceKey("/Names", names);
            OH nameDict = OH::newDictionary();
            nameDict.replaceKey("/JavaScript", js);
            root.replaceKey("/Names", nameDict);
        }
        // Fixed info values and a static ID keep the bytes of an unencrypted kind the same in
        // every run.
        OH info = OH::newDictionary();
        info.replaceKey("/Title", text(QStringLiteral("Testformular")));
        info.replaceKey("/Author", text(QStringLiteral("Prüfstelle")));
        info.replaceKey("/CreationDate", OH::newString("D:20050312143000+01'00'"));
        m_pdf.getTrailer().replaceKey("/Info", m_pdf.makeIndirectObject(info));

        QPDFWriter w(m_pdf);
        w.setOutputMemory();
        w.setStaticID(true);
        if (m_layout.objectStreams) {
            // Object streams and a cross-reference stream, with streams left uncompressed, so
            // signPdf can still find and fill the signature's placeholders in the bytes.
            w.setObjectStreamMode(qpdf_o_generate);
            w.setCompressStreams(false);
        }
        if (m_layout.encrypt) {
            // Encryption gets a fresh ID. The user password stays empty unless the layout sets
            // one, so EncryptedEmptyPassword opens without one and PasswordProtected does not.
            w.setStaticID(false);
            w.setR6EncryptionParameters(utf8(m_layout.userPassword).c_str(), "Eigentuemer", true, true, true, true,
                                        true, true, qpdf_r3p_full, true);
        }
        w.write();
        auto buffer = w.getBufferSharedPointer();
        const QByteArray pdf(reinterpret_cast<const char*>(buffer->getBuffer()),
                             static_cast<qsizetype>(buffer->getSize()));
        // Respelling patches the written bytes, so it runs after qpdf has written them.
        return m_layout.respelled.isEmpty() ? pdf : respelled(pdf);
    }

private:
    // Spells the names of `respelled` as a producer that escapes a name's
    // escapes once more does ("/kein#2320Eintrag"): qpdf writes a '#' inside
    // a name as it is, so the spelling goes into the written bytes, and the
    // cross-reference table then follows the objects that moved.
    QByteArray respelled(QByteArray pdf) const
    {
        // qpdf writes "kein Eintrag" as "/kein#20Eintrag". Each '#' after the slash becomes "#23",
        // giving "/kein#2320Eintrag". Every occurrence in the file is replaced: /AP keys, /AS and
        // /V alike.
        for (const QString& state : m_layout.respelled) {
            const std::string written = OH::newName("/" + utf8(state)).unparse();
            std::string twice = "/";
            for (size_t i = 1; i < written.size(); ++i)
                twice += written[i] == '#' ? std::string("#23") : std::string(1, written[i]);
            pdf.replace(QByteArray::fromStdString(written), QByteArray::fromStdString(twice));
        }
        // The names grew, so every later object moved. `table` is the offset of "xref"; `entries`
        // is the first entry, after the "0 N" subsection line, from which N is read ("0 12" gives
        // 12).
        const qsizetype table = pdf.lastIndexOf("\nxref\n") + 1;
        const qsizetype entries = pdf.indexOf('\n', table + 5) + 1;
        const int count = pdf.mid(table + 5, entries - table - 6).split(' ').value(1).toInt();
        for (int n = 1; n < count; ++n) {
            // Object n now starts where its "n 0 obj" line does. Its entry lies 20·n bytes past
            // entry 0, and the 10-digit offset is overwritten in place, so nothing else shifts.
            const qsizetype at = pdf.indexOf("\n" + QByteArray::number(n) + " 0 obj") + 1;
            pdf.replace(entries + 20 * n, 10, QByteArray::number(at).rightJustified(10, '0'));
        }
        const qsizetype start = pdf.lastIndexOf("startxref\n") + 10;
        // "startxref\n" is 10 bytes long. The number after it becomes the table's new offset.
        pdf.replace(start, pdf.indexOf('\n', start) - start, QByteArray::number(table));
        return pdf;
    }

    OH compositeSubset()
    {
        // Maps codes 0x20–0x7E to themselves through one range, so the font reaches printable
        // ASCII only.
        const std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
            "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
            "1 beginbfrange\n<0020> <007E> <0020>\nendbfrange\n"
            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        // Identity-H with an identity CIDToGIDMap. The font has no program unless compositeHollow
        // embeds one below.
        OH font = OH::parse(
            "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+ArialMT /Encoding /Identity-H"
            " /DescendantFonts [ << /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+ArialMT"
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
            " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+ArialMT /Flags 32"
            " /FontBBox [ -665 -325 2000 1040 ] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716"
            " /StemV 80 >> /DW 556 /CIDToGIDMap /Identity >> ] >>");
        font.replaceKey("/ToUnicode", OH::newStream(&m_pdf, cmap));
        if (m_layout.compositeHollow) {
            // Codes are the characters' own numbers; the program numbers its
            // glyphs in the order of the characters.
            QString ascii;
            // The codes are the printable ASCII and upper Windows-1252 characters. The ToUnicode
            // map is replaced with one that maps each of these to itself.
            for (char16_t c = 0x20; c <= 0x7e; ++c)
                ascii += QChar(c);
            const QString upper = windows1252Upper();
            const QString all = ascii + upper;
            std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                + std::to_string(all.size()) + " beginbfchar\n";
            int highest = 0;
            for (const QChar c : all) {
                map += QStringLiteral("<%1> <%1>\n").arg(c.unicode(), 4, 16, QLatin1Char('0')).toStdString();
                highest = std::max<int>(highest, c.unicode());
            }
            map += "endbfchar\nendcmap\nend\nend\n";
            font.replaceKey("/ToUnicode", OH::newStream(&m_pdf, map));
            // Two bytes per CID up to the highest code; CIDs not listed keep glyph 0. all[i] gets
            // glyph i + 1, so the blank (all[0], CID 0x20) has bytes 0x00 0x01 at offsets 0x40 and
            // 0x41.
            std::string gids(static_cast<size_t>(highest + 1) * 2, '\0');
            for (int i = 0; i < all.size(); ++i) {
                gids[all.at(i).unicode() * 2u] = static_cast<char>((i + 1) >> 8);
                gids[all.at(i).unicode() * 2u + 1] = static_cast<char>((i + 1) & 0xff);
            }
            // The upper characters are passed as hollow, so the program reaches them but their
            // glyphs are empty.
            const std::string program = trueTypeFont(all, CharacterMap::Unicode, upper);
            OH file = OH::newStream(&m_pdf, program);
            // /Length1 gives the program's length for a FontFile2 stream.
            file.getDict().replaceKey("/Length1", OH::newInteger(static_cast<long long>(program.size())));
            OH cid = font.getKey("/DescendantFonts").getArrayItem(0);
            cid.replaceKey("/CIDToGIDMap", OH::newStream(&m_pdf, gids));
            cid.getKey("/FontDescriptor").replaceKey("/FontFile2", file);
        }
        return m_pdf.makeIndirectObject(font);
    }

    // A font embedded with the glyphs of printable ASCII only, as a form
    // program embeds a subset of the font its printed text uses. Every code
    // of WinAnsi has its width, as the whole font had.
    OH subsetFont()
    {
        // Built once and returned again, so the page resources and the default resources share one
        // object.
        if (m_subset.isInitialized())
            return m_subset;
        QString ascii;
        // Starts at '!', so the subset has no glyph for the blank.
        for (char16_t c = 0x21; c <= 0x7e; ++c)
            ascii += QChar(c);
        // The table reaches every character of Windows-1252 above ASCII too.
        const QString upper = m_layout.subsetHollow ? windows1252Upper() : QString();
        const std::string program = m_layout.subsetCompact
            ? compactFont(ascii)
            : trueTypeFont(ascii + upper, m_layout.subsetMap, upper);
        std::string widths;
        // 224 widths of 556, one for every code from 32 to 255.
        for (int c = 32; c <= 255; ++c)
            widths += " 556";
        OH file = OH::newStream(&m_pdf, program);
        // A CFF program goes into /FontFile3 with /Subtype /Type1C; a TrueType program goes into
        // /FontFile2 with /Length1.
        if (m_layout.subsetCompact)
            file.getDict().replaceKey("/Subtype", OH::newName("/Type1C"));
        else
            file.getDict().replaceKey("/Length1", OH::newInteger(static_cast<long long>(program.size())));
        OH descriptor = OH::parse(
            "<< /Type /FontDescriptor /FontName /ABCDEF+FormSans /Flags 32 /FontBBox [ 0 -200 1000 800 ]"
            " /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>");
        descriptor.replaceKey(m_layout.subsetCompact ? "/FontFile3" : "/FontFile2", file);
        OH font = OH::parse("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+FormSans /FirstChar 32 /LastChar 255"
                            " /Widths ["
                            + widths + " ] /Encoding /WinAnsiEncoding >>");
        // The codes run from 1 on in the glyphs' order: '!' gets 1 and '~' gets 94. /FirstChar,
        // /LastChar and /Widths shrink to those 94 codes.
        if (m_layout.subsetDifferences) {
            // The codes a producer gives the glyphs it keeps, in their order.
            std::string differences = "1";
            for (const QChar c : ascii)
                differences += " /" + glyphName(c);
            font.replaceKey("/Encoding", OH::parse("<< /Type /Encoding /Differences [ " + differences + " ] >>"));
            font.replaceKey("/FirstChar", OH::newInteger(1));
            font.replaceKey("/LastChar", OH::newInteger(ascii.size()));
            std::string few;
            for (int i = 0; i < ascii.size(); ++i)
                few += " 556";
            font.replaceKey("/Widths", OH::parse("[" + few + " ]"));
        }
        if (m_layout.subsetCompact)
            font.replaceKey("/Subtype", OH::newName("/Type1"));
        font.replaceKey("/FontDescriptor", m_pdf.makeIndirectObject(descriptor));
        m_subset = m_pdf.makeIndirectObject(font);
        return m_subset;
    }

    // As office suites write a form's font: TrueType, left to the viewer's
    // system, flagged symbolic, and codes of its own for the glyphs used.
    OH officeFont()
    {
        // Widths cover 32 to 126. /Flags 4 marks the font symbolic. The Differences give code 1
        // the blank and codes 2 to 27 the letters a to z.
        std::string widths;
        for (int c = 32; c <= 126; ++c)
            widths += " 556";
        std::string differences = " 1 /space";
        for (char c = 'a'; c <= 'z'; ++c)
            differences += std::string(" /") + c;
        return m_pdf.makeIndirectObject(OH::parse(
            "<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT /FirstChar 32 /LastChar 126 /Widths ["
            + widths + " ] /FontDescriptor << /Type /FontDescriptor /FontName /ArialMT /Flags 4"
            " /FontBBox [ -665 -325 2000 1040 ] /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716"
            " /StemV 80 >> /Encoding << /Type /Encoding /Differences [" + differences + " ] >> >>"));
    }

    // Helvetica with the Differences a form program gives it to reach the
    // characters of PDFDocEncoding.
    OH differencesHelvetica()
    {
        const std::string differences =
            "24 /breve /caron /circumflex /dotaccent /hungarumlaut /ogonek /ring /tilde 39 /quotesingle 96 /grave"
            " 128 /bullet /dagger /daggerdbl /ellipsis /emdash /endash /florin /fraction /guilsinglleft"
            " /guilsinglright /minus /perthousand /quotedblbase /quotedblleft /quotedblright /quoteleft /quoteright"
            " /quotesinglbase /trademark /fi /fl /Lslash /OE /Scaron /Ydieresis /Zcaron /dotlessi /lslash /oe"
            " /scaron /zcaron 160 /Euro 164 /currency 166 /brokenbar 168 /dieresis /copyright /ordfeminine"
            " 172 /logicalnot /.notdef /registered /macron /degree /plusminus /twosuperior /threesuperior /acute"
            " /mu 183 /periodcentered /cedilla /onesuperior /ordmasculine 188 /onequarter /onehalf /threequarters"
            " 192 /Agrave /Aacute /Acircumflex /Atilde /Adieresis /Aring /AE /Ccedilla /Egrave /Eacute"
            " /Ecircumflex /Edieresis /Igrave /Iacute /Icircumflex /Idieresis /Eth /Ntilde /Ograve /Oacute"
            " /Ocircumflex /Otilde /Odieresis /multiply /Oslash /Ugrave /Uacute /Ucircumflex /Udieresis /Yacute"
            " /Thorn /germandbls /agrave /aacute /acircumflex /atilde /adieresis /aring /ae /ccedilla /egrave"
            " /eacute /ecircumflex /edieresis /igrave /iacute /icircumflex /idieresis /eth /ntilde /ograve"
            " /oacute /ocircumflex /otilde /odieresis /divide /oslash /ugrave /uacute /ucircumflex /udieresis"
            " /yacute /thorn /ydieresis";
        // A base encoding is named only for differencesOverWinAnsi; otherwise the Differences
        // stand over the font's built-in encoding.
        const std::string base = m_layout.differencesOverWinAnsi ? " /BaseEncoding /WinAnsiEncoding" : "";
        OH encoding = m_pdf.makeIndirectObject(
            OH::parse("<< /Type /Encoding" + base + " /Differences [ " + differences + " ] >>"));
        OH font = OH::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Name /Helv >>");
        font.replaceKey("/Encoding", encoding);
        return m_pdf.makeIndirectObject(font);
    }

    // The title goes 40 points below the page's top (y 802 on an A4 portrait page), in the Helv of
    // the page resources.
    std::string pageContent(int page) const
    {
        std::string c = "BT /Helv 14 Tf 50 " + num(m_layout.pages.at(page).height() - 40) + " Td "
            + literal(QStringLiteral("Testformular Seite %1").arg(page + 1)) + " Tj ET\n";
        if (m_layout.embeddedSubset) {
            // In the codes of FormSans's own encoding, which has no blank.
            const QString printed = QStringLiteral("PrintedInFormSans");
            // FormSans has no blank, so the text has none. With Differences each code is the code
            // point minus 0x20: 'P' (0x50) becomes "30", in line with '!' being 1.
            std::string codes = "(" + printed.toStdString() + ")";
            if (m_layout.subsetDifferences) {
                codes = "<";
                for (const QChar ch : printed)
                    codes += QStringLiteral("%1").arg(ch.unicode() - 0x20, 2, 16, QLatin1Char('0')).toStdString();
                codes += ">";
            }
            c += "BT /FormSans 10 Tf 50 " + num(m_layout.pages.at(page).height() - 60) + " Td " + codes + " Tj ET\n";
        }
        // Only the labels of this page are drawn.
        for (const Label& l : m_layout.labels) {
            if (l.page != page)
                continue;
            c += "BT /Helv 10 Tf " + num(l.x) + " " + num(l.y) + " Td " + literal(l.text) + " Tj ET\n";
        }
        return c;
    }

    // The BBox sits at the origin with the widget's size. The stream's resources hold either ZaDb
    // or Helv, whichever its content uses.
    OH appearanceStream(const QRectF& r, const std::string& content, bool zapf)
    {
        OH s = OH::newStream(&m_pdf, content);
        OH d = s.getDict();
        d.replaceKey("/Type", OH::newName("/XObject"));
        d.replaceKey("/Subtype", OH::newName("/Form"));
        d.replaceKey("/BBox", numbers({0, 0, r.width(), r.height()}));
        OH res = OH::newDictionary();
        OH fonts = OH::newDictionary();
        fonts.replaceKey(zapf ? "/ZaDb" : "/Helv", zapf ? m_zadb : m_helv);
        res.replaceKey("/Font", fonts);
        d.replaceKey("/Resources", res);
        return s;
    }

    // The spelling the file uses, if set; otherwise the UTF-8 export name.
    static std::string stateName(const Widget& w)
    {
        return w.stateName.empty() ? utf8(w.onState) : w.stateName;
    }

    std::string border(const QRectF& r) const
    {
        // A one-point black rectangle inset by half a point, so the stroke stays inside the BBox.
        return "0 G 1 w 0.5 0.5 " + num(r.width() - 1) + " " + num(r.height() - 1) + " re S\n";
    }

    OH stateAppearances(const Widget& w, bool radio)
    {
        // The mark is 80 % of the height, placed 15 % in from the left and 20 % up. A 16×16 box
        // gets a 12.8-point mark at (2.4, 3.2). The marks are the same ZaDb characters as the /CA
        // captions fillWidget writes.
        const double size = w.rect.height() * 0.8;
        const std::string mark = radio ? "(l)" : "(4)";
        const std::string on = border(w.rect) + "q 0 g BT /ZaDb " + num(size) + " Tf "
            + num(w.rect.width() * 0.15) + " " + num(w.rect.height() * 0.2) + " Td " + mark
            + " Tj ET Q\n";
        OH n = OH::newDictionary();
        // One on state under the spelled name and one /Off, both drawn with the border.
        n.replaceKey("/" + stateName(w), appearanceStream(w.rect, on, true));
        n.replaceKey("/Off", appearanceStream(w.rect, border(w.rect), true));
        OH ap = OH::newDictionary();
        ap.replaceKey("/N", n);
        return ap;
    }

    OH textAppearance(const Field& f, const QRectF& r)
    {
        std::string c;
        // A background is drawn only for a three-component colour.
        if (f.fillColor && f.fillColor->size() == 3)
            c += num(f.fillColor->at(0)) + " " + num(f.fillColor->at(1)) + " "
                + num(f.fillColor->at(2)) + " rg 0 0 " + num(r.width()) + " " + num(r.height())
                + " re f\n";
        c += border(r) + "/Tx BMC\n";
        if (!f.value.isEmpty())
            c += "q BT /Helv 10 Tf 0 g 2 " + num(r.height() - 14) + " Td " + literal(f.value)
                + " Tj ET Q\n";
        c += "EMC\n";
        OH ap = OH::newDictionary();
        ap.replaceKey("/N", appearanceStream(r, c, false));
        return ap;
    }

    OH buttonAppearance(const Field& f, const QRectF& r)
    {
        // A grey face, the border, and the caption 8 points in, at about half the height.
        const std::string c = "0.85 g 0 0 " + num(r.width()) + " " + num(r.height()) + " re f\n"
            + border(r) + "BT /Helv 10 Tf 0 g 8 " + num(r.height() / 2 - 3) + " Td "
            + literal(f.caption) + " Tj ET\n";
        OH ap = OH::newDictionary();
        ap.replaceKey("/N", appearanceStream(r, c, false));
        return ap;
    }

    void fillWidget(OH& dict, const Field& f, const Widget& w)
    {
        dict.replaceKey("/Type", OH::newName("/Annot"));
        dict.replaceKey("/Subtype", OH::newName("/Widget"));
        dict.replaceKey("/Rect", rectArray(w.rect));
        // /P links the widget to its page object.
        dict.replaceKey("/P", m_pageObjects.at(static_cast<size_t>(w.page)).getObjectHandle());
        dict.replaceKey("/F", OH::newInteger(f.annotFlags));
        OH mk = OH::newDictionary();
        if (f.borderColour)
            mk.replaceKey("/BC", numbers({0, 0, 0}));
        if (f.fillColor)
            mk.replaceKey("/BG", numbers(*f.fillColor));
        if (f.type == FieldType::Button)
            mk.replaceKey("/CA", text(f.caption));
        if (f.type == FieldType::Check)
            mk.replaceKey("/CA", OH::newString("4"));
        if (f.type == FieldType::Radio)
            mk.replaceKey("/CA", OH::newString("l"));
        if (w.rotation)
            mk.replaceKey("/R", OH::newInteger(w.rotation));
        dict.replaceKey("/MK", mk);
        dict.replaceKey("/BS", OH::parse("<< /W " + num(f.borderWidth) + " /S " + f.borderStyle + " >>"));
        if (!w.da.isEmpty())
            dict.replaceKey("/DA", OH::newString(utf8(w.da)));
        if (w.resources)
            dict.replaceKey("/DR", OH::parse("<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
        // Merges into an /AA already on the dictionary. A single-widget field is its own widget,
        // so its validate, calculate, format and keystroke actions stay beside the focus action.
        if (f.focusAction) {
            OH aa = dict.hasKey("/AA") ? dict.getKey("/AA") : OH::newDictionary();
            aa.replaceKey("/Fo", jsAction(kFocusScript));
            dict.replaceKey("/AA", aa);
        }
        if (f.type == FieldType::Check || f.type == FieldType::Radio) {
            dict.replaceKey("/AP", stateAppearances(w, f.type == FieldType::Radio));
            // A widget is on when the value equals its export name; /AS then uses its spelled
            // name.
            const bool on = !f.value.isEmpty() && f.value == w.onState;
            dict.replaceKey("/AS", OH::newName(on ? "/" + stateName(w) : "/Off"));
        } else if (f.type == FieldType::Button) {
            dict.replaceKey("/AP", buttonAppearance(f, w.rect));
        } else if (f.appearance) {
            dict.replaceKey("/AP", textAppearance(f, w.rect));
        }
        OH annots = m_pageObjects.at(static_cast<size_t>(w.page)).getObjectHandle().getKey("/Annots");
        // Every widget is appended to its page's /Annots.
        annots.appendItem(dict);
    }

    OH addField(const Field& f)
    {
        OH field = m_pdf.makeIndirectObject(OH::newDictionary());
        field.replaceKey("/T", text(f.name));
        // Starts from the layout's flags; the type's flags are ORed in below.
        int ff = f.ff;
        switch (f.type) {
        case FieldType::Text:
            field.replaceKey("/FT", OH::newName("/Tx"));
            field.replaceKey("/DA", OH::newString("/Helv 10 Tf 0 g"));
            break;
        case FieldType::Signature:
            field.replaceKey("/FT", OH::newName("/Sig"));
            // A placeholder signature. signPdf finds the /ByteRange of these four fixed numbers by
            // pattern and expects /Contents, 8192 zero bytes, to be written as a hex string it can
            // overwrite.
            field.replaceKey("/V", m_pdf.makeIndirectObject(OH::parse(
                "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Name (Ferrovant Test)"
                " /M (D:20240101120000+01'00') /ByteRange [ 0 1000000000 2000000000 3000000000 ] >>")));
            field.getKey("/V").replaceKey("/Contents", OH::newString(std::string(kSignatureSize, '\0')));
            break;
        case FieldType::Multiline:
            field.replaceKey("/FT", OH::newName("/Tx"));
            field.replaceKey("/DA", OH::newString("/Helv 9 Tf 0 g"));
            ff |= kMultiline;
            break;
        case FieldType::Check:
            field.replaceKey("/FT", OH::newName("/Btn"));
            field.replaceKey("/DA", OH::newString("/ZaDb 0 Tf 0 g"));
            break;
        case FieldType::Radio:
            field.replaceKey("/FT", OH::newName("/Btn"));
            field.replaceKey("/DA", OH::newString("/ZaDb 0 Tf 0 g"));
            ff |= kRadio | kNoToggleToOff;
            break;
        case FieldType::Combo:
        case FieldType::List: {
            field.replaceKey("/FT", OH::newName("/Ch"));
            field.replaceKey("/DA", OH::newString("/Helv 10 Tf 0 g"));
            if (f.type == FieldType::Combo)
                ff |= kCombo;
            OH opt = OH::newArray();
            for (const QString& o : f.options)
                opt.appendItem(text(o));
            field.replaceKey("/Opt", opt);
            break;
        }
        case FieldType::Button:
            field.replaceKey("/FT", OH::newName("/Btn"));
            ff |= kPushButton;
            break;
        }
        // /Ff is written only when some flag is set.
        if (ff)
            field.replaceKey("/Ff", OH::newInteger(ff));
        // A layout's /DA replaces the type's; inheritsDa then removes any /DA, so inheritsDa wins
        // over both.
        if (!f.da.isEmpty())
            field.replaceKey("/DA", OH::newString(utf8(f.da)));
        if (f.maxLength > 0)
            field.replaceKey("/MaxLen", OH::newInteger(f.maxLength));
        if (f.inheritsDa)
            field.removeKey("/DA");
        if (!f.richValue.isEmpty()) {
            // Rich text adds bit 26 to the flags computed so far and replaces the /Ff written
            // above.
            field.replaceKey("/Ff", OH::newInteger(ff | kRichText));
            field.replaceKey("/RV", text(f.richValue));
            field.replaceKey("/DS", text(QStringLiteral("font: Helvetica,sans-serif 10.0pt; color:#000000")));
        }
        if (m_layout.fieldResources && (f.type == FieldType::Text || f.type == FieldType::Multiline))
            field.replaceKey("/DR", OH::parse("<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
        if (f.type == FieldType::Check || f.type == FieldType::Radio) {
            // /V gets the spelled name of the first widget whose export name equals the value, or
            // /Off. /Opt lists every widget's export name in widget order.
            std::string on = "/Off";
            OH opt = OH::newArray();
            for (const Widget& w : f.widgets) {
                if (!f.value.isEmpty() && w.onState == f.value && on == "/Off")
                    on = "/" + stateName(w);
                opt.appendItem(text(w.onState));
            }
            field.replaceKey("/V", OH::newName(on));
            if (f.buttonOptions)
                field.replaceKey("/Opt", opt);
        } else if (!f.value.isEmpty()) {
            field.replaceKey("/V", text(f.value));
        }
        // /I gets the value's index among the options: "eins" among four options gives [0]. A
        // value not among them writes no /I.
        if (f.selectionIndices && f.options.contains(f.value)) {
            OH selected = OH::newArray();
            selected.appendItem(OH::newInteger(f.options.indexOf(f.value)));
            field.replaceKey("/I", selected);
        }

        OH aa = OH::newDictionary();
        if (!f.validateJs.isEmpty())
            aa.replaceKey("/V", jsAction(f.validateJs));
        if (!f.calculateJs.isEmpty())
            aa.replaceKey("/C", jsAction(f.calculateJs));
        if (!f.formatJs.isEmpty())
            aa.replaceKey("/F", jsAction(f.formatJs));
        if (!f.keystrokeJs.isEmpty())
            aa.replaceKey("/K", jsAction(f.keystrokeJs));
        // Only push buttons get the mouse-up action, as /A.
        if (f.type == FieldType::Button && !f.mouseUpJs.isEmpty())
            field.replaceKey("/A", jsAction(f.mouseUpJs));
        // /AA is written only when at least one script is set.
        if (aa.getDictAsMap().size() > 0)
            field.replaceKey("/AA", aa);

        // Radio groups and fields with more than one widget get separate kid widgets with /Parent.
        // A single widget is merged into the field's own dictionary.
        if (f.type == FieldType::Radio || f.widgets.size() > 1) {
            OH kids = OH::newArray();
            for (const Widget& w : f.widgets) {
                OH kid = m_pdf.makeIndirectObject(OH::newDictionary());
                kid.replaceKey("/Parent", field);
                fillWidget(kid, f, w);
                kids.appendItem(kid);
            }
            field.replaceKey("/Kids", kids);
        } else {
            fillWidget(field, f, f.widgets.first());
        }
        // Keyed by the field's own name, without its group; build looks up /CO here.
        m_fieldObjects[f.name] = field;
        return field;
    }

    const FormLayout& m_layout;
    QPDF m_pdf;
    OH m_helv, m_zadb;
    OH m_subset;
    std::vector<QPDFPageObjectHelper> m_pageObjects;
    std::map<QString, OH> m_fieldObjects;
};

// A4 in points; fields start 170 points from the left.
constexpr double kW = 595;
constexpr double kH = 842;
constexpr double kFieldX = 170;

Field textField(const QString& name, int page, double y, const QString& value = QString(),
                double width = 300, double height = 20)
{
    Field f;
    f.name = name;
    // One widget at x 170 on the given page, 300 by 20 unless told otherwise.
    f.widgets = {Widget{page, QRectF(kFieldX, y, width, height), {}, {}}};
    f.value = value;
    return f;
}

// The hidden FunctionCall field, carrying the display script as its validate action and no focus
// action.
Field functionCall(int page, double y)
{
    Field f = textField(QStringLiteral("FunctionCall"), page, y);
    f.annotFlags = kHidden;
    f.validateJs = kFunctionCallScript;
    f.focusAction = false;
    return f;
}

// A 16×16 box whose value is the export name when on and empty when off.
Field checkBox(const QString& name, int page, double y, const QString& onState, bool on)
{
    Field f;
    f.name = name;
    f.type = FieldType::Check;
    f.widgets = {Widget{page, QRectF(kFieldX, y, 16, 16), onState, {}}};
    f.value = on ? onState : QString();
    return f;
}

// One 16×16 widget per state, 90 points apart from x 170. Each state also serves as its label.
Field radioGroup(const QString& name, int page, double y, const QStringList& states,
                 const QString& selected)
{
    Field f;
    f.name = name;
    f.type = FieldType::Radio;
    double x = kFieldX;
    for (const QString& s : states) {
        f.widgets.append(Widget{page, QRectF(x, y, 16, 16), s, s});
        x += 90;
    }
    f.value = selected;
    return f;
}

// Hidden fields get no label. The field's name goes 50 points from the left, 14 points below the
// top of its first widget, so a widget at y 760, 20 high, gets its label at y 766. Radio widgets
// get their own label 22 points to the right.
void labelFields(FormLayout& layout)
{
    for (const Field& f : layout.fields) {
        if (f.annotFlags & kHidden)
            continue;
        const Widget& w = f.widgets.first();
        layout.labels.append(Label{w.page, 50, w.rect.y() + w.rect.height() - 14, f.name + QLatin1Char(':')});
        if (f.type == FieldType::Radio)
            for (const Widget& rw : f.widgets)
                layout.labels.append(Label{rw.page, rw.rect.x() + 22, rw.rect.y() + 4, rw.label});
    }
}

// Three pages, the middle one landscape. It has every field type, hidden and print-only fields, a
// read-only field with a value, and a calculated total on the last page.
FormLayout fullForm()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH), QSizeF(kH, kW), QSizeF(kW, kH)};
    s.fields.append(textField(QStringLiteral("Name"), 0, 760));
    Field bem = textField(QStringLiteral("Bemerkung"), 0, 680, {}, 300, 60);
    bem.type = FieldType::Multiline;
    s.fields.append(bem);
    s.fields.append(checkBox(QStringLiteral("Zustimmung"), 0, 640, QStringLiteral("Ja"), false));
    s.fields.append(radioGroup(QStringLiteral("Zahlart"), 0, 600,
                               {QStringLiteral("Bar"), QStringLiteral("Karte"), QStringLiteral("Rechnung")},
                               {}));
    Field land = textField(QStringLiteral("Land"), 0, 560, QStringLiteral("Deutschland"), 200);
    land.type = FieldType::Combo;
    land.options = {QStringLiteral("Deutschland"), QStringLiteral("Österreich"), QStringLiteral("Schweiz")};
    s.fields.append(land);
    Field anl = textField(QStringLiteral("Anlagen"), 0, 490, {}, 200, 50);
    anl.type = FieldType::List;
    anl.options = {QStringLiteral("Ausweis"), QStringLiteral("Vollmacht"), QStringLiteral("Rechnung")};
    s.fields.append(anl);
    Field btn = textField(QStringLiteral("Senden"), 0, 450, {}, 100, 24);
    btn.type = FieldType::Button;
    btn.caption = QStringLiteral("Senden");
    btn.mouseUpJs = QStringLiteral("this.getField(\"Bemerkung\").value = \"Senden gedrückt\";");
    s.fields.append(btn);
    Field kd = textField(QStringLiteral("Kundennummer"), 0, 410, QStringLiteral("K-4711"));
    kd.ff = kReadOnly;
    s.fields.append(kd);
    Field intern = textField(QStringLiteral("Intern"), 0, 370, QStringLiteral("geheim"));
    intern.annotFlags = kHidden;
    intern.focusAction = false;
    s.fields.append(intern);
    Field entwurf = textField(QStringLiteral("Entwurf"), 0, 330, QStringLiteral("ENTWURF"));
    entwurf.annotFlags = 0;
    s.fields.append(entwurf);
    Field betrag = textField(QStringLiteral("Betrag"), 0, 290);
    betrag.fillColor = QList<double>{1, 1, 0.6};
    s.fields.append(betrag);
    s.fields.append(textField(QStringLiteral("_Hilfsfeld"), 0, 250, QStringLiteral("intern")));
    s.fields.append(functionCall(0, 210));
    s.fields.append(textField(QStringLiteral("Datum"), 1, 500));
    s.fields.append(textField(QStringLiteral("Ort"), 1, 460));
    s.fields.append(textField(QStringLiteral("Anzahl"), 2, 760));
    s.fields.append(textField(QStringLiteral("Einzelpreis"), 2, 720));
    Field gesamt = textField(QStringLiteral("Gesamt"), 2, 680);
    gesamt.ff = kReadOnly;
    gesamt.calculateJs = QStringLiteral(
        "var a = this.getField(\"Anzahl\").value, p = this.getField(\"Einzelpreis\").value;\n"
        "event.value = (typeof a == \"number\" && typeof p == \"number\") ? a * p : \"\";\n");
    s.fields.append(gesamt);
    // Gesamt is the only field in the calculation order.
    s.calcOrder = {QStringLiteral("Gesamt")};
    labelFields(s);
    return s;
}

FormLayout onePage(bool allowed)
{
    FormLayout s;
    s.allowed = allowed;
    s.pages = {QSizeF(kW, kH)};
    s.fields.append(textField(QStringLiteral("Vorname"), 0, 760));
    s.fields.append(textField(QStringLiteral("Nachname"), 0, 720));
    s.fields.append(checkBox(QStringLiteral("Ledig"), 0, 680, QStringLiteral("Ja"), false));
    s.fields.append(functionCall(0, 640));
    labelFields(s);
    return s;
}

// Two text fields on each page, and the FunctionCall field on the first.
FormLayout tenPages(int count = 10)
{
    FormLayout s;
    for (int p = 0; p < count; ++p) {
        s.pages.append(QSizeF(kW, kH));
        s.fields.append(textField(QStringLiteral("Feld%1a").arg(p + 1), p, 760));
        s.fields.append(textField(QStringLiteral("Feld%1b").arg(p + 1), p, 720));
        if (p == 0)
            s.fields.append(functionCall(0, 680));
    }
    labelFields(s);
    return s;
}

// Values with umlauts and €, with finished appearances, a ticked box, a chosen radio button and a
// field that prints but is not shown.
FormLayout withAppearances()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    Field firma = textField(QStringLiteral("Firma"), 0, 760, QStringLiteral("Müller & Söhne €"));
    firma.appearance = true;
    s.fields.append(firma);
    Field str = textField(QStringLiteral("Strasse"), 0, 720, QStringLiteral("Hauptstraße 1"));
    str.appearance = true;
    s.fields.append(str);
    s.fields.append(checkBox(QStringLiteral("Kunde"), 0, 680, QStringLiteral("Ja"), true));
    s.fields.append(radioGroup(QStringLiteral("Versand"), 0, 640,
                               {QStringLiteral("Post"), QStringLiteral("Abholung")},
                               QStringLiteral("Abholung")));
    Field notiz = textField(QStringLiteral("Notiz"), 0, 560, {}, 300, 60);
    notiz.type = FieldType::Multiline;
    notiz.appearance = true;
    s.fields.append(notiz);
    Field stempel = textField(QStringLiteral("Stempel"), 0, 520, QStringLiteral("GEPRÜFT"));
    stempel.annotFlags = kPrint | kNoView;
    stempel.appearance = true;
    s.fields.append(stempel);
    Field fc = functionCall(0, 480);
    fc.appearance = true;
    s.fields.append(fc);
    labelFields(s);
    return s;
}

// No fields and no scripts, so no form dictionary is written; only the labels fill the pages.
FormLayout plain()
{
    FormLayout s;
    s.scripts = false;
    s.pages = {QSizeF(kW, kH), QSizeF(kW, kH)};
    s.labels.append(Label{0, 50, 700, QStringLiteral("Ein Schriftstück ohne Felder.")});
    s.labels.append(Label{1, 50, 700, QStringLiteral("Zweite Seite.")});
    return s;
}

// The smallest forms that show how forms written by other programs differ
// from ours. Each has a text, a multi-line text and a check box to fill.
FormLayout smallForm()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    s.fields.append(textField(QStringLiteral("Vorname"), 0, 760));
    Field bem = textField(QStringLiteral("Bemerkung"), 0, 680, {}, 300, 60);
    bem.type = FieldType::Multiline;
    s.fields.append(bem);
    s.fields.append(checkBox(QStringLiteral("Ledig"), 0, 640, QStringLiteral("Ja"), false));
    return s;
}

// "Ort" copies "Stadt", flags and options included, and moves to y 720.
FormLayout editableCombo()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    Field stadt = textField(QStringLiteral("Stadt"), 0, 760, QStringLiteral("Berlin"), 200);
    stadt.type = FieldType::Combo;
    stadt.ff = kEdit;
    stadt.options = {QStringLiteral("Berlin"), QStringLiteral("Hamburg"), QStringLiteral("München")};
    s.fields.append(stadt);
    Field frei = stadt;
    frei.name = QStringLiteral("Ort");
    frei.widgets.first().rect.moveTop(720);
    s.fields.append(frei);
    return s;
}

// "Name" has two widgets on the first page and one on the second; "Anrede" has one on each page.
FormLayout multiWidget()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH), QSizeF(kW, kH)};
    Field name = textField(QStringLiteral("Name"), 0, 760, QStringLiteral("alt"));
    name.widgets.append(Widget{0, QRectF(kFieldX, 700, 300, 20), {}, {}});
    name.widgets.append(Widget{1, QRectF(kFieldX, 760, 300, 20), {}, {}});
    s.fields.append(name);
    Field anrede = textField(QStringLiteral("Anrede"), 0, 640, QStringLiteral("Frau"), 150);
    anrede.type = FieldType::Combo;
    anrede.options = {QStringLiteral("Frau"), QStringLiteral("Herr"), QStringLiteral("Divers")};
    anrede.widgets.append(Widget{1, QRectF(kFieldX, 700, 150, 20), {}, {}});
    s.fields.append(anrede);
    return s;
}

// As government forms lay out an IBAN: one widget per character box of one
// field, and calculations that read a single box by its number.
FormLayout characterBoxes()
{
    // Four 20-point boxes, 24 points apart, at x 170, 194, 218 and 242, all widgets of "IBAN".
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    Field iban = textField(QStringLiteral("IBAN"), 0, 760, QStringLiteral("DE12"), 20);
    for (int box = 1; box < 4; ++box)
        iban.widgets.append(Widget {0, QRectF(kFieldX + 24 * box, 760, 20, 20), {}, {}});
    s.fields.append(iban);
    Field pruefung = textField(QStringLiteral("Pruefung"), 0, 700);
    pruefung.ff = kReadOnly;
    pruefung.calculateJs = QStringLiteral(
        "event.value = this.getField(\"IBAN.3\").value + \"|\" + (this.getField(\"IBAN.4\") === null);");
    s.fields.append(pruefung);
    s.calcOrder = {QStringLiteral("Pruefung")};
    return s;
}

// /Cour is not in the default resources, which hold Helvetica and ZapfDingbats only.
FormLayout unknownFont()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    Field notiz = textField(QStringLiteral("Notiz"), 0, 700, {}, 300, 60);
    notiz.type = FieldType::Multiline;
    notiz.da = QStringLiteral("/Cour 9 Tf 0 g");
    notiz.appearance = true;
    s.fields.append(notiz);
    return s;
}

// Export names with blanks, umlauts and a digit, and options with leading zeros.
FormLayout exactNames()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    Field vorwahl = textField(QStringLiteral("Vorwahl"), 0, 760, QStringLiteral("010"), 120);
    vorwahl.type = FieldType::Combo;
    vorwahl.options = {QStringLiteral("010"), QStringLiteral("030"), QStringLiteral("0800")};
    s.fields.append(vorwahl);
    s.fields.append(checkBox(QStringLiteral("Rueckruf"), 0, 720, QStringLiteral("Ja bitte"), false));
    s.fields.append(radioGroup(QStringLiteral("Groesse"), 0, 680,
                               {QStringLiteral("Größe M"), QStringLiteral("Größe L"), QStringLiteral("1")}, {}));
    return s;
}

// /F1 is the form's font. "Bemerkung" gets a /DA with a colour but no font, and the viewer is
// asked to make the appearances.
FormLayout officeFonts()
{
    FormLayout s = smallForm();
    s.officeFont = true;
    s.needAppearances = true;
    s.formDa = QStringLiteral("/F1 0 Tf 0 g");
    s.fields[0].da = QStringLiteral("/F1 10 Tf 0 g");
    s.fields[1].da = QStringLiteral("0.298 0.298 0.298 rg");
    return s;
}

// "Größe" spells its states in Latin-1 bytes. "Zahlung" and "AGB" name their states "0", "1", …
// and list their export names in /Opt.
FormLayout escapedNames()
{
    FormLayout s;
    s.needAppearances = true;
    s.pages = {QSizeF(kW, kH)};
    s.fields.append(radioGroup(QStringLiteral("Auswahl"), 0, 760,
                               {QStringLiteral("kein Eintrag"), QStringLiteral("非常"), QStringLiteral("Ja")},
                               QStringLiteral("kein Eintrag")));
    s.fields.append(checkBox(QStringLiteral("Hinweis"), 0, 720, QStringLiteral("trifft zu"), true));
    // Older programs write a name's bytes in their own single-byte encoding.
    Field groesse = radioGroup(QStringLiteral("Größe"), 0, 680,
                               {QStringLiteral("Größe M"), QStringLiteral("Größe L")}, QStringLiteral("Größe M"));
    for (Widget& w : groesse.widgets)
        w.stateName = w.onState.toLatin1().toStdString();
    s.fields.append(groesse);
    // Export values no name can hold name the states by number and are
    // listed in /Opt, one per widget.
    Field zahlung = radioGroup(QStringLiteral("Zahlung"), 0, 640,
                               {QStringLiteral("Überweisung"), QStringLiteral("Lastschrift (SEPA)"),
                                QStringLiteral("bar")},
                               QStringLiteral("Lastschrift (SEPA)"));
    for (int i = 0; i < zahlung.widgets.size(); ++i)
        zahlung.widgets[i].stateName = std::to_string(i);
    zahlung.buttonOptions = true;
    s.fields.append(zahlung);
    Field agb = checkBox(QStringLiteral("AGB"), 0, 600, QStringLiteral("gelesen & akzeptiert"), false);
    agb.widgets.first().stateName = "0";
    agb.buttonOptions = true;
    s.fields.append(agb);
    return s;
}

// The on names of two radio states and the check box are respelled after writing.
FormLayout escapedTwiceNames()
{
    FormLayout s;
    s.needAppearances = true;
    s.pages = {QSizeF(kW, kH)};
    const QStringList states = {QStringLiteral("kein Eintrag"), QStringLiteral("非二进制"), QStringLiteral("divers")};
    s.fields.append(radioGroup(QStringLiteral("Auswahl"), 0, 760, states, states.first()));
    s.fields.append(checkBox(QStringLiteral("Hinweis"), 0, 720, QStringLiteral("trifft zu"), true));
    s.respelled = {states.at(0), states.at(1), QStringLiteral("trifft zu")};
    return s;
}

// The small form with a second widget for each text, every widget set up by
// `widget`.
FormLayout widgetsOfTheirOwn(const std::function<void(Widget&)>& widget)
{
    FormLayout s = smallForm();
    s.plainHelvetica = true;
    for (Field& f : s.fields) {
        if (f.type != FieldType::Text && f.type != FieldType::Multiline)
            continue;
        Widget second = f.widgets.first();
        second.rect.moveTop(second.rect.y() - 200);
        f.widgets.append(second);
        for (Widget& w : f.widgets)
            widget(w);
    }
    return s;
}

// The texts hang below "Person" through an unnamed node, and their /DA names the plain
// "Helvetica".
FormLayout unnamedNode()
{
    FormLayout s = smallForm();
    s.plainHelvetica = true;
    for (Field& f : s.fields) {
        if (f.type != FieldType::Text && f.type != FieldType::Multiline)
            continue;
        f.group = QStringLiteral("Person");
        f.da = QStringLiteral("/Helvetica 9 Tf 0 g");
    }
    return s;
}

// A postcode field as sample forms have it: small, its text sized to fit.
FormLayout postcode()
{
    FormLayout s = smallForm();
    s.needAppearances = true;
    Field plz = textField(QStringLiteral("PLZ"), 0, 560, {}, 45, 14);
    plz.da = QStringLiteral("/Helv 0 Tf 0 g");
    s.fields.append(plz);
    return s;
}

// Texts written along the page's edge or upside down, as forms print a
// field beside a table or on a folded part.
FormLayout rotatedWidgets()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    Field vorname = textField(QStringLiteral("Vorname"), 0, 450, {}, 20, 300);
    vorname.widgets.first().rotation = 90;
    s.fields.append(vorname);
    Field bem = textField(QStringLiteral("Bemerkung"), 0, 360, {}, 300, 60);
    bem.type = FieldType::Multiline;
    bem.widgets.first().rotation = 90;
    bem.widgets.first().rect = QRectF(kFieldX + 60, 450, 60, 300);
    s.fields.append(bem);
    Field kopf = textField(QStringLiteral("Kopf"), 0, 400);
    kopf.widgets.first().rotation = 180;
    s.fields.append(kopf);
    Field nachname = textField(QStringLiteral("Nachname"), 0, 450, {}, 20, 300);
    nachname.widgets.first().rect.moveLeft(kFieldX + 300);
    nachname.widgets.first().rotation = 270;
    s.fields.append(nachname);
    s.fields.append(checkBox(QStringLiteral("Ledig"), 0, 300, QStringLiteral("Ja"), false));
    return s;
}

// The list's name carries a character outside the Basic Multilingual Plane. Its four widgets lie
// 80 points apart, and /I holds [0].
FormLayout listBoxFourWidgets()
{
    FormLayout s;
    s.needAppearances = true;
    s.pages = {QSizeF(kW, kH)};
    s.fields.append(textField(QStringLiteral("Vorname"), 0, 780));
    Field wahl = textField(QStringLiteral("Wahl😀"), 0, 690, QStringLiteral("eins"), 150, 60);
    wahl.type = FieldType::List;
    wahl.selectionIndices = true;
    wahl.options = {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei"), QStringLiteral("vier")};
    for (int i = 1; i < 4; ++i)
        wahl.widgets.append(Widget{0, QRectF(kFieldX, 690 - i * 80, 150, 60), {}, {}});
    s.fields.append(wahl);
    return s;
}

// "Ort" copies "Stadt" but has two widgets.
FormLayout editableComboTwoWidgets()
{
    FormLayout s;
    s.needAppearances = true;
    s.pages = {QSizeF(kW, kH)};
    s.fields.append(textField(QStringLiteral("Vorname"), 0, 780));
    Field stadt = textField(QStringLiteral("Stadt"), 0, 740, QStringLiteral("Berlin"), 200);
    stadt.type = FieldType::Combo;
    stadt.ff = kEdit;
    stadt.options = {QStringLiteral("Berlin"), QStringLiteral("Hamburg"), QStringLiteral("München")};
    stadt.selectionIndices = true;
    s.fields.append(stadt);
    Field ort = stadt;
    ort.name = QStringLiteral("Ort");
    ort.widgets = {Widget{0, QRectF(kFieldX, 700, 200, 20), {}, {}}, Widget{0, QRectF(kFieldX, 660, 200, 20), {}, {}}};
    s.fields.append(ort);
    return s;
}

// 700 text fields, 35 to a page, on 20 pages, named "Feld001" to "Feld700", with no focus actions.
FormLayout manyFields()
{
    FormLayout s;
    constexpr int perPage = 35;
    constexpr int count = 700;
    for (int i = 0; i < count; ++i) {
        const int page = i / perPage;
        if (page == s.pages.size())
            s.pages.append(QSizeF(kW, kH));
        Field f = textField(QStringLiteral("Feld%1").arg(i + 1, 3, 10, QLatin1Char('0')), page,
                            780 - (i % perPage) * 21, {}, 250, 18);
        f.focusAction = false;
        s.fields.append(f);
    }
    return s;
}

// 700 fields, 70 to a page in two columns (x 40 and 320), on 10 pages. i % 3 picks a text, a check
// box or a combo.
FormLayout dataFields()
{
    FormLayout s;
    constexpr int perPage = 70;
    for (int i = 0; i < 700; ++i) {
        const int page = i / perPage;
        if (page == s.pages.size())
            s.pages.append(QSizeF(kW, kH));
        const int row = (i % perPage) / 2;
        const double x = (i % 2) ? 320 : 40;
        const double y = 780 - row * 21;
        const QString n = QString::number(i + 1);
        Field f;
        switch (i % 3) {
        case 0:
            f = textField(QStringLiteral("Text") + n, page, y, {}, 200, 18);
            break;
        case 1:
            f = checkBox(QStringLiteral("Haken") + n, page, y, QStringLiteral("Ja"), false);
            break;
        default:
            f = textField(QStringLiteral("Wahl") + n, page, y, QStringLiteral("eins"), 200, 18);
            f.type = FieldType::Combo;
            f.options = {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")};
            break;
        }
        for (Widget& w : f.widgets)
            w.rect.moveLeft(x);
        f.focusAction = false;
        s.fields.append(f);
    }
    return s;
}

// The small form plus a signature field; sign makes bytes() pass it through signPdf.
FormLayout signedForm()
{
    FormLayout s = smallForm();
    Field sig = textField(QStringLiteral("Unterschrift"), 0, 560, {}, 200, 40);
    sig.type = FieldType::Signature;
    sig.focusAction = false;
    s.fields.append(sig);
    s.sign = true;
    return s;
}

// Default appearances in the fonts added to the default resources, in different sizes, with
// different border widths and styles, and one field without a border colour.
FormLayout fieldLooks()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH)};
    s.fonts = {{QStringLiteral("TiRo"), QStringLiteral("Times-Roman")},
               {QStringLiteral("Cour"), QStringLiteral("Courier")},
               {QStringLiteral("HeBo"), QStringLiteral("Helvetica-Bold")}};
    Field klein = textField(QStringLiteral("Klein"), 0, 760);
    klein.da = QStringLiteral("/Helv 8 Tf 0 g");
    s.fields.append(klein);
    Field gross = textField(QStringLiteral("Gross"), 0, 710, {}, 300, 30);
    gross.da = QStringLiteral("/TiRo 14 Tf 0 g");
    gross.borderWidth = 3;
    s.fields.append(gross);
    Field autoSize = textField(QStringLiteral("Auto"), 0, 670, {}, 300, 24);
    autoSize.da = QStringLiteral("/Helv 0 Tf 0 g");
    autoSize.borderWidth = 2;
    s.fields.append(autoSize);
    Field breit = textField(QStringLiteral("Breit"), 0, 630);
    breit.da = QStringLiteral("/Cour 11 Tf 0 g");
    breit.borderStyle = "/B";
    s.fields.append(breit);
    Field randlos = textField(QStringLiteral("Randlos"), 0, 590);
    randlos.borderColour = false;
    s.fields.append(randlos);
    Field notizen = textField(QStringLiteral("Notizen"), 0, 500, {}, 300, 70);
    notizen.type = FieldType::Multiline;
    notizen.da = QStringLiteral("/Cour 11 Tf 0 g");
    s.fields.append(notizen);
    Field auswahl = textField(QStringLiteral("Auswahl"), 0, 460, QStringLiteral("rot"), 200);
    auswahl.type = FieldType::Combo;
    auswahl.options = {QStringLiteral("rot"), QStringLiteral("grün"), QStringLiteral("blau")};
    auswahl.da = QStringLiteral("/HeBo 12 Tf 0 g");
    s.fields.append(auswahl);
    Field liste = textField(QStringLiteral("Liste"), 0, 380, {}, 200, 60);
    liste.type = FieldType::List;
    liste.options = {QStringLiteral("eins"), QStringLiteral("zwei"), QStringLiteral("drei")};
    liste.da = QStringLiteral("/TiRo 9 Tf 0 g");
    s.fields.append(liste);
    labelFields(s);
    return s;
}

// A German order form: quantity × price = amount per line, the sum of the
// amounts on the next page, amounts in euros as German offices write them.
FormLayout orderForm()
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH), QSizeF(kW, kH)};
    const QString euro = QStringLiteral("AFNumber_Format(2, 2, 0, 0, \" €\", false);");
    const QString amountKeys = QStringLiteral("AFNumber_Keystroke(2, 2, 0, 0, \" €\", false);");
    Field datum = textField(QStringLiteral("Bestelldatum"), 0, 760);
    datum.formatJs = QStringLiteral("AFDate_FormatEx(\"dd.mm.yyyy\");");
    datum.keystrokeJs = QStringLiteral("AFDate_KeystrokeEx(\"dd.mm.yyyy\");");
    s.fields.append(datum);
    for (int line = 1; line <= 2; ++line) {
        const QString n = QString::number(line);
        const double y = 720 - (line - 1) * 80;
        Field menge = textField(QStringLiteral("Menge.") + n, 0, y, {}, 80);
        menge.formatJs = QStringLiteral("AFNumber_Format(0, 2, 0, 0, \"\", false);");
        menge.keystrokeJs = QStringLiteral("AFNumber_Keystroke(0, 2, 0, 0, \"\", false);");
        menge.validateJs = QStringLiteral("AFRange_Validate(true, 0, true, 1000);");
        s.fields.append(menge);
        Field preis = textField(QStringLiteral("Preis.") + n, 0, y - 20, {}, 120);
        preis.formatJs = euro;
        preis.keystrokeJs = amountKeys;
        s.fields.append(preis);
        Field betrag = textField(QStringLiteral("Betrag.") + n, 0, y - 40, {}, 120);
        betrag.ff = kReadOnly;
        betrag.formatJs = euro;
        betrag.calculateJs =
            QStringLiteral("AFSimple_Calculate(\"PRD\", [\"Menge.%1\", \"Preis.%1\"]);").arg(line);
        s.fields.append(betrag);
    }
    Field summe = textField(QStringLiteral("Summe"), 1, 760, {}, 160);
    summe.ff = kReadOnly;
    summe.formatJs = euro;
    summe.calculateJs = QStringLiteral("AFSimple_Calculate(\"SUM\", [\"Betrag\"]);");
    s.fields.append(summe);
    s.fields.append(functionCall(1, 720));
    s.calcOrder = {QStringLiteral("Betrag.1"), QStringLiteral("Betrag.2"), QStringLiteral("Summe")};
    labelFields(s);
    return s;
}

// 700 amounts and their sum, every one formatted as real forms do.
FormLayout calculatedFields()
{
    FormLayout s = manyFields();
    QStringList names;
    for (Field& f : s.fields) {
        f.formatJs = QStringLiteral("AFNumber_Format(2, 2, 0, 0, \" €\", false);");
        f.keystrokeJs = QStringLiteral("AFNumber_Keystroke(2, 2, 0, 0, \" €\", false);");
        f.value = QStringLiteral("1234.5");
        names.append(QStringLiteral("\"%1\"").arg(f.name));
    }
    s.fields.last().value.clear();
    s.fields.last().calculateJs =
        QStringLiteral("AFSimple_Calculate(\"SUM\", [%1]);").arg(names.mid(0, names.size() - 1).join(QLatin1Char(',')));
    s.calcOrder = {s.fields.last().name};
    return s;
}

// "Eingabe", then sixty read-only results on two pages, each calculated by
// `calculateJs`, all in the calculation order.
FormLayout sixtyCalculations(const QString& calculateJs)
{
    FormLayout s;
    s.pages = {QSizeF(kW, kH), QSizeF(kW, kH)};
    s.fields.append(textField(QStringLiteral("Eingabe"), 0, 780));
    constexpr int perPage = 30;
    for (int i = 0; i < 60; ++i) {
        Field f = textField(QStringLiteral("Ergebnis%1").arg(i + 1, 2, 10, QLatin1Char('0')), i / perPage,
                            740 - (i % perPage) * 22, {}, 250, 18);
        f.ff = kReadOnly;
        f.focusAction = false;
        f.calculateJs = calculateJs;
        s.calcOrder.append(f.name);
        s.fields.append(f);
    }
    s.fields.append(functionCall(0, 60));
    return s;
}

// Every kind starts from a base layout; most cases change a few switches or default appearances of
// it.
FormLayout layoutOf(TestForms::Kind kind)
{
    switch (kind) {
    case TestForms::FieldLooks:
        return fieldLooks();
    case TestForms::OrderForm:
        return orderForm();
    case TestForms::OrderFormNeedAppearances: {
        FormLayout s = orderForm();
        s.needAppearances = true;
        return s;
    }
    case TestForms::CalculatedFields:
        return calculatedFields();
    case TestForms::LoopingCalculations:
        return sixtyCalculations(QStringLiteral("var n = 0; for (;;) ++n;"));
    case TestForms::SlowCalculations:
        return sixtyCalculations(QStringLiteral("var t = Date.now(); while (Date.now() - t < 1900) {} event.value = 1;"));
    case TestForms::NoResources: {
        FormLayout s = smallForm();
        s.resources = FormLayout::Resources::None;
        return s;
    }
    case TestForms::ResourcesWithoutDaFont: {
        FormLayout s = smallForm();
        s.resources = FormLayout::Resources::WithoutDaFont;
        return s;
    }
    case TestForms::EditableCombo:
        return editableCombo();
    case TestForms::MultiWidget:
        return multiWidget();
    case TestForms::FontWithoutEncoding: {
        FormLayout s = smallForm();
        s.resourceEncoding = false;
        return s;
    }
    case TestForms::MultilineUnknownFont:
        return unknownFont();
    case TestForms::FieldResources: {
        FormLayout s = smallForm();
        s.fieldResources = true;
        return s;
    }
    case TestForms::CompositeFontSubset: {
        FormLayout s = smallForm();
        s.compositeFont = true;
        for (Field& f : s.fields)
            if (f.type == FieldType::Text || f.type == FieldType::Multiline)
                f.da = QStringLiteral("/Arial 10 Tf 0 g");
        return s;
    }
    case TestForms::ExactNames:
        return exactNames();
    case TestForms::OfficeFonts:
        return officeFonts();
    case TestForms::DifferencesEncoding: {
        FormLayout s = smallForm();
        s.differencesEncoding = true;
        s.needAppearances = true;
        return s;
    }
    case TestForms::DifferencesOverWinAnsi: {
        FormLayout s = smallForm();
        s.differencesEncoding = true;
        s.differencesOverWinAnsi = true;
        s.fields[0].da = QStringLiteral("0 g");
        return s;
    }
    case TestForms::EscapedNames:
        return escapedNames();
    case TestForms::ListBoxFourWidgets:
        return listBoxFourWidgets();
    case TestForms::EscapedTwiceNames:
        return escapedTwiceNames();
    case TestForms::WidgetAppearances:
        return widgetsOfTheirOwn([](Widget& w) { w.da = QStringLiteral("/Helvetica 9 Tf 0 g"); });
    case TestForms::WidgetResources:
        return widgetsOfTheirOwn([](Widget& w) { w.resources = true; });
    case TestForms::UnnamedNode:
        return unnamedNode();
    case TestForms::NarrowAutoSize:
        return postcode();
    case TestForms::RotatedWidgets:
        return rotatedWidgets();
    // The small form's widgets are first moved 300 points down, then turned into page space.
    // Vorname at (170, 760, 300, 20) is shown at (170, 460) and lies on the page at x = 595 − 460
    // − 20 = 115, y = 170, 20 wide and 300 high.
    case TestForms::RotatedPage: {
        // Laid out as the page shows, turned clockwise: a widget's place on
        // the page is its place on the screen turned back.
        FormLayout s = smallForm();
        s.pageRotation = 90;
        for (Field& f : s.fields) {
            for (Widget& w : f.widgets) {
                const QRectF shown(w.rect.x(), w.rect.y() - 300, w.rect.width(), w.rect.height());
                w.rect = QRectF(kW - shown.y() - shown.height(), shown.x(), shown.height(), shown.width());
                w.rotation = 90;
            }
        }
        return s;
    }
    case TestForms::CharacterBoxes:
        return characterBoxes();
    case TestForms::CombNeedAppearances: {
        FormLayout s = postcode();
        s.fields.last().ff = kComb;
        s.fields.last().maxLength = 10;
        s.fields.last().widgets.first().rect.setWidth(150);
        return s;
    }
    // Builds the EmbeddedSubset layout and changes only the map table of FormSans.
    case TestForms::EmbeddedSubsetMacCmap:
    case TestForms::EmbeddedSubsetSymbolCmap: {
        FormLayout s = layoutOf(TestForms::EmbeddedSubset);
        s.subsetMap = kind == TestForms::EmbeddedSubsetMacCmap ? CharacterMap::Macintosh : CharacterMap::Symbol;
        return s;
    }
    case TestForms::CompositeFontHollowGlyphs: {
        FormLayout s = layoutOf(TestForms::CompositeFontSubset);
        s.compositeHollow = true;
        // Line breaks it has no code for: the multi-line text keeps Helvetica.
        s.fields[1].da.clear();
        return s;
    }
    case TestForms::RichText: {
        FormLayout s = smallForm();
        for (Field& f : s.fields) {
            if (f.type != FieldType::Text && f.type != FieldType::Multiline)
                continue;
            f.value = QStringLiteral("Alt");
            f.richValue = QStringLiteral("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
                                         "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion="
                                         "\"Acrobat:11.0.0\"><p>Alt</p></body>");
        }
        return s;
    }
    case TestForms::AsciiWidths: {
        FormLayout s = smallForm();
        s.asciiWidths = true;
        s.fields[0].da = QStringLiteral("/Narrow 10 Tf 0 g");
        s.fields[1].da = QStringLiteral("/NarrowTT 9 Tf 0 g");
        return s;
    }
    case TestForms::EmbeddedSubsetHollowGlyphs: {
        FormLayout s = layoutOf(TestForms::EmbeddedSubset);
        s.subsetHollow = true;
        return s;
    }
    case TestForms::FormAppearanceOnly: {
        FormLayout s = smallForm();
        s.resourceEncoding = false;
        for (Field& f : s.fields)
            f.inheritsDa = f.type == FieldType::Text || f.type == FieldType::Multiline;
        return s;
    }
    case TestForms::ParentAppearance: {
        FormLayout s = smallForm();
        s.groupAppearance = true;
        for (Field& f : s.fields) {
            if (f.type != FieldType::Text && f.type != FieldType::Multiline)
                continue;
            f.group = QStringLiteral("Person");
            f.inheritsDa = true;
        }
        return s;
    }
    case TestForms::CombAndAutoSize: {
        FormLayout s = smallForm();
        s.fields[1].da = QStringLiteral("/Helv 0 Tf 0 g");
        Field plz = textField(QStringLiteral("PLZ"), 0, 560, {}, 150, 20);
        plz.da = QStringLiteral("/Helv 0 Tf 0 g");
        plz.ff = kComb;
        plz.maxLength = 10;
        s.fields.append(plz);
        return s;
    }
    case TestForms::EmbeddedSubset:
    case TestForms::EmbeddedSubsetDifferences:
    case TestForms::EmbeddedSubsetCompact: {
        FormLayout s = smallForm();
        s.embeddedSubset = true;
        s.subsetDifferences = kind == TestForms::EmbeddedSubsetDifferences;
        s.subsetCompact = kind == TestForms::EmbeddedSubsetCompact;
        for (Field& f : s.fields)
            if (f.type == FieldType::Text || f.type == FieldType::Multiline)
                f.da = QStringLiteral("/FormSans 10 Tf 0 g");
        return s;
    }
    case TestForms::EditableComboTwoWidgets:
        return editableComboTwoWidgets();
    case TestForms::ManyFields:
        return manyFields();
    case TestForms::DataFields:
        return dataFields();
    case TestForms::Signed:
        return signedForm();
    case TestForms::SignedObjectStreams: {
        FormLayout s = signedForm();
        s.objectStreams = true;
        return s;
    }
    case TestForms::Hybrid: {
        FormLayout s = smallForm();
        s.xfa = true;
        return s;
    }
    case TestForms::PureXfa: {
        FormLayout s = plain();
        s.xfa = true;
        return s;
    }
    case TestForms::EncryptedEmptyPassword: {
        FormLayout s = smallForm();
        s.encrypt = true;
        return s;
    }
    case TestForms::FlattenLoop: {
        FormLayout s = onePage(true);
        s.documentScript = QStringLiteral("while (true) { try { flattenPages(); } catch (e) {} }");
        return s;
    }
    case TestForms::FlattenIgnored: {
        FormLayout s = onePage(true);
        s.documentScript = QStringLiteral("function FlattenDoc() { }");
        return s;
    }
    case TestForms::PasswordProtected: {
        FormLayout s = smallForm();
        s.encrypt = true;
        s.userPassword = QStringLiteral("geheim");
        return s;
    }
    case TestForms::FullForm:
        return fullForm();
    case TestForms::OnePage:
        return onePage(true);
    case TestForms::Watermarked: {
        FormLayout s = onePage(true);
        Field mark = textField(QStringLiteral("Probedruck"), 0, 600, QStringLiteral("PROBEDRUCK"));
        mark.annotFlags = kPrint | kNoView;
        s.fields.append(mark);
        Field n = textField(QStringLiteral("N"), 0, 560);
        n.annotFlags = kHidden;
        s.fields.append(n);
        s.labels.clear();
        labelFields(s);
        return s;
    }
    case TestForms::TenPages:
        return tenPages();
    case TestForms::NotAllowed:
        return onePage(false);
    case TestForms::WithAppearances:
        return withAppearances();
    case TestForms::Plain:
        return plain();
    }
    // Reached only by a value outside the enumerators; it gives the plain form.
    return plain();
}

} // namespace

namespace {

// Runs openssl in `folder`. It counts as success only with a normal exit, exit code 0, within 60
// seconds.
bool runOpenssl(const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Fills the signature's byte ranges and container the way a signing program
// does: everything but the container's hex string is signed (detached CMS,
// SHA-256) with a certificate made for this run. Empty when openssl fails.
QByteArray signPdf(QByteArray pdf)
{
    // The pattern finds the placeholder Builder wrote. fromLatin1 gives one character per byte, so
    // match positions are byte positions.
    static const QRegularExpression range(QStringLiteral(R"(/ByteRange\s*\[\s*0 1000000000 2000000000 3000000000\s*\])"));
    const auto m = range.match(QString::fromLatin1(pdf));
    // `start` points at the hex string's '<' and `end` just past its '>'. A missing "/Contents <"
    // gives −1 + 10 = 9, caught by start < 10.
    const qsizetype start = pdf.indexOf("/Contents <", m.capturedStart()) + 10;
    const qsizetype end = pdf.indexOf('>', start) + 1;
    if (!m.hasMatch() || start < 10 || end <= start)
        return {};
    // The real ranges are padded with blanks to the placeholder's length, so no byte after them
    // moves. A start of 5000 gives "/ByteRange [0 5000 …]".
    QByteArray ranges = QStringLiteral("/ByteRange [0 %1 %2 %3]")
                            .arg(start).arg(end).arg(pdf.size() - end).toLatin1();
    if (ranges.size() > m.capturedLength())
        return {};
    ranges.append(QByteArray(m.capturedLength() - ranges.size(), ' '));
    pdf.replace(m.capturedStart(), m.capturedLength(), ranges);

    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("signed.bin")));
    // The signed bytes are everything before '<' and after '>', as the ranges state.
    if (!data.open(QIODevice::WriteOnly) || data.write(pdf.left(start) + pdf.mid(end)) < 0)
        return {};
    data.close();
    if (!runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                     QStringLiteral("key.pem"), QStringLiteral("-out"), QStringLiteral("cert.pem"),
                     QStringLiteral("-subj"), QStringLiteral("/CN=Ferrovant Test"), QStringLiteral("-days"),
                     QStringLiteral("2")},
                    dir.path())
        || !runOpenssl({QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"),
                        QStringLiteral("-md"), QStringLiteral("sha256"), QStringLiteral("-in"),
                        QStringLiteral("signed.bin"), QStringLiteral("-signer"), QStringLiteral("cert.pem"),
                        QStringLiteral("-inkey"), QStringLiteral("key.pem"), QStringLiteral("-outform"),
                        QStringLiteral("DER"), QStringLiteral("-out"), QStringLiteral("sig.der")},
                       dir.path()))
        return {};
    QFile sig(dir.filePath(QStringLiteral("sig.der")));
    if (!sig.open(QIODevice::ReadOnly))
        return {};
    const QByteArray hex = sig.readAll().toHex();
    // The container must fit between '<' and '>'. It is written from just after '<', and the rest
    // of the placeholder's zeros stay as padding.
    if (hex.isEmpty() || hex.size() > end - start - 2)
        return {};
    pdf.replace(start + 1, hex.size(), hex);
    return pdf;
}

} // namespace

// Signed kinds are signed once per kind and run and kept in a function-local map. A failed signing
// is kept too, as empty bytes.
QByteArray TestForms::bytes(Kind kind)
{
    const FormLayout s = layoutOf(kind);
    const QByteArray pdf = Builder(s).build();
    if (!s.sign)
        return pdf;
    // One signature per kind and run is enough; certificates are slow to make.
    static std::map<Kind, QByteArray> signedPdfs;
    if (!signedPdfs.count(kind))
        signedPdfs[kind] = signPdf(pdf);
    return signedPdfs[kind];
}

// TenPages with `count` pages, two text fields on each.
QByteArray TestForms::pagesForm(int count)
{
    return Builder(tenPages(count)).build();
}

QByteArray TestForms::trueTypeProgram(const QString& characters, CharacterMap map)
{
    return QByteArray::fromStdString(trueTypeFont(characters, map));
}

// QSaveFile replaces the file only on commit, after every byte was written.
bool TestForms::write(Kind kind, const QString& path)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray b = bytes(kind);
    return f.write(b) == b.size() && f.commit();
}

// Read from the layout, not from the written file: each button field's export names in widget
// order.
QHash<QString, QStringList> TestForms::buttonStates(Kind kind)
{
    QHash<QString, QStringList> out;
    for (const Field& f : layoutOf(kind).fields) {
        if (f.type != FieldType::Check && f.type != FieldType::Radio)
            continue;
        QStringList states;
        for (const Widget& w : f.widgets)
            states.append(w.onState);
        out.insert(f.name, states);
    }
    return out;
}

// Grouped fields appear as "<group>.<name>"; the unnamed node adds no part.
QStringList TestForms::fieldNames(Kind kind)
{
    QStringList names;
    for (const Field& f : layoutOf(kind).fields)
        names.append(f.group.isEmpty() ? f.name : f.group + QLatin1Char('.') + f.name);
    return names;
}

int TestForms::pageCount(Kind kind)
{
    return static_cast<int>(layoutOf(kind).pages.size());
}

// The enumerator's name as text; an unknown value gives an empty string.
QString TestForms::name(Kind kind)
{
    switch (kind) {
    case FullForm:
        return QStringLiteral("FullForm");
    case OnePage:
        return QStringLiteral("OnePage");
    case TenPages:
        return QStringLiteral("TenPages");
    case NotAllowed:
        return QStringLiteral("NotAllowed");
    case WithAppearances:
        return QStringLiteral("WithAppearances");
    case Plain:
        return QStringLiteral("Plain");
    case NoResources:
        return QStringLiteral("NoResources");
    case ResourcesWithoutDaFont:
        return QStringLiteral("ResourcesWithoutDaFont");
    case EditableCombo:
        return QStringLiteral("EditableCombo");
    case MultiWidget:
        return QStringLiteral("MultiWidget");
    case FontWithoutEncoding:
        return QStringLiteral("FontWithoutEncoding");
    case MultilineUnknownFont:
        return QStringLiteral("MultilineUnknownFont");
    case CompositeFontSubset:
        return QStringLiteral("CompositeFontSubset");
    case FieldResources:
        return QStringLiteral("FieldResources");
    case ExactNames:
        return QStringLiteral("ExactNames");
    case ManyFields:
        return QStringLiteral("ManyFields");
    case Signed:
        return QStringLiteral("Signed");
    case SignedObjectStreams:
        return QStringLiteral("SignedObjectStreams");
    case Hybrid:
        return QStringLiteral("Hybrid");
    case PureXfa:
        return QStringLiteral("PureXfa");
    case EncryptedEmptyPassword:
        return QStringLiteral("EncryptedEmptyPassword");
    case PasswordProtected:
        return QStringLiteral("PasswordProtected");
    case FlattenLoop:
        return QStringLiteral("FlattenLoop");
    case FlattenIgnored:
        return QStringLiteral("FlattenIgnored");
    case DataFields:
        return QStringLiteral("DataFields");
    case FieldLooks:
        return QStringLiteral("FieldLooks");
    case Watermarked:
        return QStringLiteral("Watermarked");
    case OrderForm:
        return QStringLiteral("OrderForm");
    case OrderFormNeedAppearances:
        return QStringLiteral("OrderFormNeedAppearances");
    case CalculatedFields:
        return QStringLiteral("CalculatedFields");
    case LoopingCalculations:
        return QStringLiteral("LoopingCalculations");
    case SlowCalculations:
        return QStringLiteral("SlowCalculations");
    case OfficeFonts:
        return QStringLiteral("OfficeFonts");
    case DifferencesEncoding:
        return QStringLiteral("DifferencesEncoding");
    case DifferencesOverWinAnsi:
        return QStringLiteral("DifferencesOverWinAnsi");
    case EscapedNames:
        return QStringLiteral("EscapedNames");
    case ListBoxFourWidgets:
        return QStringLiteral("ListBoxFourWidgets");
    case EditableComboTwoWidgets:
        return QStringLiteral("EditableComboTwoWidgets");
    case EscapedTwiceNames:
        return QStringLiteral("EscapedTwiceNames");
    case WidgetAppearances:
        return QStringLiteral("WidgetAppearances");
    case WidgetResources:
        return QStringLiteral("WidgetResources");
    case UnnamedNode:
        return QStringLiteral("UnnamedNode");
    case NarrowAutoSize:
        return QStringLiteral("NarrowAutoSize");
    case EmbeddedSubset:
        return QStringLiteral("EmbeddedSubset");
    case EmbeddedSubsetDifferences:
        return QStringLiteral("EmbeddedSubsetDifferences");
    case EmbeddedSubsetCompact:
        return QStringLiteral("EmbeddedSubsetCompact");
    case RotatedWidgets:
        return QStringLiteral("RotatedWidgets");
    case RotatedPage:
        return QStringLiteral("RotatedPage");
    case CombAndAutoSize:
        return QStringLiteral("CombAndAutoSize");
    case CharacterBoxes:
        return QStringLiteral("CharacterBoxes");
    case CombNeedAppearances:
        return QStringLiteral("CombNeedAppearances");
    case EmbeddedSubsetMacCmap:
        return QStringLiteral("EmbeddedSubsetMacCmap");
    case EmbeddedSubsetSymbolCmap:
        return QStringLiteral("EmbeddedSubsetSymbolCmap");
    case EmbeddedSubsetHollowGlyphs:
        return QStringLiteral("EmbeddedSubsetHollowGlyphs");
    case AsciiWidths:
        return QStringLiteral("AsciiWidths");
    case RichText:
        return QStringLiteral("RichText");
    case CompositeFontHollowGlyphs:
        return QStringLiteral("CompositeFontHollowGlyphs");
    case FormAppearanceOnly:
        return QStringLiteral("FormAppearanceOnly");
    case ParentAppearance:
        return QStringLiteral("ParentAppearance");
    }
    return QString();
}

} // namespace fvtest
