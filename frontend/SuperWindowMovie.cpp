// Full-screen movies with subtitles: the letterboxed movie frame under the
// root frame, the ".sub" subtitles and the return to the game view.

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "core/base/Memory.h"
#include "engine/include/Engine.h"
#include "engine/2d/Layout.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "engine/sound/SoundSys.h"
#include "frontend/gameview/GameView.h"
#include "frontend/SuperWindow.h"
#include "game/GameServices.h"

namespace
{
// The video frame's states (GILayout::UpdateVideo).
constexpr int kVideoPlaying = 1;
// Any state other than these two makes UpdateMovie do nothing for that call: no subtitle update,
// no rendering and no end of the movie.
constexpr int kVideoEnded = 2;
// Subtitle lines are centred on their position.
constexpr int kTextCentred = 2;
} // namespace

// Call LoadSubtitle before this, since only subtitle frames that already exist are raised above
// the new video frame. CreateFrame fills in MovieFrame, and from then on IsMoviePlaying answers
// true.
void GSuperWindow::PlayMovie(const char* fileName)
{
    Platform::ShowSystemCursor(false);
    const GMovieGeometry g = ComputeMovieGeometry(Width, Height);
    Layout().CreateFrame(MovieFrame, GFrame::KindVideo, RootFrame, 0, g.MovieY, g.MovieWidth, g.MovieHeight,
                         ANCHOR_LEFT | ANCHOR_TOP);
    // Subtitles loaded before the movie stay in front of it.
    for (uint32 frame : SubtitleFrames)
        if (frame != 0)
            Layout().BringToFront(frame);
    GShowCursor(false);
    EnableTooltips(false);
    // A movie that cannot be opened is cleaned up just as StopMovie does it. The action the game
    // view deferred until after the movie therefore still runs, before this call returns.
    if (!Layout().OpenVideo(MovieFrame, fileName))
    {
        GLogger::Message(0, "Movie %s could not be opened", fileName);
        Layout().DestroyFrame(MovieFrame);
        MovieFrame = 0;
        ClearSubtitleFrames();
        RestoreAfterMovie();
    }
}

// The previous movie's items and frames go first, so a missing file simply leaves none.
// UpdateSubtitles takes that as nothing to show.
void GSuperWindow::LoadSubtitle(const char* fileName)
{
    Subtitles.Clear(0);
    ClearSubtitleFrames();
    GFileSystem& files = GetFileSystem();
    if (!files.FileExists(fileName))
        return;
    uint8* data = nullptr;
    int size = 0;
    files.LoadFile(fileName, &data, &size, "subtitles");
    GBaseString<char> error;
    // A size of zero or less is passed on as an empty text, because a negative int would turn into
    // a huge size_t.
    const bool read = ParseSubtitles(reinterpret_cast<const char*>(data), size > 0 ? size_t(size) : 0, Subtitles,
                                     error);
    GFree(data);
    if (!read)
    {
        // Subtitles may come with downloaded maps: a damaged file costs
        // only this movie's subtitles.
        GLogger::Message(0, "Invalid sub file %s (%s): the movie plays without subtitles", fileName, error.CStr());
        // Drops anything the parser stored before it failed, so that the list is empty and the
        // movie plays without half a script.
        Subtitles.Clear(0);
        return;
    }
    if (Subtitles.GetCount() == 0)
        return;
    // The geometry comes from the same window size that PlayMovie uses, which keeps the lines in
    // step with the letterboxed picture. The frames start without text; UpdateSubtitles fills
    // them.
    const GMovieGeometry g = ComputeMovieGeometry(Width, Height);
    for (int i = 0; i < kSubtitleLines; ++i)
        Layout().CreateFrame(SubtitleFrames[i], GFrame::KindText, RootFrame, g.LineX, g.LineY[i], 0, 0,
                             ANCHOR_LEFT | ANCHOR_TOP);
}

// Called repeatedly while a movie runs. Each call advances the video and, while it plays,
// refreshes the subtitles before rendering so that both belong to the same picture.
void GSuperWindow::UpdateMovie()
{
    if (MovieFrame == 0)
        return;
    const int state = Layout().UpdateVideo(MovieFrame);
    if (state == kVideoPlaying)
    {
        UpdateSubtitles();
        if (RenderTarget != nullptr)
            RenderTarget->Render(Scene, 0);
    }
    else if (state == kVideoEnded)
        StopMovie();
}

