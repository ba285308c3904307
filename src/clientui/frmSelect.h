#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;

/// A small choice window: a header, a message, icon pictures and a row of
/// buttons. A click on a button keeps its index and hides the window; Button
/// returns the kept index. Nothing shows it yet; the main window unloads it.
class frmSelect : public QDialog {
    Q_OBJECT
public:
    explicit frmSelect(QWidget* parent = nullptr, int buttons = 3);

    /// The index of the button clicked last; -1 before any click.
    qint16 Button() const { return m_button; }

    QLabel* lblHead() const { return m_lblHead; }
    QLabel* lblMsg() const { return m_lblMsg; }
    QLabel* imgIcon(int index) const { return m_imgIcon.value(index); }
    QPushButton* Cmd(int index) const { return m_cmd.value(index); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Cmd_Click(int index);

    qint16 m_button = -1;
    bool m_shownAgain = false;
    QLabel* m_lblHead = nullptr;
    QLabel* m_lblMsg = nullptr;
    QList<QLabel*> m_imgIcon;
    QList<QPushButton*> m_cmd;
};
