#include "viewer/QpdfForms.h"
#include "viewer/Logging.h"

#include "platform/AtomicFile.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtDebug>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace viewer::QpdfForms {

namespace {

using OH = QPDFObjectHandle;

// A preparation may be given up (the user cancels the open): its stop flag,
// read at every field and font it judges, ends it by this exception, which
// only `prepare` catches.
thread_local const std::atomic<bool>* g_preparationStop = nullptr;
thread_local int g_preparationStepDelayMs = 0;
struct PreparationStopped {};

void preparationStep()
{
    if (const int delay = g_preparationStepDelayMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
        while (std::chrono::steady_clock::now() < until && !(g_preparationStop && g_preparationStop->load()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (g_preparationStop && g_preparationStop->load())
        throw PreparationStopped {};
}

void load(QPDF& pdf, const QByteArray& bytes)
{
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("document", bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::optional<QList<double>> components(OH array)
{
    if (!array.isArray())
        return std::nullopt;
    QList<double> out;
    for (int i = 0; i < array.getArrayNItems(); ++i) {
        OH item = array.getArrayItem(i);
        if (!item.isNumber())
            return std::nullopt;
        out.append(item.getNumericValue());
    }
    return out;
}

// Calls `visit` for every widget with its key, in page and annotation order.
// A helper reads the whole field tree on first use; callers share one.
void forEachWidget(QPDF& pdf, QPDFAcroFormDocumentHelper& acro,
                   const std::function<void(const WidgetKey&, QPDFAnnotationObjectHelper&)>& visit)
{
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t p = 0; p < pages.size(); ++p) {
        std::map<QString, int> seen;
        for (auto& widget : acro.getWidgetAnnotationsForPage(pages[p])) {
            const QString name = QString::fromStdString(acro.getFieldForAnnotation(widget).getFullyQualifiedName());
            const WidgetKey key{static_cast<int>(p), name, seen[name]++};
            visit(key, widget);
        }
    }
}

// The field a widget belongs to: the widget itself where it carries the
// field's entries, else the nearest ancestor with a name.
OH fieldOf(OH widget)
{
    OH node = widget;
    std::set<QPDFObjGen> seen;
    for (int depth = 0; node.isDictionary() && depth < 64; ++depth) {
        if (node.hasKey("/T"))
            return node;
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
            break;
        node = node.getKey("/Parent");
    }
    return widget;
}

std::optional<QList<int>> selectionOf(OH field)
{
    OH indices = field.getKey("/I");
    if (!indices.isArray())
        return std::nullopt;
    QList<int> out;
    for (int i = 0; i < indices.getArrayNItems(); ++i)
        if (indices.getArrayItem(i).isInteger())
            out.append(indices.getArrayItem(i).getIntValueAsInt());
    return out;
}

// The rendering library writes a choice's /V only. Readers (itself among
// them) take an /I that is there before /V, so an /I left as the file had
// it would bring the earlier selection back on reopening.
void writeSelection(OH field, const QList<int>& selection)
{
    if (!field.isDictionary() || !field.hasKey("/I") || selectionOf(field) == selection)
        return;
    if (selection.isEmpty()) {
        field.removeKey("/I");
        return;
    }
    QList<int> sorted = selection;
    std::sort(sorted.begin(), sorted.end());
    OH indices = OH::newArray();
    for (int i : sorted)
        indices.appendItem(OH::newInteger(i));
    field.replaceKey("/I", indices);
}

void applyUpdates(QPDF& pdf, const QList<WidgetUpdate>& updates)
{
    QHash<QString, const WidgetUpdate*> byKey;
    for (const WidgetUpdate& u : updates)
        byKey.insert(u.key.id(), &u);
    QPDFAcroFormDocumentHelper acro(pdf);
    forEachWidget(pdf, acro, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
        if (const WidgetUpdate* found = byKey.value(key.id())) {
            const WidgetUpdate& u = *found;
            OH dict = widget.getObjectHandle();
            dict.replaceKey("/F", OH::newInteger(u.annotFlags));
            if (u.selection)
                writeSelection(fieldOf(dict), *u.selection);
            OH mk = dict.getKey("/MK");
            if (!mk.isDictionary()) {
                if (u.background.isEmpty())
                    return;
                mk = OH::newDictionary();
                dict.replaceKey("/MK", mk);
            }
            if (u.background.isEmpty()) {
                mk.removeKey("/BG");
            } else {
                OH bg = OH::newArray();
                for (double c : u.background)
                    bg.appendItem(OH::newReal(c, 4));
                mk.replaceKey("/BG", bg);
            }
        }
    });
}

// `object` of another document, as an object of `to`: its indirect objects
// copied with their streams, its direct containers rebuilt around them.
OH copiedInto(QPDF& to, OH object)
{
    if (object.isIndirect())
        return to.copyForeignObject(object);
    if (object.isDictionary()) {
        OH out = OH::newDictionary();
        for (const std::string& key : object.getKeys())
            out.replaceKey(key, copiedInto(to, object.getKey(key)));
        return out;
    }
    if (object.isArray()) {
        OH out = OH::newArray();
        for (int i = 0; i < object.getArrayNItems(); ++i)
            out.appendItem(copiedInto(to, object.getArrayItem(i)));
        return out;
    }
    return object.shallowCopy();
}

bool hasAppearanceStates(QPDFAnnotationObjectHelper& widget)
{
    OH ap = widget.getAppearanceDictionary();
    return ap.isDictionary() && ap.getKey("/N").isDictionary();
}

// Where a form asks for appearances made from the values, the rendering
// library draws every check box and radio button anew at each paint and
// puts that one drawing in place of the widget's appearance states (state
// /N). Saved so, the file no longer names the on-state, the value reads
// "Off" on reopening, and the page prints the drawing of whatever state
// the last paint saw. Such a widget gets its states back from the document
// as it was opened, and the state that shows its field's value.
void restoreButtonStates(QPDF& pdf, QPDF& source, const QByteArray& opened)
{
    if (opened.isEmpty())
        return;
    QPDFAcroFormDocumentHelper acro(pdf);
    QHash<QString, OH> lost;
    forEachWidget(pdf, acro, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
        QPDFFormFieldObjectHelper field = acro.getFieldForAnnotation(widget);
        if ((field.isCheckbox() || field.isRadioButton()) && !hasAppearanceStates(widget))
            lost.insert(key.id(), widget.getObjectHandle());
    });
    if (lost.isEmpty())
        return;
    load(source, opened);
    QPDFAcroFormDocumentHelper was(source);
    forEachWidget(source, was, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
        const auto it = lost.constFind(key.id());
        if (it == lost.constEnd() || !hasAppearanceStates(widget))
            return;
        OH dict = *it;
        OH ap = copiedInto(pdf, widget.getAppearanceDictionary());
        dict.replaceKey("/AP", ap);
        QPDFAnnotationObjectHelper restored(dict);
        OH value = acro.getFieldForAnnotation(restored).getValue();
        const std::string on = value.isName() ? value.getName() : std::string();
        const bool set = !on.empty() && on != "/Off" && ap.getKey("/N").hasKey(on);
        dict.replaceKey("/AS", OH::newName(set ? on : std::string("/Off")));
    });
}

bool encodesLineBreaks(QPDFObjectHandle font);

// qpdf draws a value in the characters of a font's encoding only where that
// encoding is named (WinAnsi), and in plain ASCII otherwise ("Grüße" becomes
// "Gr??e"). The codes given to line breaks are never drawn, so for drawing
// the fonts that carry them are plain WinAnsi fonts.
void plainWinAnsiForDrawing(QPDF& pdf)
{
    OH acroForm = pdf.getRoot().getKey("/AcroForm");
    OH dr = acroForm.isDictionary() ? acroForm.getKey("/DR") : OH::newNull();
    OH fonts = dr.isDictionary() ? dr.getKey("/Font") : OH::newNull();
    if (!fonts.isDictionary())
        return;
    for (const auto& key : fonts.getKeys()) {
        OH font = fonts.getKey(key);
        if (font.isDictionary() && encodesLineBreaks(font))
            font.replaceKey("/Encoding", OH::newName("/WinAnsiEncoding"));
    }
}

// Whether an action, or any action it chains to with /Next, runs a script.
// Chains are followed a bounded depth: a file may loop them.
bool runsScript(OH action, int depth = 0)
{
    if (depth > 32)
        return true;
    if (action.isArray()) {
        for (int i = 0; i < action.getArrayNItems(); ++i)
            if (runsScript(action.getArrayItem(i), depth + 1))
                return true;
        return false;
    }
    if (!action.isDictionary())
        return false;
    OH kind = action.getKey("/S");
    if ((kind.isName() && kind.getName() == "/JavaScript") || action.hasKey("/JS"))
        return true;
    return action.hasKey("/Next") && runsScript(action.getKey("/Next"), depth + 1);
}

// Takes every script out of one dictionary: its action, the scripted entries
// of its additional actions, a scripted open action and the document's
// names tree of scripts.
void dropScripts(OH dict)
{
    if (dict.hasKey("/A") && runsScript(dict.getKey("/A")))
        dict.removeKey("/A");
    if (dict.hasKey("/OpenAction") && runsScript(dict.getKey("/OpenAction")))
        dict.removeKey("/OpenAction");
    OH aa = dict.getKey("/AA");
    if (aa.isDictionary()) {
        for (const std::string& key : aa.getKeys())
            if (runsScript(aa.getKey(key)))
                aa.removeKey(key);
        if (aa.getKeys().empty())
            dict.removeKey("/AA");
    } else if (dict.hasKey("/AA")) {
        dict.removeKey("/AA");
    }
    OH names = dict.getKey("/Names");
    if (names.isDictionary())
        names.removeKey("/JavaScript");
}

// A flattened output has no fields left, so nothing may run either: the
// document's, the pages', the annotations' and the outline's scripts go.
void dropAllScripts(QPDF& pdf)
{
    dropScripts(pdf.getRoot());
    for (OH object : pdf.getAllObjects()) {
        OH dict = object.isStream() ? object.getDict() : object;
        if (dict.isDictionary())
            dropScripts(dict);
    }
}

void flattenForm(QPDF& pdf, const QList<WidgetUpdate>& updates)
{
    QHash<QString, QString> shown;
    for (const WidgetUpdate& u : updates)
        if (u.shownText)
            shown.insert(u.key.id(), *u.shownText);
    // qpdf 11.3 loses the value of a widget whose single appearance stream is
    // accompanied by an appearance state, so the state goes first. Where the
    // form wants its appearances made from the values, a formatted field's
    // value becomes the text it shows: the form goes away with flattening,
    // the value with it, and the page keeps what the user saw.
    QPDFAcroFormDocumentHelper acro(pdf);
    forEachWidget(pdf, acro, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
        OH ap = widget.getAppearanceDictionary();
        if (ap.isDictionary() && ap.getKey("/N").isStream())
            widget.getObjectHandle().removeKey("/AS");
        const auto it = shown.constFind(key.id());
        if (it != shown.constEnd() && acro.getNeedAppearances())
            acro.getFieldForAnnotation(widget).setV(it->toStdString(), false);
    });
    if (acro.getNeedAppearances())
        plainWinAnsiForDrawing(pdf);
    acro.generateAppearancesIfNeeded();
    QPDFPageDocumentHelper(pdf).flattenAnnotations(an_print);
    dropAllScripts(pdf);
}

/// A field's own default resources, where the rendering library looks for
/// the field's font before it looks in the form's.
struct FieldResources {
    /// The field's /DR /Font dictionary.
    QPDFObjectHandle fonts;
    /// The object of the file that holds it: the dictionary itself, the
    /// resources or the field, whichever is the nearest object of its own.
    QPDFObjectHandle holder;
    QSet<QString> names;
    bool lineBreaks = false;
};

// What the field tree says about fonts and signatures, read from the tree
// itself: cheaper than a helper, which reads every page's annotations too.
struct FieldTreeFacts {
    QSet<QString> fonts;
    /// Fonts of multi-line fields, which also write line breaks.
    QSet<QString> lineFonts;
    std::vector<FieldResources> fieldResources;
    /// Text and choice fields whose appearance string names no font, which
    /// the rendering library then writes without one (every character
    /// outside ASCII as "?").
    std::vector<std::pair<QPDFObjectHandle, bool>> fontless;
    int terminalFields = 0;
    bool signatures = false;
};

void addFonts(const std::string& da, QSet<QString>& to)
{
    // "/Helv 10 Tf 0 g" names the resource Helv.
    static const QRegularExpression tf(QStringLiteral(R"(/([^\s/\[\]()<>{}%]+)\s+[-+0-9.]+\s+Tf)"));
    auto it = tf.globalMatch(QString::fromLatin1(da.data(), static_cast<qsizetype>(da.size())));
    while (it.hasNext())
        to.insert(it.next().captured(1));
}

// The fonts one appearance string names, for the node of the field tree
// that holds it or inherits it (a field or a widget of its own), and the
// node's own resources, where the rendering library looks first.
void addAppearance(OH node, const std::string& da, const std::string& type, bool lines, FieldTreeFacts& out)
{
    QSet<QString> own;
    addFonts(da, own);
    if (own.isEmpty() && (type == "/Tx" || type == "/Ch") && node.isIndirect())
        out.fontless.emplace_back(node, lines);
    out.fonts.unite(own);
    if (lines)
        out.lineFonts.unite(own);
    OH dr = node.getKey("/DR");
    OH drFonts = dr.isDictionary() ? dr.getKey("/Font") : OH::newNull();
    if (drFonts.isDictionary()) {
        FieldResources r;
        r.fonts = drFonts;
        r.holder = drFonts.isIndirect() ? drFonts : dr.isIndirect() ? dr
                                                                    : node;
        r.names = own;
        r.lineBreaks = lines;
        if (r.holder.isIndirect() && !r.names.isEmpty())
            out.fieldResources.push_back(r);
    }
}

void walkFields(OH kids, std::string da, std::string type, int flags, bool hasValue, FieldTreeFacts& out,
                std::set<QPDFObjGen>& seen, int depth)
{
    constexpr int multiline = 1 << 12;
    if (!kids.isArray() || depth > 64)
        return;
    for (int i = 0; i < kids.getArrayNItems(); ++i) {
        preparationStep();
        OH f = kids.getArrayItem(i);
        if (!f.isDictionary() || (f.isIndirect() && !seen.insert(f.getObjGen()).second))
            continue;
        std::string fDa = f.getKey("/DA").isString() ? f.getKey("/DA").getStringValue() : da;
        std::string fType = f.getKey("/FT").isName() ? f.getKey("/FT").getName() : type;
        int fFlags = f.getKey("/Ff").isInteger() ? f.getKey("/Ff").getIntValueAsInt() : flags;
        bool fValue = f.hasKey("/V") ? f.getKey("/V").isDictionary() : hasValue;
        OH sub = f.getKey("/Kids");
        // Kids with a name are fields, and so are kids with kids of their
        // own (a node of the tree without a name); the others are widgets.
        bool fieldKids = false;
        if (sub.isArray())
            for (int k = 0; k < sub.getArrayNItems() && !fieldKids; ++k)
                fieldKids = sub.getArrayItem(k).isDictionary()
                    && (sub.getArrayItem(k).hasKey("/T") || sub.getArrayItem(k).hasKey("/Kids"));
        if (fieldKids) {
            walkFields(sub, fDa, fType, fFlags, fValue, out, seen, depth + 1);
            continue;
        }
        ++out.terminalFields;
        const bool lines = fType == "/Tx" && (fFlags & multiline);
        addAppearance(f, fDa, fType, lines, out);
        // The rendering library reads every widget below a field as a field
        // of its own: a widget's own appearance string and resources are the
        // ones it writes that widget's value with.
        for (int k = 0; sub.isArray() && k < sub.getArrayNItems(); ++k) {
            OH widget = sub.getArrayItem(k);
            if (!widget.isDictionary() || !widget.isIndirect() || !seen.insert(widget.getObjGen()).second)
                continue;
            if (widget.getKey("/DA").isString() || widget.hasKey("/DR"))
                addAppearance(widget, widget.getKey("/DA").isString() ? widget.getKey("/DA").getStringValue() : fDa,
                              fType, lines, out);
        }
        if (fType == "/Sig" && fValue)
            out.signatures = true;
    }
}

FieldTreeFacts fieldTreeFacts(OH acro)
{
    FieldTreeFacts out;
    const std::string da = acro.getKey("/DA").isString() ? acro.getKey("/DA").getStringValue() : std::string();
    addFonts(da, out.fonts);
    std::set<QPDFObjGen> seen;
    walkFields(acro.getKey("/Fields"), da, std::string(), 0, false, out, seen, 0);
    return out;
}

bool isPdfSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isPdfDelimiter(char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return isPdfSpace(c);
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the string at `at` as qpdf would (literal with escapes, or hex);
// nothing when there is none or it does not end within a length no
// appearance string comes near (which also keeps a file of nested strings
// from costing time by the square of its size).
std::optional<std::string> stringAt(const QByteArray& b, qsizetype at)
{
    constexpr qsizetype longest = 512;
    const qsizetype n = std::min(b.size(), at + longest);
    std::string out;
    if (at < n && b[at] == '(') {
        int depth = 0;
        for (qsizetype i = at; i < n; ++i) {
            const char c = b[i];
            if (c == '\\') {
                if (++i >= n)
                    return std::nullopt;
                const char e = b[i];
                if (e >= '0' && e <= '7') {
                    int v = 0;
                    int digits = 0;
                    for (; digits < 3 && i < n && b[i] >= '0' && b[i] <= '7'; ++digits, ++i)
                        v = v * 8 + (b[i] - '0');
                    --i;
                    out += static_cast<char>(v & 0xff);
                    continue;
                }
                switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '\r':
                    if (i + 1 < n && b[i + 1] == '\n')
                        ++i;
                    break;
                case '\n': break;
                default: out += e; break;
                }
                continue;
            }
            if (c == '(' && depth++ == 0)
                continue;
            if (c == ')' && --depth == 0)
                return out;
            out += c;
        }
        return std::nullopt;
    }
    if (at < n && b[at] == '<' && (at + 1 >= n || b[at + 1] != '<')) {
        int high = -1;
        for (qsizetype i = at + 1; i < n; ++i) {
            const char c = b[i];
            if (c == '>') {
                if (high >= 0)
                    out += static_cast<char>(high << 4);
                return out;
            }
            if (isPdfSpace(c))
                continue;
            const int v = hexValue(c);
            if (v < 0)
                return std::nullopt;
            if (high < 0) {
                high = v;
            } else {
                out += static_cast<char>((high << 4) | v);
                high = -1;
            }
        }
    }
    return std::nullopt;
}

// What the field tree can at most say about fonts, read from the file's text
// without reading the tree: every name token of the file is looked at, so
// every /DA and /Ff of every field is seen (and some more). Holds only for a
// file whose objects are all written out as text: no object streams, no
// encryption. Nothing when that cannot be told this way (object streams, an
// appearance string that is no plain string, a possible signature field),
// and the tree must be read.
std::optional<FieldTreeFacts> factsFromText(const QByteArray& b)
{
    constexpr int multiline = 1 << 12;
    FieldTreeFacts out;
    bool lines = false;
    int resources = 0;
    std::set<std::string> seen;
    const qsizetype n = b.size();
    const char* const data = b.constData();
    for (const char* at = static_cast<const char*>(std::memchr(data, '/', static_cast<size_t>(n))); at;
         at = static_cast<const char*>(std::memchr(at + 1, '/', static_cast<size_t>(n - (at + 1 - data))))) {
        const qsizetype slash = at - data;
        qsizetype i = slash + 1;
        bool escaped = false;
        while (i < n && !isPdfDelimiter(b[i]))
            escaped |= b[i++] == '#';
        std::string_view name(data + slash + 1, static_cast<size_t>(i - slash - 1));
        std::string decoded;
        if (escaped) {
            for (size_t k = 0; k < name.size(); ++k) {
                const int hi = name[k] == '#' && k + 2 < name.size() ? hexValue(name[k + 1]) : -1;
                const int lo = hi >= 0 ? hexValue(name[k + 2]) : -1;
                if (lo >= 0) {
                    decoded += static_cast<char>((hi << 4) | lo);
                    k += 2;
                } else {
                    decoded += name[k];
                }
            }
            name = decoded;
        }
        if (name == "ObjStm" || name == "Sig")
            return std::nullopt;
        // More than the form's own resources: a field has some of its own.
        if (name == "DR" && ++resources > 1)
            return std::nullopt;
        if (name != "DA" && name != "Ff")
            continue;
        while (i < n && isPdfSpace(b[i]))
            ++i;
        if (name == "Ff") {
            qsizetype end = i;
            while (end < n && b[end] >= '0' && b[end] <= '9')
                ++end;
            bool ok = end > i && (end == n || isPdfDelimiter(b[end]));
            const long long flags = ok ? b.mid(i, end - i).toLongLong(&ok) : 0;
            if (!ok || (flags & multiline))
                lines = true;
            continue;
        }
        const std::optional<std::string> da = stringAt(b, i);
        if (!da)
            return std::nullopt;
        // Most fields share a handful of appearance strings. One that names
        // no font needs the tree: whose it is decides what it gets.
        if (seen.insert(*da).second) {
            QSet<QString> named;
            addFonts(*da, named);
            if (named.isEmpty())
                return std::nullopt;
            out.fonts.unite(named);
        }
    }
    if (lines)
        out.lineFonts = out.fonts;
    return out;
}

// The standard font a viewer takes for a resource name: the usual short
// names of form programs, a standard font's own name, else Helvetica.
std::string standardFontFor(const QString& name)
{
    static const std::map<QString, std::string> known = {
        {QStringLiteral("Helv"), "Helvetica"},      {QStringLiteral("HeBo"), "Helvetica-Bold"},
        {QStringLiteral("HeOb"), "Helvetica-Oblique"}, {QStringLiteral("Cour"), "Courier"},
        {QStringLiteral("CoBo"), "Courier-Bold"},   {QStringLiteral("TiRo"), "Times-Roman"},
        {QStringLiteral("TiBo"), "Times-Bold"},     {QStringLiteral("TiIt"), "Times-Italic"},
        {QStringLiteral("ZaDb"), "ZapfDingbats"},   {QStringLiteral("Symb"), "Symbol"},
    };
    if (const auto it = known.find(name); it != known.end())
        return it->second;
    static const QSet<QString> standard = {
        QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold"), QStringLiteral("Helvetica-Oblique"),
        QStringLiteral("Helvetica-BoldOblique"), QStringLiteral("Courier"), QStringLiteral("Courier-Bold"),
        QStringLiteral("Courier-Oblique"), QStringLiteral("Courier-BoldOblique"), QStringLiteral("Times-Roman"),
        QStringLiteral("Times-Bold"), QStringLiteral("Times-Italic"), QStringLiteral("Times-BoldItalic")};
    return standard.contains(name) ? name.toStdString() : "Helvetica";
}

// The standard font nearest to a font's name ("ABCDEF+Arial-BoldMT" is
// Helvetica-Bold); the resource name decides when the font names nothing
// the standard fonts resemble.
std::string standardFontLike(OH baseFont, const QString& name)
{
    QString base = baseFont.isName() ? QString::fromStdString(baseFont.getName().substr(1)) : QString();
    base = base.mid(base.indexOf(QLatin1Char('+')) + 1);
    const bool bold = base.contains(QLatin1String("Bold"), Qt::CaseInsensitive);
    const bool italic = base.contains(QLatin1String("Italic"), Qt::CaseInsensitive)
        || base.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
    if (base.contains(QLatin1String("Courier"), Qt::CaseInsensitive)
        || base.contains(QLatin1String("Mono"), Qt::CaseInsensitive))
        return bold ? (italic ? "Courier-BoldOblique" : "Courier-Bold") : (italic ? "Courier-Oblique" : "Courier");
    if (base.contains(QLatin1String("Times"), Qt::CaseInsensitive))
        return bold ? (italic ? "Times-BoldItalic" : "Times-Bold") : (italic ? "Times-Italic" : "Times-Roman");
    if (base.contains(QLatin1String("Arial"), Qt::CaseInsensitive)
        || base.contains(QLatin1String("Helvetica"), Qt::CaseInsensitive)
        || base.contains(QLatin1String("Sans"), Qt::CaseInsensitive))
        return bold ? (italic ? "Helvetica-BoldOblique" : "Helvetica-Bold")
                    : (italic ? "Helvetica-Oblique" : "Helvetica");
    return standardFontFor(name);
}

bool symbolic(const std::string& baseFont)
{
    return baseFont == "ZapfDingbats" || baseFont == "Symbol";
}

OH standardFont(const std::string& baseFont)
{
    OH f = OH::newDictionary();
    f.replaceKey("/Type", OH::newName("/Font"));
    f.replaceKey("/Subtype", OH::newName("/Type1"));
    f.replaceKey("/BaseFont", OH::newName("/" + baseFont));
    if (!symbolic(baseFont))
        f.replaceKey("/Encoding", OH::newName("/WinAnsiEncoding"));
    return f;
}

// WinAnsi with codes for the two line break characters. The rendering
// library looks every character of a value up in the field's font, line
// breaks of multi-line texts included; for a character the font cannot encode
// it searches the system's fonts for one to embed, which costs some 30 ms per
// line break and, where it finds one, a whole font in the file. The codes are
// never drawn: lines are split at the breaks.
OH lineBreakEncoding()
{
    return OH::parse("<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [ 10 /uni000A 13 /uni000D ] >>");
}

bool encodesLineBreaks(OH font)
{
    OH enc = font.getKey("/Encoding");
    if (!enc.isDictionary())
        return false;
    OH diff = enc.getKey("/Differences");
    return diff.isArray() && diff.unparse() == lineBreakEncoding().getKey("/Differences").unparse();
}

// The characters a value of the system's texts can hold: Windows-1252's
// printable ones.
const std::vector<char16_t>& windows1252Characters()
{
    static const std::vector<char16_t> all = [] {
        QByteArray bytes;
        for (int c = 0x20; c <= 0xff; ++c)
            if (c != 0x7f)
                bytes.append(static_cast<char>(c));
        QStringDecoder decode("windows-1252");
        const QString text = decode(bytes);
        std::vector<char16_t> out;
        for (const QChar c : text)
            // Codes Windows-1252 leaves unassigned decode to replacements or C1 controls.
            if (c != QChar::ReplacementCharacter && (c.unicode() < 0x80 || c.unicode() >= 0xa0))
                out.push_back(c.unicode());
        return out;
    }();
    return all;
}

// Collects a stream's decoded bytes up to a size no font map comes near, so
// that a hostile stream that unpacks to gigabytes stops early.
class BoundedPipeline final : public Pipeline {
public:
    explicit BoundedPipeline(std::string& out) : Pipeline("bounded", nullptr), m_out(out) {}
    void write(unsigned char const* data, size_t len) override
    {
        if (len > limit - m_out.size())
            throw std::length_error("stream too large");
        m_out.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}
    static constexpr size_t limit = 4 << 20;

private:
    std::string& m_out;
};

bool streamData(OH stream, std::string& out)
{
    out.clear();
    if (!stream.isStream())
        return false;
    try {
        BoundedPipeline p(out);
        return stream.pipeStreamData(&p, 0, qpdf_dl_generalized, true);
    } catch (const std::exception&) {
        return false;
    }
}

// What a ToUnicode map says: codes lo..hi stand for the characters
// first..first + (hi - lo).
struct CodeRange {
    quint32 lo = 0;
    quint32 hi = 0;
    char16_t first = 0;
};

// What one preparation found of the form's fonts. Many fields' own
// resources may name one font, whose ToUnicode map may be megabytes: each
// font object is judged once and each map read once, so the time grows with
// the file, not with its fields times its map.
struct FontVerdicts {
    std::map<std::pair<QPDFObjGen, bool>, bool> shows;
    std::map<QPDFObjGen, std::optional<std::vector<CodeRange>>> maps;
};

// Reads the single-character mappings of a ToUnicode map (bfchar and
// bfrange); mappings to more than one character (ligatures) are left out.
// Nothing when the stream does not read or is larger than any such map.
std::optional<std::vector<CodeRange>> toUnicodeRanges(OH map)
{
    std::string data;
    if (!streamData(map, data))
        return std::nullopt;
    // Tokens: hex strings as their bytes (marked by a leading '<'), brackets
    // and words.
    std::vector<std::string> tokens;
    for (size_t i = 0; i < data.size();) {
        const char c = data[i];
        if (isPdfSpace(c)) {
            ++i;
        } else if (c == '%') {
            while (i < data.size() && data[i] != '\n' && data[i] != '\r')
                ++i;
        } else if (c == '<' && (i + 1 >= data.size() || data[i + 1] != '<')) {
            std::string hex = "<";
            int high = -1;
            for (++i; i < data.size() && data[i] != '>'; ++i) {
                const int v = hexValue(data[i]);
                if (v < 0)
                    continue;
                if (high < 0) {
                    high = v;
                } else {
                    hex += static_cast<char>((high << 4) | v);
                    high = -1;
                }
            }
            ++i;
            tokens.push_back(hex);
        } else if (c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++i;
        } else {
            const size_t start = i;
            while (i < data.size() && !isPdfDelimiter(data[i]))
                ++i;
            if (i == start)
                ++i;
            tokens.push_back(data.substr(start, i - start));
        }
    }
    auto code = [](const std::string& hex, quint32& out) {
        if (hex.size() < 2 || hex.size() > 5 || hex[0] != '<')
            return false;
        out = 0;
        for (size_t k = 1; k < hex.size(); ++k)
            out = (out << 8) | static_cast<unsigned char>(hex[k]);
        return true;
    };
    auto character = [](const std::string& hex, char16_t& out) {
        if (hex.size() != 3 || hex[0] != '<')
            return false;
        out = static_cast<char16_t>((static_cast<unsigned char>(hex[1]) << 8) | static_cast<unsigned char>(hex[2]));
        return true;
    };
    std::vector<CodeRange> out;
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t] == "beginbfchar") {
            for (++t; t + 1 < tokens.size() && tokens[t] != "endbfchar"; t += 2) {
                CodeRange r;
                if (code(tokens[t], r.lo) && character(tokens[t + 1], r.first)) {
                    r.hi = r.lo;
                    out.push_back(r);
                }
            }
        } else if (tokens[t] == "beginbfrange") {
            for (++t; t + 2 < tokens.size() && tokens[t] != "endbfrange"; t += 3) {
                quint32 lo = 0;
                quint32 hi = 0;
                const bool codes = code(tokens[t], lo) && code(tokens[t + 1], hi) && lo <= hi;
                if (tokens[t + 2] == "[") {
                    // One character per code.
                    size_t k = t + 3;
                    for (quint32 c = lo; k < tokens.size() && tokens[k] != "]"; ++k, ++c) {
                        CodeRange r{c, c, 0};
                        if (codes && c <= hi && character(tokens[k], r.first))
                            out.push_back(r);
                    }
                    t = k - 2;
                    continue;
                }
                CodeRange r{lo, hi, 0};
                if (codes && character(tokens[t + 2], r.first))
                    out.push_back(r);
            }
        }
    }
    return out;
}

