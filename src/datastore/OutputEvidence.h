#pragma once

#include <QString>

/// What a form's booking names: a paid print or PDF output books its copies
/// together with its own id in the form's record of the list (the record's
/// third reserved text), and a transfer between the quota and this PC with a
/// mark of its own (see TransferRecords), so whether a record left behind by a
/// run that ended was booked is told by that record alone, never by what a
/// later booking of the same form did. The text holds "FVA:" and the ids in
/// hexadecimal, separated by commas.
///
/// A booking is remembered where it was made: an id stays named until
/// `kMostNamed` later namings of the same form push it out, the oldest first,
/// never because no record on file names it any more (a store's file may be
/// put back older, and a record resurrected with it must still be found
/// booked). The text then also holds, as "~" and a hexadecimal time, the
/// latest time an id pushed out was made: a record made no later than that
/// may have been named and pushed out, so its absence proves nothing
/// (`absenceProves`). Programs before this bound read the "~" part as no id.
namespace OutputEvidence {

/// The most ids one form's record names.
constexpr int kMostNamed = 64;

/// |text| naming |id| too, as its newest; past kMostNamed the oldest go.
QString withOutput(const QString& text, quint64 id);

/// Whether |text| names the output |id|.
bool names(const QString& text, quint64 id);

/// Whether |text| not naming |id| proves that it was never named: false when
/// it names it, or when an id made as late as |id| or later was pushed out.
bool absenceProves(const QString& text, quint64 id);

/// The ids two programs of one data folder named: those of |fresh| (the
/// file as it is now) less those this program dropped from |base|, and those
/// this program added to |base| in |mine|; the bound kept.
QString merged(const QString& base, const QString& mine, const QString& fresh);

/// When the record |named| names was made (ms since 1970), read from the id
/// itself: an output's id and a transfer's hold it in their upper bits; an
/// output's settlement is its complement, a transfer's marks set the top bits.
qint64 madeMs(quint64 named);

} // namespace OutputEvidence
