#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>

class QFont;
class QWindow;

/// The program's toolbox for files and texts: the data cipher, the two
/// container formats, parameter files, delimited texts, paths and the
/// temporary files of the run. One shared instance (`FVF()`) serves the
/// whole program.
///
/// Results follow the system's conventions: 0 for success, the run-time error
/// number for a failure, -1 for a malformed container or a missing part, 53 when
/// a container file does not exist. Where an error "reaches the caller", a
/// platform::RuntimeError is thrown.
class clsFVF : public QObject {
    Q_OBJECT

public:
    clsFVF();
    ~clsFVF() override;

    // --- parameter files, paths, texts ---------------------------------

    /// Value of ParameterName in the parameter file ParameterFile of the
    /// program folder; Value when the file or the name is missing.
    QString GetFromParameterFile(const QString& Value, const QString& ParameterName,
                                 const QString& ParameterFile);
    /// Deletes every ordinary file in the program's temp folder (TempPath).
    void DeleteFilesInPath();
    /// Deletes every ordinary file in Path; a file that cannot be deleted
    /// throws a RuntimeError.
    void DeleteFilesInPathPar(const QString& Path);
    /// File name of Source placed in folder DestPath; TempFilename gets the bare name.
    QString ChangePath(const QString& Source, const QString& DestPath, QString& TempFilename);
    /// sFileName with its extension replaced by Suffix (no dot); appends "."
    /// to sFileName itself when it has none.
    QString ChangeFileSuffix(QString& sFileName, const QString& Suffix);
    /// True when an ordinary, not hidden file of that name (or pattern) exists.
    bool FileExists(const QString& FileName);
    /// Length of the file in bytes, -1 when FileExists is false.
    qint64 getLOF(const QString& FileName);
    /// The system temp folder.
    QString GetTempPath();
    /// The folder that stands in for the Windows system folder.
    QString GetSystemDirectory();
    /// Part of Path after its last Separator or ":"; "" when it has neither.
    QString GetFilenameFromPath(const QString& Path, const QString& Separator = QStringLiteral("\\"));
    /// Part of Path up to and including its last Separator or ":"; an empty
    /// (invalid) value when it has neither.
    QVariant GetPathFromPath(const QString& Path, const QString& Separator = QStringLiteral("\\"));
    /// Every occurrence of Find replaced by Replace, left to right; Source
    /// unchanged when Find is empty or equals Replace.
    QString ReplaceAll(const QString& Source, const QString& Find, const QString& Replace);
    /// Field RecNo (from 1) of a Sep-delimited text; "" when absent.
    QString GetStringRecord(const QString& Source, qint32 RecNo, const QString& Sep = QStringLiteral(";"));
    /// Source with field RecNo replaced; Source unchanged when it has fewer fields.
    QString SetStringRecord(const QString& Source, qint32 RecNo, const QString& newValue,
                            const QString& Sep = QStringLiteral(";"));
    /// Every CR LF pair replaced by one blank.
    QString RemoveLineEnd(const QString& Text);
    /// Text shortened to the longest leading part narrower than Width pixels in Font.
    QString CutText(const QFont& Font, const QString& Text, int Width);
    /// Makes the window stay on top of others.
    void StayOnTop(QWindow* Frm);

    // --- the tokenizer (shared state: set the text, read until ready) ---
    void SplitText_SetString(const QString& Text);
    QString SplitText_NextRecord();
    bool SplitText_Ready() const;
    void SplitText_Separator(const QString& s);

    // --- temporary files --------------------------------------------------

    /// A new empty file "<first 3 prefix characters><hex number>.tmp" in Path,
    /// never an existing one; not registered; "" on failure.
    QString CreateTempFile(const QString& Path, const QString& Prefix = QStringLiteral("~1r"));
    /// CreateTempFileAutoPrefix("~1r").
    QString CreateTempFileAuto();
    /// A new empty file in the run's private temp folder, registered; "" on failure.
    QString CreateTempFileAutoPrefix(const QString& Prefix);
    /// The run's private temp folder (mode 0700), created on first use.
    QString RunTempFolder();
    void TempFileListClear();
    int TempFileListCount() const;
    void TempFileListAdd(const QString& NewFile);
    /// Deletes the registered files and, with a prefix, the prefixed files of
    /// the run's private temp folder; never anything else.
    void TempFileListRemoveFiles(const QString& Prefix);
    /// Deletes File and unregisters it.
    void TempFileListRemoveFile(const QString& File);

    // --- cipher (DES, ECB) --------------------------------------------------

    /// sNewFile = encryption of sOldFile; returns the status (0 = success,
    /// else a modCryptoSys::Status). The new file replaces sNewFile only when
    /// complete (sOldFile itself included); on a failure sNewFile stays as it
    /// was. A registered temp file sNewFile is unregistered on success.
    /// EncryptionFinished follows whatever the status.
    int Encrypt(const QString& sOldFile, const QString& sNewFile, const QString& sKey);
    /// sNewFile = decryption of sOldFile, padding checked; as Encrypt, with
    /// DecryptionFinished. sNewFile is a work file of this run
    /// (modCryptoSys::DecryptToWorkFile): not forced to the disk.
    int Decrypt(const QString& sOldFile, const QString& sNewFile, const QString& sKey);
    /// Encrypted hexadecimal text of Value; "" on failure.
    QString EncryptString(const QString& Value, const QString& sKey);
    /// Plain text of an encrypted hexadecimal text; "" for "" and on failure.
    QString DecryptString(const QString& Value, const QString& sKey);

    // --- containers ---------------------------------------------------------

