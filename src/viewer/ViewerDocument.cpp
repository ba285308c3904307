#include "viewer/ViewerDocument.h"

#include "platform/RunObjects.h"
#include "platform/SafeFile.h"
#include "platform/WindowThread.h"
#include "viewer/FieldValue.h"
#include "viewer/Logging.h"
#include "viewer/ScriptHost.h"
#include "viewer/ViewerFlags.h"

#include "platform/AtomicFile.h"
#include "platform/Prompt.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QtDebug>

#include <poppler-annotation.h>
#include <poppler-form.h>
#include <poppler-link.h>
#include <poppler-qt6.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

namespace viewer {

namespace {

QString jsOf(const std::unique_ptr<Poppler::Link>& link)
{
    if (!link || link->linkType() != Poppler::Link::JavaScript)
        return QString();
    return static_cast<const Poppler::LinkJavaScript*>(link.get())->script();
}

void configure(Poppler::Document& doc)
{
    doc.setRenderHint(Poppler::Document::Antialiasing);
    doc.setRenderHint(Poppler::Document::TextAntialiasing);
}

bool shownOnScreen(int display)
{
    return display == Display::Visible || display == Display::NoPrint;
}

bool printed(int display)
{
    return display == Display::Visible || display == Display::NoView;
}

QString withCarriageReturns(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return text;
}

// A single-line field draws only up to its first line break while its value
// and the saved file would keep the rest: each break becomes one blank, so
// what the field holds is what it shows.
QString onOneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

const std::map<QString, Trigger>& triggerNames()
{
    static const std::map<QString, Trigger> names = {
        {QStringLiteral("keystroke"), Trigger::Keystroke}, {QStringLiteral("validate"), Trigger::Validate},
        {QStringLiteral("calculate"), Trigger::Calculate}, {QStringLiteral("format"), Trigger::Format},
        {QStringLiteral("onfocus"), Trigger::Focus},       {QStringLiteral("onblur"), Trigger::Blur},
        {QStringLiteral("mouseup"), Trigger::MouseUp},     {QStringLiteral("mousedown"), Trigger::MouseDown},
        {QStringLiteral("mouseenter"), Trigger::MouseEnter}, {QStringLiteral("mouseexit"), Trigger::MouseExit},
        {QStringLiteral("willclose"), Trigger::WillClose}, {QStringLiteral("willsave"), Trigger::WillSave},
        {QStringLiteral("didsave"), Trigger::DidSave},     {QStringLiteral("willprint"), Trigger::WillPrint},
        {QStringLiteral("didprint"), Trigger::DidPrint},
    };
    return names;
}

bool isWidgetTrigger(Trigger t)
{
    return t == Trigger::Focus || t == Trigger::Blur || t == Trigger::MouseUp || t == Trigger::MouseDown
        || t == Trigger::MouseEnter || t == Trigger::MouseExit;
}

bool isDocumentTrigger(Trigger t)
{
    return t == Trigger::WillClose || t == Trigger::WillSave || t == Trigger::DidSave || t == Trigger::WillPrint
        || t == Trigger::DidPrint;
}

QString eventName(Trigger t)
{
    switch (t) {
    case Trigger::Keystroke: return QStringLiteral("Keystroke");
    case Trigger::Validate: return QStringLiteral("Validate");
    case Trigger::Calculate: return QStringLiteral("Calculate");
    case Trigger::Format: return QStringLiteral("Format");
    case Trigger::Focus: return QStringLiteral("Focus");
    case Trigger::Blur: return QStringLiteral("Blur");
    case Trigger::MouseUp: return QStringLiteral("Mouse Up");
    case Trigger::MouseDown: return QStringLiteral("Mouse Down");
    case Trigger::MouseEnter: return QStringLiteral("Mouse Enter");
    case Trigger::MouseExit: return QStringLiteral("Mouse Exit");
    case Trigger::WillClose: return QStringLiteral("WillClose");
    case Trigger::WillSave: return QStringLiteral("WillSave");
    case Trigger::DidSave: return QStringLiteral("DidSave");
    case Trigger::WillPrint: return QStringLiteral("WillPrint");
    case Trigger::DidPrint: return QStringLiteral("DidPrint");
    }
    return QString();
}

} // namespace

// The bytes the rendering library sees, its document, and the first page's
// widgets with their facts.
using FirstFacts = std::pair<std::unique_ptr<QpdfForms::FactsReader>, QList<QpdfForms::WidgetFacts>>;

namespace {

// What qpdf reads beside the rendering library: the preparation, the
// rendering library's document of the bytes it rewrote, and the first
// page's facts of the bytes the document keeps.
struct PreparedFacts {
    QpdfForms::Prepared prepared;
    std::unique_ptr<Poppler::Document> rewrittenDoc;
    std::optional<FirstFacts> facts;
};

} // namespace

struct ViewerDocument::Reading {
    QString error;
    /// The open was given up; nothing else holds.
    bool stopped = false;
    QByteArray bytes;
    QpdfForms::Prepared prepared;
    bool rewritten = false;
    std::unique_ptr<Poppler::Document> doc;
    /// qpdf's work on the file's bytes, from the read on.
    std::future<PreparedFacts> beside;
    std::unique_ptr<Poppler::Page> firstPage;
    std::vector<std::unique_ptr<Poppler::FormField>> firstFields;
    std::unique_ptr<QpdfForms::FactsReader> facts;
    QList<QpdfForms::WidgetFacts> firstFacts;
};

namespace {

using Reading = ViewerDocument::Reading;

FirstFacts readFirstFacts(const QByteArray& bytes)
{
    auto reader = std::make_unique<QpdfForms::FactsReader>(bytes);
    QList<QpdfForms::WidgetFacts> first = reader->page(0);
    return {std::move(reader), std::move(first)};
}

// qpdf's facts of the first page are read beside the rendering library's
// reading of the form, which takes longer, where the file shows a form in
// its text (an encrypted one would only fail there).
bool factsBeside(const QByteArray& bytes)
{
    return bytes.contains("/AcroForm") && !bytes.contains("/Encrypt");
}

Reading stoppedReading()
{
    Reading r;
    r.stopped = true;
    return r;
}

// The file's bytes into `r`; false with `r.error` set where it cannot be read.
bool readFile(const QString& path, Reading& r)
{
    QFile file;
    if (!platform::SafeFile::open(file, path, QIODevice::ReadOnly)) {
        r.error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    r.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    return true;
}

// The error of a document the rendering library could not give, else its
// settings.
void checkLoaded(Reading& r, const QString& path)
{
    if (!r.doc) {
        r.error = QStringLiteral("no readable PDF: %1").arg(path);
        return;
    }
    if (r.doc->isLocked()) {
        r.error = ViewerDocument::passwordProtectedText();
        return;
    }
    configure(*r.doc);
}

// The first page's widgets, once, of a document the rendering library
// could open: it reads the whole form for them.
void readFirstWidgets(Reading& r)
{
    if (r.firstPage || !r.doc || r.doc->isLocked() || r.doc->formType() == Poppler::Document::NoForm
        || r.doc->numPages() <= 0)
        return;
    r.firstPage = r.doc->page(0);
    if (r.firstPage)
        r.firstFields = r.firstPage->formFields();
}

// The run's pace of the preparation, taken as an open begins.
int preparationStepDelay()
{
    return platform::runObject<QpdfForms::PreparationPace>().stepDelayMs.load();
}

// `stop` (may be null) is read through the preparation and between its
// steps; once it is set, nothing read is kept.
PreparedFacts prepareAndReadFacts(const QByteArray& bytes, std::shared_ptr<const std::atomic<bool>> stop,
                                  int stepDelayMs)
{
    auto stopped = [&stop] { return stop && stop->load(); };
    PreparedFacts out;
    out.prepared = QpdfForms::prepare(bytes, stop.get(), stepDelayMs);
    if (!out.prepared.stopped && !stopped() && !out.prepared.bytes.isEmpty())
        out.rewrittenDoc = Poppler::Document::loadFromData(out.prepared.bytes);
    const QByteArray& kept = out.prepared.bytes.isEmpty() ? bytes : out.prepared.bytes;
    if (!out.prepared.stopped && !stopped() && factsBeside(kept))
        out.facts = readFirstFacts(kept);
    if (out.prepared.stopped || stopped()) {
        out = PreparedFacts();
        out.prepared.stopped = true;
    }
    return out;
}

// The file and the rendering library's document of it, with qpdf preparing
// the bytes on another thread from the read on: most forms keep their bytes,
// so what the rendering library reads of them meanwhile holds. The
// rendering library's load cannot be interrupted; where `stop` (may be
// null) was set meanwhile, its document is dropped once the preparation
// gave up too.
Reading loadBesidePreparation(const QString& path, const std::shared_ptr<const std::atomic<bool>>& stop,
                              int stepDelayMs)
{
    Reading r;
    if (!readFile(path, r))
        return r;
    r.beside = std::async(std::launch::async, prepareAndReadFacts, r.bytes, stop, stepDelayMs);
    r.doc = Poppler::Document::loadFromData(r.bytes);
    if (stop && stop->load()) {
        r.beside.wait();
        return stoppedReading();
    }
    return r;
}

// Takes over what qpdf read beside (waits for it): the preparation's
// verdict, with the document of the bytes it rewrote in place of the one
// read of the file's, and the first page's facts. False where the open was
// given up meanwhile.
bool joinPreparation(Reading& r, const QString& path)
{
    if (!r.beside.valid())
        return true;
    PreparedFacts qpdf = r.beside.get();
    if (qpdf.prepared.stopped)
        return false;
    r.prepared = std::move(qpdf.prepared);
    r.rewritten = !r.prepared.bytes.isEmpty();
    if (r.rewritten) {
        r.bytes = std::move(r.prepared.bytes);
        r.firstFields.clear();
        r.firstPage.reset();
        r.doc = std::move(qpdf.rewrittenDoc);
    }
    if (qpdf.facts)
        std::tie(r.facts, r.firstFacts) = std::move(*qpdf.facts);
    if (r.error.isEmpty())
        checkLoaded(r, path);
    return true;
}

// Openings, and qpdf's work beside them, given up while their thread still
// ran. Each thread ends on its own once it sees its stop flag and drops
// what it read; its future is kept here because destroying it would wait
// for the thread on the application's thread, the very wait the user gave
// up. The run's end waits for the last.
template <typename T>
struct GivenUp {
    std::vector<std::future<T>> futures;
};

template <typename T>
std::vector<std::future<T>>& givenUp()
{
    return platform::runObject<GivenUp<T>>().futures;
}

template <typename T>
void giveUp(std::future<T> future)
{
    auto& futures = givenUp<T>();
    futures.erase(std::remove_if(futures.begin(), futures.end(),
                                 [](const std::future<T>& f) {
                                     return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                                 }),
                  futures.end());
    if (future.valid() && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        futures.push_back(std::move(future));
}

} // namespace

std::shared_ptr<ViewerDocument> ViewerDocument::open(const QString& path, QString* error)
{
    // The caller waits for the document: no engine is made on the way. The
    // first page shows without one unless its fields have formats, and the
    // document makes its own when its scripts start right after.
    Reading r = loadBesidePreparation(path, {}, preparationStepDelay());
    readFirstWidgets(r);
    joinPreparation(r, path);
    return fromReading(r, path, error);
}

std::shared_ptr<ViewerDocument> ViewerDocument::fromReading(Reading& r, const QString& path, QString* error)
{
    if (!r.error.isEmpty()) {
        if (error)
            *error = r.error;
        return std::shared_ptr<ViewerDocument>();
    }
    readFirstWidgets(r);
    if (r.firstPage && !r.facts)
        std::tie(r.facts, r.firstFacts) = readFirstFacts(r.bytes);
    std::shared_ptr<ViewerDocument> d(
        new ViewerDocument(std::move(r.bytes), std::move(r.doc), QFileInfo(path).absoluteFilePath()));
    d->m_pureXfa = r.prepared.pureXfa;
    d->m_hasSignatures = r.prepared.hasSignatures;
    // An appended completion leaves the signed bytes as they were.
    d->m_signaturesIntact = r.prepared.hasSignatures && (!r.rewritten || r.prepared.appended);
    if (r.firstPage) {
        d->m_pages[0] = std::move(r.firstPage);
        d->m_firstFields = std::move(r.firstFields);
        d->m_firstFacts = std::move(r.firstFacts);
        d->m_factsReader = std::move(r.facts);
        d->m_firstRead = true;
    }
    return d;
}

struct ViewerDocument::Opening::Loading {
    std::future<Reading> reading;
    /// What the loading thread read, once it is done, with the first page's
    /// widgets read on this thread, which paints them next: read on the
    /// loading thread and handed over, both that read and the first paint
    /// took longer.
    std::optional<Reading> read;

    /// True once the loading thread and qpdf's work beside it are done;
    /// waits for them until `until`, without it as long as they take.
    bool loaded(std::optional<std::chrono::steady_clock::time_point> until, bool stopped)
    {
        auto ready = [&until](auto& future) {
            if (!until) {
                future.wait();
                return true;
            }
            return future.wait_until(*until) == std::future_status::ready;
        };
        if (!read) {
            if (!reading.valid())
                return true;
            if (!ready(reading))
                return false;
            read = reading.get();
            if (!stopped)
                readFirstWidgets(*read);
        }
        return !read->beside.valid() || ready(read->beside);
    }
};

ViewerDocument::Opening::Opening(const QString& path)
    : m_path(path)
    , m_stop(std::make_shared<std::atomic<bool>>(false))
{
    platform::WindowThread::expect(Q_FUNC_INFO);
    // The flag is the thread's own share: it outlives an opening given up.
    m_loading = std::make_unique<Loading>();
    m_loading->reading
        = std::async(std::launch::async, [path, stop = m_stop, pace = preparationStepDelay()] {
              return loadBesidePreparation(path, stop, pace);
          });
}

ViewerDocument::Opening::~Opening()
{
    cancel();
    if (m_loading->reading.valid())
        giveUp(std::move(m_loading->reading));
    if (m_loading->read && m_loading->read->beside.valid())
        giveUp(std::move(m_loading->read->beside));
}

bool ViewerDocument::Opening::waitLoaded(int ms)
{
    return m_loading->loaded(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms)),
                             cancelled());
}

void ViewerDocument::Opening::cancel()
{
    m_stop->store(true);
}

std::shared_ptr<ViewerDocument> ViewerDocument::Opening::finish(QString* error)
{
    if (cancelled() || !m_loading->loaded(std::nullopt, false) || !m_loading->read)
        return std::shared_ptr<ViewerDocument>();
    Reading r = std::move(*m_loading->read);
    m_loading->read.reset();
    if (r.stopped || !joinPreparation(r, m_path))
        return std::shared_ptr<ViewerDocument>();
    return fromReading(r, m_path, error);
}

QString ViewerDocument::passwordProtectedText()
{
    return QStringLiteral("Das Dokument ist durch ein Kennwort geschützt.");
}

ViewerDocument::ViewerDocument(QByteArray bytes, std::unique_ptr<Poppler::Document> doc, const QString& path)
    : m_bytes(std::move(bytes))
    , m_doc(std::move(doc))
    , m_path(path)
{
    m_pages.resize(static_cast<size_t>(m_doc->numPages()));
}

ViewerDocument::~ViewerDocument()
{
    // Scripts may still reach fields while they wind down.
    m_scripts.reset();
    m_widgets.clear();
    m_pages.clear();
}

QString ViewerDocument::fileName() const
{
    return QFileInfo(m_path).fileName();
}

QString ViewerDocument::info(const QString& key) const
{
    return key.isEmpty() ? QString() : m_doc->info(key);
}

int ViewerDocument::pageCount() const
{
    return m_doc->numPages();
}

Poppler::Page* ViewerDocument::page(int index)
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return nullptr;
    auto& p = m_pages[static_cast<size_t>(index)];
    if (!p)
        p = m_doc->page(index);
    return p.get();
}

