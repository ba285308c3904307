#pragma once

#include <QString>

/// Converts the rich text of a text ad to HTML for a QTextBrowser. Understood:
/// groups, bold, italic and underline with their ends, \plain, paragraph and
/// line breaks, tabs, font sizes, colours from the colour table, "\'hh" bytes
/// as Windows-1252 and "\u" characters. Font tables, style sheets, pictures,
/// objects and "{\*...}" groups are skipped; every other control word is
/// ignored. Text in the result is escaped, so the input cannot add markup.
namespace RtfToHtml {

/// True when text is rich text (it begins with "{\rtf").
bool isRtf(const QString& text);
/// The HTML of an RTF text.
QString convert(const QString& rtf);

} // namespace RtfToHtml
