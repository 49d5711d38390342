#pragma once
// Start-up and shutdown of the core's process-wide services: the start-up
// file, the log (with rotation of old logs), the file system's search list,
// the clocks and the processor's floating-point modes. It sits above the
// rest of the core library (it reaches into the file system, reflection and
// localisation), hence its own folder.

class GCore
{
public:
    // applicationName is the short name that prefixes the log files,
    // applicationTitle the name written into the log.
    static void Initialize(const char* applicationName, const char* applicationTitle);
    // Deletes the clocks; the log, the file system and the registries stay
    // until process exit.
    static void Shutdown();
    // Flush-to-zero on, and the SSE2 check with its log line.
    static void InitCPU();

    // The per-user configuration folder that stands in for the system
    // drive's root, ending in '/'; empty when no home folder is known.
    static const char* GetSystemRoot();
};