QSizeF ViewerDocument::pageSize(int index) const
{
    auto* self = const_cast<ViewerDocument*>(this);
    Poppler::Page* p = self->page(index);
    return p ? p->pageSizeF() : QSizeF();
}

QImage ViewerDocument::renderPage(int index, double xdpi, double ydpi, Purpose purpose, const QRect& region)
{
    Poppler::Page* p = page(index);
    if (!p)
        return QImage();
    formatPage(index);
    auto render = [&] {
        if (region.isEmpty())
            return p->renderToImage(xdpi, ydpi);
        return p->renderToImage(xdpi, ydpi, region.x(), region.y(), region.width(), region.height());
    };
    if (purpose == Purpose::Screen)
        return render();
    ensureFields();
    applyVisibility(Purpose::Print);
    // A render that runs out of memory throws: the screen's fields come back all the same.
    const auto screen = qScopeGuard([this] { applyVisibility(Purpose::Screen); });
    return render();
}

// ---------------------------------------------------------------- fields

void ViewerDocument::ensureFields()
{
    if (m_fieldsBuilt || m_building)
        return;
    buildPages(pageCount());
    m_fieldsBuilt = true;
    // Only now is every field known with all its widgets.
    const QStringList order = m_factsReader ? m_factsReader->calculationOrder() : QStringList();
    m_factsReader.reset();
    for (const QString& n : order)
        if (m_fieldByName.contains(n) && !m_calcOrder.contains(n))
            m_calcOrder.append(n);
    for (const FormFieldInfo& f : m_fields)
        if (!f.actions.value(Trigger::Calculate).isEmpty() && !m_calcOrder.contains(f.name))
            m_calcOrder.append(f.name);
}

