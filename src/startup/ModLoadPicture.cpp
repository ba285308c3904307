#include "startup/ModLoadPicture.h"

#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace ModLoadPicture {
namespace {

const QString kPictureCrLf = QStringLiteral("\r\n");

// The reader's errors as the statuses the texts are numbered by.
qint32 statusOf(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return 10;
    case QImageReader::UnsupportedFormatError:
        return 13;
    case QImageReader::InvalidDataError:
        return 2;
    case QImageReader::DeviceError:
        return 12;
    case QImageReader::UnknownError:
        break;
    }
    return 7;
}

// The picture route: one text for every failure. Metafiles have no reader
// here, so they always end in that text.
QImage loadPicture(const QString& file, QString& errorText)
{
    // This route goes by the file's name, as the picture loader it stands for.
    QImageReader reader(file, QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        errorText = QStringLiteral("Laden des Bildes scheitert (Loadpicture)");
    return image;
}

// The format of a picture whose first bytes name one that Qt reads itself.
// Deciding by content (or even by a named format) asks every installed image
// plug-in, loading each one with its libraries; these signatures are each
// format's own and no plug-in reads them.
QByteArray builtInFormatOf(const QString& file)
{
    QFile f;
    if (!platform::SafeFile::open(f, file, QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(8);
    if (head == QByteArrayLiteral("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (head.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    return {};
}

} // namespace

QString GdiPlusStatusText(qint32 status)
{
    switch (status) {
    case 1: return QStringLiteral("fehlerhafte Initialisierung");
    case 2: return QStringLiteral("Ungeeigneter Parameter");
    case 3: return QStringLiteral("Speichermangel");
    case 4: return QStringLiteral("GDIPlus ist noch beschäftigt");
    case 5: return QStringLiteral("Buffer zu klein");
    case 7: return QStringLiteral("Windows32-Fehler");
    case 8: return QStringLiteral("Falscher interner Zustand");
    case 9: return QStringLiteral("Abbruch der Operation");
    case 10: return QStringLiteral("Datei nicht gefunden");
    case 11: return QStringLiteral("Wert-Überlauf");
    case 12: return QStringLiteral("Zugriff verweigert");
    case 13: return QStringLiteral("unbekanntes Bildformat");
    case 17: return QStringLiteral("GDIPlus-Version wird nicht unterstützt");
    case 18: return QStringLiteral("Keine GDIPlus-Verbindung");
    case 19: return QStringLiteral("Eigenschaft nicht gefunden");
    case 20: return QStringLiteral("Eigenschaft wird nicht unterstützt");
    default: return QString();
    }
}

QImage LoadBitmapGdiPlus(const QString& PicFile, QString& ErrorText)
{
    ErrorText.clear();
    QImageReader reader(PicFile);
    // Resource pictures lie in ".tmp" files: the content decides the format.
    const QByteArray builtIn = builtInFormatOf(PicFile);
    if (builtIn.isEmpty()) {
        reader.setDecideFormatFromContent(true);
    } else {
        reader.setFormat(builtIn);
        reader.setAutoDetectImageFormat(false);
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        ErrorText = QStringLiteral("Bitmap kann nicht aus Bild-Datei erstellt werden") + kPictureCrLf
            + GdiPlusStatusText(statusOf(reader.error()));
    }
    return image;
}

ImagePlugIns::ImagePlugIns(platform::RunThreads& run)
    : m_loading(run)
{
}

void ImagePlugIns::loadBeside()
{
    m_loading.begin([] {
        // Bytes of no format: the reader asks every plug-in, which loads them all.
        QByteArray none("ModLoadPicture");
        QBuffer device(&none);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device);
        reader.setDecideFormatFromContent(true);
        reader.canRead();
    });
}

void ImagePlugIns::wait()
{
    m_loading.wait();
}

QImage LoadPictureFile(QString PicFile, QString& ErrorText, bool bVBFallback, bool bBitmapsByGdiPlus)
{
    Q_UNUSED(bVBFallback); // the bitmap route always starts here
    ErrorText.clear();
    PicFile = PicFile.trimmed();
    if (PicFile.isEmpty())
        return {};
    if (PicFile.size() < 5) {
        ErrorText = QStringLiteral("Ungeeigneter Dateiname");
        return {};
    }
    const QFileInfo info(PicFile);
    if (!info.isFile()) {
        ErrorText = QStringLiteral("Datei nicht vorhanden/verfügbar");
        return {};
    }
    if (info.size() < 10) {
        ErrorText = QStringLiteral("Leere Datei");
        return {};
    }
    const QString lower = PicFile.toLower();
    const QString e4 = lower.right(4);
    const QString e5 = lower.right(5);
    const auto among = [](const QString& e, std::initializer_list<const char*> list) {
        for (const char* x : list)
            if (e == QLatin1String(x))
                return true;
        return false;
    };
    if (among(e4, {".bmp", ".tmp", ".dib", ".rle"}))
        return bBitmapsByGdiPlus ? LoadBitmapGdiPlus(PicFile, ErrorText) : loadPicture(PicFile, ErrorText);
    if (among(e4, {".ico", ".cur", ".emf", ".wmf"}))
        return loadPicture(PicFile, ErrorText);
    if (among(e4, {".gif", ".png", ".tif", ".jpe", ".jpg"}) || among(e5, {".tiff", ".jpeg", ".jfif"}))
        return LoadBitmapGdiPlus(PicFile, ErrorText);
    ErrorText = QStringLiteral("Bildformat wird nicht unterstützt");
    return {};
}

} // namespace ModLoadPicture