// An embedded font program as FreeType reads it, while this lives; no face
// where it does not read.
class FontProgram {
public:
    explicit FontProgram(OH file)
    {
        if (!streamData(file, m_data) || FT_Init_FreeType(&m_library) != 0)
            return;
        if (FT_New_Memory_Face(m_library, reinterpret_cast<const FT_Byte*>(m_data.data()),
                               static_cast<FT_Long>(m_data.size()), 0, &m_face)
            != 0)
            m_face = nullptr;
    }
    ~FontProgram()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    FontProgram(const FontProgram&) = delete;
    FontProgram& operator=(const FontProgram&) = delete;
    FT_Face face() const { return m_face; }

private:
    std::string m_data;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// Whether a glyph of an outline font draws nothing: some programs subset a
// font by keeping its table of codes, or its glyphs' numbers, and emptying
// the glyphs the form's text does not use. One that does not load is taken
// as drawn.
bool hollow(FT_Face face, FT_UInt glyph)
{
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_contours == 0;
}

// Blanks, the soft hyphen and line breaks, which are drawn as nothing anyway.
bool drawnAsNothing(char16_t c)
{
    return c == u' ' || c == 0xa0 || c == 0xad || c == u'\n' || c == u'\r';
}

// Whether a composite font maps every character of `characters` to a code
// with a glyph, as the rendering library checks before it writes a value: a
// character its ToUnicode map does not reach, or whose code its CIDToGIDMap
// sends to glyph 0, makes it search the system's fonts. Only the identity
// encodings are taken, where code and CID are one. Where the font embeds a
// TrueType program, the glyph must be there and draw something.
bool compositeShows(OH font, const std::vector<char16_t>& characters, FontVerdicts& verdicts)
{
    OH enc = font.getKey("/Encoding");
    if (!enc.isNameAndEquals("/Identity-H") && !enc.isNameAndEquals("/Identity-V"))
        return false;
    OH map = font.getKey("/ToUnicode");
    std::optional<std::vector<CodeRange>> direct;
    const std::optional<std::vector<CodeRange>>* found = &direct;
    if (map.isIndirect()) {
        auto known = verdicts.maps.find(map.getObjGen());
        if (known == verdicts.maps.end())
            known = verdicts.maps.emplace(map.getObjGen(), toUnicodeRanges(map)).first;
        found = &known->second;
    } else {
        direct = toUnicodeRanges(map);
    }
    const std::optional<std::vector<CodeRange>>& ranges = *found;
    if (!ranges)
        return false;
    OH descendants = font.getKey("/DescendantFonts");
    OH cid = descendants.isArray() && descendants.getArrayNItems() == 1 ? descendants.getArrayItem(0) : OH::newNull();
    if (!cid.isDictionary())
        return false;
    OH gidMap = cid.getKey("/CIDToGIDMap");
    std::string gids;
    const bool mapped = gidMap.isStream();
    if (mapped) {
        if (!streamData(gidMap, gids))
            return false;
    } else if (gidMap.isNull() || gidMap.isNameAndEquals("/Identity")) {
        // Every code is its own glyph.
    } else {
        return false;
    }
    OH descriptor = cid.getKey("/FontDescriptor");
    std::optional<FontProgram> program;
    if (cid.getKey("/Subtype").isNameAndEquals("/CIDFontType2") && descriptor.isDictionary()
        && descriptor.getKey("/FontFile2").isStream())
        program.emplace(descriptor.getKey("/FontFile2"));
    const FT_Face face = program ? program->face() : nullptr;
    for (const char16_t u : characters) {
        bool found = false;
        for (const CodeRange& r : *ranges) {
            if (u < r.first || static_cast<quint32>(u - r.first) > r.hi - r.lo)
                continue;
            const quint32 code = r.lo + (u - r.first);
            quint32 glyph = code;
            if (mapped) {
                const size_t at = static_cast<size_t>(code) * 2;
                if (at + 1 >= gids.size() || (gids[at] == 0 && gids[at + 1] == 0))
                    continue;
                glyph = (static_cast<unsigned char>(gids[at]) << 8) | static_cast<unsigned char>(gids[at + 1]);
            }
            if (face && !drawnAsNothing(u)
                && (glyph >= static_cast<quint32>(face->num_glyphs) || hollow(face, glyph)))
                continue;
            found = true;
            break;
        }
        if (!found)
            return false;
    }
    return true;
}

bool hasFontFile(OH font)
{
    OH d = font.getKey("/FontDescriptor");
    return d.isDictionary() && (d.hasKey("/FontFile") || d.hasKey("/FontFile2") || d.hasKey("/FontFile3"));
}

bool flaggedSymbolic(OH font)
{
    constexpr int symbolicFlag = 1 << 2;
    OH d = font.getKey("/FontDescriptor");
    OH flags = d.isDictionary() ? d.getKey("/Flags") : OH::newNull();
    return flags.isInteger() && (flags.getIntValue() & symbolicFlag);
}

// The characters of codes 128 to 255 of the Macintosh encoding, in the
// glyph names PDF gives them (currency where later Macs put the euro).
const std::u16string& macRomanHigh()
{
    static const std::u16string high = u"ÄÅÇÉÑÖÜáàâäãåçéèêëíìîïñóòôöõúùûü†°¢£§•¶ß®©™´¨≠ÆØ∞±≤≥¥µ∂∑∏π∫ªºΩæø"
                                       u"¿¡¬√ƒ≈∆«»…\u00a0ÀÃÕŒœ–—“”‘’÷◊ÿŸ⁄¤‹›ﬁﬂ‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ\uf8ffÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ";
    return high;
}

// The code by which a character reaches its glyph through the table of
// codes the rendering library takes for a simple TrueType font with WinAnsi
// encoding: the character itself in a Unicode table, its Macintosh code in a
// Macintosh one (the glyph's name leads there), its Windows-1252 byte in a
// symbol one (where the codes start at U+F000, or at 0 in older fonts).
// Nothing when the table has no code for it (the library then looks for the
// glyph by its name, which a subset seldom keeps and this does not read).
std::optional<FT_ULong> codeIn(FT_Encoding table, char16_t c)
{
    if (table == FT_ENCODING_UNICODE)
        return c;
    if (c < 0x80)
        return table == FT_ENCODING_MS_SYMBOL ? 0xf000 + c : c;
    if (table == FT_ENCODING_APPLE_ROMAN) {
        const size_t at = macRomanHigh().find(c);
        return at == std::u16string::npos ? std::nullopt : std::optional<FT_ULong>(0x80 + at);
    }
    QStringEncoder encode("windows-1252");
    const QByteArray byte = encode(QStringView(&c, 1));
    return byte.size() == 1 ? std::optional<FT_ULong>(0xf000 + static_cast<unsigned char>(byte[0])) : std::nullopt;
}

// Whether the program a simple font embeds has a glyph for every visible
// character of Windows-1252, reached by the character (the Unicode table of
// a TrueType or OpenType font, else its Macintosh or symbol table, which
// subsets often keep alone; the glyph names of a Type 1 or CFF font, which
// say the same). A form embeds the font of its printed text as a subset of
// the glyphs that text uses: the rendering library writes a value's letters
// in such a font all the same, and the letters without a glyph are drawn as
// nothing, and so are those whose glyph is empty. A program that does not
// read, or has none of these tables, is left as the form has it, and so is a
// character its table has no code for.
bool programShowsWindows1252(OH font)
{
    OH descriptor = font.getKey("/FontDescriptor");
    OH file = OH::newNull();
    for (const char* key : {"/FontFile2", "/FontFile3", "/FontFile"})
        if (descriptor.isDictionary() && descriptor.getKey(key).isStream())
            file = descriptor.getKey(key);
    const FontProgram program(file);
    const FT_Face face = program.face();
    if (!face)
        return true;
    std::optional<FT_Encoding> table;
    for (const FT_Encoding e : {FT_ENCODING_UNICODE, FT_ENCODING_APPLE_ROMAN, FT_ENCODING_MS_SYMBOL}) {
        if (FT_Select_Charmap(face, e) == 0) {
            table = e;
            break;
        }
    }
    if (!table)
        return true;
    for (const char16_t c : windows1252Characters()) {
        if (drawnAsNothing(c))
            continue;
        const std::optional<FT_ULong> code = codeIn(*table, c);
        if (!code)
            continue;
        FT_UInt glyph = FT_Get_Char_Index(face, *code);
        if (glyph == 0 && *table == FT_ENCODING_MS_SYMBOL)
            glyph = FT_Get_Char_Index(face, *code & 0xff);
        if (glyph == 0 || hollow(face, glyph))
            return false;
    }
    return true;
}

// Whether a simple WinAnsi font's widths give every visible character of
// Windows-1252 room. The rendering library takes the width of a code the
// font's /Widths do not reach (before /FirstChar, after /LastChar or the
// array's end) from its /MissingWidth, 0 where it names none, as it takes a
// width of 0 given: such a letter is drawn under the next one, and the
// field reads as if it had lost its umlauts. Producers give a font the
// widths of what the page prints in it, often printable ASCII only.
bool widthsReachWindows1252(OH font)
{
    OH widths = font.getKey("/Widths");
    if (!widths.isArray())
        return true;
    // A first or last code outside a byte reads as the byte's first or last,
    // as the library reads it.
    OH first = font.getKey("/FirstChar");
    OH last = font.getKey("/LastChar");
    const long long given = first.isInteger() ? first.getIntValue() : 0;
    const int firstChar = given >= 0 && given <= 255 ? static_cast<int>(given) : 0;
    const long long givenLast = last.isInteger() ? last.getIntValue() : 255;
    const int lastChar = std::min(givenLast >= 0 && givenLast <= 255 ? static_cast<int>(givenLast) : 255,
                                  firstChar + widths.getArrayNItems() - 1);
    OH descriptor = font.getKey("/FontDescriptor");
    OH missing = descriptor.isDictionary() ? descriptor.getKey("/MissingWidth") : OH::newNull();
    const double missingWidth = missing.isNumber() ? missing.getNumericValue() : 0;
    static const std::vector<int> codes = [] {
        std::vector<int> out;
        QStringDecoder decode("windows-1252");
        for (int code = 0x21; code <= 0xff; ++code) {
            const QString c = decode(QByteArray(1, static_cast<char>(code)));
            // Blanks and the soft hyphen are drawn as nothing anyway.
            if (c.size() == 1 && c.at(0) != QChar::ReplacementCharacter && code != 0x7f && code != 0xa0
                && code != 0xad && (c.at(0).unicode() < 0x80 || c.at(0).unicode() >= 0xa0))
                out.push_back(code);
        }
        return out;
    }();
    for (const int code : codes) {
        OH width = code >= firstChar && code <= lastChar ? widths.getArrayItem(code - firstChar) : OH::newNull();
        if ((width.isNumber() ? width.getNumericValue() : missingWidth) <= 0)
            return false;
    }
    return true;
}

// One of the fourteen fonts every viewer has, by its own name.
bool standardFontName(OH baseFont)
{
    static const std::set<std::string> names = {
        "/Helvetica", "/Helvetica-Bold", "/Helvetica-Oblique", "/Helvetica-BoldOblique", "/Courier",
        "/Courier-Bold", "/Courier-Oblique", "/Courier-BoldOblique", "/Times-Roman", "/Times-Bold",
        "/Times-Italic", "/Times-BoldItalic", "/Symbol", "/ZapfDingbats"};
    return baseFont.isName() && names.count(baseFont.getName());
}

// Whether the rendering library writes and draws every Windows-1252
// character in `font` without searching the system's fonts (with
// `lineBreaks`, the line breaks of multi-line values too): a simple font with
// WinAnsi encoding (the line breaks of simple fonts are given codes on their
// own, see above) whose widths give each its room and whose embedded
// program, if any, has the glyphs, a symbol font for what it is made for, or
// a composite font whose own map reaches every character.
bool judgeWindows1252(OH font, bool lineBreaks, FontVerdicts& verdicts)
{
    if (!font.isDictionary())
        return false;
    OH subtype = font.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Type0")) {
        std::vector<char16_t> characters = windows1252Characters();
        if (lineBreaks)
            characters.insert(characters.end(), {u'\n', u'\r'});
        return compositeShows(font, characters, verdicts);
    }
    OH base = font.getKey("/BaseFont");
    if (base.isName() && symbolic(base.getName().substr(1)))
        return true;
    // A font the system is to supply, flagged as having glyphs of its own
    // (as office suites flag theirs): the library reads its codes through the
    // substitute's own table, whatever encoding the font names.
    if (!hasFontFile(font) && flaggedSymbolic(font))
        return false;
    OH enc = font.getKey("/Encoding");
    bool winAnsi = false;
    if (enc.isName())
        winAnsi = enc.getName() == "/WinAnsiEncoding";
    else
        winAnsi = enc.isDictionary() && enc.getKey("/BaseEncoding").isNameAndEquals("/WinAnsiEncoding")
            && (!enc.hasKey("/Differences") || encodesLineBreaks(font));
    return winAnsi && widthsReachWindows1252(font) && (!hasFontFile(font) || programShowsWindows1252(font));
}

