/*
 * Pure text helpers for group-tree paths, entry texts, typed names and error texts.
 */
#include "grouptree/GroupTreePaths.h"

namespace GroupTreePaths {

QString lastPart(const QString& path)
{
    // lastIndexOf gives -1 when there is no "/", and +1 turns that into 0, so mid returns the
    // whole text. For "grp/a.pdf" the index is 3, giving "a.pdf".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString leadingPart(const QString& path)
{
    // The same -1 + 1 = 0 makes left return "" for a text without "/". For "grp/a.pdf" it returns
    // "grp/".
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString entryText(const QString& fileName, const QString& fileType)
{
    if (fileName.size() < fileType.size())
        return fileName;
    // Only the length is removed; the end is not checked against the type. "Antrag.pdf" with
    // ".pdf" gives "Antrag", and "ab" with ".pdf" stays "ab".
    return fileName.left(fileName.size() - fileType.size());
}

bool isUsableName(const QString& trimmedName)
{
    if (trimmedName.isEmpty() || trimmedName == QLatin1String(".") || trimmedName == QLatin1String(".."))
        return false;
    for (const QChar c : trimmedName) {
        // Other_Control covers the C0 and C1 control characters, tab and newline included.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString errorDescription(int number)
{
    switch (number) {
    case 52: return QStringLiteral("Dateiname oder -nummer falsch");
    case 53: return QStringLiteral("Datei nicht gefunden");
    case 57: return QStringLiteral("Geräte-E/A-Fehler");
    case 58: return QStringLiteral("Datei existiert bereits");
    case 61: return QStringLiteral("Datenträger voll");
    case 70: return QStringLiteral("Zugriff verweigert");
    case 75: return QStringLiteral("Fehler beim Zugriff auf Pfad/Datei");
    case 76: return QStringLiteral("Pfad nicht gefunden");
    case 91: return QStringLiteral("Objektvariable oder With-Blockvariable nicht festgelegt");
    // Any number not listed gets the generic application-defined text.
    default: return QStringLiteral("Anwendungs- oder objektdefinierter Fehler");
    }
}

QString invalidNameDescription()
{
    return QStringLiteral("Ungültiger Name.");
}

} // namespace GroupTreePaths
