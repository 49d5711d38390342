// The layout's video and minimap operations. The frame kinds that carry
// them (minimap 6, video 7) are not built yet: creating one, or asking a
// frame to play, stops with "... is not available yet".

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/2d/Layout.h"

namespace
{
constexpr const char* kSource = "2d/Layout";
}

GFrame* CreateMinimapFrame()
{
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::CreateFrame", "Minimap frames");
}

GFrame* CreateVideoFrame()
{
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::CreateFrame", "Video frames");
}

bool GLayout::OpenVideo(uint32, const char*)
{
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::OpenVideo", "Video frames");
}

int GLayout::UpdateVideo(uint32)
{
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::UpdateVideo", "Video frames");
}

void GLayout::CloseVideo(uint32)
{
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::CloseVideo", "Video frames");
}

int GLayout::GetVideoFrameNumber(uint32)
{
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::GetVideoFrameNumber", "Video frames");
}

bool GLayout::CanPlayVideo(const char* fileName, float& length)
{
    length = 0.0f;
    if (fileName == nullptr || fileName[0] == 0 || !GetFileSystem().FileExists(fileName))
        return false;
    GLogger::NotAvailable(kSource, __LINE__, "GLayout::CanPlayVideo", "Movies");
}