bool showsWindows1252(OH font, bool lineBreaks, FontVerdicts& verdicts)
{
    if (!font.isIndirect())
        return judgeWindows1252(font, lineBreaks, verdicts);
    const std::pair<QPDFObjGen, bool> key {font.getObjGen(), lineBreaks};
    auto known = verdicts.shows.find(key);
    if (known == verdicts.shows.end())
        known = verdicts.shows.emplace(key, judgeWindows1252(font, lineBreaks, verdicts)).first;
    return known->second;
}

// Gives every font the appearance strings name a WinAnsi entry in the
// form's default resources, with `lineBreaks` one that encodes line breaks
// for multi-line fields, and lets fields' own resources name these where
// theirs fall short (their holders are added to `changedHolders`). True when
// something changed; without `apply` only whether something would, and
// nothing changes.
bool completeFontResources(QPDF& pdf, const FieldTreeFacts& used, OH acro, bool lineBreaks, FontVerdicts& verdicts,
                           bool apply = true, std::vector<OH>* changedHolders = nullptr)
{
    const QSet<QString>& names = used.fonts;
    if (names.isEmpty())
        return false;
    bool changed = false;
    OH dr = acro.getKey("/DR");
    if (!dr.isDictionary()) {
        if (!apply)
            return true;
        dr = OH::newDictionary();
        acro.replaceKey("/DR", dr);
        changed = true;
    }
    OH fonts = dr.getKey("/Font");
    // A producer may give the form the resources, or the fonts, its pages
    // print with: before anything changes, the form gets copies of its own,
    // so that a font given way here stays the one the page's text is
    // written in (in a subset's own codes, which another font garbles).
    bool owned = false;
    auto own = [&] {
        if (owned)
            return;
        owned = true;
        std::set<QPDFObjGen> pageObjects;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            OH resources = page.getAttribute("/Resources", false);
            OH pageFonts = resources.isDictionary() ? resources.getKey("/Font") : OH::newNull();
            for (OH o : {resources, pageFonts})
                if (o.isIndirect())
                    pageObjects.insert(o.getObjGen());
        }
        if (dr.isIndirect() && pageObjects.count(dr.getObjGen())) {
            dr = pdf.makeIndirectObject(dr.shallowCopy());
            acro.replaceKey("/DR", dr);
            // Fonts that are no object of their own are the page's as well.
            if (fonts.isDictionary() && !fonts.isIndirect()) {
                fonts = fonts.shallowCopy();
                dr.replaceKey("/Font", fonts);
            }
        }
        if (fonts.isIndirect() && pageObjects.count(fonts.getObjGen())) {
            fonts = pdf.makeIndirectObject(fonts.shallowCopy());
            dr.replaceKey("/Font", fonts);
        }
    };
    if (!fonts.isDictionary()) {
        if (!apply)
            return true;
        own();
        fonts = OH::newDictionary();
        dr.replaceKey("/Font", fonts);
        changed = true;
    }
    for (const QString& name : names) {
        preparationStep();
        const std::string key = "/" + name.toStdString();
        OH font = fonts.getKey(key);
        if (font.isDictionary() && showsWindows1252(font, lineBreaks && used.lineFonts.contains(name), verdicts))
            continue;
        if (!apply)
            return true;
        OH replacement;
        if (font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type0")) {
            // A composite font that lacks characters: the standard font that
            // comes nearest.
            replacement = standardFont(standardFontLike(font.getKey("/BaseFont"), name));
        } else if (font.isDictionary() && !hasFontFile(font) && font.getKey("/Subtype").isNameAndEquals("/Type1")
                   && standardFontName(font.getKey("/BaseFont")) && !flaggedSymbolic(font)) {
            // A standard font: the same font with the encoding a form
            // program would have given it.
            replacement = font.shallowCopy();
            replacement.replaceKey("/Encoding", OH::newName("/WinAnsiEncoding"));
            replacement.removeKey("/Widths");
            replacement.removeKey("/FirstChar");
            replacement.removeKey("/LastChar");
        } else if (font.isDictionary() && !hasFontFile(font) && font.getKey("/BaseFont").isName()) {
            // A font left to the system (an office suite's TrueType font with
            // codes of its own): the standard font that comes nearest, so
            // that no font of this machine gets into the file.
            replacement = standardFont(standardFontLike(font.getKey("/BaseFont"), name));
        } else if (font.isDictionary()) {
            // Embedded with only some characters: the standard font that
            // comes nearest, left to the viewer as standard fonts are.
            replacement = standardFont(standardFontLike(font.getKey("/BaseFont"), name));
        } else {
            // Missing: a standard font.
            replacement = standardFont(standardFontFor(name));
        }
        own();
        fonts.replaceKey(key, pdf.makeIndirectObject(replacement));
        changed = true;
    }
    for (const QString& name : lineBreaks ? used.lineFonts : QSet<QString>()) {
        const std::string key = "/" + name.toStdString();
        OH font = fonts.getKey(key);
        OH subtype = font.isDictionary() ? font.getKey("/Subtype") : OH::newNull();
        OH enc = font.isDictionary() ? font.getKey("/Encoding") : OH::newNull();
        // Only plain WinAnsi simple fonts; others are left as they are.
        if (!subtype.isName() || subtype.getName() == "/Type0" || subtype.getName() == "/Type3"
            || !enc.isNameAndEquals("/WinAnsiEncoding"))
            continue;
        if (!apply)
            return true;
        OH copy = font.shallowCopy();
        copy.replaceKey("/Encoding", lineBreakEncoding());
        own();
        fonts.replaceKey(key, pdf.makeIndirectObject(copy));
        changed = true;
    }
    // A field's own resources name the form's completed font wherever their
    // font of that name would make the library search.
    for (FieldResources r : used.fieldResources) {
        for (const QString& name : r.names) {
            preparationStep();
            const std::string key = "/" + name.toStdString();
            OH font = r.fonts.getKey(key);
            if (!r.fonts.hasKey(key) || !fonts.hasKey(key))
                continue;
            const bool lines = lineBreaks && r.lineBreaks;
            OH subtype = font.isDictionary() ? font.getKey("/Subtype") : OH::newNull();
            const bool simple = subtype.isName() && subtype.getName() != "/Type0";
            OH base = font.isDictionary() ? font.getKey("/BaseFont") : OH::newNull();
            const bool symbol = base.isName() && symbolic(base.getName().substr(1));
            if (showsWindows1252(font, lines, verdicts) && (!lines || !simple || symbol || encodesLineBreaks(font)))
                continue;
            if (!apply)
                return true;
            OH completed = fonts.getKey(key);
            r.fonts.replaceKey(key, completed.isIndirect() ? completed : completed.shallowCopy());
            if (changedHolders)
                changedHolders->push_back(r.holder);
            changed = true;
        }
    }
    return changed;
}

