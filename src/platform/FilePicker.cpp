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

HeadlessPicker headlessPicker;
FilePicker* installedPicker = nullptr;

} // namespace

FilePicker& filePicker()
{
    return installedPicker ? *installedPicker : headlessPicker;
}

void setFilePicker(FilePicker* picker)
{
    installedPicker = picker;
}

} // namespace platform
