/*
 * Removes group-write from the process umask, keeping its other bits.
 */
#include "platform/FileSharing.h"

#include <sys/stat.h>

namespace platform {

void ShareNewFilesWithGroup()
{
    const mode_t mask = ::umask(0);
    ::umask(mask & ~static_cast<mode_t>(S_IWGRP));
}

} // namespace platform
