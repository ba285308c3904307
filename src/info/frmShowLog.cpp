#include "info/frmShowLog.h"

#include "datastore/BinaryRecord.h"
#include "info/LogTexts.h"
#include "platform/Clock.h"
#include "platform/SafeFile.h"
#include "platform/ui/ShowModal.h"
#include "platform/ui/WindowFit.h"
#include "startup/modLog.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

/// The longest log shown; of a larger file only its last part.
constexpr qint64 MaxLogBytes = qint64(256) * 1024 * 1024;

/// One part of the log read and rendered at a time: a few megabytes render
/// in well under a second, and memory follows what the user pages through.
constexpr qint64 PageBytes = qint64(2) * 1024 * 1024;

/// A rendering shows at least this many lines at once (while older parts
/// exist and the time below allows), so a narrow group still shows something.
constexpr qsizetype LinesAtOnce = 1000;
constexpr qint64 RenderAtOnceMs = 300;

const QString CrashNote = QStringLiteral("Vermutlich Programmabbruch, da kein Ende-Log gefunden\n\n");

struct Group {
    const char* caption;
    const char* toolTip;
};

const Group Groups[7] = {
    {"Alles anzeigen", ""},
    {"Käufe, Kontingent", ""},
    {"Downloads von Vorlagen", ""},
    {"Drucke, PDFs (ohne Probedrucke) ", "Nur kostenpflichtige Ausgaben"},
    {"Programmstarts und -ende", ""},
    {"Textbausteine, Formularvorlagen", "Änderung von Pfaden unter Einstellungen"},
    {"Fehler", "Kommunikations- und andere Fehler"},
};

} // namespace

frmShowLog::frmShowLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowLog"));
    setWindowTitle(QStringLiteral("Logdatei mit Programm- und Benutzeraktivitäten"));
    setMinimumSize(640, 420);
    // The log reads best large, though never larger than the screen with the
    // desktop's frame around it.
    resize(platform::boundedToScreen(*this, QRect(QPoint(), QSize(900, 640))).size());

    Label1 = new QLabel(QStringLiteral("Zeitraum: von"), this);
    DTvon = new QDateEdit(this);
    Label2 = new QLabel(QStringLiteral("bis"), this);
    dtBis = new QDateEdit(this);
    for (QDateEdit* picker : {DTvon, dtBis}) {
        picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        picker->setCalendarPopup(true);
        picker->setDate(platform::today());
    }
    cmdZeitraum = new QPushButton(QStringLiteral("Reset Zeitraum"), this);
    cmdZeitraum->setToolTip(QStringLiteral("Verwendet Anfangs- und Enddatum der Logdatei"));
    cmdRefresh = new QPushButton(QStringLiteral("Aktualisieren"), this);

    auto* groups = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(groups);
    for (int i = 0; i < 7; ++i) {
        optShow[i] = new QRadioButton(QString::fromUtf8(Groups[i].caption), groups);
        optShow[i]->setToolTip(QString::fromUtf8(Groups[i].toolTip));
        groupLayout->addWidget(optShow[i]);
        connect(optShow[i], &QRadioButton::clicked, this, [this, i] { optShow_Click(i); });
    }
    groupLayout->addStretch();
    optShow[0]->setChecked(true);

    rtLog = new QPlainTextEdit(this);
    rtLog->setReadOnly(true);
    // The caret shows where the newest entries are, in a box the user only reads.
    rtLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    lblFilename = new QLabel(QStringLiteral("Logfile ..."), this);
    lblFilename->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label3 = new QLabel(QStringLiteral("Einige ältere Aktivitäten wurden erst in neueren Programmversionen in der "
                                       "Logdatei erfasst und können deshalb nicht angezeigt werden."),
                        this);
    Label3->setWordWrap(true);

    auto* period = new QHBoxLayout;
    period->addWidget(Label1);
    period->addWidget(DTvon);
    period->addWidget(Label2);
    period->addWidget(dtBis);
    period->addWidget(cmdZeitraum);
    period->addStretch();
    period->addWidget(cmdRefresh);

    auto* middle = new QHBoxLayout;
    middle->addWidget(groups);
    middle->addWidget(rtLog, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(period);
    layout->addLayout(middle, 1);
    layout->addWidget(lblFilename);
    layout->addWidget(Label3);

    connect(cmdRefresh, &QPushButton::clicked, this, [this] { optShow_Click(m_currentOption); });
    connect(cmdZeitraum, &QPushButton::clicked, this, [this] { cmdZeitraum_Click(); });
    connect(DTvon, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
    connect(dtBis, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });

    rtLog->setUndoRedoEnabled(false);
    connect(rtLog->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ScheduleOlder(); });

    lblFilename->setText(modLog::LogFile());
    OpenLog();
    InitPeriod();
    optShow_Click(m_currentOption);
}

frmShowLog::~frmShowLog() = default;

void frmShowLog::Show(QWidget* parent)
{
    frmShowLog viewer(parent);
    platform::execModal(viewer);
}

