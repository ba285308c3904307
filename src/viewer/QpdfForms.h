#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace viewer {

/// The parts of a form that the rendering library does not expose, read and
/// written with qpdf: widget flags, background colours, on-state names, the
/// calculation order; and the rewriting of a saved document (flags,
/// backgrounds, flattening).
///
/// A widget is named by its page, its field's full name and its occurrence
/// (the how-manieth widget of that field on that page, in annotation order),
/// which stays the same across the rendering library's and qpdf's views.
namespace QpdfForms {

struct WidgetKey {
    int page = 0;
    QString field;
    int occurrence = 0;
    friend bool operator==(const WidgetKey&, const WidgetKey&) = default;
    /// One text that names the widget, for lookups.
    QString id() const { return QStringLiteral("%1/%2/").arg(page).arg(occurrence) + field; }
};

struct WidgetFacts {
    WidgetKey key;
    int annotFlags = 0;
    /// /MK /BG components; no value when the widget has none.
    std::optional<QList<double>> background;
    /// The appearance state that means "on" (check boxes and radio buttons),
    /// as the user reads it: its export value from the field's /Opt where
    /// the file lists one, else its name as text (see `nameText`).
    QString onState;
    /// The selected options' indices (/I) the widget's choice field holds;
    /// no value when the file keeps none.
    std::optional<QList<int>> selection;
};

struct FormFacts {
    QList<WidgetFacts> widgets;
    /// Full names of the fields in the form's calculation order.
    QStringList calculationOrder;
};

/// What opening found out about a document and what it changed.
struct Prepared {
    /// The document with every font its fields' appearances name in the
    /// form's default resources, each able to show Windows-1252 text; empty
    /// when the document needed nothing (or qpdf cannot read it).
    QByteArray bytes;
    /// `bytes` are the document's own bytes with the completion appended as
    /// an update, so every signature over the earlier bytes still verifies.
    bool appended = false;
    /// An XFA form with no fields this viewer can fill.
    bool pureXfa = false;
    /// At least one signature field holds a signature.
    bool hasSignatures = false;
    /// The preparation was given up (its stop flag was set); nothing else
    /// in it holds.
    bool stopped = false;
};

/// What a rewrite sets on one widget.
struct WidgetUpdate {
    WidgetKey key;
    int annotFlags = 0;
    /// Empty list: no background.
    QList<double> background;
    /// Flattening only: the text the field shows (its formatted value), which
    /// stays on the page even where the form asks for appearances to be
    /// made anew from the values.
    std::optional<QString> shownText;
    /// Choice fields: the indices of the selected options (empty for none
    /// or a typed text), written into the field's /I where the file keeps
    /// one, so that it no longer names an earlier selection beside /V.
    std::optional<QList<int>> selection;
};

/// A PDF name's bytes (escapes already decoded by the reader) as text: UTF-8
/// where the bytes are UTF-8, else PDFDocEncoding, as older programs wrote
/// their names in a single-byte encoding. Escapes the name still holds
/// ("kein#20Eintrag", from a file that escaped them twice) are decoded too,
/// as the name reads once the file is written anew. The one reading of
/// state names.
QString nameText(const std::string& name);

/// Makes a document safe for the rendering library's form writing before it
/// sees it. Never throws. `stop`, where given, is read at every field and
/// font judged (another thread sets it to give the open up): once it is set,
/// the preparation ends with `Prepared::stopped`. Every field and font
/// judged, and the start, take `stepDelayMs` longer (ended early by `stop`;
/// see `PreparationPace`).
Prepared prepare(const QByteArray& pdf, const std::atomic<bool>* stop = nullptr, int stepDelayMs = 0);

/// The run's pace of the preparation when a document opens
/// (`platform::runObject<PreparationPace>()`, taken as the open begins):
/// every field and font it judges, and its start, take `stepDelayMs` longer
/// (ended early by the stop flag). Tests make an open slow with it instead
/// of with a huge form.
struct PreparationPace {
    std::atomic<int> stepDelayMs {0};
};

/// Reads the facts of a PDF held in memory. Never throws; a document qpdf
/// cannot read gives empty facts.
FormFacts readFacts(const QByteArray& pdf);

/// Reads the facts page by page, as they are needed: opening a form reads
/// its first page's fields before the first paint and the others after.
/// Keeps the document open on `pdf`, which must outlive it unchanged. Never
/// throws; pages it cannot read give no facts.
class FactsReader {
public:
    explicit FactsReader(const QByteArray& pdf);
    ~FactsReader();
    FactsReader(const FactsReader&) = delete;
    FactsReader& operator=(const FactsReader&) = delete;
    /// The widgets of one page, in annotation order.
    QList<WidgetFacts> page(int page);
    /// As `FormFacts::calculationOrder`.
    QStringList calculationOrder();

private:
    struct Open;
    std::unique_ptr<Open> m_open;
};

/// `pdf` with the form no longer asking for appearances made from the
/// values, for the rendering library to write its own appearance of every
/// value it is given; empty when the form does not ask for them or qpdf
/// cannot read it.
QByteArray withoutNeedAppearances(const QByteArray& pdf);

/// Rewrites `pdf` with the widget updates applied. With `flatten`, the fields'
/// appearances become page content (widgets that print only), the form is
/// removed, and with it every script: document and page actions, annotation,
/// field and outline actions, the names tree of scripts and a scripted open
/// action. `opened` (the document as it was opened; may be empty) gives
/// back the appearance states of check boxes and radio buttons that the
/// rendering library replaced with a single drawing, each showing its
/// field's value. Empty on failure.
QByteArray rewrite(const QByteArray& pdf, const QList<WidgetUpdate>& updates, bool flatten,
                   const QByteArray& opened = QByteArray());

/// Like `rewrite` without flattening, streamed into `path` through a temporary
/// file that replaces `path` only when complete. False on failure, with
/// `path` untouched; `*writeError` (when given) then gets the write's run-time
/// error number (`platform::AtomicFile::error`), 0 when the document itself
/// could not be written out.
bool rewriteToFile(const QByteArray& pdf, const QList<WidgetUpdate>& updates, const QString& path,
                   const QByteArray& opened = QByteArray(), int* writeError = nullptr);

} // namespace QpdfForms

} // namespace viewer
