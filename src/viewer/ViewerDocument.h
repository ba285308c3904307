#pragma once

#include "viewer/FieldLook.h"
#include "viewer/QpdfForms.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace Poppler {
class Document;
class FormField;
class Page;
} // namespace Poppler

namespace viewer {

class ScriptHost;

/// Kinds of form fields.
enum class FieldKind { Text, PushButton, CheckBox, RadioButton, ComboBox, ListBox, Signature };

/// Events on which a field or the document runs a script.
enum class Trigger {
    Keystroke, Validate, Calculate, Format, Focus, Blur, MouseUp, MouseDown, MouseEnter, MouseExit,
    WillClose, WillSave, DidSave, WillPrint, DidPrint
};

/// Who changes a value: the user commits it in the viewer, or a script (also
/// the bridge) assigns it. A user's value may be refused by the field's
/// keystroke and validate scripts; a script's value is always taken.
enum class ValueOrigin { User, Script };

/// How the user committed a value, as field scripts read it in
/// `event.commitKey`.
namespace CommitKey {
inline constexpr int None = 0;
inline constexpr int Mouse = 1;
inline constexpr int Enter = 2;
inline constexpr int Tab = 3;
} // namespace CommitKey

/// One widget (the visible box) of a field.
struct FormWidget {
    int field = -1;
    int page = 0;
    /// Normalised to the page (0..1, origin top left).
    QRectF rect;
    QpdfForms::WidgetKey key;
    QString onState;
    int annotFlags = 0;
    /// The flags and background the file holds, to tell whether saving must
    /// change the widget.
    int fileAnnotFlags = 0;
    std::optional<QList<double>> fileBackground;
    /// The selected indices the file keeps for the widget's choice field.
    std::optional<QList<int>> fileSelection;
    QHash<Trigger, QString> actions;
    std::unique_ptr<Poppler::FormField> poppler;
};

/// One field with everything the viewer keeps about it.
struct FormFieldInfo {
    QString name;
    FieldKind kind = FieldKind::Text;
    QList<int> widgets;
    int display = 0;
    QList<double> fill;
    bool hasFill = false;
    bool multiline = false;
    bool password = false;
    bool editableCombo = false;
    bool multiSelect = false;
    int maxLength = -1;
    Qt::Alignment alignment = Qt::AlignLeft;
    QStringList options;
    QStringList exportValues;
    QHash<Trigger, QString> actions;
    /// Set by scripts (a negative amount in red); empty: the form's own colour.
    QList<double> textColor;
};

/// An open document of the viewer: the PDF bytes (kept alive for the rendering
/// library), its pages, its form fields with their values and display states,
/// its change flags, and its scripts. Everything the automation objects, the
/// bridge and the viewer widget do to a document goes through here, on the UI
/// thread.
///
/// Fields are read lazily, page by page as pages are painted and the whole
/// form on first use of anything that needs it; scripts start on first use
/// or right after the document is shown.
class ViewerDocument : public QObject {
    Q_OBJECT

public:
    /// What a page is rendered for: the screen shows fields that are visible
    /// or not printed; print and flattening take fields that are visible or
    /// not shown.
    enum class Purpose { Screen, Print };

    /// What opening reads of a file before the document exists (defined
    /// where it is read).
    struct Reading;

    /// Loads a file. Null with a reason in `error` when it is missing or no
    /// PDF the rendering library can open (also a password-protected one).
    /// The calling thread reads the form and its first page's widgets while
    /// qpdf prepares it on another; no script engine is made on the way.
    static std::shared_ptr<ViewerDocument> open(const QString& path, QString* error = nullptr);

    /// An open that can be given up: from construction on, the file is read
    /// and loaded by the rendering library on a thread of its own while qpdf
    /// prepares it on another, and the caller's thread stays free to let
    /// events run; it reads the first page's widgets once the load is done
    /// (in `waitLoaded` or `finish`). No script engine is made on the way.
    /// Made on the application's thread only (its constructor checks,
    /// `platform::WindowThread::expect`).
    class Opening {
    public:
        explicit Opening(const QString& path);
        /// An opening not finished is given up; its thread is not waited
        /// for (it ends on its own and drops what it read).
        ~Opening();
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;

