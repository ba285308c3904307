#pragma once

#include <QDateTime>
#include <QString>

/// Read-only facts about one file, computed from its path on every read: two
/// reads may differ when the file changes in between, and nothing is cached,
/// so a caller that needs a fact several times reads it once. No member
/// reports a failure: a file that cannot be opened yields zeros (dates of
/// 1 January 1601, serial number 0). Dates are UTC.
class clsFile {
public:
    clsFile() = default;
    explicit clsFile(const QString& path) : m_fileName(path) {}

    /// True when the file can be opened for reading and lies on a fixed disk.
    bool bFixedDisk() const;
    /// Creation time; 1 January 1601 when the file cannot be opened or its
    /// file system does not record one.
    QDateTime dCreated() const;
    QDateTime dLastAccessed() const;
    /// ts::GetExpandedName of the path (1024 blanks for a missing file).
    QString sExpandedName() const;
    /// ts::GetShortName of the path (1024 blanks for a missing file).
    QString sShortName() const;
    /// Stores the path; nothing is checked.
    void sFileName(const QString& path) { m_fileName = path; }
    QString sFileName() const { return m_fileName; }
    /// Length in bytes; 0 when the file cannot be read.
    qint64 lSize() const;
    QDateTime dLastModified() const;
    /// Name without extension ("archive.tar" of "archive.tar.gz").
    QString sName() const;
    /// Name and extension; "README." for "README" (the "." always comes).
    QString sNameAndExtension() const;
    /// Extension without ".".
    QString sExtension() const;
    /// Folder with its closing "/".
    QString sPath() const;
    /// Always empty: paths here have no drive letters.
    QString sDriveLetter() const;
    /// Mount point of the file's file system with a closing "/"; "" for a relative path.
    QString sPathRoot() const;
    /// True when the file lies on a network file system.
    bool bNetworkPath() const;
    /// Device number of the file's file system; 0 when it cannot be opened.
    qint32 lVolumeSerialNo() const;
    /// Label of the file system at sPathRoot.
    QString sVolumeName() const;
    /// Version text of the file named by strFilename (not of the stored path).
    QString sFileVersion(const QString& strFilename) const;
    /// The program the desktop opens the file named by FilePath with; "" when none.
    QString sApplicationOfFile(const QString& FilePath) const;
    /// Sets the attribute bits of the stored path (only read-only has an effect here).
    void lAttributes(qint32 attributes);
    /// ts::GetAttributes of the stored path.
    qint32 lAttributes() const;
    /// ts::GetDriveType of sPathRoot.
    qint32 lDriveType() const;

private:
    QString m_fileName;
};
