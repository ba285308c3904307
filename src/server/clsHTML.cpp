/*
 * Holds HTML text, either set directly or read from a file decoded as Windows-1252, and cuts
 * pieces out of it by searching for the literal strings "<Tag", "</Tag" and ">". TagsCount and
 * GetTag step through the same search, so GetTag's n-th tag is the n-th hit that TagsCount counts.
 * MetaTagContent walks every "<meta" hit through GetTag's attribute part.
 */
#include "server/clsHTML.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QStringDecoder>

void clsHTML::HTMLFile(const QString& fileName)
{
    m_file = fileName;
    QFile f;
    if (!platform::SafeFile::open(f, fileName, QIODevice::ReadOnly))
        return;
    // Windows-1252 maps each byte to exactly one character.
    QStringDecoder d("windows-1252");
    m_text = d.decode(f.readAll());
}

qint32 clsHTML::TagsCount(const QString& Tag) const
{
    const QString needle = QLatin1Char('<') + Tag;
    qint32 count = 0;
    // A match also counts where Tag is only a prefix: with Tag "a", "<abbr" counts too.
    for (qsizetype p = m_text.indexOf(needle); p >= 0; p = m_text.indexOf(needle, p + 1))
        ++count;
    return count;
}

QString clsHTML::GetTag(const QString& Tag, qint32 TagNumber, bool IncludingTag, const QString& DefaultValue) const
{
    // Counts the whole text first, so TagNumber 0, a negative one or one past the last hit returns
    // DefaultValue.
    if (TagNumber < 1 || TagNumber > TagsCount(Tag))
        return DefaultValue;
    const QString needle = QLatin1Char('<') + Tag;
    qsizetype p = m_text.indexOf(needle);
    for (qint32 i = 1; i < TagNumber; ++i)
        p = m_text.indexOf(needle, p + 1);
    const qsizetype n = Tag.size();
    // Takes the first "</Tag" after the opening tag, so with nested tags of the same name the
    // innermost closing tag is used.
    qsizetype e = m_text.indexOf(QStringLiteral("</") + Tag, p);
    if (e < 0) {
        const qsizetype g = m_text.indexOf(QLatin1Char('>'), p);
        if (g < 0)
            return DefaultValue;
        if (IncludingTag)
            return m_text.mid(p, g - p + 1);
        // The attribute part starts just after "<Tag", at the blank: for "<meta name=x>" (p 0, n
        // 4, ">" at 12) this gives " name=x" with its leading blank.
        const qsizetype start = p + n + 1;
        return g >= start ? m_text.mid(start, g - start) : DefaultValue;
    }
    if (IncludingTag) {
        const qsizetype g = m_text.indexOf(QLatin1Char('>'), e);
        // With a closing tag, the piece runs from "<" to the ">" that closes "</Tag".
        return g < 0 ? DefaultValue : m_text.mid(p, g - p + 1);
    }
    const qsizetype g = m_text.indexOf(QLatin1Char('>'), p);
    // An opening tag without attributes ends where its content begins.
    if (g == e + n + 1)
        e = g;
    // For "<b>x</b>": p 0, n 1, start 3 and e 4 give "x"; when e comes before start the result is
    // empty.
    const qsizetype start = p + n + 2;
    return e >= start ? m_text.mid(start, e - start) : QString();
}

QString clsHTML::MetaTagContent(const QString& Metatag, bool HTTP_EQIV, const QString& DefaultValue) const
{
    const QString attribute = HTTP_EQIV ? QStringLiteral("http-equiv=") : QStringLiteral("name=");
    // a is the length of the attribute text, "=" included, used to step past it.
    const qsizetype a = attribute.size();
    const qint32 count = TagsCount(QStringLiteral("meta"));
    for (qint32 i = 1; i <= count; ++i) {
        const QString attrs = GetTag(QStringLiteral("meta"), i, false, QString());
        const QString lower = attrs.toLower();
        const qsizetype k = lower.indexOf(attribute);
        if (k < 0)
            continue;
        // The name must end at a blank; without one the search stops with DefaultValue and does
        // not go on to later meta tags.
        const qsizetype blank = lower.indexOf(QLatin1Char(' '), k + a);
        if (blank < 0)
            return DefaultValue;
        const qsizetype nameStart = k + a + 1;
        // The name runs from after its opening quote to before the character in front of the
        // blank: in ' name="author" content="X Y"' k is 1, the blank is at 14, and the name is
        // "author".
        const QString name = blank - 1 > nameStart ? lower.mid(nameStart, blank - 1 - nameStart) : QString();
        if (name != Metatag.toLower())
            continue;
        const qsizetype c = lower.indexOf(QStringLiteral("content="), blank);
        if (c < 0)
            return DefaultValue;
        // Skips "content=" and its opening quote (9 characters); the value keeps its original
        // case, and the last character of the attribute part (the closing quote) is dropped: "X Y"
        // above.
        const qsizetype start = c + 9;
        const qsizetype end = attrs.size() - 1;
        return end > start ? attrs.mid(start, end - start) : QString();
    }
    return DefaultValue;
}
