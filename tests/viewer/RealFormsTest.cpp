#include "ViewerFixture.h"

#include "platform/AtomicFile.h"
#include "support/ScopedWriteFailure.h"
#include "support/ScriptedSeams.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <tuple>

#include <poppler-form.h>
#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>

namespace real_forms_test {

using namespace fvtest;

namespace {

// The text written into the n-th field: every character class of the
// system's encoding, and a number that tells the fields apart on the page.
QString textFor(int n)
{
    return QStringLiteral("Grüße äöüß € 123-%1").arg(n, 3, 10, QLatin1Char('0'));
}

// What one widget must read after reopening: a text (texts, choices) or a
// state (check boxes, radio buttons).
struct Expected {
    QString text;
    bool on = false;
    /// Printed, so flattening draws it.
    bool printed = true;
};

std::unique_ptr<Poppler::Document> loadPdf(const QString& file)
{
    auto d = Poppler::Document::load(file);
    return d && !d->isLocked() ? std::move(d) : nullptr;
}

QString allText(Poppler::Document& d)
{
    QString all;
    for (int p = 0; p < d.numPages(); ++p)
        all += d.page(p)->text(QRectF()) + QLatin1Char('\n');
    return all;
}

// The valid-or-not of every signature of a file, read by the rendering library
// (the digest over the signed ranges; the test certificate is not trusted).
QList<Poppler::SignatureValidationInfo::SignatureStatus> signatureStates(const QString& file)
{
    QList<Poppler::SignatureValidationInfo::SignatureStatus> states;
    auto d = loadPdf(file);
    if (!d)
        return states;
    for (const auto& s : d->signatures())
        if (s->signatureType() != Poppler::FormFieldSignature::UnsignedSignature)
            states.append(s->validate(Poppler::FormFieldSignature::ValidateForceRevalidation).signatureStatus());
    return states;
}

// How many font programs a file embeds. The rendering library embeds a
// whole substitute font from the system when a field's font cannot encode a
// character it is given; a form's own fonts are the only ones a file written
// from it may hold, whatever fonts the machine has.
int embeddedFonts(const QString& file)
{
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(file.toLocal8Bit().constData());
    int count = 0;
    for (QPDFObjectHandle o : pdf.getAllObjects()) {
        QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
        if (d.isDictionary() && d.getKey("/Type").isNameAndEquals("/FontDescriptor"))
            for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"})
                count += d.hasKey(key) ? 1 : 0;
    }
    return count;
}

// The characters of the page's text inside `inside` (points) that leave no
// ink in their own box on `image` (the page rendered at `scale` pixels per
// point, in shades of grey): a letter whose font has no glyph for it is
// extracted all the same, and drawn as nothing.
QString undrawnCharacters(const std::vector<std::unique_ptr<Poppler::TextBox>>& text, const QRectF& inside,
                          const QImage& image, double scale)
{
    QString undrawn;
    for (const auto& box : text) {
        if (!inside.contains(box->boundingBox().center()))
            continue;
        const QString t = box->text();
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).isSpace())
                continue;
            const QRectF c = box->charBoundingBox(i);
            // Its middle only: a neighbour's letter may reach into the edge.
            const QRect pixels = QRectF((c.x() + c.width() * 0.15) * scale, c.y() * scale, c.width() * 0.7 * scale,
                                        c.height() * scale)
                                     .toAlignedRect()
                                     .intersected(image.rect());
            int ink = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                const uchar* line = image.constScanLine(y);
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    ink += line[x] < 160 ? 1 : 0;
            }
            if (ink < 2)
                undrawn += t.at(i);
        }
    }
    return undrawn;
}

// How many pixels of `region` differ clearly between two renderings of a
// page in shades of grey.
int differingPixels(const QImage& a, const QImage& b, const QRect& region)
{
    if (a.size() != b.size())
        return region.width() * region.height();
    const QRect r = region.intersected(a.rect());
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* la = a.constScanLine(y);
        const uchar* lb = b.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            count += std::abs(la[x] - lb[x]) > 96 ? 1 : 0;
    }
    return count;
}

