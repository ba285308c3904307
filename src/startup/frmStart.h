#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

/// The splash window: the issuer's two logos, the version and one progress
/// line, in the lower right corner of the screen, above every other window,
/// while the program starts and again while it ends. Frameless; a click on it
/// does nothing. When it is still open after the abort delay (one minute) it
/// offers "Abbrechen", which ends the program at once. It stays on top only
/// while no dialog is open: a dialog the start opens (a question, the
/// registration, the login) hides it until the last dialog closes.
class frmStart : public QWidget {
    Q_OBJECT

public:
    /// Loads the window when needed and shows it (modeless, on top).
    static frmStart* Show();
    /// The loaded window; null when none is.
    static frmStart* Instance();
    /// Writes the progress line (loading the window when needed) and lets
    /// pending window messages run once, so it repaints while the caller works.
    static void StartText(const QString& text);
    /// Closes and deletes the window; nothing when none is loaded.
    static void Unload();
    /// The delay before the abort button shows (60000 ms; tests shorten it).
    static void setAbortDelay(int milliseconds);

    QLabel* lblStartInfo() const { return m_startInfo; }
    QLabel* lblVersion() const { return m_version; }
    QPushButton* cmdAbort() const { return m_abort; }
    QLabel* imglogo(int index) const { return index == 0 ? m_logo0 : m_logo1; }
    /// Frame colour as drawn (configuration item 45).
    QColor frameColour() const { return m_frame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit frmStart(QWidget* parent = nullptr);
    void Form_Load();
    void placeLogos();
    bool dialogOpen() const;

    QLabel* m_logo0 = nullptr;
    QLabel* m_logo1 = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_startInfo = nullptr;
    QPushButton* m_abort = nullptr;
    QTimer* m_timer = nullptr;
    QColor m_frame;
    bool m_yielded = false;
};
