#include "viewer/FormScriptLibrary.h"

#include "viewer/Logging.h"

#include <QFile>

namespace viewer {

namespace {

    // The script is a file of its own so that it can be read and checked as
    // JavaScript; the build compiles it into the program as a resource.
    const char* const kLibraryResource = ":/viewer/FormScriptLibrary.js";

    QString readLibrary()
    {
        QFile file(QString::fromLatin1(kLibraryResource));
        if (!file.open(QIODevice::ReadOnly)) {
            // Only a broken build gets here: every form's scripts would then miss
            // the functions, so say why once.
            qCWarning(lcViewer, "viewer: form script library %s not found", kLibraryResource);
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }

} // namespace

const QString& formScriptLibrary()
{
    // Read once: every engine (the one made ahead for the next document too)
    // evaluates the same text.
    static const QString library = readLibrary();
    return library;
}

} // namespace viewer