void ViewerDocument::ensurePage(int pageIndex)
{
    if (m_fieldsBuilt || m_building || pageIndex < m_pagesBuilt)
        return;
    buildPages(std::min(pageIndex + 1, pageCount()));
}

void ViewerDocument::readWidget(Poppler::FormField& ff, FormWidget& w, const QpdfForms::WidgetFacts* f)
{
    // On a page shown turned the rendering library gives the rectangle from
    // its far corner (a negative width): the editor's place, the hit test
    // and the look's size all need it as a plain rectangle.
    w.rect = ff.rect().normalized();
    if (f) {
        w.annotFlags = f->annotFlags;
        w.onState = f->onState;
        w.fileBackground = f->background;
        w.fileSelection = f->selection;
    } else {
        w.annotFlags = (ff.isVisible() ? 0 : AnnotFlag::Hidden) | (ff.isPrintable() ? AnnotFlag::Print : 0);
    }
    w.fileAnnotFlags = w.annotFlags;
    using AT = Poppler::Annotation;
    w.actions.insert(Trigger::Focus, jsOf(ff.additionalAction(AT::FocusInAction)));
    w.actions.insert(Trigger::Blur, jsOf(ff.additionalAction(AT::FocusOutAction)));
    w.actions.insert(Trigger::MouseDown, jsOf(ff.additionalAction(AT::MousePressedAction)));
    w.actions.insert(Trigger::MouseEnter, jsOf(ff.additionalAction(AT::CursorEnteringAction)));
    w.actions.insert(Trigger::MouseExit, jsOf(ff.additionalAction(AT::CursorLeavingAction)));
    QString up = jsOf(ff.additionalAction(AT::MouseReleasedAction));
    if (up.isEmpty())
        up = jsOf(ff.activationAction());
    w.actions.insert(Trigger::MouseUp, up);
}

FormFieldInfo ViewerDocument::readField(Poppler::FormField& ff, const FormWidget& w, const QpdfForms::WidgetFacts* f)
{
    FormFieldInfo info;
    info.name = ff.fullyQualifiedName();
    switch (ff.type()) {
    case Poppler::FormField::FormText: {
        auto& t = static_cast<Poppler::FormFieldText&>(ff);
        info.kind = FieldKind::Text;
        info.multiline = t.textType() == Poppler::FormFieldText::Multiline;
        info.password = t.isPassword();
        info.maxLength = t.maximumLength();
        info.alignment = t.textAlignment();
        break;
    }
    case Poppler::FormField::FormButton: {
        auto& b = static_cast<Poppler::FormFieldButton&>(ff);
        info.kind = b.buttonType() == Poppler::FormFieldButton::Push       ? FieldKind::PushButton
            : b.buttonType() == Poppler::FormFieldButton::CheckBox ? FieldKind::CheckBox
                                                                    : FieldKind::RadioButton;
        break;
    }
    case Poppler::FormField::FormChoice: {
        auto& c = static_cast<Poppler::FormFieldChoice&>(ff);
        info.kind = c.choiceType() == Poppler::FormFieldChoice::ComboBox ? FieldKind::ComboBox : FieldKind::ListBox;
        info.editableCombo = c.isEditable();
        info.multiSelect = c.multiSelect();
        info.alignment = c.textAlignment();
        for (const auto& pair : c.choicesWithExportValues()) {
            info.options.append(pair.first);
            info.exportValues.append(pair.second.isEmpty() ? pair.first : pair.second);
        }
        break;
    }
    case Poppler::FormField::FormSignature:
        info.kind = FieldKind::Signature;
        break;
    }
    info.display = FieldValue::displayFromFlags(w.annotFlags);
    if (f && f->background) {
        info.hasFill = true;
        info.fill = *f->background;
    }
    using FT = Poppler::FormField;
    info.actions.insert(Trigger::Keystroke, jsOf(ff.additionalAction(FT::FieldModified)));
    info.actions.insert(Trigger::Format, jsOf(ff.additionalAction(FT::FormatField)));
    info.actions.insert(Trigger::Validate, jsOf(ff.additionalAction(FT::ValidateField)));
    info.actions.insert(Trigger::Calculate, jsOf(ff.additionalAction(FT::CalculateField)));
    return info;
}

