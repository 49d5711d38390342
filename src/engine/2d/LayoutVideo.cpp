// The layout's video and minimap operations: the makers of the two frame
// kinds and the movie operations, which pass on to the video frame.

#include "engine/2d/Layout.h"
#include "engine/2d/MinimapFrame.h"
#include "engine/2d/VideoFrame.h"

GFrame* CreateMinimapFrame()
{
    return new GMinimapFrame();
}

GFrame* CreateVideoFrame()
{
    return new GVideoFrame();
}

bool GLayout::OpenVideo(uint32 frame, const char* fileName)
{
    return CheckedKind<GVideoFrame>(frame, "GLayout::OpenVideo").OpenVideo(fileName);
}

int GLayout::UpdateVideo(uint32 frame)
{
    return CheckedKind<GVideoFrame>(frame, "GLayout::UpdateVideo").UpdateVideo();
}

void GLayout::CloseVideo(uint32 frame)
{
    CheckedKind<GVideoFrame>(frame, "GLayout::CloseVideo").CloseVideo();
}

int GLayout::GetVideoFrameNumber(uint32 frame)
{
    return CheckedKind<GVideoFrame>(frame, "GLayout::GetVideoFrameNumber").GetFrameNumber();
}

bool GLayout::CanPlayVideo(const char* fileName, float& length)
{
    length = 0.0f;
    if (fileName == nullptr || fileName[0] == 0)
        return false;
    return GVideoFrame::CanPlayVideo(fileName, length);
}
