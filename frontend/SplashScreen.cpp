/*
 * Fills the parent's area with a back colour, plays a movie over it and reports Cmd::SplashDone to
 * the parents. The report comes from CheckFinished once the video is closed, or from a key press.
 * When the movie is missing no video frame is made, and CheckFinished reports at its first call.
 */
#include "frontend/SplashScreen.h"

#include "core/io/FileSystem.h"
#include "engine/2d/Layout.h"
#include "engine/2d/VideoFrame.h"
#include "engine/include/EngineInit.h"

namespace
{
} // namespace

GSplashScreen::GSplashScreen(GWidget* parent, const char* movie)
{
    parent->InsertChild(this);
    int x = 0, y = 0, width = 0, height = 0;
    parent->GetRect(x, y, width, height);
    CreateFilled(kBackColor, 0, 0, width, height, nullptr, nullptr);
    if (movie == nullptr || !GetFileSystem().FileExists(movie))
        return;
    GILayout& layout = Layout();
    layout.CreateFrame(VideoFrame, GFrame::KindVideo, Frame, 0, 0, 1024, 768, ANCHOR_LEFT | ANCHOR_TOP);
    if (VideoFrame != 0)
        layout.OpenVideo(VideoFrame, movie);
}

GSplashScreen::~GSplashScreen()
{
    if (VideoFrame != 0)
    {
        GILayout& layout = Layout();
        // The video is closed while the frame it was opened on still exists.
        layout.CloseVideo(VideoFrame);
        layout.DestroyFrame(VideoFrame);
        VideoFrame = 0;
    }
}

void GSplashScreen::CheckFinished()
{
    if (VideoFrame != 0 && Layout().UpdateVideo(VideoFrame) != GVideoFrame::Closed)
        return;
    Finish();
}

bool GSplashScreen::OnKeyDown(uint32, int)
{
    // The form may be deleted when this returns, so no member may be used after it.
    Finish();
    return true;
}

void GSplashScreen::Finish()
{
    // The main window deletes the form while handling the report.
    if (Parent != nullptr)
        Parent->NotifyParents(Cmd::SplashDone, 0);
}