void ViewerDocument::buildPages(int count)
{
    if (m_doc->formType() == Poppler::Document::NoForm) {
        m_pagesBuilt = pageCount();
        return;
    }
    m_building = true;
    if (!m_factsReader)
        m_factsReader = std::make_unique<QpdfForms::FactsReader>(m_bytes);
    for (int p = m_pagesBuilt; p < count; ++p) {
        Poppler::Page* pg = page(p);
        if (!pg)
            continue;
        const bool read = p == 0 && std::exchange(m_firstRead, false);
        const QList<QpdfForms::WidgetFacts> facts = read ? std::move(m_firstFacts) : m_factsReader->page(p);
        QHash<QString, const QpdfForms::WidgetFacts*> factsByKey;
        for (const auto& w : facts)
            factsByKey.insert(w.key.id(), &w);
        bool noView = false;
        QSet<int> touched;
        std::map<QString, int> seen;
        std::vector<std::unique_ptr<Poppler::FormField>> fields = read ? std::move(m_firstFields) : pg->formFields();
        for (auto& ff : fields) {
            FormWidget w;
            w.page = p;
            const QString name = ff->fullyQualifiedName();
            w.key = QpdfForms::WidgetKey{p, name, seen[name]++};
            const QpdfForms::WidgetFacts* f = factsByKey.value(w.key.id());
            readWidget(*ff, w, f);
            noView = noView || (w.annotFlags & AnnotFlag::NoView);
            int fieldIndex = m_fieldByName.value(name, -1);
            if (fieldIndex < 0) {
                fieldIndex = static_cast<int>(m_fields.size());
                m_fieldByName.insert(name, fieldIndex);
                m_fields.push_back(readField(*ff, w, f));
            } else if (m_shown.contains(fieldIndex)) {
                // A field formatted on an earlier page shows the same here.
                static_cast<Poppler::FormFieldText*>(ff.get())->setAppearanceText(m_shown.value(fieldIndex));
            }
            w.field = fieldIndex;
            w.poppler = std::move(ff);
            m_fields[static_cast<size_t>(fieldIndex)].widgets.append(static_cast<int>(m_widgets.size()));
            m_widgets.push_back(std::move(w));
            touched.insert(fieldIndex);
        }
        // The rendering library cannot clear a NoView flag read from the
        // file, and would then leave such a widget out of print too;
        // rewriting the flags through its annotation interface drops the
        // flag, the display state lives on here (and goes back into the file
        // on save).
        if (noView) {
            for (auto& a : pg->annotations({Poppler::Annotation::AWidget}))
                a->setFlags(a->flags());
            m_flagsRewritten = true;
        }
        for (int i : touched)
            applyScreenVisibility(i);
        m_pagesBuilt = p + 1;
    }
    m_building = false;
}

int ViewerDocument::fieldCount()
{
    ensureFields();
    return static_cast<int>(m_fields.size());
}

const FormFieldInfo* ViewerDocument::field(int index)
{
    ensureFields();
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        return nullptr;
    return &m_fields[static_cast<size_t>(index)];
}

const FormFieldInfo* ViewerDocument::knownField(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_fields.size()))
        return nullptr;
    return &m_fields[static_cast<size_t>(index)];
}

int ViewerDocument::fieldIndex(const QString& name)
{
    ensureFields();
    return m_fieldByName.value(name, -1);
}

int ViewerDocument::widgetCount()
{
    ensureFields();
    return static_cast<int>(m_widgets.size());
}

const FormWidget* ViewerDocument::widget(int index)
{
    // Widgets read so far keep their numbers.
    if (index < 0 || index >= static_cast<int>(m_widgets.size()))
        ensureFields();
    if (index < 0 || index >= static_cast<int>(m_widgets.size()))
        return nullptr;
    return &m_widgets[static_cast<size_t>(index)];
}

QList<int> ViewerDocument::widgetsOnPage(int pageIndex)
{
    ensurePage(pageIndex);
    QList<int> out;
    for (int i = 0; i < static_cast<int>(m_widgets.size()); ++i)
        if (m_widgets[static_cast<size_t>(i)].page == pageIndex)
            out.append(i);
    return out;
}

FieldLook ViewerDocument::look(int index)
{
    const FormWidget* w = widget(index);
    if (!w)
        return FieldLook();
    // Read only when an editor first needs it: opening a form stays as fast
    // as it was, and most forms are printed without a field edited on screen.
    if (!m_looks)
        m_looks = FieldLooks::read(m_bytes);
    return m_looks->value(w->key.id());
}

QString ViewerDocument::typeName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text: return QStringLiteral("text");
    case FieldKind::PushButton: return QStringLiteral("button");
    case FieldKind::CheckBox: return QStringLiteral("checkbox");
    case FieldKind::RadioButton: return QStringLiteral("radiobutton");
    case FieldKind::ComboBox: return QStringLiteral("combobox");
    case FieldKind::ListBox: return QStringLiteral("listbox");
    case FieldKind::Signature: return QStringLiteral("signature");
    }
    return QString();
}

bool ViewerDocument::widgetState(int index)
{
    const FormWidget* w = widget(index);
    if (!w || w->poppler->type() != Poppler::FormField::FormButton)
        return false;
    return static_cast<Poppler::FormFieldButton*>(w->poppler.get())->state();
}

int ViewerDocument::choiceIndex(int index)
{
    const FormFieldInfo* f = field(index);
    if (!f || (f->kind != FieldKind::ComboBox && f->kind != FieldKind::ListBox))
        return -1;
    auto* c = static_cast<Poppler::FormFieldChoice*>(m_widgets[static_cast<size_t>(f->widgets.first())].poppler.get());
    const QList<int> current = c->currentChoices();
    return current.isEmpty() ? -1 : current.first();
}

