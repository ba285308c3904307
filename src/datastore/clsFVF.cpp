#include "datastore/clsFVF.h"

#include "datastore/Logging.h"
#include "datastore/ProgramState.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"
#include "platform/CaughtError.h"
#include "platform/EventPump.h"
#include "platform/FolderSweep.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RuntimeError.h"
#include "platform/SafeFile.h"
#include "platform/System.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The run's private temp folder, shared by every instance of the process so
// that a replaced shared instance still leaves its files where the end-of-run
// sweep looks.
QString g_runTempFolder;
// "Ferrovant-<process id>-<random>" in the system temp folder.
const QString kRunFolderPrefix = QStringLiteral("Ferrovant-");

// A folder we may trust with our temp files: a real directory (no symlink),
// ours, closed to everybody else.
bool isPrivateFolder(const QString& folder)
{
    return platform::System::isPrivateFolder(folder);
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// Windows' temp names keep at most three prefix characters.
QString tempNamePrefix(const QString& prefix)
{
    return prefix.left(3);
}

// A new empty file "<prefix><hex>.tmp" in folder, made with O_EXCL so that an
// existing entry is never taken over nor a link followed; "" when none could
// be made.
QString createUniqueFile(const QString& folder, const QString& prefix)
{
    if (folder.isEmpty() || !platform::SafeFile::openFolder(folder))
        return {};
    const QString head = tempNamePrefix(prefix);
    quint32 number = QRandomGenerator::global()->bounded(1u, 0x10000u);
    for (int attempt = 0; attempt < 0xFFFF; ++attempt) {
        const QString name = head + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
        const QString path = platform::joinPath(folder, name);
        const platform::SafeFile::Handle made = platform::SafeFile::createNew(path);
        if (made)
            return path;
        struct stat taken {};
        // Not a name clash: the folder refuses us, or it is no longer reached.
        if (!platform::SafeFile::statEntry(path, &taken))
            return {};
        number = number % 0xFFFF + 1;
    }
    return {};
}

QString stripQuotes(QString name)
{
    if (name.size() > 2) {
        if (name.startsWith(QLatin1Char('"')))
            name.remove(0, 1);
        if (name.endsWith(QLatin1Char('"')))
            name.chop(1);
    }
    return name;
}

bool isHiddenName(const QString& fileName)
{
    return fileName.startsWith(QLatin1Char('.'));
}

// "*.*" lists every file, as the Windows pattern rules have it.
QRegularExpression patternRegex(QString pattern)
{
    if (pattern == QStringLiteral("*.*"))
        pattern = QStringLiteral("*");
    // Only "*" and "?" are wildcards; everything else, "[" included, is literal.
    QString re;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::DotMatchesEverythingOption);
}

// The names of the ordinary (regular, not hidden) files of an opened folder
// that match pattern, sorted. A link is none: what it names may lie anywhere,
// and someone sharing the folder may have put it there.
QStringList ordinaryNames(const platform::SafeFile::Handle& folder, const QString& pattern)
{
    const QRegularExpression re = patternRegex(pattern);
    QStringList found = platform::SafeFile::filesNamed(
        folder, [&re](const QString& name) { return !isHiddenName(name) && re.match(name).hasMatch(); });
    std::sort(found.begin(), found.end());
    return found;
}

// The ordinary files of folder whose names match pattern, as paths.
QStringList ordinaryFiles(const QString& folder, const QString& pattern)
{
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(folder);
    QStringList found;
    if (!opened)
        return found;
    for (const QString& name : ordinaryNames(opened, pattern))
        found << platform::joinPath(folder, name);
    return found;
}

int lastSeparator(const QString& path, const QString& separator)
{
    int pos = path.lastIndexOf(QLatin1Char(':'));
    if (!separator.isEmpty())
        pos = std::max<int>(pos, path.lastIndexOf(separator));
    return pos;
}

struct SharedInstances {
    std::unique_ptr<clsFVF> current;
    // Replaced instances stay alive until the end: a member of the old one may
    // still be running (it lets pending messages run) when it is replaced.
    std::vector<std::unique_ptr<clsFVF>> retired;

    ~SharedInstances()
    {
        current.reset();
        retired.clear();
        RemoveRunTempFolder();
    }
};