        /// Waits up to `ms` for the loading and the preparation; true once
        /// both are done. The first page's widgets are read here on the way,
        /// however long that takes.
        bool waitLoaded(int ms);
        /// Gives the open up: the preparation ends at its next field or font,
        /// a load of the rendering library already under way runs to its end
        /// and its document is dropped. Any thread.
        void cancel();
        bool cancelled() const { return m_stop->load(); }
        /// The document as `open` gives it (waits for the loading); null when
        /// the open was given up (`error` then stays empty) or failed.
        std::shared_ptr<ViewerDocument> finish(QString* error = nullptr);

    private:
        struct Loading;
        QString m_path;
        std::shared_ptr<std::atomic<bool>> m_stop;
        std::unique_ptr<Loading> m_loading;
    };
    /// The reason `open` gives for a document that needs a password (German,
    /// for the user).
    static QString passwordProtectedText();
    /// An XFA form without fields this viewer can fill (its pages show).
    bool pureXfa() const { return m_pureXfa; }
    ~ViewerDocument() override;

    QString filePath() const { return m_path; }
    /// The file name without its folder.
    QString fileName() const;
    /// An entry of the document information ("Title", "CreationDate", ...) as
    /// stored (dates as "D:..." texts); empty when missing.
    QString info(const QString& key) const;

    int pageCount() const;
    /// Page size in points; empty for a page number out of range.
    QSizeF pageSize(int page) const;
    /// Renders a page at the given resolution (dots per inch); with a
    /// non-empty `region` (in pixels of the whole page image) only that part.
    QImage renderPage(int page, double xdpi, double ydpi, Purpose purpose = Purpose::Screen,
                      const QRect& region = QRect());

    // Fields. Numbers are positions in the field order (the order of the
    // widgets on the pages, page by page); out-of-range numbers give defaults.
    int fieldCount();
    const FormFieldInfo* field(int index);
    /// The field as far as the pages read so far know it, without reading
    /// further pages (its widgets on later pages may be missing); null when
    /// it is on a page not read yet. For an event's target, which a script
    /// may never touch.
    const FormFieldInfo* knownField(int index) const;
    /// The field of this exact full name, or -1.
    int fieldIndex(const QString& name);
    int widgetCount();
    const FormWidget* widget(int index);
    /// Widget numbers on a page, in annotation order.
    QList<int> widgetsOnPage(int page);
    /// How the page draws a widget's text and border; the form's looks are
    /// read at the first call. Defaults for an unknown widget.
    FieldLook look(int widget);
    /// The type name scripts see: "text", "button", "checkbox", "radiobutton",
    /// "combobox", "listbox", "signature".
    static QString typeName(FieldKind kind);

    /// The value as scripts see it: texts typed (see `FieldValue::typed`);
    /// check boxes and radio groups the on-state name of the selected widget
    /// or "Off", combo and list boxes the export value, both as text ("030"
    /// stays "030"); list boxes with several selected items a list.
    QVariant value(int field);
    QString valueAsString(int field);
    /// Sets a value. A script's value runs the field's validate action; a
    /// user's value runs keystroke (commit) and validate, either of which may
    /// refuse it (false, nothing changes). Then, with calculation on, the
    /// calculate actions run in calculation order. A radio group whose form
    /// forbids having no button on keeps its button when set to "Off".
    /// `commitKey` tells the keystroke and validate actions how the user
    /// left the value (`CommitKey`).
    bool setValue(int field, const QVariant& value, ValueOrigin origin, int commitKey = CommitKey::None);
    /// A user's edit of a text field before it is committed: `change`
    /// replaces `text` from `selStart` to `selEnd`. Runs the field's
    /// keystroke action, which may refuse the edit (nothing) or alter the
    /// change; gives the text after the edit.
    std::optional<QString> keystroke(int field, const QString& text, int selStart, int selEnd,
                                     const QString& change);
    /// What a text field shows while it has no focus: the result of its
    /// format action on the value, or the value itself when it has none or
    /// the action fails (logged once per field). The value stays unformatted.
    QString shownText(int field);
    /// Whether widget `widget` of a check box or radio group is on.
    bool widgetState(int widget);
    /// The first selected option of a combo or list box, -1 when none.
    int choiceIndex(int field);