QString ViewerDocument::valueAsString(int index)
{
    const QVariant v = value(index);
    if (v.typeId() == QMetaType::QVariantList)
        return FieldValue::text(v);
    const FormFieldInfo* f = knownField(index);
    if (!f)
        f = field(index);
    if (!f)
        return QString();
    // The stored text, not the number a script would see ("0012" stays).
    Poppler::FormField* first = m_widgets[static_cast<size_t>(f->widgets.first())].poppler.get();
    switch (f->kind) {
    case FieldKind::Text:
        return static_cast<Poppler::FormFieldText*>(first)->text();
    case FieldKind::ComboBox:
    case FieldKind::ListBox: {
        auto* c = static_cast<Poppler::FormFieldChoice*>(first);
        const QList<int> current = c->currentChoices();
        if (current.isEmpty())
            return f->editableCombo ? c->editChoice() : QString();
        return f->exportValues.value(current.first());
    }
    default:
        return FieldValue::text(v);
    }
}

QVariant ViewerDocument::value(int index)
{
    // A text or a choice reads its first widget, known with the first page
    // that has it; a button group's state needs every widget.
    const FormFieldInfo* f = knownField(index);
    if (!f || f->kind == FieldKind::CheckBox || f->kind == FieldKind::RadioButton)
        f = field(index);
    if (!f)
        return QVariant();
    Poppler::FormField* first = m_widgets[static_cast<size_t>(f->widgets.first())].poppler.get();
    switch (f->kind) {
    case FieldKind::Text:
        return FieldValue::typed(static_cast<Poppler::FormFieldText*>(first)->text());
    case FieldKind::CheckBox:
    case FieldKind::RadioButton:
        // State names and options are names, not numbers: "030" stays "030".
        for (int w : f->widgets) {
            if (widgetState(w))
                return m_widgets[static_cast<size_t>(w)].onState;
        }
        return QStringLiteral("Off");
    case FieldKind::ComboBox:
    case FieldKind::ListBox: {
        auto* c = static_cast<Poppler::FormFieldChoice*>(first);
        const QList<int> current = c->currentChoices();
        if (current.size() > 1) {
            QVariantList list;
            for (int i : current)
                list.append(f->exportValues.value(i));
            return list;
        }
        if (current.isEmpty())
            return f->editableCombo ? c->editChoice() : QString();
        return f->exportValues.value(current.first());
    }
    case FieldKind::PushButton:
    case FieldKind::Signature:
        return QString();
    }
    return QVariant();
}

bool ViewerDocument::storeValue(int index, const QVariant& value)
{
    FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    const QString text = FieldValue::text(value);
    switch (f.kind) {
    case FieldKind::Text: {
        // Every widget gets the value: the file keeps one per widget, and
        // the rendering library writes only the widget it is given.
        const QString stored = f.multiline ? withCarriageReturns(text) : onOneLine(text);
        bool any = false;
        for (int w : f.widgets) {
            auto* t = static_cast<Poppler::FormFieldText*>(m_widgets[static_cast<size_t>(w)].poppler.get());
            if (t->text() != stored) {
                t->setText(stored);
                any = true;
            }
        }
        if (any) {
            // Setting the text drew the raw value.
            m_shown.remove(index);
            applyFormat(index);
        }
        return any;
    }
    case FieldKind::CheckBox:
    case FieldKind::RadioButton: {
        int on = -1;
        for (int w : f.widgets)
            if (!text.isEmpty() && m_widgets[static_cast<size_t>(w)].onState == text && on < 0)
                on = w;
        bool any = false;
        for (int w : f.widgets) {
            auto* b = static_cast<Poppler::FormFieldButton*>(m_widgets[static_cast<size_t>(w)].poppler.get());
            const bool want = (w == on);
            if (b->state() != want) {
                b->setState(want);
                any = true;
            }
        }
        return any;
    }
    case FieldKind::ComboBox:
    case FieldKind::ListBox: {
        QList<int> choose;
        const QStringList wanted = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList
            ? value.toStringList()
            : (text.isEmpty() ? QStringList() : QStringList{text});
        for (const QString& w : wanted) {
            int i = static_cast<int>(f.exportValues.indexOf(w));
            if (i < 0)
                i = static_cast<int>(f.options.indexOf(w));
            if (i >= 0 && !choose.contains(i))
                choose.append(i);
            if (!f.multiSelect && !choose.isEmpty())
                break;
        }
        const QString edit = (choose.isEmpty() && f.editableCombo) ? text : QString();
        bool any = false;
        for (int w : f.widgets) {
            auto* wc = static_cast<Poppler::FormFieldChoice*>(m_widgets[static_cast<size_t>(w)].poppler.get());
            if (wc->currentChoices() == choose && (!f.editableCombo || wc->editChoice() == edit))
                continue;
            // Setting the edit text clears the selection, so it is set only
            // for a free text.
            if (choose.isEmpty() && f.editableCombo)
                wc->setEditChoice(edit);
            else
                wc->setCurrentChoices(choose);
            any = true;
        }
        return any;
    }
    case FieldKind::PushButton:
    case FieldKind::Signature:
        return false;
    }
    return false;
}

bool ViewerDocument::setValue(int index, const QVariant& value, ValueOrigin origin, int commitKey)
{
    if (!field(index))
        return false;
    QVariant v = value;
    const int outerKey = std::exchange(m_commitKey, commitKey);
    const bool keyed = origin != ValueOrigin::User || runFieldAction(index, -1, Trigger::Keystroke, &v, true);
    // A refused value leaves the old one, whoever set it.
    const bool valid = keyed && validate(index, &v, origin == ValueOrigin::User);
    m_commitKey = outerKey;
    if (!valid)
        return false;
    const bool changedValue = storeValue(index, v);
    if (changedValue) {
        markModified();
        changed(index);
    }
    if (changedValue && m_calculate && !m_calculating)
        runCalculations();
    return true;
}

bool ViewerDocument::validate(int index, QVariant* value, bool takeChange)
{
    const FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    if (f.actions.value(Trigger::Validate).isEmpty())
        return true;
    // The action sees the value as it will read it back (texts typed).
    QVariant v = f.kind == FieldKind::Text && value->typeId() != QMetaType::QVariantList
        ? FieldValue::typed(FieldValue::text(*value))
        : *value;
    const QVariant sent = v;
    if (!runFieldAction(index, -1, Trigger::Validate, &v, true))
        return false;
    if (takeChange && FieldValue::text(v) != FieldValue::text(sent))
        *value = v;
    return true;
}

std::optional<QString> ViewerDocument::keystroke(int index, const QString& text, int selStart, int selEnd,
                                                 const QString& change)
{
    const FormFieldInfo* f = field(index);
    if (!f)
        return std::nullopt;
    selStart = std::clamp(selStart, 0, static_cast<int>(text.size()));
    selEnd = std::clamp(selEnd, selStart, static_cast<int>(text.size()));
    const QString script = f->actions.value(Trigger::Keystroke);
    if (script.isEmpty())
        return text.left(selStart) + change + text.mid(selEnd);
    ScriptHost::Event event;
    event.name = QStringLiteral("Keystroke");
    event.type = QStringLiteral("Field");
    event.field = index;
    event.value = text;
    event.change = change;
    event.changeEx = change;
    event.selStart = selStart;
    event.selEnd = selEnd;
    event.keyDown = true;
    event.fieldFull = f->maxLength > 0 && text.size() - (selEnd - selStart) + change.size() > f->maxLength;
    const ScriptHost::EventResult r = scripts().runEvent(script, event);
    if (!r.ran || !r.rc)
        return std::nullopt;
    const int start = std::clamp(r.selStart, 0, static_cast<int>(text.size()));
    const int end = std::clamp(r.selEnd, start, static_cast<int>(text.size()));
    return text.left(start) + r.change + text.mid(end);
}

