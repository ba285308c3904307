#pragma once

#include "datastore/FormFileRecords.h"

#include <QString>

/// What the main window shows: the one answer to which document is open, what
/// an output of it costs and which copies it books. The window replaces it
/// whole whenever a document is shown or closed (`mdfMain::ShowDocument`), so
/// nothing of an earlier document lingers in it.
struct ShownDocument {
    enum class Kind {
        Nothing,
        /// A form of the forms folder, chosen in the forms list.
        StockForm,
        /// A form file opened from disk (a user's saved form or a copy).
        OwnForm,
        /// A PDF file without a form header.
        PlainPdf,
        /// The program's manual.
        Manual,
    };

    Kind kind = Kind::Nothing;
    /// The form's header; empty for a plain PDF, the manual and nothing.
    FormFileHeader header;
    /// The file the viewer opened ("" when nothing is shown).
    QString file;
    /// The counted copy of the form: its absolute form ID; -1 when no form is shown.
    qint32 formId = -1;
    /// The "Probedruck" mark of this document could not be set back after an
    /// output: nothing of it goes out until a try sets the mark again. A
    /// document shown anew brings its marks as its file has them.
    bool probedruckOwed = false;

    bool isForm() const { return kind == Kind::StockForm || kind == Kind::OwnForm; }
    /// Whether an output of it books a paid copy: a form with a price. A plain
    /// PDF, the manual and a form of price 0 go out free; nothing shown
    /// outputs nothing.
    bool paid() const { return isForm() && header.Price != 0; }
    bool free() const { return kind != Kind::Nothing && !paid(); }
    /// Copies a paid print may have: the header's limit, one for the manual,
    /// none otherwise.
    qint32 copiesPerPrint() const
    {
        if (kind == Kind::Manual)
            return 1;
        return isForm() ? header.MaxCount : 0;
    }
};
