#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;

/// The program's one progress window: a caller shows it modeless around one
/// long operation, sets its text and bar, and closes it at the end. While it
/// is up it shows the busy cursor.
class frmTemplateRunning : public QDialog {
    Q_OBJECT
public:
    explicit frmTemplateRunning(QWidget* parent = nullptr);
    ~frmTemplateRunning() override;

    QFrame* Frame1;
    QProgressBar* pgBar;
    QLabel* lblInfo;

    /// Shows the window modeless and keeps it above the others.
    void showOnTop();
    /// The caption over the frame's contents; none while empty.
    void Frame1Caption(const QString& caption);
    QString Frame1Caption() const;

private:
    QLabel* m_frameCaption = nullptr;
};
