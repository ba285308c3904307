#pragma once

#include "startup/MainWindowRoles.h"

class QMBPdf;

namespace MainWindow {

/// The main window's form engine, for the form engine's own windows (print,
/// PDF output, templates) and the wiring above them.
class FormEngine {
public:
    static constexpr const char* kRoleName = "FormEngine";
    class Nothing;
    virtual ~FormEngine() = default;

    /// The window's one form engine; null while there is none.
    virtual QMBPdf* PDFqmb() = 0;
};

/// What the role answers while nobody registered it (see `startup/MainWindowRoles.h`).
class FormEngine::Nothing final : public FormEngine {
public:
    QMBPdf* PDFqmb() override { return nullptr; }
};

inline FormEngine& formEngine() { return role<FormEngine>(); }

} // namespace MainWindow