    int display(int field);
    bool setDisplay(int field, int display);
    bool readOnly(int field);
    void setReadOnly(int field, bool readOnly);
    /// The text colour scripts set, as a colour array (["G", 0] when none was set).
    QVariantList textColor(int field);
    bool setTextColor(int field, const QVariant& colorArray);
    /// The fill colour as a colour array (["T"] for none).
    QVariantList fillColor(int field);
    bool setFillColor(int field, const QVariant& colorArray);
    /// Installs `script` for a trigger name ("OnFocus", "Validate", ...) of a
    /// field, or of the document with `field` -1 ("WillSave", ...). False for
    /// an unknown trigger.
    bool setAction(int field, const QString& trigger, const QString& script);

    /// Whether the user may focus this widget: shown on screen and not
    /// read-only (push buttons too).
    bool focusable(int widget);
    /// The field that has the focus, or -1.
    int focusField() const { return m_focusField; }
    int focusWidget() const { return m_focusWidget; }
    /// Moves the focus (runs blur and focus actions); -1 takes it away.
    void setFocusWidget(int widget);
    /// Focuses a field's first shown widget and asks the view to show it.
    bool focusFieldByScript(int field);
    /// The user pressed a push button (or clicked a widget): runs its mouse-up action.
    void press(int widget);

    // Change flags, see DocFlags. A value still being typed is the user's
    // change too: reading the flags has it committed first, so whoever asks
    // before saving, closing or an output decides with it. Clearing commits
    // nothing: a value committed later marks the document again.
    int flags();
    void clearFlags(int mask);
    void markModified();

    bool calculate() const { return m_calculate; }
    void setCalculate(bool on);
    bool delay() const { return m_delay; }
    void setDelay(bool on);

    /// Writes the document with its current field values to `path` (a
    /// temporary file replaces it when complete). Without `asCopy` the
    /// document afterwards belongs to `path` and its change flags are
    /// cleared; a copy leaves both as they were, since the document's own
    /// file still lacks what the copy holds. On failure `*writeError` (when
    /// given) gets the write's run-time error number, 0 when none was written.
    bool save(const QString& path, bool asCopy, int* writeError = nullptr);
    /// Turns the fields into page content (only what prints) and removes the
    /// form; the document stays open, now without fields.
    bool flatten();

