/*
 * Unpacks the issuer's encrypted picture resource file into temporary files and keeps a list that
 * maps picture numbers to those files, from which labels fetch their logos.
 * PreparePictureRessources copies the resource to a temp file, decrypts it in place, and for each
 * serial entry extracts a part whose first entry is a header holding the picture number and whose
 * second is the picture. The shared list is replaced only after every entry has been unpacked.
 * Reset puts back the one-entry list, and LoadResourcePicture and SetFormPictures only read it.
 */
#include "startup/modPicRessources.h"

#include "datastore/CipherKeys.h"
#include "datastore/ProgramState.h"
#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"
#include "datastore/modCryptoSys.h"
#include "platform/AtomicFile.h"
#include "platform/Prompt.h"
#include "platform/RuntimeError.h"
#include "startup/ModLoadPicture.h"
#include "startup/modLog.h"

#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace modPicRessources {
namespace {

// The placeholder at index 0 means that after unpacking, picture i of the container sits at index
// i.
QList<PictureResource> g_pictures {PictureResource {}};

// The pictures go through the temp folder: when it takes no file, the
// resource file is not to blame and the user must learn where to make room.
bool tempFolderFailed(clsFVF& fvf, const QString& plain)
{
    // `plain` is empty when no temp file could be made, so there is nothing to remove then. The
    // result is always false, so callers can return it directly.
    if (!plain.isEmpty())
        fvf.TempFileListRemoveFile(plain);
    platform::MsgBox(TempFolderFailureText() + QStringLiteral("\r\n\r\nFerrovant kann nicht fortgesetzt werden."),
                     platform::vbCritical, QStringLiteral("Kritischer Fehler"));
    return false;
}

} // namespace

const QList<PictureResource>& PictureResources()
{
    return g_pictures;
}

void Reset()
{
    g_pictures = {PictureResource {}};
}

QString ResourceFile()
{
    return DataPath + QStringLiteral("/system/") + QString::number(IssuerNumber) + QStringLiteral(".rrs");
}

bool PreparePictureRessources()
{
    const QString path = ResourceFile();
    clsFVF& fvf = FVF();
    if (!fvf.FileExists(path)) {
        platform::MsgBox(QStringLiteral("Es fehlt eine wichtige Ressourcendatei oder die Datei ist fehlerhaft. "
                                        "Ferrovant kann nicht fortgesetzt werden. (Res.-Code: ")
                             + QString::number(IssuerNumber) + QStringLiteral(")\r\n\r\n") + path,
                         platform::vbCritical, QStringLiteral("Fehler"));
        return false;
    }
    const QString plain = fvf.CreateTempFileAutoPrefix(QStringLiteral("~2r"));
    if (plain.isEmpty())
        return tempFolderFailed(fvf, plain);
    // The temp file was only created to reserve a name; the copy is then made at that name.
    QFile::remove(plain);
    if (!platform::AtomicFile::copyFile(path, plain, platform::AtomicFile::Sync::No))
        return tempFolderFailed(fvf, plain);
    // A file that does not decrypt leaves bytes that are no container: the
    // count below tells.
    const int decrypted = modCryptoSys::DecryptFileInPlace(plain, CipherKeys::FileKey());
    // Only these two outcomes are blamed on the temp folder; any other decryption result falls
    // through to the container count below.
    if (decrypted == modCryptoSys::TargetDiskFull || decrypted == modCryptoSys::TargetUnwritable)
        return tempFolderFailed(fvf, plain);
    const int n = fvf.FilesInSerialCount(plain);
    if (n <= 0) {
        // A decryption cut short by a full temp folder leaves no container either.
        if (!TempFolderWritable())
            return tempFolderFailed(fvf, plain);
        fvf.TempFileListRemoveFile(plain);
        modLog::WriteLog(modLog::logUnknown, -1, -1, -1, -1, QStringLiteral("PreparePictureRessources: No Ressource File"), 0, 0,
                         QString());
        platform::MsgBox(QStringLiteral("Ressourcendatei nicht vorhanden (PicRes)"), platform::vbCritical,
                         QStringLiteral("Kritischer Fehler"));
        return false;
    }
    // The list is built locally so that a false return or a throw leaves g_pictures as it was.
    QList<PictureResource> pictures {PictureResource {}};
    for (int i = 1; i <= n; ++i) {
        // Each picture needs two temp files. `part` holds the i-th container entry, and `file`
        // first holds that entry's header and later its picture.
        const QString part = fvf.CreateTempFileAutoPrefix(QStringLiteral("~2r"));
        const QString file = fvf.CreateTempFileAutoPrefix(QStringLiteral("~2r"));
        if (part.isEmpty() || file.isEmpty())
            return tempFolderFailed(fvf, plain);
        // Any non-zero extraction result counts as failure. The temp folder is checked first so
        // that a lack of room is not reported as a bad format.
        if (fvf.FileExtractSerial(plain, i, part) != 0 || fvf.FileExtractSerial(part, 1, file) != 0) {
            if (!TempFolderWritable())
                return tempFolderFailed(fvf, plain);
            fvf.TempFileListRemoveFile(plain);
            throw platform::RuntimeError(321, QStringLiteral("Ungültiges Dateiformat"), QStringLiteral("modPicRessources"));
        }
        clsDataCollection header;
        header.Load(file);
        const QVariant number = header.Item(QStringLiteral("1"), true);
        bool ok = false;
        // The header's item "1" is read as text and trimmed, so " 12 " gives 12; anything not an
        // integer throws.
        const qint32 value = number.toString().trimmed().toInt(&ok);
        if (!ok) {
            fvf.TempFileListRemoveFile(plain);
            throw platform::RuntimeError(13, QStringLiteral("Typen unverträglich"), QStringLiteral("modPicRessources"));
        }
        // Entry 2 overwrites the header in `file`, so `file` now holds the picture. `part` is
        // removed, but `file` is kept because the list points at it.
        fvf.FileExtractSerial(part, 2, file);
        fvf.TempFileListRemoveFile(part);
        pictures.append(PictureResource {value, file});
    }
    fvf.TempFileListRemoveFile(plain);
    g_pictures = pictures;
    return true;
}

void LoadResourcePicture(QLabel* control, qint32 number)
{
    if (!control)
        return;
    // The first entry with the number wins; later duplicates are never reached.
    for (const PictureResource& entry : std::as_const(g_pictures)) {
        if (entry.Number != number)
            continue;
        QString error;
        const QImage image = ModLoadPicture::LoadPictureFile(entry.FileName, error, false, true);
        // An image that fails to load clears the label's pixmap, while its size is fixed only when
        // the load succeeds.
        control->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
        if (!image.isNull())
            control->setFixedSize(image.size());
        return;
    }
}

void SetFormPictures(QWidget* form)
{
    if (!form)
        return;
    const QList<QLabel*> labels = form->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // The name is lowercased before comparing, so "imgLogo" and "IMGLOGO" match too.
        if (label->objectName().toLower() != QLatin1String("imglogo"))
            continue;
        bool ok = false;
        // A label with no Tag gives empty text, which fails the conversion and throws. Labels
        // handled earlier in the loop keep their new pictures.
        const qint32 number = label->property("Tag").toString().trimmed().toInt(&ok);
        if (!ok)
            throw platform::RuntimeError(13, QStringLiteral("Typen unverträglich"), QStringLiteral("modPicRessources"));
        LoadResourcePicture(label, number);
    }
}

} // namespace modPicRessources