// Collects the rendering library's complaints about fonts it cannot find
// (it then draws nothing or embeds a font per value) while it lives.
class FontComplaints {
public:
    FontComplaints() { s_previous = qInstallMessageHandler(&FontComplaints::handle); }
    ~FontComplaints() { qInstallMessageHandler(s_previous); }
    static QStringList& list()
    {
        static QStringList l;
        return l;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Also its search for a substitute font to embed.
        // And an appearance string it cannot draw with.
        if (text.contains(QLatin1String("Unknown font"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("embedding"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("Missing 'Tf'"), Qt::CaseInsensitive))
            list().append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// Forms as other programs write them, one per class of difference: each is
// opened, every writable field filled, saved, reopened and flattened.
class RealFormsTest : public ViewerFixture, public ::testing::WithParamInterface<TestForms::Kind> {
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        // The table runs under AddressSanitizer too, several times slower:
        // values written through the bridge must not hit the script budget.
        viewer::ScriptHost::setTimeLimit(30000);
    }

    /// Fills every field a user can write and returns what each widget must
    /// show afterwards, by field name, one entry per widget in field order.
    /// A button group gets its last widget's export value as a form-data
    /// file holds it (`exported`), not the viewer's own reading of it.
    QHash<QString, QList<Expected>> fillEverything(const QHash<QString, QStringList>& exported = {})
    {
        QHash<QString, QList<Expected>> expected;
        bool firstEditable = true;
        for (int i = 0; i < doc().fieldCount(); ++i) {
            const viewer::FormFieldInfo* f = doc().field(i);
            if (doc().readOnly(i) || f->name == QStringLiteral("FunctionCall"))
                continue;
            QString value;
            QList<Expected> widgets;
            switch (f->kind) {
            case viewer::FieldKind::Text:
                value = textFor(i);
                // What a user can type into a field of limited length.
                if (f->maxLength > 0)
                    value = value.left(f->maxLength);
                if (f->multiline)
                    value += QStringLiteral("\rzweite Zeile");
                for (int w = 0; w < f->widgets.size(); ++w)
                    widgets.append({value, false});
                break;
            case viewer::FieldKind::ComboBox:
            case viewer::FieldKind::ListBox:
                // An editable combo keeps a typed text as well as an option.
                value = f->editableCombo && !firstEditable ? textFor(i) : f->exportValues.last();
                firstEditable = firstEditable && !f->editableCombo;
                for (int w = 0; w < f->widgets.size(); ++w)
                    widgets.append({value, false});
                break;
            case viewer::FieldKind::CheckBox:
            case viewer::FieldKind::RadioButton: {
                const int last = f->widgets.last();
                value = exported.contains(f->name) ? exported.value(f->name).last() : doc().widget(last)->onState;
                for (int w = 0; w < f->widgets.size(); ++w)
                    widgets.append({QString(), exported.contains(f->name)
                                                   ? exported.value(f->name).at(w) == value
                                                   : doc().widget(f->widgets.at(w))->onState == value});
                break;
            }
            default:
                continue;
            }
            bridge->field(f->name)->set(QStringLiteral("value"), value);
            EXPECT_EQ(bridge->field(f->name)->get(QStringLiteral("valueAsString")).toString(), value)
                << f->name.toStdString();
            const int display = doc().display(i);
            for (Expected& e : widgets)
                e.printed = display == 0 || display == 3;
            expected.insert(f->name, widgets);
        }
        return expected;
    }

    /// Where each printed widget of a text field sits (its page and its
    /// rectangle in parts of the page) with the first line of its value.
    QList<std::tuple<int, QRectF, QString>> textPlaces(const QHash<QString, QList<Expected>>& expected)
    {
        QList<std::tuple<int, QRectF, QString>> out;
        for (int i = 0; i < doc().fieldCount(); ++i) {
            const viewer::FormFieldInfo* f = doc().field(i);
            const QList<Expected> widgets = expected.value(f->name);
            if (f->kind != viewer::FieldKind::Text || widgets.isEmpty() || !widgets.first().printed
                || widgets.first().text.isEmpty())
                continue;
            for (int w : f->widgets)
                out.append({doc().widget(w)->page, doc().widget(w)->rect, widgets.first().text.section(QLatin1Char('\r'), 0, 0)});
        }
        return out;
    }

    /// The on-state of every widget of every button group, by field name.
    QHash<QString, QStringList> buttonStates()
    {
        QHash<QString, QStringList> out;
        for (int i = 0; i < doc().fieldCount(); ++i) {
            const viewer::FormFieldInfo* f = doc().field(i);
            if (f->kind != viewer::FieldKind::CheckBox && f->kind != viewer::FieldKind::RadioButton)
                continue;
            QStringList states;
            for (int w : f->widgets)
                states.append(doc().widget(w)->onState);
            out.insert(f->name, states);
        }
        return out;
    }

    /// What the viewer reports for every field, by name.
    QHash<QString, QString> reported()
    {
        QHash<QString, QString> out;
        for (int i = 0; i < doc().fieldCount(); ++i)
            out.insert(doc().field(i)->name, doc().valueAsString(i));
        return out;
    }

    static void expectWidgets(const QString& file, const QHash<QString, QList<Expected>>& expected)
    {
        auto d = loadPdf(file);
        ASSERT_TRUE(d) << file.toStdString();
        QHash<QString, int> seen;
        for (int p = 0; p < d->numPages(); ++p) {
            for (const auto& ff : d->page(p)->formFields()) {
                const QString name = ff->fullyQualifiedName();
                if (!expected.contains(name))
                    continue;
                const int n = seen[name]++;
                ASSERT_LT(n, expected.value(name).size()) << name.toStdString();
                const Expected& e = expected.value(name).at(n);
                const std::string where = name.toStdString() + " widget " + std::to_string(n);
                if (ff->type() == Poppler::FormField::FormText) {
                    EXPECT_EQ(static_cast<Poppler::FormFieldText*>(ff.get())->text(), e.text) << where;
                } else if (ff->type() == Poppler::FormField::FormChoice) {
                    auto* c = static_cast<Poppler::FormFieldChoice*>(ff.get());
                    const QList<int> cur = c->currentChoices();
                    QString v = c->isEditable() && cur.isEmpty() ? c->editChoice() : QString();
                    if (!cur.isEmpty()) {
                        const auto pairs = c->choicesWithExportValues();
                        v = pairs.at(cur.first()).second.isEmpty() ? pairs.at(cur.first()).first
                                                                   : pairs.at(cur.first()).second;
                    }
                    EXPECT_EQ(v, e.text) << where;
                } else if (ff->type() == Poppler::FormField::FormButton) {
                    EXPECT_EQ(static_cast<Poppler::FormFieldButton*>(ff.get())->state(), e.on) << where;
                }
            }
        }
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(seen.value(it.key()), it.value().size()) << it.key().toStdString();
    }

    /// The value of every text and choice field in a file as the rendering
    /// library reads it without running a script (first widget), by name.
    static QHash<QString, QString> storedValues(const QString& file)
    {
        QHash<QString, QString> out;
        auto d = loadPdf(file);
        if (!d)
            return out;
        for (int p = 0; p < d->numPages(); ++p) {
            for (const auto& ff : d->page(p)->formFields()) {
                const QString name = ff->fullyQualifiedName();
                if (out.contains(name))
                    continue;
                if (ff->type() == Poppler::FormField::FormText) {
                    out.insert(name, static_cast<Poppler::FormFieldText*>(ff.get())->text());
                } else if (ff->type() == Poppler::FormField::FormChoice) {
                    auto* c = static_cast<Poppler::FormFieldChoice*>(ff.get());
                    const QList<int> cur = c->currentChoices();
                    if (cur.isEmpty()) {
                        out.insert(name, c->isEditable() ? c->editChoice() : QString());
                    } else {
                        const auto pair = c->choicesWithExportValues().at(cur.first());
                        out.insert(name, pair.second.isEmpty() ? pair.first : pair.second);
                    }
                }
            }
        }
        return out;
    }

    /// Every page as the viewer prints it, in shades of grey, `scale`
    /// pixels per point.
    QList<QImage> printedPages(double scale)
    {
        QList<QImage> pages;
        for (int p = 0; p < doc().pageCount(); ++p)
            pages.append(doc()
                             .renderPage(p, 72 * scale, 72 * scale, viewer::ViewerDocument::Purpose::Print)
                             .convertToFormat(QImage::Format_Grayscale8));
        return pages;
    }

    void reopen(const QString& file)
    {
        bridge.reset();
        pddoc.reset();
        avdoc->Close(-1);
        ASSERT_TRUE(openFile(file));
        ASSERT_NE(bridge, nullptr);
    }
};

TEST_P(RealFormsTest, FilledSavedReopenedAndFlattened_KeepsEveryValueOnEveryWidget)
{
    const TestForms::Kind kind = GetParam();
    const QByteArray original = TestForms::bytes(kind);
    ASSERT_FALSE(original.isEmpty()) << "fixture not made";
    const QString source = writeFile(QStringLiteral("form.pdf"), original);
    ScriptedPrompt prompt;
    FontComplaints::list().clear();
    FontComplaints complaints;
    ASSERT_TRUE(openFile(source));
    ASSERT_NE(bridge, nullptr);
    // Button states read as the form's maker named them: the values a data
    // file or template holds for them must match before a save and after.
    const QHash<QString, QStringList> states = TestForms::buttonStates(kind);
    EXPECT_EQ(buttonStates(), states);
    const auto expected = fillEverything(states);
    ASSERT_FALSE(expected.isEmpty());
    const auto before = reported();
    constexpr double scale = 3;
    // The viewer paints after every change: a paint may not cost a value.
    const QList<QImage> filledPages = printedPages(scale);

    const QString saved = path(QStringLiteral("gespeichert.pdf"));
    ASSERT_EQ(pddoc->Save(35, saved), -1);
    const qint64 limit = original.size() * 3 / 2 + 2048 * expected.size();
    EXPECT_LE(QFileInfo(saved).size(), limit);
    const int ownFonts = embeddedFonts(source);
    EXPECT_EQ(embeddedFonts(saved), ownFonts);
    // The file holds what the viewer reported, read without running a script.
    expectWidgets(saved, expected);
    // Calculated and untouched fields too.
    const QHash<QString, QString> stored = storedValues(saved);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_EQ(it.value(), before.value(it.key())) << it.key().toStdString();
    // Saving appends to a signed file, so its signature still verifies.
    const QList<Poppler::SignatureValidationInfo::SignatureStatus> signatures = signatureStates(source);
    EXPECT_EQ(signatureStates(saved), signatures);
    EXPECT_EQ(signatures.size(), kind == TestForms::Signed || kind == TestForms::SignedObjectStreams ? 1 : 0);
    for (const auto status : signatures)
        EXPECT_EQ(status, Poppler::SignatureValidationInfo::SignatureValid);
    EXPECT_TRUE(prompt.shown().isEmpty()) << prompt.texts().join(QLatin1Char('|')).toStdString();

    reopen(saved);
    EXPECT_EQ(reported(), before);
    EXPECT_EQ(buttonStates(), states);

    const auto places = textPlaces(expected);
    const QList<QImage> reopenedPages = printedPages(scale);
    QElapsedTimer flattening;
    flattening.start();
    doc().flatten();
    const qint64 flattenMs = flattening.elapsed();
    RecordProperty("flatten_ms", static_cast<int>(flattenMs));
    EXPECT_EQ(doc().fieldCount(), 0);
    const QString flat = path(QStringLiteral("flach.pdf"));
    ASSERT_EQ(pddoc->Save(35, flat), -1);
    EXPECT_LE(QFileInfo(flat).size(), limit);
    EXPECT_EQ(embeddedFonts(flat), ownFonts);
    std::printf("%s: original %lld, saved %lld, flattened %lld bytes; flattening %lld ms\n",
                TestForms::name(kind).toUtf8().constData(), static_cast<long long>(original.size()),
                static_cast<long long>(QFileInfo(saved).size()), static_cast<long long>(QFileInfo(flat).size()),
                static_cast<long long>(flattenMs));
    auto d = loadPdf(flat);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->formType(), Poppler::Document::NoForm);
    const QString text = allText(*d);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QList<Expected>& widgets = it.value();
        if (widgets.first().text.isEmpty() || !widgets.first().printed)
            continue;
        // Options may be printed labels as well, so at least once per widget.
        EXPECT_GE(text.count(widgets.first().text.section(QLatin1Char('\r'), 0, 0)), widgets.size())
            << it.key().toStdString() << " in " << text.left(2000).toStdString();
    }
    // Each value stands inside its own field, every character of it (a
    // character a little beyond the frame counts: letters are wider than
    // the room a field leaves them at its edge), and every character of it
    // is drawn, as the viewer draws the saved file.
    d->setRenderHint(Poppler::Document::Antialiasing);
    d->setRenderHint(Poppler::Document::TextAntialiasing);
    QHash<int, QImage> rendered;
    std::map<int, std::vector<std::unique_ptr<Poppler::TextBox>>> boxes;
    for (const auto& [page, rect, value] : places) {
        std::unique_ptr<Poppler::Page> p = d->page(page);
        const QSizeF size = p->pageSizeF();
        const QRectF inside(rect.x() * size.width() - 2, rect.y() * size.height() - 2, rect.width() * size.width() + 4,
                            rect.height() * size.height() + 4);
        const QString shown = p->text(inside);
        EXPECT_TRUE(QString(shown).remove(QLatin1Char(' ')).contains(QString(value).remove(QLatin1Char(' '))))
            << value.toStdString() << " drawn as " << shown.toStdString();
        if (!rendered.contains(page)) {
            rendered.insert(page, p->renderToImage(72 * scale, 72 * scale).convertToFormat(QImage::Format_Grayscale8));
            boxes[page] = p->textList();
        }
        EXPECT_EQ(undrawnCharacters(boxes[page], inside, rendered.value(page), scale), QString())
            << value.toStdString() << " has letters without a glyph";
        const QRect pixels = QRectF(inside.topLeft() * scale, inside.size() * scale).toAlignedRect();
        const int allowed = pixels.width() * pixels.height() / 50;
        EXPECT_LE(differingPixels(rendered.value(page), reopenedPages.value(page), pixels), allowed)
            << value.toStdString() << " printed otherwise than the saved file shows it";
        EXPECT_LE(differingPixels(rendered.value(page), filledPages.value(page), pixels), allowed)
            << value.toStdString() << " printed otherwise than the viewer showed it before saving";
    }
    // Every field's font was found and encodes every character written,
    // line breaks included, signed forms too.
    const QStringList complained = FontComplaints::list();
    EXPECT_TRUE(complained.isEmpty()) << complained.join(QLatin1Char('|')).toStdString();
}

class RealFormNamesTest : public RealFormsTest {};

TEST_F(RealFormNamesTest, ChoicesAndStates_KeepTheirExactTextAndName)
{
    ASSERT_TRUE(open(TestForms::ExactNames));
    const int check = doc().fieldIndex(QStringLiteral("Rueckruf"));
    const int radio = doc().fieldIndex(QStringLiteral("Groesse"));
    ASSERT_GE(check, 0);
    ASSERT_GE(radio, 0);
    EXPECT_EQ(doc().widget(doc().field(check)->widgets.first())->onState, QStringLiteral("Ja bitte"));
    QStringList states;
    for (int w : doc().field(radio)->widgets)
        states.append(doc().widget(w)->onState);
    EXPECT_EQ(states, (QStringList{QStringLiteral("Größe M"), QStringLiteral("Größe L"), QStringLiteral("1")}));

    const QList<std::pair<QString, QString>> values = {{QStringLiteral("Vorwahl"), QStringLiteral("030")},
                                                       {QStringLiteral("Rueckruf"), QStringLiteral("Ja bitte")},
                                                       {QStringLiteral("Groesse"), QStringLiteral("1")}};
    for (const auto& [name, value] : values)
        bridge->field(name)->set(QStringLiteral("value"), value);
    const QString saved = path(QStringLiteral("namen.pdf"));
    ASSERT_EQ(pddoc->Save(35, saved), -1);
    reopen(saved);
    for (const auto& [name, value] : values) {
        // The value itself, as the engine reads it: text, not a number.
        EXPECT_EQ(bridge->field(name)->get(QStringLiteral("value")), QVariant(value)) << name.toStdString();
        EXPECT_EQ(bridge->field(name)->get(QStringLiteral("valueAsString")).toString(), value) << name.toStdString();
    }
    bridge->field(QStringLiteral("Groesse"))->set(QStringLiteral("value"), QStringLiteral("Größe L"));
    EXPECT_EQ(bridge->field(QStringLiteral("Groesse"))->get(QStringLiteral("value")), QVariant(QStringLiteral("Größe L")));
}

// Every printable character of Windows-1252 above ASCII.
QString windows1252Characters()
{
    return QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿"
                          "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ");
}

