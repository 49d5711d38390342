// The layout's video and minimap operations: the makers of the two frame
// kinds and the movie operations, which pass on to the video frame.

#include "core/base/Logger.h"
#include "engine/2d/Layout.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/2d/VideoFrame.h"

namespace
{
constexpr const char* kSource = "2d/Layout";
}

GFrame* CreateMinimapFrame()
{
    return new GMinimapFrame();
}

GFrame* CreateVideoFrame()
{
    return new GVideoFrame();
}

// The video frame of a handle; any other frame stops the program.
static GVideoFrame& VideoFrameOf(GFrame& frame, uint32 handle, const char* function)
{
    GVideoFrame* video = dynamic_cast<GVideoFrame*>(&frame);
    if (video == nullptr)
    {
        GLogger::SetLocation(kSource, __LINE__, function);
        GLogger::Panic("frame %d is not a %s (kind %d)", int(handle), GTypeName<GVideoFrame>::Get(), frame.Kind);
    }
    return *video;
}

bool GLayout::OpenVideo(uint32 frame, const char* fileName)
{
    return VideoFrameOf(Checked(frame, "GLayout::OpenVideo"), frame, "GLayout::OpenVideo").OpenVideo(fileName);
}

int GLayout::UpdateVideo(uint32 frame)
{
    return VideoFrameOf(Checked(frame, "GLayout::UpdateVideo"), frame, "GLayout::UpdateVideo").UpdateVideo();
}

void GLayout::CloseVideo(uint32 frame)
{
    VideoFrameOf(Checked(frame, "GLayout::CloseVideo"), frame, "GLayout::CloseVideo").CloseVideo();
}

int GLayout::GetVideoFrameNumber(uint32 frame)
{
    return VideoFrameOf(Checked(frame, "GLayout::GetVideoFrameNumber"), frame, "GLayout::GetVideoFrameNumber")
        .GetFrameNumber();
}

bool GLayout::CanPlayVideo(const char* fileName, float& length)
{
    length = 0.0f;
    if (fileName == nullptr || fileName[0] == 0)
        return false;
    return GVideoFrame::CanPlayVideo(fileName, length);
}
