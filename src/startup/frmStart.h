#pragma once

#include <QString>

/// The splash window. Until the window exists, its progress line goes nowhere.
class frmStart {
public:
    /// Shows a progress line in the splash window (loading it if needed).
    static void StartText(const QString& text);
};
