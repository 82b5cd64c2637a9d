#pragma once
// The database platform's per-thread set-up. SQLite needs none; the calls keep their place in the
// start-up and shut-down order so that a Windows build can fill them.

namespace platform {

inline void ComInitialize() {}
inline void ComUninitialize() {}

} // namespace platform
