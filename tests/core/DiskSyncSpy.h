#pragma once
// Watches the disk flushes and renames of the core test program: the C
// library's fsync, fdatasync and rename are replaced (for this program
// only) by versions that record the call and then do the real work. Tests
// read which file was made durable, in what order against the renames, and
// may hold a flush on its thread to see what other threads can do meanwhile.

#include <functional>
#include <string>
#include <vector>

namespace DiskSyncSpy
{
struct GEvent
{
    std::string Call;   // "fsync", "fdatasync" or "rename"
    std::string Path;   // the descriptor's file (flushes) or the old name
    std::string Target; // rename only: the new name
};

// Starts recording (forgetting earlier events) and ends it.
void Start();
std::vector<GEvent> Stop();
// Runs hook on the flushing thread before each flush while set; an empty
// function removes it.
void SetFlushHook(std::function<void()> hook);
} // namespace DiskSyncSpy