QString frmShowLog::rtLog_Text() const
{
    return rtLog->toPlainText();
}

void frmShowLog::OpenLog()
{
    // The handle stays open: a log replaced meanwhile is still read as it was.
    // A link or a pipe in the log's place is not read: nothing waits on it.
    if (!platform::SafeFile::open(m_log, modLog::LogFile(), QIODevice::ReadOnly))
        return;
    m_logEnd = m_log.size();
    m_logStart = 0;
    if (m_logEnd > MaxLogBytes) {
        m_log.seek(m_logEnd - MaxLogBytes);
        m_log.readLine(); // a cut line is no entry
        m_logStart = m_log.pos();
    }
    m_pageEnd = m_logEnd;
}

bool frmShowLog::ReadPage(QByteArray& bytes)
{
    bytes.clear();
    if (m_pageEnd <= m_logStart || !m_log.isOpen())
        return false;
    qint64 begin = std::max(m_logStart, m_pageEnd - PageBytes);
    for (;;) {
        if (!m_log.seek(begin)) {
            m_pageEnd = m_logStart;
            return false;
        }
        bytes = m_log.read(m_pageEnd - begin);
        if (bytes.size() != m_pageEnd - begin) {
            // The file shrank under us: what is shown stays, nothing older comes.
            bytes.clear();
            m_pageEnd = m_logStart;
            return false;
        }
        if (begin == m_logStart)
            break;
        // The part's first line may have begun in the part before it.
        const qsizetype lineEnd = bytes.indexOf('\n');
        if (lineEnd >= 0) {
            bytes.remove(0, lineEnd + 1);
            begin += lineEnd + 1;
            break;
        }
        begin = std::max(m_logStart, begin - PageBytes); // a line longer than a part
    }
    m_pageEnd = begin;
    return true;
}

void frmShowLog::InitPeriod()
{
    m_settingPeriod = true;
    if (m_log.isOpen() && m_logEnd > m_logStart && m_log.seek(m_logStart)) {
        QByteArray line = m_log.readLine(std::min<qint64>(m_logEnd - m_logStart, 64 * 1024) + 1);
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QString first = BinaryRecord::fromAnsi(line);
        const LogTexts::Fields fields = LogTexts::SplitEntry(first);
        if (fields.size() > 1) {
            if (const auto day = LogTexts::EntryDate(fields.at(1)))
                DTvon->setDate(*day);
        }
    }
    dtBis->setDate(platform::today());
    m_settingPeriod = false;
}

void frmShowLog::ShowEntries(int Option, const QDate& From, const QDate& To)
{
    cmdRefresh->setEnabled(false);
    ++m_generation;
    m_currentOption = Option;
    m_from = From;
    m_to = To;
    m_pageEnd = m_logEnd;
    m_entryCount = 0;
    m_shownLines = 0;
    m_topStartPosition = -1;
    m_topEndBefore = false;
    m_laterEnds.Clear();
    rtLog->clear();
    QElapsedTimer timer;
    timer.start();
    do {
        LoadOlder();
    } while (!AllLoaded() && m_shownLines < LinesAtOnce && timer.elapsed() < RenderAtOnceMs);
    rtLog->moveCursor(QTextCursor::End);
    rtLog->ensureCursorVisible();
    cmdRefresh->setEnabled(true);
    ScheduleOlder();
}

