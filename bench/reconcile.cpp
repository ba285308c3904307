// The reconciliation window's rows from a kind-14 answer: 5,000 forms, 5,000
// local form entries, 100 users with 200 counter records each, 2,000 purchases.
// (a) read, sort, rows and the three colour passes into the table model against
//     the reader and sort alone of the same answer; goal at most 2x.
// (b) 10,000 forms against 5,000; goal at most 2.2x.
// (c) resident memory growth at most 32 MiB; (d) the first offscreen paint.
#include "clientui/FormsRows.h"
#include "clientui/FormsTableModel.h"
#include "datastore/StoreTables.h"
#include "datastore/UserRecord.h"
#include "platform/RunObjects.h"
#include "server/ServerRecords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>

namespace {

// Reads the VmRSS line of /proc/self/status, which the kernel gives in kB: "VmRSS:   123456 kB"
// loses its prefix, is trimmed to "123456 kB" and yields 123456. Returns -1 when the file cannot
// be opened or has no such line.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Builds one answer of `forms` records, each ended by ';' with '|' between fields and ids counting
// up from 1000. The second field's number is scattered so the sort has work: with 5,000 forms, i =
// 1 gives 7919 % 5000 = 2919, written "F-02919". The third field cycles 1, 2, 3, and every fourth
// record carries 30 instead of 100.
QString answer(int forms)
{
    QString text;
    for (int i = 0; i < forms; ++i) {
        const int id = 1000 + i;
        text += QStringLiteral("%1|1|F-%2|%3|Formular %2|Information zu %2|12.50|2020-01-01 00:00:00|||"
                               "2020-01-01 00:00:00||1|Seite|Neu  mehr|%4|0|0|0|0|0;")
                    .arg(id)
                    .arg((i * 7919) % forms, 5, 10, QLatin1Char('0'))
                    .arg(1 + i % 3)
                    .arg(i % 4 == 0 ? 30 : 100);
    }
    return text;
}

// Ids are 1000, 1002, ..., always even, and never wrap, since i * 2 stays below count * 2. Against
// answer(5000), whose ids run from 1000 to 5999, the 2,500 ids up to 5998 are listed and the 2,500
// from 6000 on are local only.
QList<LocalFormEntry> localForms(int count)
{
    QList<LocalFormEntry> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        LocalFormEntry e;
        e.Header.FormId = 1000 + (i * 2) % (count * 2); // half listed, half local only
        e.Header.PublisherId = 1;
        e.Header.Version = 1 + i % 2;
        e.Header.FormName = QStringLiteral("L-%1").arg(i);
        e.FilePath = QStringLiteral("/forms/%1.fvf").arg(e.Header.FormId);
        list << e;
    }
    return list;
}

// Users 500 to 599 each get counters for forms 1000, 1025, ..., 5975, with counts 0 to 4 in turn.
// Making 599 current puts that user last, so every lookup in UsersCounts walks all 100 users.
void users()
{
    QList<UserRecord> users;
    for (int u = 0; u < 100; ++u) {
        UserRecord r = UserRecord::empty();
        r.UserID = 500 + u;
        r.FormCounters.Items.clear();
        for (int k = 0; k < 200; ++k) {
            FormCounterRecord c;
            c.FormID = 1000 + k * 25;
            c.PCCount = k % 5;
            r.FormCounters.Items << c;
        }
        users << r;
    }
    StoreTables::SetUsersForTest(users);
    StoreTables::SetCurrentUserID(599);
}

// Sorts a copy of the list; with the seven runs used here it returns the fourth smallest.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

/// Reader and sort alone, in ms.
double readerOnly(const QString& text)
{
    QList<double> runs;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        QList<ServerFormRecord> list;
        ServerRecords::SplitFormDataToArray(text, list);
        runs << t.nsecsElapsed() / 1e6;
    }
    return median(runs);
}