SharedInstances& shared()
{
    static SharedInstances instances;
    return instances;
}

} // namespace

struct clsFVF::Private {
    QString splitText;
    QString remainingText;
    QString separator = QStringLiteral(";");

    struct TempEntry {
        QString key; // the path in lower case
        QString item; // the path as registered
    };
    std::vector<TempEntry> tempFiles;

    Progress* progress = nullptr;
    // When the default last let the window messages run.
    QElapsedTimer eventsRan;

    qsizetype indexOfTemp(const QString& key) const
    {
        for (size_t i = 0; i < tempFiles.size(); ++i)
            if (tempFiles[i].key == key)
                return static_cast<qsizetype>(i);
        return -1;
    }

    void forgetTemp(const QString& key)
    {
        const qsizetype at = indexOfTemp(key);
        if (at >= 0)
            tempFiles.erase(tempFiles.begin() + at);
    }
};

clsFVF::clsFVF()
    : d(std::make_unique<Private>())
{
}

clsFVF::~clsFVF() = default;

clsFVF& FVF()
{
    auto& instances = shared();
    if (!instances.current)
        instances.current = std::make_unique<clsFVF>();
    return *instances.current;
}

void ResetFVF()
{
    auto& instances = shared();
    if (instances.current)
        instances.retired.push_back(std::move(instances.current));
    instances.current = std::make_unique<clsFVF>();
}

void RemoveRunsTempFiles()
{
    auto& instances = shared();
    for (const std::unique_ptr<clsFVF>& retired : instances.retired)
        retired->TempFileListRemoveFiles(QString());
    FVF().TempFileListRemoveFiles(QString());
}

ScopedTempFile::ScopedTempFile(clsFVF& fvf)
    : m_fvf(&fvf)
    , m_path(fvf.CreateTempFileAuto())
{
}

ScopedTempFile ScopedTempFile::adopt(const QString& path, clsFVF& fvf)
{
    ScopedTempFile file(nullptr);
    file.m_fvf = &fvf;
    file.m_path = path;
    return file;
}

ScopedTempFile::~ScopedTempFile()
{
    remove();
}

ScopedTempFile::ScopedTempFile(ScopedTempFile&& other) noexcept
    : m_fvf(other.m_fvf)
    , m_path(std::exchange(other.m_path, QString()))
{
}

ScopedTempFile& ScopedTempFile::operator=(ScopedTempFile&& other) noexcept
{
    if (this != &other) {
        remove();
        m_fvf = other.m_fvf;
        m_path = std::exchange(other.m_path, QString());
    }
    return *this;
}

void ScopedTempFile::remove()
{
    if (m_path.isEmpty())
        return;
    // Unregistered or not (a decryption takes its target off the list), the
    // file goes.
    if (m_fvf)
        m_fvf->TempFileListRemoveFile(m_path);
    QFile::remove(m_path);
    m_path.clear();
}

QString ScopedTempFile::release()
{
    return std::exchange(m_path, QString());
}

int RemoveStaleRunFolders()
{
    const QString systemTemp = platform::Folders::tempFolder();
    int removed = 0;
    // Every user of the computer may put entries there: a bounded number a
    // start, the rest at later starts.
    platform::FolderSweep sweep(systemTemp);
    sweep.run([&](const platform::SafeFile::Handle&, const platform::SafeFile::Entry& entry) {
        if (!S_ISDIR(entry.st.st_mode) || !entry.name.startsWith(kRunFolderPrefix))
            return;
        const QStringList parts = entry.name.mid(kRunFolderPrefix.size()).split(QLatin1Char('-'));
        bool isNumber = false;
        const qint32 owner = parts.size() == 2 ? parts.first().toInt(&isNumber) : 0;
        const QString folder = platform::joinPath(systemTemp, entry.name);
        // Only our own real folders of the run naming scheme; a folder whose
        // process still runs as our user stays, whatever it is doing.
        if (!isNumber || owner <= 0 || !isPrivateFolder(folder))
            return;
        if (owner == qint32(::getpid())
            || (platform::System::isOwnProcess(owner) && platform::System::isProcessAlive(owner)))
            return;
        if (QDir(folder).removeRecursively())
            ++removed;
        else
            qCWarning(lcDatastore).noquote() << "Verlassener Arbeitsordner nicht entfernt:" << folder;
    });
    return removed;
}

