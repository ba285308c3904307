#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace fvtest {

/// Form PDFs written at test time with qpdf, so no binary PDF lives in the
/// repository. Every form uses A4 pages, the fonts Helvetica (WinAnsi) and
/// ZapfDingbats, and the field order below (the order of the widgets on the
/// pages, page by page), which is the order the viewer's `getNthFieldName` reports.
///
/// Scripts shared by every kind with scripts ("the form functions"):
///  - `GetMadeForVersion()` returns "7;8;9;10;11";
///  - `GetLastFieldName()` returns the name of the field that last received the
///    focus, "*" before any field had it (every visible field carries a focus
///    action that records its name);
///  - `FlattenDoc()` calls `this.flattenPages()`;
///  - `FlattenEnabled()` and `PDFOutputEnabled()` return true (false in NotAllowed);
///  - `QMBSetAction(type, code, fieldType, fieldName)` installs `code` as the
///    action `type` ("OnFocus", "Validate", "MouseUp", ...) of the named field
///    with `field.setAction`, or as a document action with `this.setAction`
///    when `fieldName` is empty, and records the call in the global
///    `QMBLastAction` as "type|code|fieldType|fieldName";
///  - `ViewerVersion()` returns `app.viewerVersion`;
///  - the hidden text field "FunctionCall" has a validate action that applies a
///    value "display,<field name>,<display value>" to that field's `display`
///    and ignores any other value.
class TestForms {
public:
    enum Kind {
        /// Three pages: page 1 portrait, page 2 landscape, page 3 portrait.
        /// Fields in order:
        ///  page 1: "Name" (text, empty), "Bemerkung" (multi-line text, empty),
        ///          "Zustimmung" (check box, export value "Ja", off),
        ///          "Zahlart" (radio group of three widgets with the export values
        ///          "Bar", "Karte", "Rechnung", none selected),
        ///          "Land" (combo box: "Deutschland", "Österreich", "Schweiz"; value "Deutschland"),
        ///          "Anlagen" (list box: "Ausweis", "Vollmacht", "Rechnung"; nothing selected),
        ///          "Senden" (push button; its mouse-up script sets "Bemerkung" to "Senden gedrückt"),
        ///          "Kundennummer" (read-only text, "K-4711"),
        ///          "Intern" (hidden text, "geheim"),
        ///          "Entwurf" (text shown but not printed, "ENTWURF"),
        ///          "Betrag" (text with the fill colour RGB 1, 1, 0.6; empty),
        ///          "_Hilfsfeld" (text, "intern"),
        ///          "FunctionCall" (hidden text, empty, see above);
        ///  page 2: "Datum" (text, empty), "Ort" (text, empty);
        ///  page 3: "Anzahl" (text, empty), "Einzelpreis" (text, empty),
        ///          "Gesamt" (read-only text calculated as Anzahl × Einzelpreis
        ///          when both are numbers, else empty; in the calculation order).
        /// 18 fields.
        FullForm,
        /// One portrait page: "Vorname", "Nachname" (texts, empty), "Ledig"
        /// (check box, export value "Ja"), "FunctionCall" (hidden). 4 fields.
        OnePage,
        /// Ten portrait pages with two texts each, "Feld<page>a" and
        /// "Feld<page>b" (page counted from 1), then "FunctionCall" on page 1
        /// after "Feld1b". 21 fields.
        TenPages,
        /// Like OnePage, but `FlattenEnabled()` and `PDFOutputEnabled()` return false.
        NotAllowed,
        /// A form as other programs save it: appearance streams present for every
        /// widget and `/NeedAppearances` false. One portrait page: "Firma" (text
        /// "Müller & Söhne €"), "Strasse" (text "Hauptstraße 1"), "Kunde"
        /// (check box, export value "Ja", on), "Versand" (radio "Post", "Abholung";
        /// "Abholung" selected), "Notiz" (multi-line text, empty), "Stempel"
        /// (text "GEPRÜFT", printed but not shown), "FunctionCall" (hidden).
        /// 7 fields. Same form functions as the others.
        WithAppearances,
        /// Two portrait pages of plain text, no fields, no scripts.
        Plain,

