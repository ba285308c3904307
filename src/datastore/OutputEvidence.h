#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

/// What a form's booking names: a paid print or PDF output books its copies
/// together with its own id in the form's record of the list (the record's
/// third reserved text), and a transfer between the quota and this PC with a
/// mark of its own (see TransferRecords), so whether a record left behind by a
/// run that ended was booked is told by that record alone, never by what a
/// later booking of the same form did. The text holds "FVA:" and the ids in
/// hexadecimal, separated by commas.
///
/// An id stays named while a record of the outputs' or the transfers' store
/// names it, or a settled entry of them (its run may still look): a naming
/// drops the ids nothing on file names any more (the stores' files as they
/// are now; a record is on file before its booking and resolved only while
/// still on file). While a store cannot be read every id is kept, and so is
/// an id made before a store was last made anew over a lost file: its record
/// may have gone with that file, and its run may still put it back.
namespace OutputEvidence {

/// |text| naming |id| too, without the ids no record on file names.
QString withOutput(const QString& text, quint64 id);

/// Whether |text| names the output |id|.
bool names(const QString& text, quint64 id);

/// The ids two programs of one data folder named: those of |fresh| (the
/// file as it is now) less those this program dropped from |base|, and those
/// this program added to |base| in |mine|.
QString merged(const QString& base, const QString& mine, const QString& fresh);

/// What is named on file: the ids, and the time (ms since 1970) before which
/// an id was made that is kept all the same (0: none).
struct Live {
    QSet<quint64> ids;
    qint64 keepMadeBeforeMs = 0;
};
/// What the stores name on file; nothing when a store could not be read.
using LiveIds = std::function<std::optional<Live>()>;

/// When the record |named| names was made (ms since 1970), read from the id
/// itself: an output's id and a transfer's hold it in their upper bits; an
/// output's settlement is its complement, a transfer's marks set the top bits.
qint64 madeMs(quint64 named);
/// Where `withOutput` learns the ids still named (the stores set it; tests
/// may replace it). Unset, every id is kept.
void setLiveIds(LiveIds live);

} // namespace OutputEvidence