bool TempFolderWritable()
{
    ScopedTempFile probe;
    if (probe.path().isEmpty())
        return false;
    // An empty file still fits on a full disk: only a written byte tells.
    return platform::AtomicFile::writeAll(probe.path(), QByteArrayLiteral("0"), platform::AtomicFile::Sync::No);
}

bool TempFolderTheFullOne()
{
    if (TempFolderWritable())
        return false;
    const QString probe = platform::joinPath(DataPath, QStringLiteral(".schreibprobe"));
    const bool dataTakes = platform::AtomicFile::writeAll(probe, QByteArrayLiteral("0"), platform::AtomicFile::Sync::No);
    // Removed where it was written: through the folder's descriptor, never a link.
    QByteArray leaf;
    const platform::SafeFile::Handle folder = platform::SafeFile::openFolderOf(probe, &leaf);
    if (folder)
        ::unlinkat(folder.fd(), leaf.constData(), 0);
    return dataTakes;
}

QString TempFolderFailureText()
{
    return QStringLiteral("Der Ordner für temporäre Dateien ist voll oder nicht beschreibbar:\r\n\r\n")
        + QDir::toNativeSeparators(platform::Folders::tempFolder())
        + QStringLiteral("\r\n\r\nBitte schaffen Sie dort Platz oder lassen Sie die Schreibrechte des Ordners "
                         "prüfen.");
}

void RemoveRunTempFolder()
{
    if (g_runTempFolder.isEmpty())
        return;
    // rmdir removes only an empty folder: whatever is left stays untouched.
    ::rmdir(QFile::encodeName(g_runTempFolder).constData());
    if (!QFileInfo::exists(g_runTempFolder))
        g_runTempFolder.clear();
}

void clsFVF::setProgress(Progress* progress)
{
    d->progress = progress;
}

void clsFVF::progress()
{
    if (d->progress) {
        d->progress->chunkCopied();
        return;
    }
    // A copy tells this for every 5000-byte chunk; running the window
    // messages each time would cost more than the copy. Every 10 ms keeps the
    // windows just as responsive.
    if (!QCoreApplication::instance())
        return;
    if (d->eventsRan.isValid() && d->eventsRan.elapsed() < 10)
        return;
    const platform::RunGuard run;
    run.letEventsRun();
    d->eventsRan.start();
}

// --- parameter files, paths, texts ---------------------------------------

QString clsFVF::GetFromParameterFile(const QString& Value, const QString& ParameterName,
                                     const QString& ParameterFile)
{
    try {
        const QString path = platform::joinPath(platform::Folders::programFolder(), ParameterFile);
        if (!FileExists(path))
            return Value;
        QFile file;
        if (!platform::SafeFile::open(file, path, QIODevice::ReadOnly))
            return Value;
        // Read line by line; CR LF, CR and (for files edited here) LF end a line.
        QStringDecoder decoder("windows-1252");
        QString pending;
        const QString wanted = ParameterName.trimmed().toLower();
        auto matchLine = [&](const QString& line, QString& result) {
            if (line.size() < 3)
                return false;
            if (line.startsWith(QStringLiteral("//")) || line.startsWith(QLatin1Char('#')))
                return false;
            const int first = line.indexOf(QLatin1Char('='));
            if (first < 0)
                return false; // no name-value pair: not a parameter line
            if (line.left(first).trimmed().toLower() != wanted)
                return false;
            const int second = line.indexOf(QLatin1Char('='), first + 1);
            result = (second < 0 ? line.mid(first + 1) : line.mid(first + 1, second - first - 1)).trimmed();
            return true;
        };
        QString result;
        bool atEnd = false;
        while (!atEnd) {
            const QByteArray chunk = file.read(64 * 1024);
            atEnd = chunk.isEmpty();
            pending += decoder.decode(chunk);
            qsizetype start = 0;
            for (;;) {
                qsizetype end = start;
                while (end < pending.size() && pending.at(end) != QLatin1Char('\r')
                       && pending.at(end) != QLatin1Char('\n'))
                    ++end;
                if (end == pending.size()) {
                    // An unfinished line waits for more bytes unless the file has ended.
                    if (atEnd && start < pending.size() && matchLine(pending.mid(start), result))
                        return result;
                    break;
                }
                // A CR at the end of the chunk may be the first half of a CR LF.
                if (pending.at(end) == QLatin1Char('\r') && end + 1 == pending.size() && !atEnd)
                    break;
                if (matchLine(pending.mid(start, end - start), result))
                    return result;
                start = end + 1;
                if (pending.at(end) == QLatin1Char('\r') && start < pending.size()
                    && pending.at(start) == QLatin1Char('\n'))
                    ++start;
            }
            pending.remove(0, start);
        }
        return Value;
    } catch (const std::exception&) {
        return Value;
    }
}

