#include "viewer/QpdfForms.h"
#include "viewer/Logging.h"

#include "platform/AtomicFile.h"

#include <QHash>
#include <QtDebug>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <map>
#include <stdexcept>

namespace viewer::QpdfForms {

namespace {

using OH = QPDFObjectHandle;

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
void forEachWidget(QPDF& pdf, const std::function<void(const WidgetKey&, QPDFAnnotationObjectHelper&)>& visit)
{
    QPDFAcroFormDocumentHelper acro(pdf);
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

void applyUpdates(QPDF& pdf, const QList<WidgetUpdate>& updates)
{
    QHash<QString, const WidgetUpdate*> byKey;
    for (const WidgetUpdate& u : updates)
        byKey.insert(u.key.id(), &u);
    forEachWidget(pdf, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
        if (const WidgetUpdate* found = byKey.value(key.id())) {
            const WidgetUpdate& u = *found;
            OH dict = widget.getObjectHandle();
            dict.replaceKey("/F", OH::newInteger(u.annotFlags));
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

void flattenForm(QPDF& pdf)
{
    // qpdf 11.3 loses the value of a widget whose single appearance stream is
    // accompanied by an appearance state, so the state goes first.
    forEachWidget(pdf, [](const WidgetKey&, QPDFAnnotationObjectHelper& widget) {
        OH ap = widget.getAppearanceDictionary();
        if (ap.isDictionary() && ap.getKey("/N").isStream())
            widget.getObjectHandle().removeKey("/AS");
    });
    QPDFAcroFormDocumentHelper(pdf).generateAppearancesIfNeeded();
    QPDFPageDocumentHelper(pdf).flattenAnnotations(an_print);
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

} // namespace

FormFacts readFacts(const QByteArray& bytes)
{
    FormFacts facts;
    try {
        QPDF pdf;
        load(pdf, bytes);
        forEachWidget(pdf, [&](const WidgetKey& key, QPDFAnnotationObjectHelper& widget) {
            WidgetFacts w;
            w.key = key;
            w.annotFlags = widget.getFlags();
            OH dict = widget.getObjectHandle();
            OH mk = dict.getKey("/MK");
            if (mk.isDictionary())
                w.background = components(mk.getKey("/BG"));
            OH ap = widget.getAppearanceDictionary();
            OH normal = ap.isDictionary() ? ap.getKey("/N") : OH::newNull();
            if (normal.isDictionary()) {
                for (const auto& k : normal.getKeys()) {
                    if (k != "/Off") {
                        w.onState = QString::fromStdString(k.substr(1));
                        break;
                    }
                }
            }
            facts.widgets.append(w);
        });
        OH acro = pdf.getRoot().getKey("/AcroForm");
        OH co = acro.isDictionary() ? acro.getKey("/CO") : OH::newNull();
        if (co.isArray()) {
            for (int i = 0; i < co.getArrayNItems(); ++i) {
                QPDFFormFieldObjectHelper f(co.getArrayItem(i));
                facts.calculationOrder.append(QString::fromStdString(f.getFullyQualifiedName()));
            }
        }
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: form facts unreadable: %s", e.what());
        return FormFacts();
    }
    return facts;
}

QByteArray rewrite(const QByteArray& bytes, const QList<WidgetUpdate>& updates, bool flatten)
{
    try {
        QPDF pdf;
        load(pdf, bytes);
        applyUpdates(pdf, updates);
        if (flatten)
            flattenForm(pdf);
        QPDFWriter w(pdf);
        w.setOutputMemory();
        w.write();
        auto buffer = w.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                          static_cast<qsizetype>(buffer->getSize()));
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: rewrite failed: %s", e.what());
        return QByteArray();
    }
}

bool rewriteToFile(const QByteArray& bytes, const QList<WidgetUpdate>& updates, const QString& path)
{
    platform::AtomicFile file(path);
    if (!file.open())
        return false;
    try {
        QPDF pdf;
        load(pdf, bytes);
        applyUpdates(pdf, updates);
        SaveFilePipeline out(file);
        QPDFWriter w(pdf);
        w.setOutputPipeline(&out);
        w.write();
    } catch (const std::exception& e) {
        qCWarning(lcViewer, "viewer: save failed: %s", e.what());
        return false;
    }
    return file.commit();
}

} // namespace viewer::QpdfForms
