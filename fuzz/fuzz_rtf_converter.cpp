// Rich text from arbitrary bytes: the converter ends, and no text of the
// input becomes markup (every "<" of the result opens one of its own tags).
#include "FuzzFiles.h"

#include "adspanel/RtfToHtml.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString html = RtfToHtml::convert(input);
    static const QRegularExpression ownTags(QStringLiteral("<(span( style=\"[a-z:#0-9.;-]*\")?|/span|br)>"));
    QString rest = html;
    rest.remove(ownTags);
    FUZZ_CHECK(!rest.contains(QLatin1Char('<')));
    FUZZ_CHECK(!rest.contains(QLatin1Char('>')));
    return 0;
}