QString ViewerDocument::shownText(int index)
{
    const FormFieldInfo* f = knownField(index);
    if (!f)
        f = field(index);
    if (!f)
        return QString();
    const QString raw = valueAsString(index);
    const QString script = f->actions.value(Trigger::Format);
    if (script.isEmpty() || f->kind != FieldKind::Text)
        return raw;
    ScriptHost::Event event;
    event.name = QStringLiteral("Format");
    event.type = QStringLiteral("Field");
    event.field = index;
    // The text as stored: a postcode "01234" keeps its zero.
    event.value = raw;
    event.quiet = true;
    const ScriptHost::EventResult r = scripts().runEvent(script, event);
    if (!r.ran) {
        if (!m_formatFailureLogged.contains(index)) {
            m_formatFailureLogged.insert(index);
            qCDebug(lcViewer, "viewer: format of %s failed, the value shows unformatted: %s",
                    qPrintable(f->name), qPrintable(r.error));
        }
        return raw;
    }
    const QString shown = FieldValue::text(r.value);
    return f->multiline ? withCarriageReturns(shown) : onOneLine(shown);
}

void ViewerDocument::applyFormat(int index)
{
    const FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    if (f.kind != FieldKind::Text || f.actions.value(Trigger::Format).isEmpty())
        return;
    const QString shown = shownText(index);
    const auto it = m_shown.constFind(index);
    if (it != m_shown.constEnd() && *it == shown)
        return;
    m_shown.insert(index, shown);
    for (int w : f.widgets)
        static_cast<Poppler::FormFieldText*>(m_widgets[static_cast<size_t>(w)].poppler.get())->setAppearanceText(shown);
}

void ViewerDocument::formatPage(int pageIndex)
{
    if (pageIndex < 0)
        ensureFields();
    else
        ensurePage(pageIndex);
    if (pageIndex >= 0 ? m_formattedPages.contains(pageIndex) : m_formattedPages.size() >= pageCount())
        return;
    for (int i = 0; i < static_cast<int>(m_widgets.size()); ++i) {
        const FormWidget& w = m_widgets[static_cast<size_t>(i)];
        if ((pageIndex < 0 || w.page == pageIndex) && !m_formattedPages.contains(w.page)
            && !m_shown.contains(w.field))
            applyFormat(w.field);
    }
    if (pageIndex >= 0) {
        m_formattedPages.insert(pageIndex);
    } else {
        for (int p = 0; p < pageCount(); ++p)
            m_formattedPages.insert(p);
    }
}

void ViewerDocument::runCalculations()
{
    m_calculating = true;
    // The order as it stands: a calculation may give other fields
    // calculations of their own, which lengthens the order meanwhile.
    const QStringList order = m_calcOrder;
    for (const QString& name : order) {
        const int i = m_fieldByName.value(name, -1);
        if (i < 0)
            continue;
        QVariant v = value(i);
        if (!runFieldAction(i, -1, Trigger::Calculate, &v, false))
            continue;
        if (FieldValue::text(v) != valueAsString(i) && validate(i, &v, false) && storeValue(i, v)) {
            markModified();
            changed(i);
        }
    }
    m_calculating = false;
}

bool ViewerDocument::runFieldAction(int index, int widgetIndex, Trigger trigger, QVariant* value, bool willCommit)
{
    const FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    const QString script = widgetIndex >= 0 ? m_widgets[static_cast<size_t>(widgetIndex)].actions.value(trigger)
                                            : f.actions.value(trigger);
    if (script.isEmpty())
        return true;
    ScriptHost::Event event;
    event.name = eventName(trigger);
    event.type = QStringLiteral("Field");
    event.field = index;
    event.willCommit = willCommit;
    if (trigger == Trigger::Keystroke || trigger == Trigger::Validate)
        event.commitKey = m_commitKey;
    if (value)
        event.value = *value;
    const ScriptHost::EventResult r = scripts().runEvent(script, event);
    if (value && r.ran)
        *value = r.value;
    // A validate action that fails cannot vouch for the value.
    if (!r.ran && trigger == Trigger::Validate)
        return false;
    return r.rc;
}

void ViewerDocument::runDocumentAction(Trigger trigger)
{
    const QString script = m_docActions.value(trigger);
    if (script.isEmpty())
        return;
    ScriptHost::Event event;
    event.name = eventName(trigger);
    event.type = QStringLiteral("Doc");
    scripts().runEvent(script, event);
}

int ViewerDocument::display(int index)
{
    const FormFieldInfo* f = field(index);
    return f ? f->display : Display::Visible;
}

bool ViewerDocument::setDisplay(int index, int d)
{
    if (!field(index) || !FieldValue::isDisplay(d))
        return false;
    FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    if (f.display == d)
        return true;
    f.display = d;
    for (int w : f.widgets) {
        FormWidget& fw = m_widgets[static_cast<size_t>(w)];
        fw.annotFlags = FieldValue::flagsForDisplay(fw.annotFlags, d);
    }
    applyScreenVisibility(index);
    markModified();
    changed(index);
    if (m_focusField == index && !shownOnScreen(d))
        setFocusWidget(-1);
    return true;
}

void ViewerDocument::applyScreenVisibility(int index)
{
    const FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    for (int w : f.widgets) {
        Poppler::FormField* p = m_widgets[static_cast<size_t>(w)].poppler.get();
        if (p->isVisible() != shownOnScreen(f.display))
            p->setVisible(shownOnScreen(f.display));
        if (p->isPrintable() != printed(f.display))
            p->setPrintable(printed(f.display));
    }
}

void ViewerDocument::applyVisibility(Purpose purpose)
{
    for (const FormFieldInfo& f : m_fields) {
        const bool show = purpose == Purpose::Screen ? shownOnScreen(f.display) : printed(f.display);
        for (int w : f.widgets) {
            Poppler::FormField* p = m_widgets[static_cast<size_t>(w)].poppler.get();
            if (p->isVisible() != show)
                p->setVisible(show);
        }
    }
}

bool ViewerDocument::readOnly(int index)
{
    const FormFieldInfo* f = field(index);
    return f && m_widgets[static_cast<size_t>(f->widgets.first())].poppler->isReadOnly();
}

void ViewerDocument::setReadOnly(int index, bool on)
{
    const FormFieldInfo* f = field(index);
    if (!f)
        return;
    Poppler::FormField* p = m_widgets[static_cast<size_t>(f->widgets.first())].poppler.get();
    if (p->isReadOnly() == on)
        return;
    p->setReadOnly(on);
    markModified();
    if (on && m_focusField == index)
        setFocusWidget(-1);
}

