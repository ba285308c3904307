/*
 * Holds the settings dialog's rules as plain functions over texts, dates and numbers, so each can
 * be checked without a window. PermissionBoxes and PermissionText convert configuration item 33 to
 * and from seven booleans. The time-out, update, check-date and colour functions each turn a
 * stored or typed value into what the dialog shows or saves.
 */
#include "settings/SetupRules.h"

#include "platform/NumberText.h"
#include "platform/RuntimeError.h"

#include <QStringList>

namespace SetupRules {

namespace {

/// The whole number a text begins with; 0 when it has none or it is out of range.
qint32 wholeNumber(const QString& text)
{
    // A RuntimeError from rounding the number to 32 bits makes the field read as 0.
    try {
        return platform::roundToInt32(platform::leadingNumber(text));
    } catch (const platform::RuntimeError&) {
        return 0;
    }
}

// The pair that option 1 gives, and that option 2 falls back on for a missing item.
constexpr qint32 SystemTitleBack = qint32(0x80000002u);
constexpr qint32 SystemTitleText = qint32(0x80000009u);

} // namespace

std::array<bool, 7> PermissionBoxes(const QString& item33)
{
    QString s = item33;
    // Example: "1,0,1" (5 characters) becomes "1,0,1,1", and boxes 5 to 7, having no field, are
    // checked, giving 1,0,1,1,1,1,1.
    if (s.size() < 9)
        s += QStringLiteral(",1");
    const QStringList fields = s.split(QLatin1Char(','));
    std::array<bool, 7> boxes{};
    for (int k = 1; k <= 7; ++k)
        boxes[k - 1] = k > fields.size() || wholeNumber(fields.at(k - 1)) != 0;
    return boxes;
}

QString PermissionText(const std::array<bool, 7>& boxes)
{
    QStringList fields;
    for (const bool box : boxes)
        fields << (box ? QStringLiteral("1") : QStringLiteral("0"));
    return fields.join(QLatin1Char(','));
}

bool TimeoutInRange(Timeout box, const QString& text)
{
    const double v = platform::leadingNumber(text);
    // Only whole numbers reach here (the boxes take digits only).
    if (box == Timeout::LoginValidity)
        return v >= 0 && v <= 60;
    // For the web time-out, "20" fails while "30" and "600" pass.
    return v >= 30 && v <= 600;
}

QString TimeoutMessage(Timeout box, const QString& rangeCaption)
{
    return (box == Timeout::LoginValidity ? QStringLiteral("Ungülige Zeit für Login-Gültigkeitsdauer ")
                                          : QStringLiteral("Ungülige Zeit für Web-Timeout "))
        + rangeCaption;
}

QString AutoFormUpdateText(bool present, bool fresh)
{
    if (present && fresh)
        return QStringLiteral("3");
    if (present)
        return QStringLiteral("1");
    if (fresh)
        return QStringLiteral("2");
    return QStringLiteral("0");
}

QString CheckDateText(const QDate& today, int days)
{
    // Example: 2024-01-30 plus 3 days gives "02.02.2024".
    const QDate day = today.addDays(days);
    return QStringLiteral("%1.%2.%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QDate> ReadDay(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    bool okD = false, okM = false, okY = false;
    const int d = parts.at(0).toInt(&okD);
    const int m = parts.at(1).toInt(&okM);
    const int y = parts.at(2).toInt(&okY);
    // The year part must have exactly four characters; day and month may have one or two.
    if (!okD || !okM || !okY || parts.at(2).size() != 4)
        return std::nullopt;
    const QDate day(y, m, d);
    // Parts that parse but name no day, such as "31.02.2023", give none.
    if (!day.isValid())
        return std::nullopt;
    return day;
}

ColourPair ColourOf(int option, std::optional<qint32> item1, std::optional<qint32> item2)
{
    switch (option) {
    case 0:
        return {0xFF, 0xFFFFFF};
    case 1:
        return {SystemTitleBack, SystemTitleText};
    default:
        return {item1.value_or(SystemTitleBack), item2.value_or(SystemTitleText)};
    }
}

std::optional<int> SelectedColour(std::optional<qint32> item1, std::optional<qint32> item2)
{
    // When both items are missing, the defaults match no option's pair, so the result is none;
    // when both are present, option 2 reproduces them, so some option always matches.
    const qint32 back = item1.value_or(0xFFFFFF);
    const qint32 text = item2.value_or(0);
    // Lowest option first: item1 0xFF with item2 0xFFFFFF gives option 0, although option 2 would
    // match as well.
    for (int option : {0, 1, 2}) {
        const ColourPair pair = ColourOf(option, item1, item2);
        if (pair.back == back && pair.text == text)
            return option;
    }
    return std::nullopt;
}

} // namespace SetupRules