void GSuperWindow::UpdateSubtitles()
{
    // The first frame stands for the whole set, because LoadSubtitle creates all the lines
    // together and ClearSubtitleFrames removes them together.
    if (Subtitles.GetCount() == 0 || MovieFrame == 0 || SubtitleFont == 0 || SubtitleFrames[0] == 0)
        return;
    GILayout& layout = Layout();
    // A negative index means that no subtitle belongs to this picture. The text then stays empty
    // and the lines below are blanked, which removes the previous subtitle.
    const int index = FindSubtitle(Subtitles, layout.GetVideoFrameNumber(MovieFrame));
    GWideString text;
    if (index >= 0)
        text = GLocalizer::Get().LookupString(Subtitles[index].Text);
    GIEngine* engine = GEngine::GetCurrent();
    const uint32 font = SubtitleFont;
    GWideString lines[kSubtitleLines];
    const int count = SplitSubtitleText(
        text, [engine, font](GWideString& line, GWideString& rest) {
            engine->BreakTextLine(line, font, kSubtitleLineWidth, rest);
        },
        lines);
    for (int i = 0; i < kSubtitleLines; ++i)
    {
        const int line = i - (kSubtitleLines - count);
        layout.SetText(SubtitleFrames[i], font, kTextCentred, line >= 0 ? lines[line].CStr() : u"");
    }
}

void GSuperWindow::StopMovie()
{
    if (MovieFrame == 0)
        return;
    Layout().DestroyFrame(MovieFrame);
    // Cleared before RestoreAfterMovie, whose deferred action may load a map or a saved game: by
    // then IsMoviePlaying must already answer false.
    MovieFrame = 0;
    ClearSubtitleFrames();
    RestoreAfterMovie();
}

void GSuperWindow::ClearSubtitleFrames()
{
    for (uint32& frame : SubtitleFrames)
    {
        if (frame != 0)
            Layout().DestroyFrame(frame);
        // The zero marks the line as having no frame, so a repeated call destroys nothing twice.
        frame = 0;
    }
}

void GSuperWindow::RestoreAfterMovie()
{
    GShowCursor(true);
    EnableTooltips(true);
    if (GameView != nullptr)
    {
        GameView->Show(true);
        GameView->Enable(true);
        GameView->SetFocus();
    }
    GIGameServices& services = GetGameServices();
    GGameLogicState logic;
    const bool hasLogic = services.GetGameLogic(logic);
    // While a scripted sequence runs, the camera and the viewport mode are left alone; otherwise
    // both are reset here. Without any game logic they are reset too.
    if (!hasLogic || !logic.ScriptedSequence)
        services.ResumeWorldCamera();
    if (GameView != nullptr)
    {
        if (GISoundSys* sound = EngineInit::GetSoundSys())
        {
            if (GameView->MovieSound != 0)
                sound->StopSound(GSoundHandle(GameView->MovieSound));
            if (GameView->MovieSoundPrototype != 0)
                sound->ReleaseSoundPrototype(GSoundPrototypeHandle(GameView->MovieSoundPrototype));
        }
        // Zeroed once stopped and released, so that a later restore does not touch the old handles
        // again.
        GameView->MovieSound = 0;
        GameView->MovieSoundPrototype = 0;
        if (!hasLogic || !logic.ScriptedSequence)
            GameView->SetViewportMode(0, false);
        // Copied and cleared before it runs, so the action happens once and anything deferred
        // meanwhile is not wiped out.
        const int32 action = GameView->DeferredAction;
        GameView->DeferredAction = GGameView::ActionNone;
        switch (action)
        {
        case GGameView::ActionLoadMap:
            GameView->LoadMap();
            break;
        case GGameView::ActionLoadSavedGame:
            GameView->LoadSavedGame(GameView->DeferredSaveName.CStr());
            break;
        case GGameView::ActionPromotion:
        {
            const GCampaign* campaign = GetCurrentCampaign();
            GameView->ShowPromotionView(campaign != nullptr && campaign->MapState == GCampaign::MapCompleted,
                                        GameView->PromotionFlag);
            // Returns instead of breaking, so the music stream is not resumed while the promotion
            // view opens.
            return;
        }
        default:
            break;
        }
    }
    if (hasLogic && logic.MusicStream != 0)
        if (GISoundSys* sound = EngineInit::GetSoundSys())
            sound->ResumeStreamingSound(GStreamingHandle(logic.MusicStream), true);
}