        // Forms as other programs write them, the smallest that shows each
        // difference. Unless said otherwise: one page, the form functions, "Vorname"
        // (text), "Bemerkung" (multi-line text), "Ledig" (check box, "Ja").

        /// The form has no default resources (/DR).
        NoResources,
        /// The default resources lack the font the fields' appearance names.
        ResourcesWithoutDaFont,
        /// The editable combo boxes "Stadt" (value "Berlin") and "Ort"
        /// (value "Berlin"), options "Berlin", "Hamburg", "München".
        EditableCombo,
        /// Two pages; "Name" (text "alt", two widgets on page 1, one on page 2),
        /// "Anrede" (combo "Frau", "Herr", "Divers"; value "Frau"; one widget per page).
        MultiWidget,
        /// The form's Helvetica names no encoding (the standard one applies).
        FontWithoutEncoding,
        /// "Notiz" (multi-line text) whose appearance names a font the form does not have.
        MultilineUnknownFont,
        /// The texts' appearance names "Arial", a composite font (Identity-H)
        /// whose ToUnicode map reaches printable ASCII only, as a subset
        /// another program embedded: no umlaut, no €, no line break.
        CompositeFontSubset,
        /// The texts have default resources of their own, which the rendering
        /// library looks in first; their "Helv" names no encoding.
        FieldResources,
        /// "Vorwahl" (combo "010", "030", "0800"; value "010"), "Rueckruf"
        /// (check box, on-state "Ja bitte"), "Groesse" (radio "Größe M",
        /// "Größe L", "1"; none on): names written with #xx escapes.
        ExactNames,
        /// 700 text fields "Feld001".."Feld700", 35 per page on 20 pages, with
        /// the form functions.
        ManyFields,
        /// The small form plus the signature field "Unterschrift", signed with
        /// a certificate made for the run (needs openssl; empty bytes without it).
        Signed,
        /// Signed written with object streams and a cross-reference stream,
        /// as newer programs write.
        SignedObjectStreams,
        /// The small form with an XFA packet beside its fields.
        Hybrid,
        /// Two pages, an XFA packet and a form with no fields.
        PureXfa,
        /// The small form, encrypted (AES-256) with an empty user password.
        EncryptedEmptyPassword,
        /// The small form, encrypted with the user password "geheim".
        PasswordProtected,
        /// OnePage with a document script that flattens in an endless loop
        /// and swallows every error.
        FlattenLoop,
        /// OnePage whose `FlattenDoc()` returns without flattening, as a form
        /// that refuses it does: the fields stay.
        FlattenIgnored,
        /// 700 fields over 10 pages, 70 per page in two columns, cycling text
        /// ("Text<n>"), check box ("Haken<n>", export value "Ja") and combo box
        /// ("Wahl<n>": "eins", "zwei", "drei"), with the form functions.
        DataFields,
        /// Fields drawn in different fonts, sizes and borders. One portrait page:
        /// "Klein" (text, Helvetica 8 pt, border 1), "Gross" (text, Times-Roman
        /// 14 pt, border 3), "Auto" (text 300 × 24 pt, Helvetica sized to fit
        /// (0), border 2), "Breit" (text, Courier 11 pt, beveled border 1),
        /// "Randlos" (text, Helvetica 10 pt, no border colour), "Notizen"
        /// (multi-line text, Courier 11 pt), "Auswahl" (combo "rot", "grün",
        /// "blau"; value "rot"; Helvetica-Bold 12 pt), "Liste" (list box "eins",
        /// "zwei", "drei"; Times-Roman 9 pt). Every field empty unless said.
        FieldLooks,
        /// OnePage with the print marks of a paid form: "Probedruck" (text
        /// "PROBEDRUCK", printed but not shown) and "N" (hidden text). 6 fields.
        Watermarked,
        /// A German order form, the standard form-script functions in its
        /// actions. Page 1: "Bestelldatum" (date "dd.mm.yyyy"), then per line
        /// 1 and 2 "Menge.<n>" (whole number, German notation, 0..1000),
        /// "Preis.<n>" (amount as "1.234,50 €"), "Betrag.<n>" (read-only,
        /// Menge × Preis, amount); page 2: "Summe" (read-only, the sum of the
        /// group "Betrag", amount), "FunctionCall". Calculation order
        /// Betrag.1, Betrag.2, Summe. 9 fields, all empty.
        OrderForm,
        /// OrderForm with `/NeedAppearances` true.
        OrderFormNeedAppearances,
        /// ManyFields whose 700 fields all format and take amounts
        /// ("1234.5", shown "1.234,50 €"); "Feld700" is empty and calculated
        /// as the sum of the other 699.
        CalculatedFields,
        /// "Eingabe" (text, empty), then "Ergebnis01" to "Ergebnis60" on two
        /// pages, each calculated by a script that never ends, all in the
        /// calculation order, and "FunctionCall": a form whose every
        /// calculation hangs. 62 fields.
        LoopingCalculations,
        /// LoopingCalculations whose every calculation waits 1.9 s and then
        /// gives 1: each alone stays below the 2 s a script may take, the
        /// sixty of one change together take almost two minutes.
        SlowCalculations,

