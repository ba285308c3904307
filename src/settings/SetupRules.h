#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

/// The settings dialog's rules that need no window: tested as tables, used by
/// `frmSetup`.
namespace SetupRules {

/// The support-information permissions (configuration item 33) as the seven
/// check boxes show them: a text shorter than 9 characters gets ",1" once; a
/// field whose whole number is not 0 checks its box; a box without a field in
/// the text is checked.
std::array<bool, 7> PermissionBoxes(const QString& item33);
/// The seven boxes as item 33 stores them ("1,1,0,...").
QString PermissionText(const std::array<bool, 7>& boxes);

/// The two checked time-out boxes.
enum class Timeout { LoginValidity = 0, WebTimeout = 1 };
/// Whether the whole number a time-out box begins with lies in its range
/// (login validity 0-60 minutes, web time-out 30-600 seconds).
bool TimeoutInRange(Timeout box, const QString& text);
/// The box's message when its number is out of range.
QString TimeoutMessage(Timeout box, const QString& rangeCaption);

/// `AutoFormUpdate` as saved from the two update boxes: "3", "1", "2" or "0".
QString AutoFormUpdateText(bool present, bool fresh);

/// The next check day shown for `days` days from `today`, "dd.mm.yyyy" in fixed digits.
QString CheckDateText(const QDate& today, int days);
/// A stored day "dd.mm.yyyy" (one-digit day and month accepted); none when it is no date.
std::optional<QDate> ReadDay(const QString& text);

/// The header colour pairs of the hidden colour options: program, system, own.
struct ColourPair {
    qint32 back;
    qint32 text;
};
/// Which colour option the stored items 1 and 2 select (the lowest matching
/// option wins; the own option holds the stored pair itself), or none.
/// Missing items compare as 0xFFFFFF and 0.
std::optional<int> SelectedColour(std::optional<qint32> item1, std::optional<qint32> item2);
/// The colour pair of option i with the stored items (for the own option).
ColourPair ColourOf(int option, std::optional<qint32> item1, std::optional<qint32> item2);

} // namespace SetupRules