TEST_F(RealFormNamesTest, EveryWindows1252Character_ReachesThePageAfterSavingAndFlattening)
{
    ASSERT_TRUE(open(TestForms::FontWithoutEncoding));
    const QString all = windows1252Characters();
    QStringList lines;
    for (int i = 0; i < all.size(); i += 16)
        lines.append(all.mid(i, 16));
    for (const QString& line : lines) {
        bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), line);
        const QString saved = path(QStringLiteral("zeichen.pdf"));
        ASSERT_EQ(pddoc->Save(35, saved), -1);
        EXPECT_EQ(storedValues(saved).value(QStringLiteral("Vorname")), line);
    }
    bridge->field(QStringLiteral("Bemerkung"))->set(QStringLiteral("value"), lines.join(QLatin1Char('\r')));
    doc().flatten();
    const QString flat = path(QStringLiteral("zeichen-flach.pdf"));
    ASSERT_EQ(pddoc->Save(35, flat), -1);
    auto d = loadPdf(flat);
    ASSERT_TRUE(d);
    const QString text = allText(*d);
    for (const QChar c : all)
        EXPECT_TRUE(text.contains(c)) << QString(c).toStdString() << " U+" << std::hex << static_cast<int>(c.unicode());
}

TEST_F(RealFormNamesTest, SignedForm_ChangeThatCannotBeAppended_WarnsOnceBeforeSaving)
{
    const QByteArray original = TestForms::bytes(TestForms::Signed);
    ASSERT_FALSE(original.isEmpty());
    ASSERT_TRUE(openFile(writeFile(QStringLiteral("signiert.pdf"), original)));
    ScriptedPrompt prompt;
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("fillColor"), QVariantList{QStringLiteral("RGB"), 1.0, 0.0, 0.0});
    ASSERT_EQ(pddoc->Save(35, path(QStringLiteral("eins.pdf"))), -1);
    ASSERT_EQ(pddoc->Save(35, path(QStringLiteral("zwei.pdf"))), -1);
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.texts().first().contains(QStringLiteral("Signatur"))) << prompt.texts().first().toStdString();
}

