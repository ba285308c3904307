/*
 * Turns the server's form records and this PC's form files into the rows of the forms
 * reconciliation window, and builds the texts those rows and their dialogs show. `build` works in
 * passes: it first filters the server records by issuer and status into rows, then colours them
 * against the first local file of each form. Next it appends rows for forms that exist only on
 * this PC, and finally derives from each colour which boxes may be ticked. The remaining functions
 * are standalone helpers: hand-written number formatting, tool tips and questions, lookups, the
 * purchase allocation and the atomic trace file write.
 */
#include "clientui/FormsRows.h"

#include "platform/Folders.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace FormsRows {

namespace {

// German grouping ("1.234.567") of a non-negative number, written by hand:
// a locale lookup per row costs more than the rest of the row.
void appendGrouped(QString& out, quint64 value)
{
    // A quint64 has at most 20 decimal digits, so 24 places always suffice.
    char digits[24];
    int n = 0;
    // The do-while writes one digit even for 0, so zero prints as "0".
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    // Digits were stored least significant first, so this walks them backwards; a dot follows a
    // digit when a multiple of three digits remain after it, e.g. 1234567 gives dots after i=6 and
    // i=3: "1.234.567".
    for (int i = n - 1; i >= 0; --i) {
        out += QLatin1Char(digits[i]);
        if (i > 0 && i % 3 == 0)
            out += QLatin1Char('.');
    }
}

// Pads to at least two digits, 5 gives "05"; wider numbers such as 123 stay whole.
QString twoDigits(qsizetype n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

const QString LockedTip = QStringLiteral("Formulare müssen in das Kontingent übertragen werden, da gesperrt.");
const QString ChangeTip = QStringLiteral("Klicken für Information über Änderung");

// A box that loses its enabling is also unticked, so no row keeps a tick it may not have.
void applyEnabling(Row& row, qint32 currentFormId)
{
    row.loadEnabled = loadEnabledFor(row.colour);
    row.delEnabled = deleteEnabledFor(row.colour, row.formId, currentFormId);
    if (!row.loadEnabled)
        row.load = false;
    if (!row.delEnabled)
        row.del = false;
}

} // namespace

QString priceText(qint64 price)
{
    // Ten-thousandths to cents, halves away from zero.
    const bool negative = price < 0;
    // Negating the qint64 minimum would overflow, so the magnitude is built in unsigned
    // arithmetic: -5 gives -(-4) = 4, then +1 = 5.
    const quint64 magnitude = negative ? quint64(-(price + 1)) + 1 : quint64(price);
    // Adding 50 before dividing rounds halves up: 125049 gives 1250 cents, 125050 gives 1251,
    // shown as "12,51 € ".
    const quint64 cents = (magnitude + 50) / 100;
    QString out;
    out.reserve(16);
    // An amount that rounds to zero cents shows no sign: -49 gives "0,00 € ".
    if (negative && cents)
        out += QLatin1Char('-');
    appendGrouped(out, cents / 100);
    out += QLatin1Char(',');
    out += QLatin1Char(char('0' + (cents % 100) / 10));
    out += QLatin1Char(char('0' + cents % 10));
    out += QStringLiteral(" € ");
    return out;
}

QString countText(qint32 count)
{
    if (count == 0)
        return QStringLiteral(" ");
    QString out;
    if (count < 0)
        out += QLatin1Char('-');
    // The negation happens in qint64, so the qint32 minimum does not overflow.
    appendGrouped(out, count < 0 ? quint64(-qint64(count)) : quint64(count));
    out += QLatin1Char(' ');
    return out;
}

QString countTip(qint32 count)
{
    // Every count other than 1, including 0 and negatives, takes the plural "Formulare".
    return QString::number(count) + QStringLiteral(" Formular") + (count != 1 ? QStringLiteral("e") : QString())
        + QStringLiteral(" auf dem Client verfügbar");
}

QString loadTip(const Row& row)
{
    // Local-only rows have recordIndex -1 and no server article, so they get no tip.
    if (row.recordIndex < 0)
        return QString();
    return QStringLiteral("Markieren Sie hier den Artikel \"") + row.article
        + QStringLiteral("\", wenn Sie ihn vom Formularserver laden möchten.");
}

QString traceCode(qint32 colour)
{
    switch (colour) {
    case Green:
        return QStringLiteral("LG");
    case DarkRed:
        return QStringLiteral("DR");
    case Grey:
        return QStringLiteral("BK");
    case LightRed:
        return QStringLiteral("LR");
    case LightBlue:
        return QStringLiteral("LB");
    default:
        return QStringLiteral("??");
    }
}

QString statusSentence(qint32 colour)
{
    switch (colour) {
    case Green:
        return QStringLiteral("Der Artikel ist auf dem aktuellem Stand");
    case DarkRed:
        return QStringLiteral("Der Artikel ist nicht mehr lieferbar. Er kann gelöscht werden.");
    case Grey:
        return QStringLiteral("Der Artikel ist zur Zeit nicht lieferbar. Er kann jetzt oder nach dem Aufbrauchen "
                              "gelöscht werden.");
    case LightRed:
        return QStringLiteral("Der Artikel kann geladen werden");
    case LightBlue:
        return QStringLiteral("Der Artikel sollte aktualisiert werden!");
    default:
        return QString();
    }
}

bool statusSentenceRed(qint32 colour)
{
    return colour == Grey || colour == DarkRed;
}

bool loadEnabledFor(qint32 colour)
{
    return colour == LightRed || colour == LightBlue;
}

// LightRed and uncoloured rows can never be deleted; the other colours can, except for the form
// open in the main window.
bool deleteEnabledFor(qint32 colour, qint32 formId, qint32 currentFormId)
{
    switch (colour) {
    case Green:
    case DarkRed:
    case Grey:
    case LightBlue:
        return formId != currentFormId;
    default:
        return false;
    }
}

QString sendToolTip(qint32 load, qint32 del, qint32 quota)
{
    // A count below 1 contributes no text; e.g. (2, 0, 1) gives "2 Formulare werden geladen. 1
    // Formular wird verschoben."
    auto part = [](qint32 c, const QString& verb) {
        if (c < 1)
            return QString();
        return QString::number(c) + QStringLiteral(" Formular") + (c == 1 ? QStringLiteral(" wird") : QStringLiteral("e werden"))
            + verb;
    };
    return part(load, QStringLiteral(" geladen. ")) + part(del, QStringLiteral(" gelöscht."))
        + part(quota, QStringLiteral(" verschoben."));
}

// countCaption is placed directly before "bezahlte", so it must carry its own trailing blank, as
// countText's output does.
QString deleteQuestion(const QString& name, const QString& countCaption, qint32 n)
{
    const bool one = n == 1;
    const QString q = QStringLiteral("\"");
    const QString br = QStringLiteral("\r\n\r\n");
    return QStringLiteral("Sind Sie sicher, dass Sie das Formular ") + q + name + q + QStringLiteral(" löschen möchten?") + br
        + QStringLiteral("Es steh") + (one ? QStringLiteral("t") : QStringLiteral("en"))
        + QStringLiteral(" Ihnen davon immerhin noch ") + countCaption + QStringLiteral("bezahlte")
        + (one ? QStringLiteral("s") : QString()) + QStringLiteral(" Exemplar") + (one ? QString() : QStringLiteral("e"))
        + QStringLiteral(" zur Verfügung.") + br + QStringLiteral("Verschieben Sie diese")
        + (one ? QStringLiteral("s") : QString()) + QStringLiteral(" Formular") + (one ? QString() : QStringLiteral("e"))
        + QStringLiteral(" sicherheitshalber ins Kontingent, Sie können später wieder kostenlos darauf zurückgreifen, ")
        + QStringLiteral("sofern das Formular dann noch auf dem Server verfügbar ist.") + br + QStringLiteral("Sofern ") + q
        + QStringLiteral("Ins Kontingent") + q + QStringLiteral(" zusammen mit ") + q + QStringLiteral("Löschen") + q
        + QStringLiteral(" markiert ist, erfolgt die Verschiebung vor der Löschung.");
}

qint32 existsInList(const QList<Row>& rows, qint32 fid)
{
    // Linear scan returning the first match.
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (rows.at(r).formId == fid)
            return qint32(r);
    }
    return -1;
}

