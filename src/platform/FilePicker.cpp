/*
 * Supplies the file picker seam: filePicker() returns the picker set by setFilePicker, else a
 * per-run headless one that logs the request's title as a warning and answers a default result.
 */
#include "platform/FilePicker.h"
#include "platform/Logging.h"
#include "platform/RunObjects.h"

#include <QDebug>

namespace platform {
namespace {

class HeadlessPicker final : public FilePicker {
public:
    FilePickResult pick(const FilePickRequest& request) override
    {
        qCWarning(lcPlatform).noquote() << "Dateiauswahl ohne Bildschirm abgebrochen:" << request.title;
        // A default FilePickResult: not accepted, no paths, filter index 0.
        return {};
    }
};

// The run's picker: the one installed, else the headless one.
struct PickerSeam {
    HeadlessPicker headless;
    FilePicker* installed = nullptr;
};

} // namespace

FilePicker& filePicker()
{
    PickerSeam& seam = runObject<PickerSeam>();
    return seam.installed ? *seam.installed : seam.headless;
}

void setFilePicker(FilePicker* picker)
{
    runObject<PickerSeam>().installed = picker;
}

} // namespace platform
