#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

/// "Systeminformationen": the program's own facts about this system (the
/// lines of the support report, each under a label the user understands) in
/// a read-only window. The support window
/// opens it; no other program is ever started for it.
class frmSystemInfo : public QDialog {
    Q_OBJECT
public:
    explicit frmSystemInfo(QWidget* parent = nullptr);

    /// Makes the window, shows it modally (through the modal seam) and destroys it.
    static void Show(QWidget* parent);

    QPlainTextEdit* txtInfo = nullptr;
    QPushButton* cmdClose = nullptr;
};
