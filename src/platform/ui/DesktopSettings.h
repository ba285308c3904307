#pragma once

#include <QString>
#include <QStringList>

namespace platform {

/// The icon theme the program draws its pictures from where the desktop's own
/// theme has none; `scripts/install-deps.sh` installs it.
inline const QString kFallbackIconTheme = QStringLiteral("Adwaita");

/// Settles what Qt itself shows, once per process, after the QApplication is
/// made and before the first window: the German locale (settleLocale) and
/// Qt's own German texts (the standard
/// dialogs, the line edits' menus, the browser window's menus) whatever the
/// desktop's language, since every text of the program is German; and the
/// icon theme, so pictures are found without a desktop session too; and at
/// most two threads for Qt's own parallel painting. main()
/// and the shared test main call it, so tests see what the user sees. A
/// catalogue that is missing is logged and left out. Calling it again does
/// nothing.
void settleDesktop();

/// Makes German the locale of everything Qt formats by default (the dates,
/// sizes and file types of Qt's file dialogs, the program's own numbers),
/// whatever the session's locale, even "C". Meant for the first lines of
/// main(), before any thread starts: the default locale is not safe to change
/// while another thread reads it. settleDesktop calls it too. Calling it
/// again does nothing.
void settleLocale();

/// The Qt catalogues settleDesktop loaded ("qtbase_de", ...), in load order.
QStringList loadedQtCatalogues();

/// The folder a file picker opens in for the requested `folder`: that folder
/// when it exists, else the user's documents folder, else the home folder;
/// never the program's working folder.
QString pickerStartFolder(const QString& folder);

} // namespace platform
