#pragma once

#include <QString>

/// A small scanner of HTML text: counts and cuts tags by plain text search,
/// as the form-news page needs; no parser, no event pumping.
class clsHTML {
public:
    QString HTMLString() const { return m_text; }
    void HTMLString(const QString& text) { m_text = text; }

    QString HTMLFile() const { return m_file; }
    /// Reads the whole file (as Windows-1252 bytes, unchanged) into the text;
    /// a file that cannot be read leaves the text as it was.
    void HTMLFile(const QString& fileName);

    /// The number of occurrences of "<" + Tag (case-sensitive).
    qint32 TagsCount(const QString& Tag) const;

    /// A piece of the TagNumber-th "<" + Tag: with IncludingTag the tag from
    /// "<" to its ">" (or up to the ">" of its closing tag when there is one);
    /// without, the attribute part (no closing tag) or the content between the
    /// tag and its closing tag. DefaultValue when TagNumber is out of range.
    QString GetTag(const QString& Tag, qint32 TagNumber = 1, bool IncludingTag = false,
                   const QString& DefaultValue = QString()) const;

    /// The content of the first meta tag whose name attribute (or http-equiv
    /// with HTTP_EQIV) equals Metatag, lower case compared: the value must be
    /// quoted and followed by a blank; DefaultValue when none matches.
    QString MetaTagContent(const QString& Metatag, bool HTTP_EQIV = false, const QString& DefaultValue = QString()) const;

private:
    QString m_text;
    QString m_file;
};