qint32 counterOf(const FormCounterList& list, qint32 fid)
{
    // Only the first record of the form counts; a form with no record gives 0.
    for (const FormCounterRecord& r : list.Items) {
        if (r.FormID == fid)
            return r.PCCount;
    }
    return 0;
}

qint32 allocate(QList<UmsatzRecord>& purchases, qint32 formId, qint32 count)
{
    qint32 remaining = count;
    // Walks from the last purchase back; each takes at most its free copies (computed in qint64),
    // and purchases with none free keep their SaveAnzahl untouched. E.g. count 6 over A (5 bought,
    // 3 in quota) then B (4, 0): B takes 4, A takes 2, returns 0.
    for (qsizetype j = purchases.size() - 1; j >= 0; --j) {
        UmsatzRecord& p = purchases[j];
        if (p.ID_Formular != formId)
            continue;
        const qint64 free = qint64(p.AnzahlKauf) - p.Kontingent;
        if (free <= 0)
            continue;
        if (free >= remaining) {
            p.SaveAnzahl = remaining;
            return 0;
        }
        p.SaveAnzahl = qint32(free);
        remaining -= qint32(free);
    }
    return remaining;
}

Result build(const Input& in)
{
    Result out;
    // Static empty lists let a null input behave as an empty one without a copy.
    static const QList<ServerFormRecord> noForms;
    static const QList<LocalFormEntry> noLocal;
    const QList<ServerFormRecord>& forms = in.forms ? *in.forms : noForms;
    const QList<LocalFormEntry>& local = in.local ? *in.local : noLocal;
    auto printCount = [&](qint32 fid) { return in.printCounts ? in.printCounts->printCount(fid) : 0; };

    if (in.trace)
        out.traceLines << QStringLiteral("Dateien in der Liste:") + QString::number(forms.size());

    out.rows.reserve(forms.size() + local.size());
    // The rows of the server's records.
    for (qsizetype i = 0; i < forms.size(); ++i) {
        const ServerFormRecord& f = forms.at(i);
        // Keeps records of the issuer (any publisher when issuer < 1) whose status is at least 30.
        if (!((in.issuer < 1 || f.PublisherId == in.issuer) && f.Status() >= 30))
            continue;
        Row row;
        row.formId = f.FormId;
        row.recordIndex = qint32(i);
        row.name = f.FormName + QStringLiteral("; ") + f.FormText;
        row.price = priceText(f.Price);
        row.count = printCount(f.FormId);
        row.countText = countText(row.count);
        row.quotaEnabled = row.count > 0;
        row.article = f.FormName;
        if (in.trace)
            out.traceLines << QStringLiteral("Datei ") + twoDigits(out.rows.size()) + QStringLiteral(": ") + row.name;
        out.rows << row;
    }

    // First local file of each form: every later lookup is one hash step.
    QHash<qint32, qsizetype> firstLocal;
    // Iterating backwards lets earlier entries overwrite later ones, so each form ends up mapped
    // to its lowest local index.
    for (qsizetype j = local.size() - 1; j >= 0; --j)
        firstLocal.insert(local.at(j).Header.FormId, j);

    // Pass 1: colours of the server rows. A row of another publisher (or not
    // listed) ends the pass; it and the rows after it stay uncoloured.
    for (Row& row : out.rows) {
        const ServerFormRecord& f = forms.at(row.recordIndex);
        if (std::abs(qint64(f.PublisherId)) != in.selectedPublisher || f.Status() < 30) {
            // That stopping row, if it has paid copies, gets its quota box ticked and locked with
            // the lock notice.
            if (row.count > 0) {
                row.quota = true;
                row.quotaEnabled = false;
                row.quotaCaption = QStringLiteral("verschieben");
                row.nameTip = LockedTip;
            }
            break;
        }
        const auto found = firstLocal.constFind(f.FormId);
        if (found != firstLocal.cend()) {
            const FormFileHeader& l = local.at(*found).Header;
            // Same version: green, unless a no-longer-deliverable date is set; then grey while
            // paid copies remain, else dark red. A different version is light blue only above
            // status 30, otherwise grey.
            if (l.Version == f.Version) {
                if (f.NichtLieferbarAb() != 0)
                    row.colour = printCount(f.FormId) > 0 ? Grey : DarkRed;
                else
                    row.colour = Green;
            } else if (f.Status() > 30) {
                row.colour = LightBlue;
                // The change button appears only when the article information has non-blank text.
                if (!f.ArticleInfo.trimmed().isEmpty()) {
                    row.nameTip = ChangeTip;
                    row.changeButton = true;
                }
            } else {
                row.colour = Grey;
            }
        } else {
            // Not on this PC: below status 50 it is grey, otherwise light red and loadable.
            row.colour = f.Status() < 50 ? Grey : LightRed;
        }
    }

    // Pass 2: the publisher's forms that exist only on this PC.
    QHash<qint32, qsizetype> listed;
    // Maps every listed form to its row, so forms the server lists, and a second local file of the
    // same form (inserted at 599), add no extra row.
    for (qsizetype r = 0; r < out.rows.size(); ++r)
        listed.insert(out.rows.at(r).formId, r);
    for (qsizetype j = 0; j < local.size(); ++j) {
        const FormFileHeader& l = local.at(j).Header;
        if (l.PublisherId != in.selectedPublisher || l.FormId <= 0 || listed.contains(l.FormId))
            continue;
        Row row;
        row.formId = l.FormId;
        row.localIndex = qint32(j);
        row.quotaVisible = false;
        row.name = l.FormName + QStringLiteral(" | ") + l.FormText;
        row.price = priceText(l.Price);
        row.count = printCount(l.FormId);
        // Unlike server rows, the count text is the plain number, so zero shows "0 " rather than a
        // blank.
        row.countText = QString::number(row.count) + QLatin1Char(' ');
        row.colour = row.count > 0 ? Grey : DarkRed;
        listed.insert(row.formId, out.rows.size());
        out.rows << row;
    }
    if (in.trace)
        out.traceLines << QStringLiteral("--------------------");

    // Pass 3: the boxes follow the colour.
    for (qsizetype r = 0; r < out.rows.size(); ++r) {
        Row& row = out.rows[r];
        applyEnabling(row, in.currentFormId);
        if (in.trace)
            out.traceLines << QStringLiteral("Datei ") + twoDigits(r) + QStringLiteral(": Color: ") + traceCode(row.colour)
                    + QStringLiteral("; ") + row.name;
    }
    return out;
}

void writeTrace(const QString& dataPath, const QStringList& lines)
{
    const QString folder = dataPath + QStringLiteral("/Fvl");
    // Without the folder nothing is written.
    if (!platform::Folders::ensureFolder(folder))
        return;
    const QString target = folder + QStringLiteral("/DebugFormload.txt");
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    // A link in the file's place is replaced by the rename, never written through;
    // the new file is the user's alone from its making on.
    platform::AtomicFile file(target, platform::AtomicFile::Sync::No);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.open())
        return;
    // On a short write, cancel leaves any earlier trace file as it was; only commit replaces it.
    if (file.write(bytes) != bytes.size()) {
        file.cancel();
        return;
    }
    file.commit();
}

} // namespace FormsRows
