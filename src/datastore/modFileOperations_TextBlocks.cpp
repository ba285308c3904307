// The text-blocks file: named texts the user inserts into form fields.
#include "datastore/modFileOperations.h"

#include "datastore/CipherKeys.h"
#include "datastore/EncryptedDataFile.h"
#include "datastore/FileErrors.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

clsDataCollection TextBlocks;

namespace modFileOperations {

namespace {

qint32 numberField(const QString& value, int n)
{
    const QStringList parts = value.split(QLatin1Char('|'));
    if (n >= parts.size() || parts.at(n).isEmpty())
        return 0;
    return platform::roundToInt32(platform::leadingNumber(parts.at(n)));
}

// Decrypts and reads the file whole; false when it cannot be read. A file
// without records (no bytes, which is what the save writes for no blocks, or
// a count below 1 and nothing else) leaves `loaded` empty. Anything more that
// does not read whole is damage: a flipped byte in the first cipher block
// gives a count below 1 with the records still behind it, and reading that as
// "no blocks" would let the next save write over every block. Throws
// platform::RuntimeError when no work file can be made.
bool readBlocks(const QString& file, clsDataCollection& loaded)
{
    EncryptedDataFile::WorkFile work;
    if (modCryptoSys::DecryptToWorkFile(file, work.path(), CipherKeys::FileKey()) != 0)
        return false;
    try {
        loaded.LoadWhole(work.path());
    } catch (const platform::RuntimeError&) {
        return false;
    }
    return true;
}

} // namespace

QString TextBlocksFile()
{
    const QVariant item = modFileOperationsPart2::configItem(ConfigItem::TextBlocksFile, QString());
    const QString configured = item.toString();
    if (!configured.isEmpty())
        return configured;
    return DataPath + QStringLiteral("/Fvs/bst.fvb");
}

bool TextBlockFits(const QString& value, qint32 F, qint32 I)
{
    const qint32 i = numberField(value, 1);
    const qint32 f = numberField(value, 2);
    return (f == F && i == I) || (f == 0 && i == 0) || F <= 0 || I < 0;
}

std::optional<QStringList> LoadTextBlocks(qint32 F, qint32 I)
{
    const QString file = TextBlocksFile();
    if (!QFileInfo::exists(file))
        return std::nullopt;

    clsDataCollection loaded;
    bool readable = false;
    try {
        readable = readBlocks(file, loaded);
    } catch (const platform::RuntimeError&) {
        return std::nullopt; // no work file could be made: the file itself is fine
    }
    if (!readable) {
        EncryptedDataFile::keepDamagedAndReport(file, QStringLiteral("Die Textbausteine konnten nicht gelesen werden."),
                                                QStringLiteral("Textbausteine"), platform::vbExclamation);
        return std::nullopt;
    }
    // A file without records keeps the blocks already held, and the list is
    // filled from them; with none held the list stays as it is.
    if (loaded.count() > 0)
        TextBlocks = loaded;
    if (TextBlocks.count() == 0)
        return std::nullopt;

    QStringList names;
    for (qint32 p = 1; p <= TextBlocks.count(); ++p) {
        if (TextBlockFits(TextBlocks.Item(p).toString(), F, I))
            names << TextBlocks.Key(p);
    }
    return names;
}

bool SaveTextBlocks(bool listEmpty, bool showAll, qint32 F, qint32 I)
{
    clsDataCollection toSave = TextBlocks;
    if (listEmpty) {
        bool allShown = true;
        for (qint32 p = 1; p <= toSave.count() && allShown; ++p)
            allShown = showAll || TextBlockFits(toSave.Item(p).toString(), F, I);
        if (allShown)
            toSave.Clear();
    }

    const QString file = TextBlocksFile();
    bool saved = false;
    // Where the save stopped: the work file in the temp folder, or the
    // user's file with its error number.
    bool inTempFolder = true;
    int error = 0;
    try {
        EncryptedDataFile::WorkFile work;
        // An empty collection writes nothing: the file then decrypts to no bytes.
        const qint32 result = toSave.Save(work.path());
        saved = result == 0 || (result == -1 && toSave.count() == 0);
        if (saved && toSave.count() == 0)
            saved = QFile::resize(work.path(), 0);
        if (saved) {
            inTempFolder = false;
            const int status = modCryptoSys::EncryptFile(work.path(), file, CipherKeys::FileKey());
            saved = status == modCryptoSys::Ok;
            if (status == modCryptoSys::TargetDiskFull)
                error = platform::Err::DiskFull;
            else if (!saved)
                error = FileErrors::openError(file, true);
        }
    } catch (const platform::RuntimeError& e) {
        saved = false;
        error = e.number();
    }
    if (!saved) {
        const QString cause = inTempFolder ? TempFolderFailureText() : FileErrors::notWrittenCause(error);
        platform::MsgBox(QStringLiteral("Das Speichern der Textbausteine war nicht möglich:\r\n\r\n")
                             + QDir::toNativeSeparators(file) + QStringLiteral("\r\n\r\n") + cause
                             + QStringLiteral("\r\n\r\nBitte versuchen Sie es später nochmals."),
                         platform::vbExclamation, QStringLiteral("Zugriffsfehler"));
        return false;
    }
    TextBlocks = toSave;
    return true;
}

} // namespace modFileOperations
