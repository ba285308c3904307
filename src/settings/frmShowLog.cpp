/*
 * Shows the program's log file in a modal viewer, filtered by a date range and by one of seven
 * entry groups. The constructor reads the whole log once into m_text and splits it into lines in
 * m_entries. InitPeriod then sets the dates from the first entry and today. ShowEntries rebuilds
 * the display from m_entries whenever an option, refresh, reset or date change asks for it.
 * m_currentOption remembers the chosen group, and m_settingPeriod stops the date changes made by
 * InitPeriod from rendering on their own.
 */
#include "settings/frmShowLog.h"

#include "datastore/BinaryRecord.h"
#include "platform/Clock.h"
#include "platform/ui/ShowModal.h"
#include "settings/LogTexts.h"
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
#include <QVBoxLayout>

#include <exception>

namespace {

/// Window messages run at most this often during a long read or rendering,
/// so the window stays alive without paying for an event pass per line.
constexpr qint64 EventIntervalMs = 100;

/// The longest log read whole; a larger file is read from its last part.
constexpr qint64 MaxLogBytes = qint64(256) * 1024 * 1024;

// Caption and tooltip of one group button; its position in Groups is the option number passed on
// to LogTexts::InGroup.
struct Group {
    const char* caption;
    const char* toolTip;
};

// The strings are UTF-8, since the constructor converts them with QString::fromUtf8; an empty
// tooltip leaves the button without one.
const Group Groups[7] = {
    {"Alles anzeigen", ""},
    {"Käufe, Kontingent", ""},
    {"Downloads von Vorlagen", ""},
    {"Drucke, PDFs (ohne Probedrucke) ", "Nur kostenpflichtige Ausgaben"},
    {"Programmstarts und -ende", ""},
    {"Textbausteine, Formularvorlagen", "Änderung von Pfaden unter Einstellungen"},
    {"Fehler", "Kommunikations- und andere Fehler"},
};

// Runs QCoreApplication::processEvents at most once per EventIntervalMs, counted from construction
// or the last run; each long loop makes its own pump and calls maybeRun once per line.
class EventPump {
public:
    EventPump() { m_timer.start(); }
    void maybeRun()
    {
        if (m_timer.elapsed() >= EventIntervalMs) {
            QCoreApplication::processEvents();
            m_timer.restart();
        }
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

frmShowLog::frmShowLog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShowLog"));
    setWindowTitle(QStringLiteral("Logdatei mit Programm- und Benutzeraktivitäten"));
    setMinimumSize(640, 420);
    resize(900, 640);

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
        // i is captured by value, so each button reports its own index.
        connect(optShow[i], &QRadioButton::clicked, this, [this, i] { optShow_Click(i); });
    }
    groupLayout->addStretch();
    // Checking from code emits no clicked signal, so nothing renders here; the last line of the
    // constructor does the first rendering.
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

    // Refresh renders the lines already read again with the current dates; the file is not read
    // anew.
    connect(cmdRefresh, &QPushButton::clicked, this, [this] { optShow_Click(m_currentOption); });
    connect(cmdZeitraum, &QPushButton::clicked, this, [this] { cmdZeitraum_Click(); });
    connect(DTvon, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });
    connect(dtBis, &QDateEdit::dateChanged, this, [this] { DatesChanged(); });

    // Opening: whatever fails leaves its part as it is and the next step runs.
    try {
        lblFilename->setText(modLog::LogFile());
        ReadLog();
    } catch (const std::exception&) {
    }
    try {
        InitPeriod();
    } catch (const std::exception&) {
    }
    // Runs even when reading failed; with no entries the box ends up empty.
    optShow_Click(m_currentOption);
}

frmShowLog::~frmShowLog() = default;

void frmShowLog::Show(QWidget* parent)
{
    // The dialog lives on the stack and is destroyed as soon as execModal returns.
    frmShowLog viewer(parent);
    platform::execModal(viewer);
}

QString frmShowLog::rtLog_Text() const
{
    return rtLog->toPlainText();
}