TEST_F(RealFormNamesTest, SignedForm_SavedOnAFullDisk_FailsAndLeavesTheTargetAlone)
{
    const QByteArray original = TestForms::bytes(TestForms::Signed);
    ASSERT_FALSE(original.isEmpty());
    ASSERT_TRUE(openFile(writeFile(QStringLiteral("signiert.pdf"), original)));
    bridge->field(QStringLiteral("Vorname"))->set(QStringLiteral("value"), QStringLiteral("Jürgen"));
    const QString target = writeFile(QStringLiteral("ziel.pdf"), "alt");
    {
        platform::ScopedWriteFailure full(1000);
        EXPECT_EQ(pddoc->Save(35, target), 0);
    }
    EXPECT_EQ(readFile(target), QByteArray("alt"));
    EXPECT_NE(pddoc->GetFlags(), 0);
}

TEST_F(RealFormNamesTest, PureXfaForm_OpensAndSaysOnceThatItsFieldsCannotBeFilled)
{
    ScriptedPrompt prompt;
    ASSERT_TRUE(open(TestForms::PureXfa));
    EXPECT_EQ(doc().fieldCount(), 0);
    EXPECT_EQ(doc().pageCount(), 2);
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt.shown().size(), 1);
    EXPECT_TRUE(prompt.texts().first().contains(QStringLiteral("nicht ausgefüllt"))) << prompt.texts().first().toStdString();
    // The hybrid form fills its fields and says nothing.
    ScriptedPrompt second;
    ASSERT_TRUE(open(TestForms::Hybrid));
    QCoreApplication::processEvents();
    EXPECT_EQ(doc().fieldCount(), 3);
    EXPECT_TRUE(second.shown().isEmpty());
}