QVariantList ViewerDocument::textColor(int index)
{
    const FormFieldInfo* f = field(index);
    if (!f || f->textColor.isEmpty())
        return FieldValue::colorArray({0.0});
    return FieldValue::colorArray(f->textColor);
}

bool ViewerDocument::setTextColor(int index, const QVariant& colorArray)
{
    if (!field(index))
        return false;
    const auto components = FieldValue::colorComponents(colorArray);
    if (!components)
        return false;
    m_fields[static_cast<size_t>(index)].textColor = *components;
    return true;
}

QVariantList ViewerDocument::fillColor(int index)
{
    const FormFieldInfo* f = field(index);
    if (!f || !f->hasFill)
        return FieldValue::colorArray({});
    return FieldValue::colorArray(f->fill);
}

bool ViewerDocument::setFillColor(int index, const QVariant& colorArray)
{
    if (!field(index))
        return false;
    const auto components = FieldValue::colorComponents(colorArray);
    if (!components)
        return false;
    FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    const bool has = !components->isEmpty();
    if (f.hasFill == has && f.fill == *components)
        return true;
    f.hasFill = has;
    f.fill = *components;
    markModified();
    return true;
}

bool ViewerDocument::setAction(int index, const QString& trigger, const QString& script)
{
    const auto it = triggerNames().find(trigger.toLower());
    if (it == triggerNames().end())
        return false;
    const Trigger t = it->second;
    if (index < 0) {
        if (!isDocumentTrigger(t))
            return false;
        m_docActions.insert(t, script);
        return true;
    }
    if (!field(index) || isDocumentTrigger(t))
        return false;
    FormFieldInfo& f = m_fields[static_cast<size_t>(index)];
    if (isWidgetTrigger(t)) {
        for (int w : f.widgets)
            m_widgets[static_cast<size_t>(w)].actions.insert(t, script);
    } else {
        f.actions.insert(t, script);
        if (t == Trigger::Calculate && !m_calcOrder.contains(f.name))
            m_calcOrder.append(f.name);
    }
    return true;
}

// ---------------------------------------------------------------- focus

bool ViewerDocument::focusable(int index)
{
    const FormWidget* w = widget(index);
    if (!w)
        return false;
    const FormFieldInfo& f = m_fields[static_cast<size_t>(w->field)];
    return shownOnScreen(f.display) && !readOnly(w->field) && f.kind != FieldKind::Signature;
}

void ViewerDocument::setFocusWidget(int index)
{
    if (index >= widgetCount())
        index = -1;
    if (index == m_focusWidget)
        return;
    const int old = m_focusWidget;
    const int oldField = m_focusField;
    m_focusWidget = index;
    m_focusField = index >= 0 ? m_widgets[static_cast<size_t>(index)].field : -1;
    if (old >= 0)
        runFieldAction(oldField, old, Trigger::Blur, nullptr, false);
    // A blur script may have moved the focus on.
    if (m_focusWidget == index && index >= 0)
        runFieldAction(m_focusField, index, Trigger::Focus, nullptr, false);
    Q_EMIT focusChanged(m_focusWidget);
}

bool ViewerDocument::focusFieldByScript(int index)
{
    const FormFieldInfo* f = field(index);
    if (!f)
        return false;
    for (int w : f->widgets) {
        if (shownOnScreen(f->display)) {
            setFocusWidget(w);
            Q_EMIT revealRequested(w);
            return true;
        }
    }
    return false;
}

void ViewerDocument::press(int index)
{
    const FormWidget* w = widget(index);
    if (!w)
        return;
    runFieldAction(w->field, index, Trigger::MouseUp, nullptr, false);
}

// ---------------------------------------------------------------- flags

int ViewerDocument::flags()
{
    Q_EMIT flagsWanted();
    return m_flags;
}

void ViewerDocument::clearFlags(int mask)
{
    m_flags &= ~mask;
    if (mask & DocFlags::NeedsSave)
        m_flags &= ~DocFlags::Modified;
}

void ViewerDocument::markModified()
{
    m_flags |= DocFlags::NeedsSave | DocFlags::Modified;
}

void ViewerDocument::setCalculate(bool on)
{
    m_calculate = on;
}

void ViewerDocument::setDelay(bool on)
{
    if (m_delay == on)
        return;
    m_delay = on;
    if (!on && !m_delayedPages.isEmpty()) {
        const QList<int> pages = m_delayedPages;
        m_delayedPages.clear();
        Q_EMIT pagesChanged(pages);
    }
}

QList<int> ViewerDocument::pagesOf(int index)
{
    QList<int> pages;
    for (int w : m_fields[static_cast<size_t>(index)].widgets) {
        const int p = m_widgets[static_cast<size_t>(w)].page;
        if (!pages.contains(p))
            pages.append(p);
    }
    return pages;
}

void ViewerDocument::changed(int index)
{
    const QList<int> pages = pagesOf(index);
    if (m_delay) {
        for (int p : pages)
            if (!m_delayedPages.contains(p))
                m_delayedPages.append(p);
        return;
    }
    Q_EMIT pagesChanged(pages);
}

// ---------------------------------------------------------------- writing

QList<QpdfForms::WidgetUpdate> ViewerDocument::widgetUpdates()
{
    QList<QpdfForms::WidgetUpdate> updates;
    if (!m_fieldsBuilt)
        return updates;
    for (const FormWidget& w : m_widgets) {
        const FormFieldInfo& f = m_fields[static_cast<size_t>(w.field)];
        QpdfForms::WidgetUpdate u;
        u.key = w.key;
        u.annotFlags = FieldValue::flagsForDisplay(w.annotFlags, f.display);
        if (f.hasFill)
            u.background = f.fill;
        if (w.fileSelection && (f.kind == FieldKind::ComboBox || f.kind == FieldKind::ListBox))
            u.selection = static_cast<Poppler::FormFieldChoice*>(w.poppler.get())->currentChoices();
        updates.append(u);
    }
    return updates;
}

QByteArray ViewerDocument::currentBytes()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto converter = m_doc->pdfConverter();
    converter->setOutputDevice(&buffer);
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    if (!converter->convert())
        return QByteArray();
    return buffer.data();
}

bool ViewerDocument::save(const QString& path, bool asCopy, int* writeError)
{
    if (writeError)
        *writeError = 0;
    Q_EMIT aboutToWrite();
    runDocumentAction(Trigger::WillSave);
    // Pages never shown still get their formatted appearances.
    formatPage(-1);
    const QByteArray bytes = currentBytes();
    if (bytes.isEmpty())
        return false;
    const QList<QpdfForms::WidgetUpdate> updates = widgetUpdates();
    if (!(m_hasSignatures ? writeSigned(bytes, updates, path, writeError)
                          : QpdfForms::rewriteToFile(bytes, updates, path, m_bytes, writeError)))
        return false;
    // A copy (a step of a save of the caller's, an output) leaves the
    // document as unsaved as it was: only its owner knows when the user's
    // own file holds what was entered.
    if (!asCopy) {
        clearFlags(DocFlags::NeedsSave | DocFlags::Modified);
        m_path = QFileInfo(path).absoluteFilePath();
    }
    runDocumentAction(Trigger::DidSave);
    return true;
}