void clsFVF::DeleteFilesInPath()
{
    DeleteFilesInPathPar(TempPath);
}

void clsFVF::DeleteFilesInPathPar(const QString& Path)
{
    if (Path.trimmed().isEmpty())
        return;
    QString folder = Path;
    if (folder.endsWith(QLatin1Char('\\')) || (folder.endsWith(QLatin1Char('/')) && folder.size() > 1))
        folder.chop(1);
    const platform::SafeFile::Handle opened = platform::SafeFile::openFolder(folder);
    if (!opened)
        return;
    for (const QString& name : ordinaryNames(opened, QStringLiteral("*.*"))) {
        if (::unlinkat(opened.fd(), QFile::encodeName(name).constData(), 0) != 0)
            throw platform::RuntimeError(platform::Err::PathFileAccess,
                                         QStringLiteral("Fehler beim Zugriff auf Pfad/Datei"),
                                         QStringLiteral("clsFVF.DeleteFilesInPathPar"));
    }
}

QString clsFVF::ChangePath(const QString& Source, const QString& DestPath, QString& TempFilename)
{
    QString folder = DestPath;
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    const int cut = std::max({Source.lastIndexOf(QLatin1Char('/')), Source.lastIndexOf(QLatin1Char('\\')),
                              Source.lastIndexOf(QLatin1Char(':'))});
    TempFilename = Source.mid(cut + 1);
    return folder + TempFilename;
}

QString clsFVF::ChangeFileSuffix(QString& sFileName, const QString& Suffix)
{
    // Only a dot in the file's own name counts: folders such as ".local" have dots too.
    const int nameStart = std::max(sFileName.lastIndexOf(QLatin1Char('/')), sFileName.lastIndexOf(QLatin1Char('\\'))) + 1;
    int dot = sFileName.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart) {
        sFileName += QLatin1Char('.');
        dot = sFileName.size() - 1;
    }
    return sFileName.left(dot + 1) + Suffix;
}

bool clsFVF::FileExists(const QString& FileName)
{
    try {
        const QString name = stripQuotes(FileName);
        if (name.isEmpty())
            return false;
        const QFileInfo info(name);
        const QString leaf = info.fileName();
        if (leaf.isEmpty())
            return false;
        if (leaf.contains(QLatin1Char('*')) || leaf.contains(QLatin1Char('?')))
            return !ordinaryFiles(info.path(), leaf).isEmpty();
        // A link at the name is not the file, whatever it points at.
        struct stat st {};
        return platform::SafeFile::statEntry(name, &st) && S_ISREG(st.st_mode) && !isHiddenName(leaf);
    } catch (const std::exception&) {
        return false;
    }
}

qint64 clsFVF::getLOF(const QString& FileName)
{
    if (!FileExists(FileName))
        return -1;
    return QFileInfo(stripQuotes(FileName)).size();
}

QString clsFVF::GetTempPath()
{
    return platform::Folders::tempFolder();
}

QString clsFVF::GetSystemDirectory()
{
    return platform::Folders::systemFolder();
}

QString clsFVF::GetFilenameFromPath(const QString& Path, const QString& Separator)
{
    const int pos = lastSeparator(Path, Separator);
    if (pos < 0)
        return {};
    return Path.mid(pos + 1);
}

QVariant clsFVF::GetPathFromPath(const QString& Path, const QString& Separator)
{
    const int pos = lastSeparator(Path, Separator);
    if (pos < 0)
        return {};
    const int end = Path.mid(pos).startsWith(Separator) && !Separator.isEmpty() ? pos + Separator.size() : pos + 1;
    return Path.left(end);
}

