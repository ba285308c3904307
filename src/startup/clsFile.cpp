/*
 * Answers questions about one stored path by passing it, on every call, to ts helpers, QFileInfo
 * or platform lookups, with nothing cached. Dates come from time fields of the ts file-info record
 * through ts::FileTimeToDate. Drive type, volume name and the network test all derive from
 * sPathRoot.
 */
#include "startup/clsFile.h"

#include "platform/System.h"
#include "startup/Processes.h"
#include "startup/ts.h"

#include <QFileInfo>

bool clsFile::bFixedDisk() const
{
    return ts::GetOpenFileRecord(m_fileName).fFixedDisk != 0;
}

QDateTime clsFile::dCreated() const
{
    return ts::FileTimeToDate(ts::GetFileInfoRecord(m_fileName).ftCreationTime);
}

QDateTime clsFile::dLastAccessed() const
{
    return ts::FileTimeToDate(ts::GetFileInfoRecord(m_fileName).ftLastAccessTime);
}

QString clsFile::sExpandedName() const
{
    return ts::GetExpandedName(m_fileName);
}

QString clsFile::sShortName() const
{
    return ts::GetShortName(m_fileName);
}

qint64 clsFile::lSize() const
{
    // The length needs no read access; only where it cannot be had is the
    // file opened.
    const QFileInfo info(m_fileName);
    // A non-empty path to a regular file gets its size from QFileInfo. Folders, missing files and
    // an empty path fall through to ts::GetFileLength.
    if (!m_fileName.isEmpty() && info.isFile())
        return info.size();
    return ts::GetFileLength(m_fileName);
}

QDateTime clsFile::dLastModified() const
{
    // Unlike dCreated and dLastAccessed, this method looks up the info record through the short
    // name of the path.
    return ts::FileTimeToDate(ts::GetFileInfoRecord(ts::GetShortName(m_fileName)).ftLastWriteTime);
}

QString clsFile::sName() const
{
    // The part flags of ts::GetPathPart combine: 1 is the name, 2 is the extension, 4 is the
    // folder.
    return ts::GetPathPart(m_fileName, 1);
}

QString clsFile::sNameAndExtension() const
{
    return ts::GetPathPart(m_fileName, 1 + 2);
}

QString clsFile::sExtension() const
{
    return ts::GetPathPart(m_fileName, 2);
}

QString clsFile::sPath() const
{
    return ts::GetPathPart(m_fileName, 4);
}

QString clsFile::sDriveLetter() const
{
    return QString();
}

QString clsFile::sPathRoot() const
{
    QString root = ts::GetPathRoot(m_fileName);
    // A blank root stays as it is. "/mnt/data" becomes "/mnt/data/", and "/" stays "/".
    if (!root.trimmed().isEmpty() && !root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

bool clsFile::bNetworkPath() const
{
    const QString root = sPathRoot();
    // A relative path has an empty root, so it gives false without asking for a drive type.
    return !root.isEmpty() && ts::GetDriveType(root) == ts::DRIVE_REMOTE;
}

qint32 clsFile::lVolumeSerialNo() const
{
    return ts::GetFileInfoRecord(m_fileName).dwVolumeSerialNumber;
}

QString clsFile::sVolumeName() const
{
    return ts::GetVolumeRecord(sPathRoot()).VolumeName;
}

QString clsFile::sFileVersion(const QString& strFilename) const
{
    return Processes::GetFileVersionText(strFilename).Version;
}

QString clsFile::sApplicationOfFile(const QString& FilePath) const
{
    return platform::System::programForFile(FilePath);
}

void clsFile::lAttributes(qint32 attributes)
{
    ts::SetAttributes(m_fileName, attributes);
}

qint32 clsFile::lAttributes() const
{
    return ts::GetAttributes(m_fileName);
}

qint32 clsFile::lDriveType() const
{
    return ts::GetDriveType(sPathRoot());
}