bool ViewerDocument::updatesChangeFile(const QList<QpdfForms::WidgetUpdate>& updates) const
{
    if (m_flagsRewritten)
        return true;
    QHash<QString, const FormWidget*> byKey;
    for (const FormWidget& w : m_widgets)
        byKey.insert(w.key.id(), &w);
    for (const QpdfForms::WidgetUpdate& u : updates) {
        const FormWidget* w = byKey.value(u.key.id());
        if (!w)
            continue;
        const QList<double> was = w->fileBackground.value_or(QList<double>());
        if (u.annotFlags != w->fileAnnotFlags || u.background != was)
            return true;
        if (u.selection && w->fileSelection) {
            QList<int> now = *u.selection;
            std::sort(now.begin(), now.end());
            if (now != *w->fileSelection)
                return true;
        }
    }
    return false;
}

bool ViewerDocument::writeSigned(const QByteArray& bytes, const QList<QpdfForms::WidgetUpdate>& updates,
                                 const QString& path, int* writeError)
{
    // The rendering library appends its changes to the file's bytes, which
    // leaves every signature over the earlier bytes verifiable. Flags and
    // colours it cannot write take a rewrite of the whole file, and so does a
    // document that had to be mended on opening: the user hears once that
    // its signatures will no longer verify.
    if (m_signaturesIntact && !updatesChangeFile(updates))
        return platform::AtomicFile::writeAll(path, bytes, platform::AtomicFile::Sync::Yes, writeError);
    if (!m_signatureWarned) {
        m_signatureWarned = true;
        platform::MsgBox(QStringLiteral("Das Dokument enthält digitale Signaturen. Nach dem Speichern sind diese "
                                        "Signaturen nicht mehr gültig."),
                         platform::vbOKOnly | platform::vbExclamation);
    }
    return QpdfForms::rewriteToFile(bytes, updates, path, m_bytes, writeError);
}

bool ViewerDocument::flatten()
{
    Q_EMIT aboutToWrite();
    ensureFields();
    // Fields whose value was never changed may have no appearance yet;
    // setting the value again makes the rendering library write one.
    for (const FormFieldInfo& f : m_fields) {
        for (int w : f.widgets) {
            Poppler::FormField* p = m_widgets[static_cast<size_t>(w)].poppler.get();
            if (f.kind == FieldKind::Text) {
                auto* t = static_cast<Poppler::FormFieldText*>(p);
                t->setText(t->text());
            } else if (f.kind == FieldKind::ComboBox || f.kind == FieldKind::ListBox) {
                auto* c = static_cast<Poppler::FormFieldChoice*>(p);
                const QList<int> current = c->currentChoices();
                if (f.editableCombo && current.isEmpty())
                    c->setEditChoice(c->editChoice());
                else
                    c->setCurrentChoices(current);
            }
        }
    }
    // Setting the text again drew the raw values.
    m_shown.clear();
    m_formattedPages.clear();
    formatPage(-1);
    const QByteArray bytes = drawnAppearances(currentBytes());
    if (bytes.isEmpty())
        return false;
    QList<QpdfForms::WidgetUpdate> updates = widgetUpdates();
    for (QpdfForms::WidgetUpdate& u : updates) {
        const auto it = m_shown.constFind(m_fieldByName.value(u.key.field, -1));
        if (it != m_shown.constEnd())
            u.shownText = *it;
    }
    const QByteArray flat = QpdfForms::rewrite(bytes, updates, true, m_bytes);
    if (flat.isEmpty() || !replaceWith(flat))
        return false;
    markModified();
    return true;
}

// Where the form asks for appearances made from the values, the rendering
// library keeps none in the file (it draws them anew at every paint), and
// qpdf would draw them at flattening: in one size whatever the field's (a
// text sized to fit ran out of a small field), without combs, alignment or
// wrapping. The rendering library draws them instead, as the page showed
// them, in a copy that no longer asks; where that copy cannot be made, qpdf
// draws them as before.
QByteArray ViewerDocument::drawnAppearances(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return bytes;
    const QByteArray plain = QpdfForms::withoutNeedAppearances(bytes);
    if (plain.isEmpty())
        return bytes;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(plain);
    if (!doc || doc->isLocked())
        return bytes;
    for (int p = 0; p < doc->numPages(); ++p) {
        std::unique_ptr<Poppler::Page> page = doc->page(p);
        if (!page)
            continue;
        for (const auto& ff : page->formFields()) {
            if (ff->type() == Poppler::FormField::FormText) {
                auto* t = static_cast<Poppler::FormFieldText*>(ff.get());
                t->setText(t->text());
                const auto shown = m_shown.constFind(m_fieldByName.value(ff->fullyQualifiedName(), -1));
                if (shown != m_shown.constEnd())
                    t->setAppearanceText(*shown);
            } else if (ff->type() == Poppler::FormField::FormChoice) {
                auto* c = static_cast<Poppler::FormFieldChoice*>(ff.get());
                const QList<int> current = c->currentChoices();
                if (c->isEditable() && current.isEmpty())
                    c->setEditChoice(c->editChoice());
                else
                    c->setCurrentChoices(current);
            }
        }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    auto converter = doc->pdfConverter();
    converter->setOutputDevice(&buffer);
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    return converter->convert() ? buffer.data() : bytes;
}

bool ViewerDocument::replaceWith(const QByteArray& bytes)
{
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::loadFromData(bytes);
    if (!doc || doc->isLocked())
        return false;
    configure(*doc);
    if (m_focusWidget >= 0) {
        m_focusWidget = -1;
        m_focusField = -1;
        Q_EMIT focusChanged(-1);
    }
    if (m_scripts)
        m_scripts->fieldsReplaced();
    m_widgets.clear();
    m_looks.reset();
    m_fields.clear();
    m_fieldByName.clear();
    m_calcOrder.clear();
    m_shown.clear();
    m_formattedPages.clear();
    m_formatFailureLogged.clear();
    m_pages.clear();
    m_doc = std::move(doc);
    m_bytes = bytes;
    // The flattened document has no form left, and no signature.
    m_hasSignatures = false;
    m_signaturesIntact = false;
    m_flagsRewritten = false;
    m_pages.resize(static_cast<size_t>(m_doc->numPages()));
    m_fieldsBuilt = false;
    m_pagesBuilt = 0;
    m_firstRead = false;
    m_firstFields.clear();
    m_firstFacts.clear();
    m_factsReader.reset();
    Q_EMIT documentReplaced();
    return true;
}

ScriptHost& ViewerDocument::scripts()
{
    if (!m_scripts) {
        m_scripts = std::make_unique<ScriptHost>(*this);
        m_scripts->start(m_doc->scripts());
    }
    return *m_scripts;
}

} // namespace viewer