        // More forms as other programs write them (see above).

        /// As an office suite exports a form: the form's default appearance
        /// and "Vorname" use "F1", a TrueType font the file does not embed,
        /// marked symbolic, with an encoding of its own (Differences without
        /// a base encoding); "Bemerkung"'s appearance names no font at all
        /// ("0.298 0.298 0.298 rg"). The form asks for appearances made from
        /// the values.
        OfficeFonts,
        /// The form's "Helv" is Helvetica with a Differences encoding in the
        /// manner of PDFDocEncoding; the form asks for appearances made from
        /// the values.
        DifferencesEncoding,
        /// The same Differences over WinAnsiEncoding as base encoding; the
        /// form keeps its own appearances, and "Vorname"'s appearance string
        /// names no font (the form's "Helv" applies).
        DifferencesOverWinAnsi,
        /// "Auswahl" (radio "kein Eintrag", "非常", "Ja"; "kein Eintrag" on)
        /// and "Hinweis" (check box, on-state "trifft zu", on): names with
        /// blanks and UTF-8 bytes, written as #xx escapes, in /V and /AS as
        /// well; "Größe" (radio "Größe M" (on), "Größe L"), its state names
        /// in Windows-1252 bytes; "Zahlung" (radio "Überweisung",
        /// "Lastschrift (SEPA)" (on), "bar") and "AGB" (check box
        /// "gelesen & akzeptiert", off), their states named by number and
        /// their export values in /Opt.
        EscapedNames,
        /// "Wahl😀" (list box "eins", "zwei", "drei", "vier"; value "eins",
        /// also as the selected index /I), one field with four widgets, and
        /// "Vorname".
        ListBoxFourWidgets,
        /// "Vorname", "Stadt" (editable combo "Berlin", "Hamburg",
        /// "München"; value "Berlin", also as the selected index /I) and
        /// "Ort" (the same with two widgets).
        EditableComboTwoWidgets,
        /// "Auswahl" (radio "kein Eintrag" (on), "非二进制", "divers") and
        /// "Hinweis" (check box "trifft zu", on), their names escaped twice
        /// by their producer ("/kein#2320Eintrag"), in /V and /AS as well.
        EscapedTwiceNames,
        /// The small form whose text fields have two widgets each, every
        /// widget with a default appearance of its own that names
        /// "Helvetica", the standard font naming no encoding.
        WidgetAppearances,
        /// The small form whose text fields have two widgets each, every
        /// widget with default resources of its own whose "Helv" names no
        /// encoding.
        WidgetResources,
        /// "Person.Vorname" (text) and "Person.Bemerkung" (multi-line text),
        /// below "Person" through a node without a name, their appearance
        /// naming "Helvetica" (no encoding), and "Ledig".
        UnnamedNode,
        /// The small form and "PLZ", a text 45 × 14 pt sized to fit (0);
        /// the form asks for appearances made from the values.
        NarrowAutoSize,
        /// The small form whose texts' appearance names "FormSans", a
        /// TrueType font the form embeds with the glyphs of printable ASCII
        /// only (WinAnsi encoded), as forms embed the font of their printed
        /// text.
        EmbeddedSubset,
        /// EmbeddedSubset whose FormSans has an encoding of its own: the
        /// kept glyphs numbered from 1 in a Differences array, no base
        /// encoding.
        EmbeddedSubsetDifferences,
        /// EmbeddedSubset whose FormSans is a Type 1 font embedded in the
        /// compact format (CFF).
        EmbeddedSubsetCompact,
        /// "Vorname" (text, 20 × 300 pt, its content turned 90°), "Bemerkung"
        /// (multi-line text, 60 × 300 pt, turned 90°), "Kopf" (text turned
        /// 180°), "Nachname" (text, 20 × 300 pt, turned 270°) and "Ledig".
        RotatedWidgets,
        /// The small form on a page shown turned 90°, its widgets' content
        /// turned with it.
        RotatedPage,
        /// The small form whose "Bemerkung" is sized to fit (0), and "PLZ",
        /// a text of 10 combs, sized to fit.
        CombAndAutoSize,
        /// "IBAN" (text "DE12", one widget per character box, four boxes
        /// side by side, no child fields) and "Pruefung" (read-only text
        /// calculated from single boxes: `getField("IBAN.3").value`, then
        /// whether "IBAN.4" is null, joined by "|").
        CharacterBoxes,
        /// NarrowAutoSize whose "PLZ" is a text of 10 combs, as sample
        /// forms lay out a postcode.
        CombNeedAppearances,
        /// EmbeddedSubset whose FormSans program reaches its glyphs through
        /// a Macintosh table of codes (cmap 1,0) only, no Unicode one.
        EmbeddedSubsetMacCmap,
        /// EmbeddedSubset whose FormSans program reaches its glyphs through
        /// a symbol table (cmap 3,0, the codes from U+F000) only.
        EmbeddedSubsetSymbolCmap,
        /// EmbeddedSubset whose FormSans program reaches every character of
        /// Windows-1252, but whose glyphs above ASCII are empty.
        EmbeddedSubsetHollowGlyphs,
        /// "Vorname" in Helvetica (WinAnsi) and "Bemerkung" in Arial (a
        /// TrueType font left to the system, WinAnsi), both fonts with
        /// widths for printable ASCII only.
        AsciiWidths,
        /// The small form whose texts are rich texts, "Alt" as their value
        /// and as their rich value (/RV), with a default style (/DS).
        RichText,
        /// CompositeFontSubset whose "Arial" embeds its program: its
        /// ToUnicode map and CIDToGIDMap reach every character of
        /// Windows-1252, but the glyphs above ASCII are empty, as programs
        /// subset a composite font keeping the glyphs' numbers. Only
        /// "Vorname" is written in it.
        CompositeFontHollowGlyphs,
        /// The texts have no appearance string of their own: the form's
        /// ("/Helv 0 Tf 0 g") applies, and its Helvetica names no encoding.
        FormAppearanceOnly,
        /// The texts inherit their appearance string and default resources
        /// (a Helvetica naming no encoding) from their named parent field
        /// "Person".
        ParentAppearance,
    };