/// What the window does per row: the user's entry, then the record.
class UsersCounts final : public FormsRows::PrintCounts {
public:
    // Called once per row: scans the users for the current one and reads that user's counter for
    // the form, giving 0 when no user matches.
    qint32 printCount(qint32 formId) const override
    {
        for (const UserRecord& u : Users()) {
            if (u.UserID == CurrentUserID())
                return FormsRows::counterOf(u.FormCounters, formId);
        }
        return 0;
    }
};

/// From the answer to the coloured model, in ms.
double toModel(const QString& text, const QList<LocalFormEntry>& local, FormsTableModel& model)
{
    // Every run parses again, so the gap to readerOnly is the cost of building rows and handing
    // them to the model. The model is shared between calls and keeps the last run's rows.
    QList<double> runs;
    const UsersCounts counts;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        QList<ServerFormRecord> list;
        ServerRecords::SplitFormDataToArray(text, list);
        FormsRows::Input in;
        in.forms = &list;
        in.local = &local;
        in.selectedPublisher = 1;
        in.printCounts = &counts;
        model.setRows(FormsRows::build(in).rows);
        runs << t.nsecsElapsed() / 1e6;
    }
    return median(runs);
}

} // namespace

int main(int argc, char** argv)
{
    platform::RunObjects objects;
    // Set before QApplication is built, because the platform plugin is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    users();
    const QString five = answer(5000);
    const QString ten = answer(10000);
    const QList<LocalFormEntry> local = localForms(5000);
    // Two purchases for each of 1,000 forms, ids 1000 to 5995 in steps of 5; i and i + 1000 land
    // on the same form.
    QList<UmsatzRecord> purchases;
    for (int i = 0; i < 2000; ++i) {
        UmsatzRecord p;
        p.ID_Umsatz = i + 1;
        p.ID_Formular = 1000 + (i % 1000) * 5;
        p.AnzahlKauf = 10;
        p.Kontingent = i % 10;
        purchases << p;
    }

    // Taken after the inputs exist, so the growth covers parsing, rows and the model.
    const long before = residentKiB();
    FormsTableModel model;
    const double reader5 = readerOnly(five);
    const double model5 = toModel(five, local, model);
    const double model10 = toModel(ten, local, model);
    QElapsedTimer alloc;
    alloc.start();
    qint32 rest = 0;
    // These are the rows of the 10,000-form answer, which the last toModel left in the model.
    for (const FormsRows::Row& r : model.rows())
        rest += FormsRows::allocate(purchases, r.formId, r.count);
    const double allocMs = alloc.nsecsElapsed() / 1e6;
    const long after = residentKiB();

    QTableView view;
    view.setModel(&model);
    view.setItemDelegateForColumn(FormsTableModel::ColStatus, new StatusCircleDelegate(&view));
    view.resize(900, 600);
    QElapsedTimer paint;
    paint.start();
    view.show();
    (void)view.grab();
    const double paintMs = paint.nsecsElapsed() / 1e6;

    std::printf("reader and sort, 5,000 forms:        %8.2f ms\n", reader5);
    std::printf("answer to coloured model, 5,000:     %8.2f ms  (%.2fx, goal <= 2x)\n", model5, model5 / reader5);
    std::printf("answer to coloured model, 10,000:    %8.2f ms  (%.2fx of 5,000, goal <= 2.2x)\n", model10,
                model10 / model5);
    std::printf("allocation over 2,000 purchases:     %8.2f ms  (rest %d)\n", allocMs, rest);
    std::printf("resident growth:                     %8.1f MiB (goal <= 32)\n", (after - before) / 1024.0);
    std::printf("first offscreen paint, %lld rows:    %8.2f ms\n", static_cast<long long>(model.rows().size()), paintMs);
    // Allocation and paint are only printed, not judged, and main returns 0 either way.
    const bool ok = model5 / reader5 <= 2.0 && model10 / model5 <= 2.2 && (after - before) <= 32 * 1024;
    std::printf("%s\n", ok ? "goals met" : "GOALS MISSED");
    return 0;
}
