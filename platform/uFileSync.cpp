#include "uFileSync.h"
#include <unistd.h>

bool FlushToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int handle = file.handle();
    return handle >= 0 && ::fdatasync(handle) == 0;
}
