#pragma once

#include <QString>

/// The names of the product's own folders, one spelling each, below every
/// library that builds a path with them.
namespace ProductFolders {

/// The maker's folder below a shared data location.
inline const QString Maker = QStringLiteral("Quembrik");
/// The product's folder below the maker's or a per-user location.
inline const QString Product = QStringLiteral("Ferrovant");
/// The program's data folder below a shared data location: "Quembrik/Ferrovant".
inline const QString ProgramData = Maker + QLatin1Char('/') + Product;
/// Below the data folder: the configuration, publishers and text-blocks files.
inline const QString System = QStringLiteral("Fvs");
/// Below the data folder: the forms.
inline const QString Forms = QStringLiteral("Formulare");

} // namespace ProductFolders
