#pragma once

#include "platform/BesideTask.h"

#include <QImage>
#include <QString>

/// Loading a picture file for a logo, with the reasons of a failure in German.
///
/// Two routes, chosen by the file's extension: the "bitmap" route reads every
/// format the image reader knows and reports its failures as numbered statuses;
/// the "picture" route (icons, cursors, metafiles, and bitmaps when asked) reads
/// what the image reader knows and has one text for every failure.
namespace ModLoadPicture {

/// The picture of `PicFile`, or a null image. `ErrorText` receives "" or the
/// reason. `bVBFallback` lets a failing bitmap-route start fall back to the
/// picture route; `bBitmapsByGdiPlus` sends ".bmp", ".tmp", ".dib" and ".rle"
/// through the bitmap route.
QImage LoadPictureFile(QString PicFile, QString& ErrorText, bool bVBFallback = false,
                       bool bBitmapsByGdiPlus = false);

/// The bitmap route on its own: the image, or null with `ErrorText` set.
QImage LoadBitmapGdiPlus(const QString& PicFile, QString& ErrorText);

/// The installed image plug-ins, loaded beside the start. Qt's own pictures
/// (a tool bar's extension button, theme icons) make the reader load them all
/// on first use; loaded beside the start, the window does not wait for them.
/// The loading runs on a thread of the run's (`platform::RunThreads`), which
/// waits for it before the application goes: a process that ends while the
/// plug-ins are loaded crashes in the loader.
class ImagePlugIns {
public:
    explicit ImagePlugIns(platform::RunThreads& run);

    /// Starts loading them on a thread of its own; a second call does nothing.
    void loadBeside();
    /// Returns once a loading begun by loadBeside() is done; at once if none
    /// was begun.
    void wait();

private:
    platform::BesideTask m_loading;
};

/// The German text of a reader status (empty for unknown numbers).
QString GdiPlusStatusText(qint32 status);

} // namespace ModLoadPicture
