#pragma once

#include "info/LogTexts.h"

#include <QDate>
#include <QDialog>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

/// The activity-log viewer "Logdatei mit Programm- und Benutzeraktivitäten":
/// the log of this PC shown by period and event group as German lines
/// (`LogTexts`). The support window and the about window open it through
/// `frmShowLog::Show`.
///
/// The log may hold hundreds of megabytes, so it is never read whole: a
/// rendering shows the newest part at once and pages older parts in, read
/// backwards from the file, when the view reaches its top (or does not fill
/// yet). The log is what it was at opening: lines written later are not shown.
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
    /// Renders the entries of the period [From, To] of one event group into
    /// the text box anew: the newest part at once, older parts on demand.
    void ShowEntries(int Option, const QDate& From, const QDate& To);
    /// Renders the next older part of the log above what is shown; false
    /// when the rendering has reached the log's first line.
    bool LoadOlder();
    /// Whether the rendering has reached the log's first line.
    bool AllLoaded() const { return m_pageEnd <= m_logStart; }
    /// The text the box shows (what the rendering produced so far).
    QString rtLog_Text() const;
    /// The number of log lines read for the rendering so far.
    qsizetype EntryCount() const { return m_entryCount; }
    /// The log's bytes read for the rendering so far.
    qint64 LoadedBytes() const { return m_logEnd - m_pageEnd; }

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OpenLog();
    void optShow_Click(int index);
    void cmdZeitraum_Click();
    void DatesChanged();
    /// The bytes of the next older page: whole lines ending at `m_pageEnd`.
    bool ReadPage(QByteArray& bytes);
    /// Pages older parts in from the event loop while the view's top shows.
    void ScheduleOlder();

    QFile m_log;
    /// The readable part of the log at opening: [m_logStart, m_logEnd).
    qint64 m_logStart = 0;
    qint64 m_logEnd = 0;
    /// Everything from here to the end is rendered.
    qint64 m_pageEnd = 0;
    qsizetype m_entryCount = 0;
    qsizetype m_shownLines = 0;
    /// The rendering's choice.
    int m_currentOption = 0;
    QDate m_from;
    QDate m_to;
    /// The topmost shown start entry: where a crash note goes should an
    /// older part end with a start left open.
    qsizetype m_topStartPosition = -1;
    /// Whether an end entry is shown above that start (or, without one, at all).
    bool m_topEndBefore = false;
    /// The end entries of the parts rendered so far, for the older parts' starts.
    LogTexts::LaterEnds m_laterEnds;
    /// Changes with every rendering, so a paging step queued for an older one does nothing.
    int m_generation = 0;
    bool m_olderQueued = false;
    bool m_settingPeriod = false;
};
