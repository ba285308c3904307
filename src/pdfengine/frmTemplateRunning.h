#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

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
    /// "Abbrechen", shown only while a run offers it.
    QPushButton* cmdCancel;

    /// Shows the window modeless and keeps it above the others.
    void showOnTop();
    /// The caption over the frame's contents; none while empty.
    void Frame1Caption(const QString& caption);
    QString Frame1Caption() const;
    /// Offers "Abbrechen" for a run that can be given up: the button and
    /// closing the window call `cancel` once. The window then takes the
    /// user's input while the run holds the program (it becomes application
    /// modal, so it is the only window input reaches). Empty takes the offer
    /// back.
    void offerCancel(std::function<void()> cancel);

    void reject() override;

private:
    void cancelAsked();

    std::function<void()> m_cancel;
    QLabel* m_frameCaption = nullptr;
};