QString clsFVF::ReplaceAll(const QString& Source, const QString& Find, const QString& Replace)
{
    if (Find == Replace || Find.isEmpty())
        return Source;
    qsizetype hit = Source.indexOf(Find);
    if (hit < 0)
        return Source;
    QString result;
    result.reserve(Source.size());
    qsizetype from = 0;
    while (hit >= 0) {
        result += QStringView(Source).mid(from, hit - from);
        result += Replace;
        from = hit + Find.size();
        progress();
        hit = Source.indexOf(Find, from);
    }
    result += QStringView(Source).mid(from);
    return result;
}

namespace {

// Bounds of field recNo in source: [start, end), end == -1 meaning "to the end".
bool findRecord(const QString& source, qint32 recNo, const QString& sep, qsizetype& start, qsizetype& end)
{
    if (recNo < 1)
        return false;
    start = 0;
    for (qint32 i = 1; i <= recNo; ++i) {
        const qsizetype p = sep.isEmpty() ? start : source.indexOf(sep, start);
        if (p < 0) {
            if (i < recNo)
                return false;
            end = source.size();
            return true;
        }
        if (i == recNo) {
            end = p;
            return true;
        }
        start = p + sep.size();
    }
    return false;
}

} // namespace

QString clsFVF::GetStringRecord(const QString& Source, qint32 RecNo, const QString& Sep)
{
    qsizetype start = 0, end = 0;
    if (!findRecord(Source, RecNo, Sep, start, end))
        return {};
    return Source.mid(start, end - start);
}

QString clsFVF::SetStringRecord(const QString& Source, qint32 RecNo, const QString& newValue, const QString& Sep)
{
    qsizetype start = 0, end = 0;
    if (!findRecord(Source, RecNo, Sep, start, end))
        return Source;
    return Source.left(start) + newValue + Source.mid(end);
}

QString clsFVF::RemoveLineEnd(const QString& Text)
{
    QString result = Text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    return result;
}

QString clsFVF::CutText(const QFont& Font, const QString& Text, int Width)
{
    const QFontMetrics metrics(Font);
    if (metrics.horizontalAdvance(Text) <= Width)
        return Text;
    qsizetype fits = 0;
    qsizetype next = 0;
    while (next < Text.size()) {
        qsizetype step = 1;
        if (Text.at(next).isHighSurrogate() && next + 1 < Text.size() && Text.at(next + 1).isLowSurrogate())
            step = 2;
        if (metrics.horizontalAdvance(Text.left(next + step)) >= Width)
            break;
        next += step;
        fits = next;
    }
    return fits == 0 ? Text : Text.left(fits);
}

void clsFVF::StayOnTop(QWindow* Frm)
{
    if (Frm)
        Frm->setFlag(Qt::WindowStaysOnTopHint, true);
}

// --- tokenizer ----------------------------------------------------------

void clsFVF::SplitText_SetString(const QString& Text)
{
    d->splitText = Text;
    d->remainingText = Text;
}

QString clsFVF::SplitText_NextRecord()
{
    if (d->remainingText.isEmpty())
        return {};
    const qsizetype p = d->separator.isEmpty() ? -1 : d->remainingText.indexOf(d->separator);
    QString record;
    if (p < 0) {
        record = d->remainingText;
        d->remainingText.clear();
    } else {
        record = d->remainingText.left(p);
        d->remainingText = d->remainingText.mid(p + d->separator.size());
    }
    return record;
}

bool clsFVF::SplitText_Ready() const
{
    return d->remainingText.isEmpty();
}

void clsFVF::SplitText_Separator(const QString& s)
{
    d->separator = s;
}

// --- temporary files ----------------------------------------------------

QString clsFVF::CreateTempFile(const QString& Path, const QString& Prefix)
{
    try {
        return createUniqueFile(Path, Prefix);
    } catch (const std::exception&) {
        return {};
    }
}

QString clsFVF::CreateTempFileAuto()
{
    return CreateTempFileAutoPrefix(QStringLiteral("~1r"));
}

QString clsFVF::CreateTempFileAutoPrefix(const QString& Prefix)
{
    try {
        const QString folder = RunTempFolder();
        if (folder.isEmpty())
            return {};
        const QString file = createUniqueFile(folder, Prefix);
        if (!file.isEmpty())
            TempFileListAdd(file);
        return file;
    } catch (const std::exception&) {
        return {};
    }
}

