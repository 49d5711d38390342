// The game view as the mission's and the other players' listener: scripted
// movies and subtitles through the main window, other players' loading
// progress, chat lines and blame notices; and the in-game movie between
// missions with its sound track.

#include <string>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/include/EngineInit.h"
#include "engine/sound/SoundSys.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/InGameForms.h"
#include "frontend/LoadForm.h"
#include "frontend/Profile.h"
#include "frontend/SuperWindow.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/view/mission/GameViewRules.h"
#include "game/world/state/SideColours.h"

namespace
{
// The sound track plays on the voice channel the movie's speech uses.
constexpr int32 kMovieSoundChannel = 3;
} // namespace

void GGameViewForm::PlayIngameMovie(const char* movie, int32 action, const char* saveName)
{
    const std::string name = movie != nullptr ? movie : "";
    const std::string video = "movies/ingame/" + name + ".bik";
    const std::string track = "sounds/ingame/" + name + ".wav";
    const std::string subtitles = "subtitles/" + name + ".sub";
    PendingRequest = action;
    PendingFile = saveName != nullptr ? saveName : "";
    // The main window runs the request when the movie ends (or at once
    // when it cannot be opened).
    DeferredAction = action;
    DeferredSaveName = PendingFile;
    PromotionFlag = !PendingFile.IsEmpty();
    GSuperWindow* window = GSuperWindow::Get();
    if (window == nullptr)
    {
        // No main window to play in: the way on at once.
        DeferredAction = ActionNone;
        ProcessPendingRequest();
        return;
    }
    GISoundSys* sound = EngineInit::GetSoundSys();
    if (sound != nullptr && GetFileSystem().FileExists(track.c_str()))
    {
        const GSoundPrototypeHandle prototype = sound->LoadSoundPrototype(track.c_str());
        MovieSoundPrototype = prototype.Value;
        if (prototype.Value != 0)
            MovieSound = sound->CreateSound2D(prototype, kMovieSoundChannel, 1.0f, false, 0).Value;
    }
    if (action != ActionNone)
    {
        // Loaded before the movie opens, the subtitles stay in front of it.
        if (GetCurrentOptions().Subtitles)
            window->LoadSubtitle(subtitles.c_str());
        SetViewportMode(1, false);
    }
    // The view may be gone after this call (a movie that cannot be opened
    // runs the request at once).
    window->PlayMovie(video.c_str());
}

void GGameViewForm::PlayMovie(const char* path)
{
    if (GSuperWindow* window = GSuperWindow::Get(); window != nullptr && path != nullptr)
        window->PlayMovie(path);
}

void GGameViewForm::StopMovie()
{
    if (GSuperWindow* window = GSuperWindow::Get())
        window->StopMovie();
}

bool GGameViewForm::IsMoviePlaying()
{
    const GSuperWindow* window = GSuperWindow::Get();
    return window != nullptr && window->IsMoviePlaying();
}

void GGameViewForm::ShowSubtitle(const char* path)
{
    GSuperWindow* window = GSuperWindow::Get();
    if (window != nullptr && path != nullptr && GetCurrentOptions().Subtitles)
        window->LoadSubtitle(path);
}

void GGameViewForm::OnLoadProgress(int32 slot, const GLoadProgressRecord& record,
                                   const GPlayerSlot (&slots)[kSlots], int32 localSlot)
{
    GLoadForm* form = GLoadForm::Get();
    if (form == nullptr)
        return;
    if (record.Stage >= GameViewRules::kLoadStageCount || slot < 0 || slot >= kSlots || record.Total <= 0)
    {
        GLogger::Message(1, "Load progress of slot %d ignored (stage %d, %d of %d steps)", slot,
                         int32(record.Stage), record.Done, record.Total);
        return;
    }
    const int32 done = record.Done < 0 ? 0 : record.Done > record.Total ? record.Total : record.Done;
    form->UpdatePlayerProgress(slot, GameViewRules::LoadProgressValue(record.Stage, record.Total, done), slots,
                               localSlot);
    RenderOneFrame();
}

void GGameViewForm::OnChatMessage(const GMsgChat* current)
{
    GMission* mission = Mission.GetMission();
    if (mission == nullptr || Mission.GetLogic() == nullptr || current == nullptr)
        return;
    const int32 kind = current->Kind == 1 ? 3 : current->Kind == 4 ? 4 : 0;
    mission->AddMessage(GMissionText(current->Text), kind, true);
}

void GGameViewForm::OnBlame(const uint8 (&flags)[kSlots], const GPlayerSlot (&slots)[kSlots])
{
    const GSuperWindow* window = GSuperWindow::Get();
    const GMultiplayer* multiplayer = window != nullptr ? window->GetMultiplayer() : nullptr;
    if (multiplayer == nullptr || multiplayer->GetMode() == GMultiplayer::ModeSkirmish)
        return;
    bool any = false;
    bool blamed[kSlots] = {};
    GWideString names[kSlots];
    uint32 colours[kSlots] = {};
    for (int32 slot = 0; slot < kSlots; ++slot)
    {
        blamed[slot] = flags[slot] != 0;
        any = any || blamed[slot];
        names[slot] = slots[slot].Name;
        colours[slot] = PackedSideColour(slot);
    }
    if (!any)
    {
        if (BlameMessage != nullptr)
            BlameMessage->Show(false);
        return;
    }
    if (BlameMessage == nullptr)
        BlameMessage = new GBlameMessage(this, this);
    BlameMessage->SetBlamedPlayers(blamed, names, colours);
    BlameMessage->SetPosition((Width - BlameMessage->GetWidth()) / 2, (Height - BlameMessage->GetHeight()) / 2);
    BlameMessage->Show(true);
}
