// Hosts the ads panel on a work folder of its own with one ad of each kind
// (picture, animated GIF, video, text), started through ShowAdPacks as the
// main window starts it, and logs the panel's events. A click on an ad
// opens its address in the browser.

#include "adspanel/AdPack.h"
#include "adspanel/QMBPublic.h"
#include "datastore/CipherKeys.h"
#include "datastore/clsFVF.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RunObjects.h"
#include "platform/ui/ShowModal.h"
#include "support/AviBuilder.h"
#include "support/GifBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QDate>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTime>
#include <QVBoxLayout>

#include <cstdio>

namespace {

using Records = QList<DataCollectionFile::Record>;

// Builds the field records of one ad container. ID_Kunde is 0, MinimumTime 4 and SerNr 1 for every
// ad, and DateStop is midnight one year after the day the demo runs.
Records adFields(qint32 id, const QString& type, const QString& name, qint32 color, const QString& url)
{
    return {{QStringLiteral("ID_AD"), id},
            {QStringLiteral("ID_Kunde"), 0},
            {QStringLiteral("Bezeichnung"), name},
            {QStringLiteral("LogoFileType"), type},
            {QStringLiteral("BackColor"), color},
            {QStringLiteral("URL"), url},
            {QStringLiteral("MinimumTime"), 4},
            {QStringLiteral("SerNr"), 1},
            {QStringLiteral("DateStop"), QDateTime(QDate::currentDate().addYears(1), QTime(0, 0))}};
}

QByteArray pictureBytes()
{
    // The fill's components f4, e3, b1 appear in reverse byte order in the picture ad's BackColor
    // 0x00B1E3F4.
    QImage image(90, 120, QImage::Format_RGB32);
    image.fill(QColor(0xf4, 0xe3, 0xb1));
    QPainter p(&image);
    p.setPen(QColor(0x5a, 0x3a, 0x10));
    // The rectangle is shrunk by one pixel at the right and bottom because a one-pixel pen draws a
    // rect one pixel wider and taller than its size, which would put those two edges outside the
    // 90×120 image.
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Bäckerei\nSonnenschein"));
    // Painting is ended before the image is encoded, so the frame and the text are in the saved
    // bytes.
    p.end();
    QByteArray bytes;
    // The PNG is encoded into bytes in memory through a buffer; nothing is written to disk here.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray videoBytes()
{
    // A 60×40 clip of four solid frames, one per colour in the list, with 250000 in
    // microsPerFrame.
    fvtest::AviSpec clip;
    clip.width = 60;
    clip.height = 40;
    clip.microsPerFrame = 250000;
    for (std::uint32_t colour : {0xCC3333u, 0x33CC33u, 0x3333CCu, 0xCCCC33u})
        clip.frames.append(fvtest::aviSolid24(clip.width, clip.height, colour));
    return fvtest::aviFile(clip);
}

QByteArray container(const Records& fields, const std::optional<QByteArray>& banner, const QString& key)
{
    // Each container is encrypted on its own with the key; the pack listing all four is encrypted
    // again with the same key when it is written.
    return AdPack::encrypt(AdPack::buildAdContainer(fields, banner), key);
}

} // namespace

int main(int argc, char** argv)
{
    // The cipher keys and the ads' state are the run's.
    platform::RunObjects objects;
    // RunObjects is declared before the application, so by reverse order of destruction it ends
    // after the application and every later local of main.
    QApplication app(argc, argv);
    platform::installQtSeams();

    // A key of the demo's own: its packs live only in the folder below.
    CipherKeys::setKeys(QStringLiteral("Demo-Werbung-Schluessel"), QStringLiteral("Demo-Passwort-Schluessel"));
    // The temporary folder and the pack inside it are removed when work is destroyed at the end of
    // main, so nothing of the demo stays behind.
    QTemporaryDir work;
    const QString workDir = platform::joinPath(work.path(), QStringLiteral("adp"));
    QDir().mkpath(workDir);
    // Read after setKeys; this one string encrypts every container and the pack, and is passed to
    // both ShowAdPacks calls.
    const QString key = CipherKeys::FileKey();

    Records text = adFields(4, QStringLiteral("txt"), QStringLiteral("Textanzeige"), 0x00E8EEFF,
                            QStringLiteral("https://example.org/text"));
    // The text ad carries its content as an RTF record and gets no banner, passing std::nullopt
    // below.
    text.append({QStringLiteral("Text"),
                 QStringLiteral("{\\rtf1{\\colortbl ;\\red160\\green0\\blue0;}{\\b\\fs28 Steuerberatung}\\par "
                                "\\cf1 M\\'fcller & Partner\\cf0\\par\\i Termine nach Vereinbarung\\i0}")});
    const QList<QByteArray> ads = {
        container(adFields(1, QStringLiteral("jpg"), QStringLiteral("Bild"), 0x00B1E3F4,
                           QStringLiteral("www.example.org/bild")),
                  pictureBytes(), key),
        container(adFields(2, QStringLiteral("anigif"), QStringLiteral("Animiertes GIF"), 0x00FFFFFF,
                           QStringLiteral("https://example.org/gif")),
                  fvtest::gifFile(40, 40, {0x2266AA, 0xDD8800, 0x33AA33}, {0, 1, 2}, 40), key),
        container(adFields(3, QStringLiteral("avi"), QStringLiteral("Video"), 0x00303030,
                           QStringLiteral("https://example.org/video")),
                  videoBytes(), key),
        container(text, std::nullopt, key)};
    // Sync::No skips forcing the write to disk; the file lives only as long as the temporary
    // folder.
    platform::AtomicFile::writeAll(platform::joinPath(workDir, QStringLiteral("demo.apk")),
                                   AdPack::encrypt(AdPack::buildPack(ads), key), platform::AtomicFile::Sync::No);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Werbefläche – Demo"));
    auto* pane = new QWidget(&window);
    // The pane is 140×200; the panel at 20,30 with 100 wide and 140 high ends at 120,170, so it
    // lies wholly inside the pane.
    pane->setFixedSize(140, 200);
    auto* panel = createAdsPanel(pane);
    panel->move(20, 30);
    panel->HeightPixel(140);
    panel->WidthPixel(100);
    auto* log = new QPlainTextEdit(&window);
    log->setReadOnly(true);
    log->setMinimumWidth(380);
    auto* next = new QPushButton(QStringLiteral("Nächste Anzeige"), &window);
    auto* halt = new QPushButton(QStringLiteral("Anhalten"), &window);
    auto* restart = new QPushButton(QStringLiteral("Neu laden"), &window);

    // Each line gets an HH:mm:ss stamp and goes both to the on-screen log and to stdout; the flush
    // makes it appear at once even when stdout is a pipe or a file.
    auto say = [log](const QString& line) {
        const QString stamped = QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + line;
        log->appendPlainText(stamped);
        std::fprintf(stdout, "%s\n", qPrintable(stamped));
        std::fflush(stdout);
    };
    // With log as the context object, these connections end when the log widget is destroyed.
    QObject::connect(panel, &AdsPanelControl::AdChanged, log, [say](qint32 id, qint32 customer, const QString& name) {
        say(QStringLiteral("AdChanged: ID_AD %1, ID_Kunde %2, %3").arg(id).arg(customer).arg(name));
    });
    QObject::connect(panel, &AdsPanelControl::ReloadStarted, log, [say] { say(QStringLiteral("ReloadStarted")); });
    QObject::connect(panel, &AdsPanelControl::ReloadFinished, log,
                     [say](qint32 count) { say(QStringLiteral("ReloadFinished: %1 Anzeigen").arg(count)); });
    QObject::connect(panel, &AdsPanelControl::DownloadStarted, log, [say] { say(QStringLiteral("DownloadStarted")); });
    QObject::connect(panel, &AdsPanelControl::DownloadFinished, log,
                     [say](bool ok) { say(QStringLiteral("DownloadFinished: %1").arg(ok)); });
    // qobject_cast yields null when the panel is not a QMBPublic; the button then does nothing.
    auto* concrete = qobject_cast<QMBPublic*>(panel);
    QObject::connect(next, &QPushButton::clicked, panel, [concrete] {
        if (concrete)
            concrete->RotationStep(false);
    });
    QObject::connect(halt, &QPushButton::clicked, panel, [panel] { panel->Halt(); });
    // workDir and key are captured by value, so the button reloads the same pack folder with the
    // same key.
    QObject::connect(restart, &QPushButton::clicked, panel,
                     [panel, workDir, key] { panel->ShowAdPacks(key, workDir, 1); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(pane);
    buttons->addWidget(next);
    buttons->addWidget(halt);
    buttons->addWidget(restart);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(&window);
    layout->addLayout(buttons);
    layout->addWidget(log, 1);
    window.resize(620, 320);
    window.show();

    // The first start, given after the window is shown; unlike the reload button it also passes
    // the pane.
    panel->ShowAdPacks(key, workDir, 1, 1, pane);
    const int result = app.exec();
    // The panel is deleted here, after the event loop returns and while window and pane still
    // exist.
    delete panel;
    return result;
}