void frmShowLog::ReadLog()
{
    // Cleared first, so a file that cannot be opened leaves no entries to show.
    m_entries.clear();
    QFile file(modLog::LogFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One read of the whole file: the log grows by a line per event and is
    // read once per opening, so its size bounds the memory; a log beyond the
    // bound is read from its newest part.
    const qint64 size = file.size();
    // Example: a 300 MiB file is read from offset 44 MiB; after the partial line is skipped, a
    // little less than 256 MiB remains.
    if (size > MaxLogBytes) {
        file.seek(size - MaxLogBytes);
        file.readLine(); // a cut line is no entry
    }
    // m_text is a member, so the slices taken from the view below keep a live source.
    m_text = BinaryRecord::fromAnsi(file.read(MaxLogBytes));
    const QStringView text = m_text;
    EventPump pump;
    qsizetype start = 0;
    // Lines end at '\n' with one trailing '\r' dropped, so CRLF and LF files split alike; a last
    // line without a newline is still taken, and a final '\n' adds no empty entry.
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        if (stop > start && text.at(stop - 1) == QLatin1Char('\r'))
            --stop;
        m_entries.append(text.sliced(start, stop - start));
        start = end + 1;
        pump.maybeRun();
    }
}

void frmShowLog::InitPeriod()
{
    // While set, the dateChanged signals raised by the setDate calls below do not render; callers
    // render once afterwards.
    m_settingPeriod = true;
    if (!m_entries.isEmpty()) {
        // Field 1 of the first entry holds its date; if it is missing or unreadable, the start
        // date stays as it was.
        const LogTexts::Fields fields = LogTexts::SplitEntry(m_entries.first());
        if (fields.size() > 1) {
            if (const auto first = LogTexts::EntryDate(fields.at(1)))
                DTvon->setDate(*first);
        }
    }
    dtBis->setDate(platform::today());
    m_settingPeriod = false;
}

void frmShowLog::ShowEntries(int Option, const QDate& From, const QDate& To)
{
    // Disabled while rendering, because the pump can process user input in between.
    cmdRefresh->setEnabled(false);
    QString display;
    display.reserve(m_text.size());
    bool startOpen = false;
    EventPump pump;
    LogTexts::Fields fields;
    // One field list is reused for every line, refilled by this SplitEntry overload, so no list is
    // allocated per entry.
    fields.reserve(16);
    for (const QStringView entry : std::as_const(m_entries)) {
        LogTexts::SplitEntry(entry, fields);
        if (fields.size() < 2)
            continue;
        const auto day = LogTexts::EntryDate(fields.at(1));
        // Both bounds are inclusive; entries without a readable date never show.
        if (!day || *day < From || *day > To)
            continue;
        if (!LogTexts::InGroup(Option, LogTexts::EntryCode(fields.at(0))))
            continue;
        const qsizetype start = display.size();
        // startOpen is carried from entry to entry in file order; an entry for which
        // AppendEntryText returns false gets no line break.
        if (!LogTexts::AppendEntryText(display, fields, startOpen))
            continue;
        // The start and end entries carry line breaks of their own.
        if (display.indexOf(QLatin1Char('\r'), start) >= 0)
            display.replace(start, display.size() - start,
                            QStringView(display).sliced(start).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Every shown entry ends with exactly one line break.
        display += QLatin1Char('\n');
        pump.maybeRun();
    }
    rtLog->setPlainText(display);
    // The newest entries are at the end of the file, so the view is scrolled there.
    rtLog->moveCursor(QTextCursor::End);
    rtLog->ensureCursorVisible();
    cmdRefresh->setEnabled(true);
}

void frmShowLog::optShow_Click(int index)
{
    m_currentOption = index;
    // A user click has already checked the button; this matters for calls from code such as
    // refresh or opening. An out-of-range index is still passed on to ShowEntries.
    if (index >= 0 && index < int(optShow.size()) && !optShow[index]->isChecked())
        optShow[index]->setChecked(true);
    ShowEntries(index, DTvon->date(), dtBis->date());
    cmdRefresh->setEnabled(true);
}

void frmShowLog::cmdZeitraum_Click()
{
    // InitPeriod suppresses its own date signals, so this is the only rendering for the reset.
    InitPeriod();
    ShowEntries(m_currentOption, DTvon->date(), dtBis->date());
    cmdRefresh->setFocus();
}

void frmShowLog::DatesChanged()
{
    // Skips the changes made by InitPeriod; a date edited by the user renders at once with both
    // current dates.
    if (m_settingPeriod)
        return;
    cmdRefresh->setFocus();
    ShowEntries(m_currentOption, DTvon->date(), dtBis->date());
}
