#pragma once

#include <QString>

/// The texts of the program's version resource, beside its version number
/// (FERROVANT_VERSION): shown by the about window. In CompanyName, Comments
/// and LegalTrademarks two blanks in a row mark a line break.
namespace VersionResource {

inline QString LegalCopyright() { return QStringLiteral("Copyright © 2026 Quembrik"); }
inline QString CompanyName() { return QStringLiteral("Quembrik  Formularsoftware für Büro und Verwaltung"); }
inline QString Comments()
{
    return QStringLiteral("Formulare ausfüllen, speichern und drucken.  Aktuelle Formulare der Herausgeber über den "
                          "Formularserver.");
}
inline QString LegalTrademarks() { return QStringLiteral("Ferrovant ist eine Marke von Quembrik."); }

} // namespace VersionResource