// Gives every field whose appearance string names no font the font and
// size of the form's default appearance ("/Helv 0 Tf" where that names none
// either), before its own colour; adds the font's name to those used and the
// fields to `changedHolders`. True when a field changed.
bool defaultFontForFontless(FieldTreeFacts& tree, OH acro, std::vector<OH>& changedHolders)
{
    if (tree.fontless.empty())
        return false;
    static const QRegularExpression tf(QStringLiteral(R"(/([^\s/\[\]()<>{}%]+)\s+([-+0-9.]+)\s+Tf)"));
    OH formDa = acro.getKey("/DA");
    const QRegularExpressionMatch m
        = tf.match(formDa.isString() ? QString::fromLatin1(QByteArray::fromStdString(formDa.getStringValue()))
                                     : QString());
    const QString font = m.hasMatch() ? m.captured(1) : QStringLiteral("Helv");
    const QString size = m.hasMatch() ? m.captured(2) : QStringLiteral("0");
    tree.fonts.insert(font);
    for (auto [field, lines] : tree.fontless) {
        if (lines)
            tree.lineFonts.insert(font);
        // The string the field inherits, where it has none of its own.
        // A damaged file may chain its parents in a loop: walk a bounded depth.
        std::string da;
        std::set<QPDFObjGen> seen;
        OH f = field;
        for (int depth = 0; f.isDictionary() && da.empty() && depth < 64; ++depth) {
            if (f.isIndirect() && !seen.insert(f.getObjGen()).second)
                break;
            if (f.getKey("/DA").isString())
                da = f.getKey("/DA").getStringValue();
            f = f.getKey("/Parent");
        }
        const std::string given = "/" + font.toStdString() + " " + size.toStdString() + " Tf " + da;
        field.replaceKey("/DA", OH::newString(given));
        changedHolders.push_back(field);
    }
    return true;
}

