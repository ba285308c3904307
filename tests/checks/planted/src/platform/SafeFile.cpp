// The opener itself reaches files by name: nothing here is reported.
#include <fcntl.h>

namespace planted {

int openInTheLayer(const char* p)
{
    return ::open(p, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
}

} // namespace planted
