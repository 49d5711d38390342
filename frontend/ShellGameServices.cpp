/*
 * Answers the game services from the mission in the main window's game view. Each call looks the
 * view up again through RunningView and keeps no pointer to it between calls. Without a view the
 * query answers false and the two commands do nothing.
 */
#include "frontend/ShellGameServices.h"

#include "frontend/gameview/GameViewForm.h"
#include "frontend/SuperWindow.h"
#include "game/entities/WorldBuilder.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSound.h"
#include "game/world/base/Camera.h"
#include "game/world/base/World.h"

namespace
{
// Null when there is no main window, or when its game view is absent or of another type.
GGameViewForm* RunningView()
{
    GSuperWindow* window = GSuperWindow::Get();
    return window != nullptr ? dynamic_cast<GGameViewForm*>(window->GetGameView()) : nullptr;
}
} // namespace

bool GShellGameServices::GetGameLogic(GGameLogicState& state)
{
    GGameViewForm* view = RunningView();
    // Tested before the world is dereferenced below; on a false answer the state is left as the
    // caller passed it.
    if (view == nullptr || !view->GetMission().IsLoaded())
        return false;
    const GViewMission& mission = view->GetMission();
    state.ScriptedSequence = mission.GetWorld()->GetCameraType() == kCameraCinematic;
    const GMissionSoundPresentation* shown = mission.GetPresentation();
    state.MusicStream = shown != nullptr ? uint32(shown->GetMusicStream()) : 0u;
    return true;
}

void GShellGameServices::SetUnitAcknowledgement(bool on)
{
    if (GGameViewForm* view = RunningView())
        if (GMission* mission = view->GetMission().GetMission())
            mission->UnitAcknowledgementOn = on ? 1 : 0;
}

void GShellGameServices::ResumeWorldCamera()
{
    GGameViewForm* view = RunningView();
    if (view != nullptr && view->GetMission().GetWorld() != nullptr)
        view->ResetInput();
}