// Where the file's last cross-reference section starts: a plain table or a
// cross-reference stream ("<n> <g> obj"); -1 when nothing readable is there.
qsizetype lastXref(const QByteArray& bytes)
{
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0)
        return -1;
    qsizetype i = at + 9;
    while (i < bytes.size() && isPdfSpace(bytes[i]))
        ++i;
    qsizetype end = i;
    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
        ++end;
    bool ok = false;
    const qsizetype offset = bytes.mid(i, end - i).toLongLong(&ok);
    if (!ok || offset < 0 || offset >= bytes.size())
        return -1;
    if (bytes.mid(offset, 4) == "xref")
        return offset;
    static const QRegularExpression object(QStringLiteral(R"(^\d+\s+\d+\s+obj\b)"));
    return object.match(QString::fromLatin1(bytes.mid(offset, 32))).hasMatch() ? offset : -1;
}

// The completed resources appended to the file's own bytes as an update,
// the way PDF programs save changes: far cheaper than writing the whole file
// again, for the writing and for the reading after it, and the only way that
// keeps a signature over the earlier bytes valid. The update's section is a
// plain table, which may follow a cross-reference stream as well. Only for
// files qpdf read without mending (an update of encrypted objects would need
// their encryption); empty otherwise.
QByteArray appendedUpdate(QPDF& pdf, const QByteArray& original, OH acro, const std::vector<OH>& holders,
                          const std::map<QPDFObjGen, QPDFXRefEntry>& xref)
{
    const qsizetype previous = lastXref(original);
    if (previous < 0 || pdf.isEncrypted() || pdf.anyWarnings())
        return QByteArray();
    // Every object that holds what changed: the form (or the catalog that
    // holds it directly), the resources and font dictionaries when they are
    // objects of their own, fields' resources, and the fonts made new.
    std::vector<OH> objects{acro.isIndirect() ? acro : pdf.getRoot()};
    objects.insert(objects.end(), holders.begin(), holders.end());
    OH dr = acro.getKey("/DR");
    OH fonts = dr.getKey("/Font");
    for (OH o : {dr, fonts})
        if (o.isIndirect())
            objects.push_back(o);
    for (const auto& key : fonts.getKeys()) {
        OH font = fonts.getKey(key);
        if (font.isIndirect() && !xref.count(font.getObjGen()))
            objects.push_back(font);
    }
    long long size = pdf.getTrailer().getKey("/Size").isInteger() ? pdf.getTrailer().getKey("/Size").getIntValue() : 0;
    for (const auto& entry : xref)
        size = std::max<long long>(size, entry.first.getObj() + 1LL);
    std::string update = original.endsWith('\n') || original.endsWith('\r') ? "" : "\n";
    std::map<QPDFObjGen, qsizetype> offsets;
    for (OH& o : objects) {
        const QPDFObjGen og = o.getObjGen();
        if (offsets.count(og))
            continue;
        offsets[og] = original.size() + static_cast<qsizetype>(update.size());
        update += std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + o.unparseResolved()
            + "\nendobj\n";
        size = std::max<long long>(size, og.getObj() + 1LL);
    }
    const qsizetype xrefAt = original.size() + static_cast<qsizetype>(update.size());
    update += "xref\n";
    for (const auto& [og, offset] : offsets) {
        char line[64];
        std::snprintf(line, sizeof line, "%d 1\n%010lld %05d n \n", og.getObj(), static_cast<long long>(offset),
                      og.getGen());
        update += line;
    }
    // What a trailer holds besides the section's own keys; a stream's
    // dictionary also holds /Type, /W, /Index, /Filter, /Length.
    OH trailer = OH::newDictionary();
    for (const char* key : {"/Root", "/Info", "/ID"})
        if (pdf.getTrailer().hasKey(key))
            trailer.replaceKey(key, pdf.getTrailer().getKey(key));
    trailer.replaceKey("/Size", OH::newInteger(size));
    trailer.replaceKey("/Prev", OH::newInteger(previous));
    update += "trailer\n" + trailer.unparse() + "\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return original + QByteArray::fromStdString(update);
}

