#pragma once

namespace platform {

// Lets files that this process creates from now on be written by their group too: the group-write
// bit leaves the process's file-creation mask, the rest of the mask stays. The installed programs
// share one directory between the service account and the operators of the same group, so the
// day's log or a device's file made by one of them must stay writable by the others.
void ShareNewFilesWithGroup();

} // namespace platform
