#pragma once
// The local video memory, measured once at start-up for the log and kept
// for whoever sizes caches by it.

namespace Platform
{
class GGraphics;
}

// Measures the local video memory through the graphics object, logs "%d MB"
// and keeps the result (0 when it cannot be measured) in the video-memory
// global, which GetVideoMemorySize reads.
int GetVideoMemory(Platform::GGraphics& graphics);
int GetVideoMemorySize();
