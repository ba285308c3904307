#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

/// The activity-log viewer "Logdatei mit Programm- und Benutzeraktivitäten":
/// the log of this PC read once when the window is made, shown by period and
/// event group as German lines (`LogTexts`). The support window and the about
/// window open it through `frmShowLog::Show`.
class frmShowLog : public QDialog {
    Q_OBJECT
public:
    explicit frmShowLog(QWidget* parent = nullptr);
    ~frmShowLog() override;

    /// Makes the viewer, shows it modally (through the modal seam) and
    /// destroys it: the one way other windows open it.
    static void Show(QWidget* parent);

    /// From-date = the day of the first entry (kept when that entry has no
    /// readable date), to-date = today.
    void InitPeriod();
    /// Renders the entries of the period [From, To] of one event group into the text box.
    void ShowEntries(int Option, const QDate& From, const QDate& To);
    /// The text the box shows (what a rendering produced).
    QString rtLog_Text() const;
    /// The number of log lines read at opening.
    qsizetype EntryCount() const { return m_entries.size(); }

    std::array<QRadioButton*, 7> optShow{};
    QLabel* Label1 = nullptr;
    QDateEdit* DTvon = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* dtBis = nullptr;
    QPushButton* cmdZeitraum = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPlainTextEdit* rtLog = nullptr;
    QLabel* lblFilename = nullptr;
    QLabel* Label3 = nullptr;

private:
    void ReadLog();
    void optShow_Click(int index);
    void cmdZeitraum_Click();
    void DatesChanged();

    /// The log's text as read, and its lines (views into it).
    QString m_text;
    QList<QStringView> m_entries;
    int m_currentOption = 0;
    bool m_settingPeriod = false;
};