// A field's full name as the field tree gives it: the partial names of the
// field and its ancestors, from the top, joined by points; nodes without a
// name add nothing.
QString fullName(OH node)
{
    QStringList parts;
    std::set<QPDFObjGen> seen;
    for (int depth = 0; node.isDictionary() && depth < 64; ++depth) {
        if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
            break;
        OH t = node.getKey("/T");
        if (t.isString())
            parts.prepend(QString::fromStdString(t.getUTF8Value()));
        node = node.getKey("/Parent");
    }
    return parts.join(QLatin1Char('.'));
}

WidgetFacts widgetFacts(const WidgetKey& key, QPDFAnnotationObjectHelper& widget)
{
    WidgetFacts w;
    w.key = key;
    w.annotFlags = widget.getFlags();
    OH dict = widget.getObjectHandle();
    OH mk = dict.getKey("/MK");
    if (mk.isDictionary())
        w.background = components(mk.getKey("/BG"));
    OH field = fieldOf(dict);
    w.selection = selectionOf(field);
    OH ap = widget.getAppearanceDictionary();
    OH normal = ap.isDictionary() ? ap.getKey("/N") : OH::newNull();
    if (normal.isDictionary()) {
        for (const auto& k : normal.getKeys()) {
            if (k != "/Off") {
                w.onState = nameText(k.substr(1));
                break;
            }
        }
    }
    // Export values that no name can hold stand in /Opt, one per widget in
    // the order of the field's kids; the states are then named by number.
    OH opt = field.getKey("/Opt");
    if (!w.onState.isEmpty() && opt.isArray()) {
        int index = 0;
        OH kids = field.getKey("/Kids");
        if (kids.isArray() && !dict.isSameObjectAs(field)) {
            index = -1;
            for (int i = 0; i < kids.getArrayNItems() && index < 0; ++i)
                if (kids.getArrayItem(i).isSameObjectAs(dict))
                    index = i;
        }
        if (index >= 0 && index < opt.getArrayNItems() && opt.getArrayItem(index).isString())
            w.onState = QString::fromStdString(opt.getArrayItem(index).getUTF8Value());
    }
    return w;
}

