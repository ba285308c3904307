// The text-blocks file: named texts the user inserts into form fields.
#include "datastore/modFileOperations.h"

#include "datastore/CipherKeys.h"
#include "datastore/MainWindowSurface.h"
#include "datastore/ProgramState.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "datastore/modFileOperationsPart2.h"
#include "platform/NumberText.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

clsDataCollection TextBlocks;

namespace modFileOperations {

namespace {

constexpr int kTextBlocksItem = 34;

// A temporary file of the run that is gone when the scope ends.
class WorkFile {
public:
    WorkFile() : m_path(FVF().CreateTempFileAuto()) {}
    ~WorkFile()
    {
        QFile::remove(m_path);
        FVF().TempFileListRemoveFile(m_path);
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

class BusyPointer {
public:
    BusyPointer() { MainWindow::surface().MousePointer(11); }
    ~BusyPointer() { MainWindow::surface().MousePointer(0); }
};

qint32 field(const QString& value, int n)
{
    const QStringList parts = value.split(QLatin1Char('|'));
    if (n >= parts.size() || parts.at(n).isEmpty())
        return 0;
    return platform::roundToInt32(platform::leadingNumber(parts.at(n)));
}

// Keeps a file that cannot be read under a new name beside it, so that no
// later save writes over what may still be recovered.
QString keepDamaged(const QString& file)
{
    const QString kept = file + QStringLiteral(".beschaedigt-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(file, kept))
        return QString();
    return kept;
}

} // namespace

QString TextBlocksFile()
{
    const QVariant item = SystemData.Item(kTextBlocksItem, true, QString());
    const QString configured = item.toString();
    if (!configured.isEmpty())
        return configured;
    return DataPath + QStringLiteral("/Fvs/bst.fvb");
}

bool TextBlockFits(const QString& value, qint32 F, qint32 I)
{
    const qint32 i = field(value, 1);
    const qint32 f = field(value, 2);
    return (f == F && i == I) || (f == 0 && i == 0) || F <= 0 || I < 0;
}

std::optional<QStringList> LoadTextBlocks(qint32 F, qint32 I)
{
    BusyPointer busy;
    const QString file = TextBlocksFile();
    if (!QFileInfo::exists(file))
        return std::nullopt;

    WorkFile work;
    clsDataCollection loaded;
    bool readable = !work.path().isEmpty() && modCryptoSys::DecryptFile(file, work.path(), CipherKeys::FileKey()) == 0;
    if (readable) {
        // A file of no bytes is a valid file without blocks: deleting the last
        // block has always written one.
        if (QFileInfo(work.path()).size() > 0) {
            try {
                loaded.Load(work.path());
            } catch (const platform::RuntimeError&) {
                readable = false;
            }
        }
    }
    if (!readable) {
        const QString kept = keepDamaged(file);
        platform::MsgBox(kept.isEmpty()
                             ? QStringLiteral("Die Datei der Textbausteine \"%1\" ist beschädigt und konnte nicht gelesen werden.")
                                   .arg(file)
                             : QStringLiteral("Die Datei der Textbausteine ist beschädigt und konnte nicht gelesen werden. "
                                              "Sie wurde unter dem Namen \"%1\" aufbewahrt.")
                                   .arg(kept),
                         platform::vbExclamation, QStringLiteral("Textbausteine"));
        return std::nullopt;
    }
    if (loaded.count() == 0)
        return std::nullopt;

    TextBlocks = loaded;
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

    WorkFile work;
    bool saved = !work.path().isEmpty();
    if (saved) {
        // An empty collection writes nothing: the file then decrypts to no bytes.
        const qint32 result = toSave.Save(work.path());
        saved = result == 0 || (result == -1 && toSave.count() == 0);
    }
    if (saved && toSave.count() == 0)
        saved = QFile::resize(work.path(), 0);
    saved = saved && modCryptoSys::EncryptFile(work.path(), TextBlocksFile(), CipherKeys::FileKey()) == 0;
    if (!saved) {
        platform::MsgBox(QStringLiteral("Das Speichern der Textbausteine war nicht möglich. Bitte versuchen Sie es später nochmals."),
                         platform::vbExclamation, QStringLiteral("Zugriffsfehler"));
        return false;
    }
    TextBlocks = toSave;
    return true;
}

} // namespace modFileOperations