    /// The script host; starts the scripts on first use.
    ScriptHost& scripts();
    bool scriptsStarted() const { return m_scripts != nullptr; }
    /// Runs a document action (WillSave, DidPrint, ...), if installed.
    void runDocumentAction(Trigger trigger);

Q_SIGNALS:
    /// Pages whose look changed (values, display states); the view re-renders them.
    void pagesChanged(const QList<int>& pages);
    /// The focus moved to a widget (-1: none) by the user or a script.
    void focusChanged(int widget);
    /// A script asked to bring a widget into view.
    void revealRequested(int widget);
    /// Pages, fields or both were replaced (after flattening).
    void documentReplaced();
    /// Before the document is written or printed: editors commit their text.
    void aboutToWrite();
    /// Before the change flags are read: editors commit their text.
    void flagsWanted();

private:
    ViewerDocument(QByteArray bytes, std::unique_ptr<Poppler::Document> doc, const QString& path);
    /// The document of what opening read (its first page's widgets read
    /// here); null with the reason in `error` when the reading failed.
    static std::shared_ptr<ViewerDocument> fromReading(Reading& r, const QString& path, QString* error);
    void ensureFields();
    /// Reads the fields of the pages up to `page` (field order is page
    /// order, so what is read keeps its numbers).
    void ensurePage(int page);
    void buildPages(int count);
    /// The form's own facts of one widget and field, read at first use.
    void readWidget(Poppler::FormField& ff, FormWidget& w, const QpdfForms::WidgetFacts* facts);
    FormFieldInfo readField(Poppler::FormField& ff, const FormWidget& w, const QpdfForms::WidgetFacts* facts);
    bool updatesChangeFile(const QList<QpdfForms::WidgetUpdate>& updates) const;
    bool writeSigned(const QByteArray& bytes, const QList<QpdfForms::WidgetUpdate>& updates, const QString& path,
                     int* writeError);
    Poppler::Page* page(int index);
    void applyScreenVisibility(int field);
    void applyVisibility(Purpose purpose);
    QList<int> pagesOf(int field);
    void changed(int field);
    bool storeValue(int field, const QVariant& value);
    void runCalculations();
    bool runFieldAction(int field, int widget, Trigger trigger, QVariant* value, bool willCommit);
    /// Runs the validate action on a value about to be stored; false when
    /// it refuses it (or fails). With `takeChange` a value the action
    /// rewrote in `event.value` replaces `value` (a user's entry, as before).
    bool validate(int field, QVariant* value, bool takeChange);
    /// Draws the field's formatted text into its widgets' appearances.
    void applyFormat(int field);
    /// Formats the fields on a page (or every page, -1) not formatted yet.
    void formatPage(int page);
    QList<QpdfForms::WidgetUpdate> widgetUpdates();
    QByteArray currentBytes();
    /// `bytes` with the appearance of every value written by the rendering
    /// library where the form asks for appearances made from the values.
    QByteArray drawnAppearances(const QByteArray& bytes);
    bool replaceWith(const QByteArray& bytes);

    QByteArray m_bytes;
    bool m_pureXfa = false;
    /// The document holds signatures; intact while the signed bytes are the file's
    /// (an appended completion keeps them).
    bool m_hasSignatures = false;
    bool m_signaturesIntact = false;
    bool m_signatureWarned = false;
    /// Flags the rendering library had to rewrite (NoView) go back on save.
    bool m_flagsRewritten = false;
    std::unique_ptr<Poppler::Document> m_doc;
    QString m_path;
    std::vector<std::unique_ptr<Poppler::Page>> m_pages;
    bool m_fieldsBuilt = false;
    /// Pages whose fields are read; the reader of the form's facts while
    /// pages are left.
    int m_pagesBuilt = 0;
    bool m_building = false;
    std::unique_ptr<QpdfForms::FactsReader> m_factsReader;
    /// The first page's widgets and facts, read while the document opened,
    /// until the first page's fields are built from them.
    bool m_firstRead = false;
    std::vector<std::unique_ptr<Poppler::FormField>> m_firstFields;
    QList<QpdfForms::WidgetFacts> m_firstFacts;
    std::vector<FormFieldInfo> m_fields;
    std::vector<FormWidget> m_widgets;
    std::optional<QHash<QString, FieldLook>> m_looks;
    QHash<QString, int> m_fieldByName;
    QStringList m_calcOrder;
    QHash<Trigger, QString> m_docActions;
    int m_focusField = -1;
    int m_focusWidget = -1;
    int m_flags = 0;
    bool m_calculate = true;
    bool m_delay = false;
    bool m_calculating = false;
    /// How the value being set was committed, while its actions run.
    int m_commitKey = CommitKey::None;
    QList<int> m_delayedPages;
    std::unique_ptr<ScriptHost> m_scripts;
    /// The text last drawn into each formatted field's appearance.
    QHash<int, QString> m_shown;
    QSet<int> m_formattedPages;
    QSet<int> m_formatFailureLogged;
};

} // namespace viewer