bool frmShowLog::LoadOlder()
{
    QByteArray bytes;
    if (!ReadPage(bytes))
        return false;
    const QString text = BinaryRecord::fromAnsi(bytes);
    bytes = QByteArray();
    const QStringView view = text;

    // A start's note depends on the lines after it (whether its run's end
    // follows), so the part renders without notes first, noting its start
    // and end entries, and the notes go in after it: no second pass over
    // the part's lines.
    struct RunEntry {
        QStringView line;
        double code;
        bool taken;        ///< within the period and the group
        qsizetype shownAt; ///< where its line begins in `display`; -1 when not shown
    };
    std::vector<RunEntry> runEntries;
    QString display;
    display.reserve(text.size());
    LogTexts::Fields fields;
    fields.reserve(16);
    qsizetype start = 0;
    while (start < view.size()) {
        qsizetype end = view.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = view.size();
        qsizetype stop = end;
        if (stop > start && view.at(stop - 1) == QLatin1Char('\r'))
            --stop;
        const QStringView entry = view.sliced(start, stop - start);
        start = end + 1;
        ++m_entryCount;
        LogTexts::SplitEntry(entry, fields);
        const double code = LogTexts::EntryCode(fields.at(0));
        const bool runEntry = code == 1.0 || code == 2.0;
        if (runEntry)
            runEntries.push_back({entry, code, false, -1});
        if (fields.size() < 2)
            continue;
        const auto day = LogTexts::EntryDate(fields.at(1));
        if (!day || *day < m_from || *day > m_to)
            continue;
        if (!LogTexts::InGroup(m_currentOption, code))
            continue;
        if (runEntry)
            runEntries.back().taken = true;
        const qsizetype lineStart = display.size();
        LogTexts::RunState withoutNote;
        if (!LogTexts::AppendEntryText(display, fields, withoutNote))
            continue;
        if (runEntry)
            runEntries.back().shownAt = lineStart;
        // The start and end entries carry line breaks of their own.
        if (display.indexOf(QLatin1Char('\r'), lineStart) >= 0)
            display.replace(lineStart, display.size() - lineStart,
                            QStringView(display).sliced(lineStart).toString().replace(QStringLiteral("\r\n"),
                                                                                      QStringLiteral("\n")));
        display += QLatin1Char('\n');
        ++m_shownLines;
    }

    // How each start's run ended: the newer parts' ends are taken already,
    // this part's are taken last to first.
    std::vector<LogTexts::RunEnd> runEnds(runEntries.size());
    for (size_t i = runEntries.size(); i-- > 0;) {
        LogTexts::SplitEntry(runEntries[i].line, fields);
        runEnds[i] = m_laterEnds.Take(fields);
    }
    LogTexts::RunState runs;
    std::vector<qsizetype> notes; // where in `display`, in order
    // This part's first shown start, where its line begins, and whether a
    // shown end comes before it (or anywhere in the part, without a start).
    qsizetype partStartPosition = -1;
    bool partEndBeforeStart = false;
    for (size_t i = 0; i < runEntries.size(); ++i) {
        const RunEntry& run = runEntries[i];
        if (!run.taken)
            continue;
        if (run.code == 1.0 && run.shownAt >= 0 && runs.CrashBefore())
            notes.push_back(run.shownAt);
        runs.Take(run.code, runEnds[i]);
        if (run.shownAt >= 0 && partStartPosition < 0) {
            if (run.code == 1.0)
                partStartPosition = run.shownAt;
            else
                partEndBeforeStart = true;
        }
    }
    if (!notes.empty()) {
        QString noted;
        noted.reserve(display.size() + qsizetype(notes.size()) * CrashNote.size());
        qsizetype from = 0;
        for (const qsizetype at : notes) {
            noted += QStringView(display).sliced(from, at - from);
            noted += CrashNote;
            from = at;
        }
        noted += QStringView(display).sliced(from);
        // Notes stand before shown starts only, so none before the part's first.
        display = std::move(noted);
    }

    QScrollBar* bar = rtLog->verticalScrollBar();
    const int blocksBefore = rtLog->document()->blockCount();
    const int valueBefore = bar->value();
    const bool wasEmpty = rtLog->document()->isEmpty();
    QTextCursor cursor(rtLog->document());
    // The first start shown after this part (which goes above it) is judged
    // as one rendering of both would judge it: the ends shown between them first.
    if (m_topStartPosition >= 0) {
        if (m_topEndBefore)
            runs.Take(2.0, LogTexts::RunEnd::Unknown);
        if (runs.CrashBefore()) {
            cursor.setPosition(int(m_topStartPosition));
            cursor.insertText(CrashNote);
        }
    }
    if (partStartPosition >= 0) {
        m_topStartPosition = partStartPosition;
        m_topEndBefore = partEndBeforeStart;
    } else {
        if (m_topStartPosition >= 0)
            m_topStartPosition += display.size();
        m_topEndBefore = m_topEndBefore || partEndBeforeStart;
    }
    if (!display.isEmpty()) {
        if (wasEmpty) {
            rtLog->setPlainText(display);
        } else {
            cursor.movePosition(QTextCursor::Start);
            cursor.insertText(display);
            // What the user looked at stays in view.
            bar->setValue(valueBefore + rtLog->document()->blockCount() - blocksBefore);
        }
    }
    return !AllLoaded();
}

void frmShowLog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once laid out, the view knows whether its top shows.
    QTimer::singleShot(0, this, [this] { ScheduleOlder(); });
}

void frmShowLog::ScheduleOlder()
{
    // Before the view is laid out its top always seems to show.
    if (m_olderQueued || AllLoaded() || !rtLog->isVisible())
        return;
    QScrollBar* bar = rtLog->verticalScrollBar();
    if (bar->value() > bar->minimum())
        return;
    m_olderQueued = true;
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        m_olderQueued = false;
        if (generation == m_generation)
            LoadOlder();
        ScheduleOlder();
    });
}

void frmShowLog::optShow_Click(int index)
{
    m_currentOption = index;
    if (index >= 0 && index < int(optShow.size()) && !optShow[index]->isChecked())
        optShow[index]->setChecked(true);
    ShowEntries(index, DTvon->date(), dtBis->date());
    cmdRefresh->setEnabled(true);
}

void frmShowLog::cmdZeitraum_Click()
{
    InitPeriod();
    ShowEntries(m_currentOption, DTvon->date(), dtBis->date());
    cmdRefresh->setFocus();
}

void frmShowLog::DatesChanged()
{
    if (m_settingPeriod)
        return;
    cmdRefresh->setFocus();
    ShowEntries(m_currentOption, DTvon->date(), dtBis->date());
}
