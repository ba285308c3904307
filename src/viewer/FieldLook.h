#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace viewer {

/// How the page draws the text and the frame of one widget, as its form
/// says: what an editor laid over the widget needs to look like the field.
struct FieldLook {
    /// The font the default appearance names: its /BaseFont ("Helvetica",
    /// "Arial,Bold", "ABCDEF+TimesNewRomanPSMT"), else its resource name
    /// ("Helv"); empty when the form names none.
    QString fontName;
    /// The text size in points; 0 sizes the text to the field.
    double fontSize = 0;
    /// The width of the border line in points (1 when the form gives none).
    double borderWidth = 1;
    /// A beveled or inset border draws a second band inside the line.
    bool beveled = false;
    /// The widget draws a border: it names a border colour.
    bool bordered = false;
};

namespace FieldLooks {

/// The look of every widget of a PDF held in memory, by `QpdfForms::WidgetKey::id()`.
/// Never throws; empty when qpdf cannot read the document.
QHash<QString, FieldLook> read(const QByteArray& pdf);

/// The font resource name and size of the last text-font operator of a
/// default appearance ("/Helv 10 Tf 0 g" gives "Helv" and 10); false, and
/// nothing set, when it has none.
bool parseAppearance(const QByteArray& da, QString* resource, double* size);

/// The desktop font drawn for a PDF font name: its family and style, without
/// a size. The standard PDF fonts and their usual Windows names map to the
/// families fontconfig offers for them; any other name is asked for as it is.
QFont font(const QString& pdfFontName);

/// What a field's text is, for sizing.
enum class TextKind { SingleLine, MultiLine, List };

/// The size in points the page draws a field's text at: the look's own size,
/// or for size 0 what the rendering library chooses for `text` (one line:
/// the box height less the borders, made smaller for a text too wide; several
/// lines: the largest of 20 down to 2 points at which the wrapped text fits
/// the height; a list: one line high, as wide as its widest entry allows).
/// `box` is the widget's size in points, `font` the look's font.
double textSize(const FieldLook& look, TextKind kind, const QSizeF& box, const QFont& font, const QString& text,
                const QStringList& entries = {});

} // namespace FieldLooks

} // namespace viewer
