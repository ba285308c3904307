#pragma once

#include "startup/MainWindowRoles.h"

class QMBPdf;

namespace MainWindow {

/// The main window's form engine, for the form engine's own windows (print,
/// PDF output, templates) and the wiring above them.
class FormEngine {
public:
    static constexpr const char* kRoleName = "FormEngine";
    virtual ~FormEngine() = default;

    /// The window's one form engine; null while there is none.
    virtual QMBPdf* PDFqmb() { return nullptr; }
};

inline FormEngine& formEngine() { return role<FormEngine>(); }

} // namespace MainWindow
