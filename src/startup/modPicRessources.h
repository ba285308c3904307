#pragma once

#include <QList>
#include <QString>

class QLabel;
class QWidget;

/// The issuer's logos: the picture resource file "<data folder>/system/<issuer>.rrs"
/// (an encrypted container of numbered pictures) is unpacked once per run into
/// temporary files; windows fetch their logos from it by number.
namespace modPicRessources {

struct PictureResource {
    qint32 Number = 0;
    QString FileName;
};

/// Entry 0 (number 0, no file) and one entry per picture in file order.
const QList<PictureResource>& PictureResources();

/// The resource file of the current issuer.
QString ResourceFile();

/// Unpacks the issuer's resource file. A missing file or one without pictures
/// is reported to the user and gives false; a damaged picture part throws
/// platform::RuntimeError.
bool PreparePictureRessources();

/// Every QLabel below `form` named "imglogo" (any case) gets the picture whose
/// number its "Tag" property holds. A Tag that is not a number throws
/// platform::RuntimeError 13.
void SetFormPictures(QWidget* form);

/// The first picture numbered `number`; with none the label keeps its picture.
void LoadResourcePicture(QLabel* control, qint32 number);

/// Forgets the unpacked pictures (tests, and a second start in one process).
void Reset();

} // namespace modPicRessources