    /// Which table of a TrueType program reaches its glyphs: Unicode (3,1),
    /// the Macintosh codes (1,0), or the symbol codes (3,0) from U+F000 on.
    enum class CharacterMap { Unicode,
                              Macintosh,
                              Symbol };

    /// The PDF bytes of a kind.
    static QByteArray bytes(Kind kind);
    /// TenPages with `count` pages instead of ten (fields "Feld<page>a" and
    /// "Feld<page>b" on each, "FunctionCall" on page 1).
    static QByteArray pagesForm(int count);
    /// A TrueType program with a glyph for each of `characters` and for no
    /// other, reached through `map` (the Macintosh codes as the system's
    /// converter gives them; a character without one gets no glyph).
    static QByteArray trueTypeProgram(const QString& characters, CharacterMap map);
    /// Writes the kind to `path` (folders must exist); false when it cannot.
    static bool write(Kind kind, const QString& path);
    /// The on-state of every widget of every check box and radio group of a
    /// kind, as the user reads it (its export value), by field name.
    static QHash<QString, QStringList> buttonStates(Kind kind);
    /// The field names of a kind, in the viewer's field order.
    static QStringList fieldNames(Kind kind);
    /// Page count of a kind.
    static int pageCount(Kind kind);
    /// A short name of the kind for test names and files ("FullForm", ...).
    static QString name(Kind kind);
};

} // namespace fvtest
