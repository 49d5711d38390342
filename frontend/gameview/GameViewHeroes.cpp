// The game view's hero screens: the hero pool that opens over a loaded
// campaign or scenario mission and the start of play once it is closed,
// and the promotion view after the mission with the ways on from it.

#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "frontend/Commands.h"
#include "frontend/gameview/GameViewForm.h"
#include "frontend/HeroPool.h"
#include "frontend/InGameForms.h"
#include "frontend/PromotionView.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/SuperWindow.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/world/state/Campaign.h"
#include "gui/Window.h"

namespace
{
int64 Now() { return GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0; }
} // namespace

GMultiplayer* GGameViewForm::GetMultiplayerGame() const
{
    const GSuperWindow* window = GSuperWindow::Get();
    return window != nullptr ? window->GetMultiplayer() : nullptr;
}

void GGameViewForm::DeleteModalForm()
{
    if (ModalForm == nullptr)
        return;
    ModalForm->Dismiss();
    delete ModalForm;
    ModalForm = nullptr;
}

void GGameViewForm::OpenHeroPool()
{
    DeleteModalForm();
    GWidget* holder = MenuBackground != nullptr ? static_cast<GWidget*>(MenuBackground) : this;
    ModalForm = new GHeroPool(holder, this, MissionStarted, GetMultiplayerGame());
    if (GGameLogic* logic = Mission.GetLogic())
        logic->SetSpeed(0, true);
}

void GGameViewForm::OnMissionLoaded()
{
    if (ShowHeroPool)
        OpenHeroPool();
    StartPlay();
    if (ModalForm != nullptr)
        ModalForm->SetFocus();
    if (GLoadForm* form = GLoadForm::Get())
        form->FinishLoading();
    LoadingMission = false;
    // A pool with no hero to pick is a blank page with only Continue: it
    // continues at once in a game of one player (a co-operative pool waits
    // for the host's word).
    if (auto* pool = dynamic_cast<GHeroPool*>(ModalForm);
        pool != nullptr && !pool->OffersChoice() && GetMultiplayerGame() == nullptr)
        pool->OnConfirm();
}

void GGameViewForm::StartPlay()
{
    GGameLogic* logic = Mission.GetLogic();
    if (logic == nullptr)
        return;
    LastFrameTime = Now();
    const GMultiplayer* multiplayer = GetMultiplayerGame();
    if (multiplayer != nullptr && !logic->IsCooperative())
    {
        // A competitive game has no hero choice: the pool closes at once.
        if (dynamic_cast<GHeroPool*>(ModalForm) != nullptr)
            CloseHeroPool();
        StartInput();
        return;
    }
    if (!ShowHeroPool)
    {
        RequestedSpeed = 1;
        const GCampaign* campaign = GetCurrentCampaign();
        if (campaign != nullptr && campaign->MapState == GCampaign::MapRunning)
        {
            logic->SetSpeed(1, true);
            for (int32 i = 0; i < 3; ++i)
                SmallButtons[i].SetHighlight(i == 1);
        }
        // The controls start from the game's speed as it is now.
        StartInput();
    }
    TakeKeyFocus();
}

void GGameViewForm::CloseHeroPool()
{
    if (GLoadForm* form = GLoadForm::Get())
        form->StopSounds();
    DeleteModalForm();
    ShowHeroPool = false;
    if (GCampaign* campaign = GetCurrentCampaign(); campaign != nullptr && !campaign->GetName().IsEmpty())
        campaign->StartCurrentMap();
    RequestedSpeed = 1;
    if (GGameLogic* logic = Mission.GetLogic())
        logic->SetSpeed(1, true);
    SmallButtons[0].SetHighlight(false);
    LastFrameTime = Now();
    StartInput();
    TakeKeyFocus();
}

void GGameViewForm::TakeKeyFocus()
{
    // The view itself, not one of its children, takes the keys.
    if (GWindow* window = GetWindow())
        window->SetFocusForm(this);
}

void GGameViewForm::ShowPromotionView(bool missionFinished, bool hasFile)
{
    DeleteModalForm();
    if (MenuBackground == nullptr)
    {
        GLogger::Warning("Promotion view: the view has no menu background");
        ContinueAfterMission(false);
        return;
    }
    ModalForm = new GPromotionView(MenuBackground, this, missionFinished, &ObjectiveList, hasFile, GetMultiplayerGame());
    if (GGameLogic* logic = Mission.GetLogic())
        logic->SetSpeed(0, true);
    ModalForm->Show(true);
}

bool GGameViewForm::OnHeroScreenCommand(uint32 code)
{
    if (code == Cmd::PendingPH && dynamic_cast<GHeroPool*>(ModalForm) != nullptr)
    {
        CloseHeroPool();
        return true;
    }
    if (dynamic_cast<GPromotionView*>(ModalForm) == nullptr)
        return false;
    if (code == Cmd::PendingPH || code == Cmd::PendingTH)
    {
        DeleteModalForm();
        if (GMission* mission = Mission.GetMission())
            mission->PauseMusic();
        ContinueAfterMission(code == Cmd::PendingTH);
        return true;
    }
    if (code == Cmd::PendingQH || code == Cmd::PendingSH)
    {
        DeleteModalForm();
        SendToWindow(code == Cmd::PendingQH ? Cmd::GameRestart : Cmd::GameRestartEasy, 0);
        return true;
    }
    if (code == Cmd::PendingRH)
    {
        DeleteModalForm();
        OpenGameMenu(GGameMenu::ButtonLoad);
        OnMenuCommand(this, InGameCode::MenuLoad, 0);
        return true;
    }
    return false;
}