    /// Writes the CombinedFile of File1 and File2 to destination.
    void CombineFiles(const QString& File1, const QString& File2, const QString& destination);
    /// Part FileNumber of a CombinedFile to destination; 0, or -1 when empty or absent.
    int ExtractFile(const QString& FileName, const QString& destination, int FileNumber);
    /// Appends FileToAdd as the last part of a SerialContainer.
    int FilesCombineSerial(const QString& FileToAdd, const QString& FileDestination,
                           const QString& Header = QString());
    /// Part FileNumber of a SerialContainer to DestinationFile.
    int FileExtractSerial(const QString& Sourcefile, int FileNumber, const QString& DestinationFile);
    QString FilesInSerialGetHeader(const QString& Sourcefile);
    int FilesInSerialCount(const QString& Sourcefile);
    /// Rewrites the container under NewHeader (an empty one keeps the present
    /// header). Returns 0, also when the container holds no part and stays as
    /// it is; -1 for a missing or malformed container; else the error number
    /// of the failed rewrite, the container then unchanged.
    int FilesInSerialReplaceHeader(const QString& Sourcefile, const QString& NewHeader);
    int FileCopySerial(const QString& Sourcefile, int FileNumber, const QString& DestinationFile,
                       const QString& Header = QString());
    /// Moves part FileNumber to the end of DestinationFile. Returns 0; -1 when
    /// Sourcefile has no header or no such part; else the error number of the
    /// step that failed (the part then stays in the source only: a destination
    /// that took it while the source could not let it go is put back as it was).
    int FileMoveSerial(const QString& Sourcefile, int FileNumber, const QString& DestinationFile,
                       const QString& Header = QString());
    int FileRemoveSerial(const QString& Sourcefile, double FileNumber);

    /// Told after every copied chunk. While none is set, pending window
    /// messages run; tests and callers without windows set their own.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void chunkCopied() = 0;
    };
    /// The caller keeps it and sets null (the default again) before it goes.
    void setProgress(Progress* progress);
    void progress();

Q_SIGNALS:
    void EncryptionFinished();
    void DecryptionFinished();

private:
    /// Removes part FileNumber (1..count) of a serial container: 0, -1 for no
    /// such part or a malformed container, else the error number; on a failure
    /// the container stays as it was.
    int removeSerialPart(const QString& Sourcefile, qint32 FileNumber);

    struct Private;
    std::unique_ptr<Private> d;
};

/// The shared instance, created on first use.
clsFVF& FVF();

/// The one temp file helper: a temp file that lives as long as a scope (or an
/// object that owns it). A new empty file "~1r<hex>.tmp" in the run's private
/// temp folder, registered with its clsFVF, deleted and unregistered when the
/// object goes, also when an exception leaves the scope. path() is "" when no
/// file could be made; the caller decides what that means. A killed run's
/// files go with its folder at the next start (RemoveStaleRunFolders).
class ScopedTempFile {
public:
    /// A new temp file of fvf.
    explicit ScopedTempFile(clsFVF& fvf = FVF());
    /// Takes over an existing temp file (one that release() handed out).
    static ScopedTempFile adopt(const QString& path, clsFVF& fvf = FVF());
    /// Owns nothing yet.
    ScopedTempFile(std::nullptr_t) {}
    ~ScopedTempFile();
    ScopedTempFile(ScopedTempFile&& other) noexcept;
    ScopedTempFile& operator=(ScopedTempFile&& other) noexcept;
    ScopedTempFile(const ScopedTempFile&) = delete;
    ScopedTempFile& operator=(const ScopedTempFile&) = delete;

    const QString& path() const { return m_path; }
    /// Deletes and unregisters the file now; the object then owns nothing.
    void remove();
    /// Hands the file to the caller: it stays, registered, and the object
    /// owns nothing.
    QString release();

private:
    clsFVF* m_fvf = nullptr;
    QString m_path;
};
/// Replaces the shared instance by a new one with a fresh temp-file list.
/// The old instance stays alive until the process ends, so a member of it that
/// is still running (it lets pending messages run) is not cut off, and so do
/// the files on its list (the issuer's pictures, decrypted before the main
/// window replaces the instance) until RemoveRunsTempFiles.
void ResetFVF();

/// Whether the run's temp folder takes a new file with content now (a file
/// of one byte, removed again). False when the system temp folder is full,
/// missing or refuses new files.
bool TempFolderWritable();
/// Whether a store write failed for the temp folder alone, every encrypted
/// write passing through it: it takes no file while the data folder does (a
/// probe of one byte, removed again).
bool TempFolderTheFullOne();
/// The message for a step that needs the temp folder and could not use it:
/// it names the folder, so the user knows where to make room.
QString TempFolderFailureText();

/// Deletes every file any shared instance of this run listed, the replaced
/// ones' too: the run's end, however it comes, leaves no decrypted copy.
void RemoveRunsTempFiles();
/// Removes the run's private temp folder when it is empty; a folder that still
/// holds files stays. Runs by itself when the process ends (after the shared
/// instance is gone); the program's end routine may call it earlier, after
/// TempFileListRemoveFiles. A later temp file makes a new folder.
void RemoveRunTempFolder();
/// Removes, with everything in them, the private temp folders that runs of
/// this user left behind when they were killed: folders of the run naming
/// scheme, owned by us and closed to others, whose process is gone (no
/// process of that id runs as our user). A folder of a live process, of
/// another user or of another shape stays. Looks at
/// `platform::FolderSweep::MostEntries` entries of the system's temp folder
/// at most; a later call goes on where this one stopped. Returns how many
/// were removed. Meant for the start of the program, before this run makes
/// its own.
int RemoveStaleRunFolders();