FormFacts factsOf(QPDF& pdf, QPDFAcroFormDocumentHelper& helper)
{
    FormFacts facts;
    forEachWidget(pdf, helper, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
        facts.widgets.append(widgetFacts(key, widget));
    });
    OH acro = pdf.getRoot().getKey("/AcroForm");
    OH co = acro.isDictionary() ? acro.getKey("/CO") : OH::newNull();
    if (co.isArray()) {
        for (int i = 0; i < co.getArrayNItems(); ++i) {
            QPDFFormFieldObjectHelper f(co.getArrayItem(i));
            facts.calculationOrder.append(QString::fromStdString(f.getFullyQualifiedName()));
        }
    }
    return facts;
}

class SaveFilePipeline final : public Pipeline {
public:
    explicit SaveFilePipeline(platform::AtomicFile& file) : Pipeline("save file", nullptr), m_file(file) {}
    void write(unsigned char const* data, size_t len) override
    {
        if (m_file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(len)) != static_cast<qint64>(len))
            throw std::runtime_error("write failed");
    }
    void finish() override {}

private:
    platform::AtomicFile& m_file;
};

// The whole document as qpdf writes it, in memory; throws as qpdf does.
QByteArray writtenToMemory(QPDF& pdf)
{
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

} // namespace

QString nameText(const std::string& name)
{
    // Some programs escape a name's escapes once more ("/kein#2320Eintrag"),
    // so the name still holds them. They are read decoded: that is the name
    // meant, and the one the file holds once it is written anew, as qpdf
    // writes a '#' inside a name as it is, which every reader then takes for
    // an escape. Without this a state read one way before saving and the
    // other after it.
    std::string bytes;
    bytes.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const int high = name[i] == '#' && i + 2 < name.size() ? hexValue(name[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(name[i + 2]) : -1;
        if (low >= 0 && (high | low) != 0) {
            bytes += static_cast<char>((high << 4) | low);
            i += 2;
        } else {
            bytes += name[i];
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromStdString(QUtil::pdf_doc_to_utf8(bytes));
}

Prepared prepare(const QByteArray& bytes, const std::atomic<bool>* stop, int stepDelayMs)
{
    Prepared out;
    struct StopScope {
        StopScope(const std::atomic<bool>* stop, int stepDelayMs)
        {
            g_preparationStop = stop;
            g_preparationStepDelayMs = stepDelayMs;
        }
        ~StopScope()
        {
            g_preparationStop = nullptr;
            g_preparationStepDelayMs = 0;
        }
    } stopScope(stop, stepDelayMs);
    try {
        preparationStep();
        QPDF pdf;
        load(pdf, bytes);
        OH acro = pdf.getRoot().getKey("/AcroForm");
        if (!acro.isDictionary())
            return out;
        FontVerdicts verdicts;
        // Reading the field tree with qpdf costs some 10 us a field. Most
        // forms need nothing, which the file's text alone can show: when even
        // every font any appearance string of the file names needs nothing,
        // those of the fields do not either. No XFA and no signature field
        // there, as the text scan holds only without them.
        if (!pdf.isEncrypted() && !acro.hasKey("/XFA")) {
            const std::optional<FieldTreeFacts> most = factsFromText(bytes);
            if (most && !completeFontResources(pdf, *most, acro, true, verdicts, false))
                return out;
        }
        const auto xref = pdf.getXRefTable();
        FieldTreeFacts tree = fieldTreeFacts(acro);
        out.pureXfa = acro.hasKey("/XFA") && tree.terminalFields == 0;
        out.hasSignatures = tree.signatures;
        // The rendering library (poppler 22.12) dereferences the default
        // resources unchecked when it writes a text (a crash without /DR),
        // cannot draw a field whose font is not there, and, for every
        // character of a value the field's font cannot encode (line breaks
        // included), searches the system's fonts and embeds the first that
        // has it into the file: what the user saves would depend on the fonts
        // of the machine, a whole font per value where the desktop has many.
        // Completing the resources once, here, before it sees the document,
        // mends all of it for every field and costs one update of forms that
        // need it; forms written by the usual programs need none and keep
        // their bytes. A signed form gets the update appended, so its
        // signatures still verify.
        std::vector<OH> holders;
        const bool appearances = defaultFontForFontless(tree, acro, holders);
        if (!completeFontResources(pdf, tree, acro, true, verdicts, true, &holders) && !appearances)
            return out;
        out.bytes = appendedUpdate(pdf, bytes, acro, holders, xref);
        out.appended = !out.bytes.isEmpty();
        if (out.appended)
            return out;
        out.bytes = writtenToMemory(pdf);
    } catch (const PreparationStopped&) {
        Prepared stopped;
        stopped.stopped = true;
        return stopped;
    } catch (const std::exception& e) {
        qWarning("viewer: form not prepared: %s", e.what());
        return Prepared{QByteArray(), false, out.pureXfa, out.hasSignatures};
    }
    return out;
}

FormFacts readFacts(const QByteArray& bytes)
{
    try {
        QPDF pdf;
        load(pdf, bytes);
        QPDFAcroFormDocumentHelper helper(pdf);
        return factsOf(pdf, helper);
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: form facts unreadable: %s", e.what());
        return FormFacts();
    }
}

struct FactsReader::Open {
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

FactsReader::FactsReader(const QByteArray& bytes)
{
    try {
        auto open = std::make_unique<Open>();
        load(open->pdf, bytes);
        open->pages = QPDFPageDocumentHelper(open->pdf).getAllPages();
        m_open = std::move(open);
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: form facts unreadable: %s", e.what());
    }
}

FactsReader::~FactsReader() = default;

QList<WidgetFacts> FactsReader::page(int page)
{
    QList<WidgetFacts> out;
    if (!m_open || page < 0 || page >= static_cast<int>(m_open->pages.size()))
        return out;
    try {
        // The page's own annotations: a helper of the whole form would read
        // every field of every page first.
        std::map<QString, int> seen;
        for (auto& widget : m_open->pages[static_cast<size_t>(page)].getAnnotations("/Widget")) {
            const QString name = fullName(widget.getObjectHandle());
            out.append(widgetFacts(WidgetKey{page, name, seen[name]++}, widget));
        }
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: form facts of page %d unreadable: %s", page + 1, e.what());
        out.clear();
    }
    return out;
}

QStringList FactsReader::calculationOrder()
{
    QStringList out;
    if (!m_open)
        return out;
    try {
        OH acro = m_open->pdf.getRoot().getKey("/AcroForm");
        OH co = acro.isDictionary() ? acro.getKey("/CO") : OH::newNull();
        for (int i = 0; co.isArray() && i < co.getArrayNItems(); ++i)
            out.append(fullName(co.getArrayItem(i)));
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: calculation order unreadable: %s", e.what());
    }
    return out;
}

QByteArray withoutNeedAppearances(const QByteArray& bytes)
{
    try {
        QPDF pdf;
        load(pdf, bytes);
        QPDFAcroFormDocumentHelper acro(pdf);
        if (!acro.getNeedAppearances())
            return QByteArray();
        acro.setNeedAppearances(false);
        return writtenToMemory(pdf);
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: form not rewritten for drawing: %s", e.what());
        return QByteArray();
    }
}

QByteArray rewrite(const QByteArray& bytes, const QList<WidgetUpdate>& updates, bool flatten,
                   const QByteArray& opened)
{
    try {
        // Holds the restored states' streams until the document is written.
        QPDF source;
        QPDF pdf;
        load(pdf, bytes);
        applyUpdates(pdf, updates);
        restoreButtonStates(pdf, source, opened);
        if (flatten)
            flattenForm(pdf, updates);
        return writtenToMemory(pdf);
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: rewrite failed: %s", e.what());
        return QByteArray();
    }
}

bool rewriteToFile(const QByteArray& bytes, const QList<WidgetUpdate>& updates, const QString& path,
                   const QByteArray& opened, int* writeError)
{
    platform::AtomicFile file(path);
    const auto failed = [&file, writeError] {
        if (writeError)
            *writeError = file.error();
        return false;
    };
    if (!file.open())
        return failed();
    try {
        QPDF source;
        QPDF pdf;
        load(pdf, bytes);
        applyUpdates(pdf, updates);
        restoreButtonStates(pdf, source, opened);
        SaveFilePipeline out(file);
        QPDFWriter w(pdf);
        w.setOutputPipeline(&out);
        w.write();
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: save failed: %s", e.what());
        return failed();
    }
    return file.commit() || failed();
}

} // namespace viewer::QpdfForms
