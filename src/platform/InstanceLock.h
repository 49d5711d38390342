#pragma once
// One running game per user: an advisory lock on a file in the user's
// configuration folder, held for the whole run and dropped by the system
// when the process ends however it ends (a crash leaves no stale lock).

#include <string>

namespace Platform
{
enum class GInstanceLock
{
    Acquired, // this process holds the lock
    Held,     // another process holds it
    Failed,   // the file could not be made or locked (reason in failure)
};

// Opens or creates the file (mode 0600, never through a symbolic link, its
// folder made when missing) and locks it without waiting. The open file is
// written to handle (-1 unless Acquired).
GInstanceLock AcquireInstanceLock(const std::string& path, int& handle, std::string* failure);
// Unlocks and closes; -1 does nothing.
void ReleaseInstanceLock(int handle);
} // namespace Platform
