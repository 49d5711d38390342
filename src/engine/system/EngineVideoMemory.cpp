/*
 * Asks the graphics object for the video memory in megabytes and keeps the answer in one
 * file-level integer, so GetVideoMemorySize returns 0 until a GetVideoMemory call has succeeded.
 */
#include "engine/system/EngineVideoMemory.h"

#include "core/base/Logger.h"
#include "platform/Device.h"

namespace
{
int VideoMemoryGlobal = 0;
} // namespace

int GetVideoMemory(Platform::GGraphics& graphics)
{
    uint32 megabytes = 0;
    const Platform::GResult result = graphics.GetVideoMemory(megabytes);
    if (Platform::Failed(result))
    {
        GLogger::Message(0, "%s: %s", "DirectDraw::GetCaps failed", Platform::ResultName(result));
        // A failed measurement also wipes the value of an earlier good one.
        VideoMemoryGlobal = 0;
        return 0;
    }
    VideoMemoryGlobal = int(megabytes);
    GLogger::Message(0, "%d MB", VideoMemoryGlobal);
    return VideoMemoryGlobal;
}

int GetVideoMemorySize()
{
    return VideoMemoryGlobal;
}