QString clsFVF::RunTempFolder()
{
    const QString systemTemp = platform::Folders::tempFolder();
    if (!g_runTempFolder.isEmpty() && parentOf(g_runTempFolder) == QFileInfo(systemTemp).absoluteFilePath()
        && isPrivateFolder(g_runTempFolder))
        return g_runTempFolder;
    g_runTempFolder.clear();
    // mkdtemp makes a folder of a fresh name with mode 0700 or fails; it never
    // reuses a folder someone else prepared. The name carries the process id,
    // so that a later start can tell the folder of a run that was killed.
    QByteArray pattern = QFile::encodeName(platform::joinPath(
        systemTemp, kRunFolderPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    g_runTempFolder = QFileInfo(QFile::decodeName(pattern)).absoluteFilePath();
    return g_runTempFolder;
}

void clsFVF::TempFileListClear()
{
    d->tempFiles.clear();
}

int clsFVF::TempFileListCount() const
{
    return static_cast<int>(d->tempFiles.size());
}

void clsFVF::TempFileListAdd(const QString& NewFile)
{
    const QString key = NewFile.toLower();
    if (d->indexOfTemp(key) >= 0)
        return;
    d->tempFiles.push_back({key, NewFile});
}

void clsFVF::TempFileListRemoveFiles(const QString& Prefix)
{
    while (!d->tempFiles.empty()) {
        const QString file = d->tempFiles.back().item;
        d->tempFiles.pop_back();
        if (FileExists(file))
            QFile::remove(stripQuotes(file));
    }
    if (Prefix.isEmpty() || g_runTempFolder.isEmpty() || !isPrivateFolder(g_runTempFolder))
        return;
    const QFileInfoList entries = QDir(g_runTempFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (name.startsWith(Prefix, Qt::CaseInsensitive) && name.endsWith(QStringLiteral(".tmp"), Qt::CaseInsensitive))
            QFile::remove(info.filePath());
    }
}

void clsFVF::TempFileListRemoveFile(const QString& File)
{
    try {
        if (!FileExists(File))
            return;
        if (platform::SafeFile::removeFile(stripQuotes(File)) != platform::SafeFile::Found::File)
            return;
        const qsizetype at = d->indexOfTemp(File.toLower());
        if (at >= 0)
            d->tempFiles.erase(d->tempFiles.begin() + at);
    } catch (const std::exception& e) {
        platform::logCaught(e, Q_FUNC_INFO);
    }
}

// --- cipher -------------------------------------------------------------

namespace {

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo left(a), right(b);
    if (left.exists() && right.exists())
        return left.canonicalFilePath() == right.canonicalFilePath();
    return left.absoluteFilePath() == right.absoluteFilePath();
}

} // namespace

int clsFVF::Encrypt(const QString& sOldFile, const QString& sNewFile, const QString& sKey)
{
    // The cipher writes beside the target and renames, so the old target
    // stays until the new one is complete; deleting it first would lose it to
    // a failure or a kill in between.
    const bool sameAsSource = sameFile(sOldFile, sNewFile);
    const int status = modCryptoSys::EncryptFile(sOldFile, sNewFile, sKey);
    if (status == modCryptoSys::Ok && !sameAsSource)
        d->forgetTemp(sNewFile.toLower());
    Q_EMIT EncryptionFinished();
    return status;
}

int clsFVF::Decrypt(const QString& sOldFile, const QString& sNewFile, const QString& sKey)
{
    if (!sameFile(sOldFile, sNewFile))
        TempFileListRemoveFile(sNewFile);
    // The program keeps no data file in the clear: a plain copy is read back
    // and removed by this run, and is not forced to the disk.
    const int status = modCryptoSys::DecryptToWorkFile(sOldFile, sNewFile, sKey);
    Q_EMIT DecryptionFinished();
    return status;
}

QString clsFVF::EncryptString(const QString& Value, const QString& sKey)
{
    QString out;
    return modCryptoSys::EncryptHexString(Value, out, sKey) == modCryptoSys::Ok ? out : QString();
}

QString clsFVF::DecryptString(const QString& Value, const QString& sKey)
{
    if (Value.isEmpty())
        return {};
    QString out;
    return modCryptoSys::DecryptHexString(Value, out, sKey) == modCryptoSys::Ok ? out : QString();
}
