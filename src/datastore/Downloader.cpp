#include "datastore/Downloader.h"

namespace Downloads {

namespace {
Downloader* g_downloader = nullptr;
}

Downloader* downloader()
{
    return g_downloader;
}

void setDownloader(Downloader* downloader)
{
    g_downloader = downloader;
}

} // namespace Downloads
