/*
 * Builds picture resource fixtures for tests. writePictureResourceFile wraps each picture's number
 * record and bytes into a part container, appends the parts to one outer container and encrypts
 * that to the target path. drawnLogo paints small PNG logos in memory.
 */
#include "support/PictureResources.h"

#include "datastore/clsDataCollection.h"
#include "datastore/clsFVF.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace fvtest {

bool writePictureResourceFile(const QString& path, const QList<ResourcePicture>& pictures, const QString& key)
{
    clsFVF& fvf = FVF();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString outer = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
    // The outer file and each part file are deleted right after being named, so they hold only
    // what combining puts into them.
    QFile::remove(outer);
    bool ok = true;
    for (const ResourcePicture& picture : pictures) {
        const QString numberFile = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
        const QString pictureFile = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
        const QString part = fvf.CreateTempFileAutoPrefix(QStringLiteral("~3r"));
        QFile::remove(part);
        clsDataCollection number;
        number.Add(picture.number, QStringLiteral("1"));
        // ok short-circuits: once a step fails, the remaining steps for this picture and all later
        // ones are skipped. The temporary files are still released.
        ok = ok && number.Save(numberFile) == 0;
        QFile f(pictureFile);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(picture.bytes) == picture.bytes.size();
        f.close();
        ok = ok && fvf.FilesCombineSerial(numberFile, part) == 0 && fvf.FilesCombineSerial(pictureFile, part) == 0
            && fvf.FilesCombineSerial(part, outer, QStringLiteral("Ferrovant")) == 0;
        for (const QString& file : {numberFile, pictureFile, part})
            fvf.TempFileListRemoveFile(file);
    }
    // The old file is removed first, so a false return never leaves an earlier run's file at path.
    QFile::remove(path);
    ok = ok && fvf.Encrypt(outer, path, key) == 0;
    fvf.TempFileListRemoveFile(outer);
    return ok;
}

QByteArray drawnLogo(int number)
{
    // Number 1 gives a 300x12 band with a 4-pixel stripe at y 4. Any other number gives the 150x77
    // rounded mark.
    const bool band = number == 1;
    QImage image(band ? QSize(300, 12) : QSize(150, 77), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (band) {
        p.fillRect(image.rect(), QColor(0x00, 0x4B, 0x82));
        p.fillRect(QRect(0, 4, 300, 4), QColor(0xF0, 0xA0, 0x20));
    } else {
        p.setBrush(QColor(0x00, 0x4B, 0x82));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRect(2, 2, 146, 73), 12, 12);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(34);
        font.setBold(true);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("FV"));
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace fvtest
