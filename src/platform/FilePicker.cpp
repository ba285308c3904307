#include "platform/FilePicker.h"
#include "platform/Logging.h"

#include <QDebug>

namespace platform {
namespace {

class HeadlessPicker final : public FilePicker {
public:
    FilePickResult pick(const FilePickRequest& request) override
    {
        qCWarning(lcPlatform).noquote() << "Dateiauswahl ohne Bildschirm abgebrochen:" << request.title;
        return {};
    }
};

HeadlessPicker headless;
FilePicker* installed = nullptr;

} // namespace

FilePicker& filePicker()
{
    return installed ? *installed : headless;
}

void setFilePicker(FilePicker* picker)
{
    installed = picker;
}

} // namespace platform