TEST_F(RealFormNamesTest, PasswordProtectedForm_IsRefusedWithThatReason)
{
    QString error;
    const QString file = writeForm(TestForms::PasswordProtected);
    EXPECT_EQ(viewer::ViewerDocument::open(file, &error), nullptr);
    EXPECT_EQ(error, viewer::ViewerDocument::passwordProtectedText());
    EXPECT_FALSE(openFile(file));
    EXPECT_EQ(avdoc->lastOpenReason(), viewer::ViewerDocument::passwordProtectedText());
    // A damaged file has another reason.
    QByteArray damaged = TestForms::bytes(TestForms::OnePage).left(300);
    EXPECT_FALSE(openFile(writeFile(QStringLiteral("kaputt.pdf"), damaged)));
    EXPECT_NE(avdoc->lastOpenReason(), viewer::ViewerDocument::passwordProtectedText());
}

INSTANTIATE_TEST_SUITE_P(Classes, RealFormsTest,
                         ::testing::Values(TestForms::NoResources, TestForms::ResourcesWithoutDaFont,
                                           TestForms::EditableCombo, TestForms::MultiWidget,
                                           TestForms::FontWithoutEncoding, TestForms::MultilineUnknownFont,
                                           TestForms::CompositeFontSubset, TestForms::FieldResources,
                                           TestForms::ExactNames, TestForms::ManyFields, TestForms::Signed,
                                           TestForms::SignedObjectStreams,
                                           TestForms::Hybrid, TestForms::EncryptedEmptyPassword,
                                           TestForms::FullForm, TestForms::WithAppearances,
                                           TestForms::OfficeFonts, TestForms::DifferencesEncoding,
                                           TestForms::DifferencesOverWinAnsi,
                                           TestForms::EscapedNames, TestForms::ListBoxFourWidgets,
                                           TestForms::EditableComboTwoWidgets, TestForms::EscapedTwiceNames,
                                           TestForms::WidgetAppearances, TestForms::WidgetResources,
                                           TestForms::UnnamedNode, TestForms::NarrowAutoSize,
                                           TestForms::EmbeddedSubset, TestForms::EmbeddedSubsetDifferences,
                                           TestForms::EmbeddedSubsetCompact,
                                           TestForms::RotatedWidgets, TestForms::RotatedPage,
                                           TestForms::CombAndAutoSize, TestForms::CombNeedAppearances,
                                           TestForms::EmbeddedSubsetMacCmap, TestForms::EmbeddedSubsetSymbolCmap,
                                           TestForms::EmbeddedSubsetHollowGlyphs, TestForms::AsciiWidths,
                                           TestForms::RichText, TestForms::CompositeFontHollowGlyphs,
                                           TestForms::FormAppearanceOnly, TestForms::ParentAppearance),
                         [](const auto& info) { return TestForms::name(info.param).toStdString(); });

} // namespace

} // namespace real_forms_test
