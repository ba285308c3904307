#pragma once

#include <QString>

/// The outputs a form's booking names: a paid print or PDF output books its
/// copies together with its own id in the form's record of the list (the
/// record's third reserved text), so whether an output left behind by a run
/// that ended was booked is told by that output alone, never by what a later
/// output of the same form did. The text holds "FVA:" and the ids of the
/// latest outputs in hexadecimal, separated by commas.
namespace OutputEvidence {

/// How many of the latest outputs of a form are named.
inline constexpr int Kept = 32;

/// |text| naming |id| too (the oldest dropped beyond Kept).
QString withOutput(const QString& text, quint64 id);

/// Whether |text| names the output |id|.
bool names(const QString& text, quint64 id);

/// The outputs two programs of one data folder named: those of |fresh| (the
/// file as it is now) and those this program added to |base| in |mine|.
QString merged(const QString& base, const QString& mine, const QString& fresh);

} // namespace OutputEvidence
