/*
 * Runs the game view from its construction to its last frame: it builds the HUD, loads maps and
 * saved games, and steps the logic, camera and HUD. A load request waits in PendingRequest until
 * ProcessPendingRequest hands it to LoadMap or LoadSavedGame, and both go through LoadMapInternal
 * for the map itself. A load that fails only leaves its reason in LoadFailure; the next Update
 * sees it and leaves the game, which deletes the view. Otherwise Update advances the logic first
 * and then refreshes the HUD from the new state. The window holds a reference to the world's
 * scene, so DetachScene and StopInput come before a mission is unloaded.
 */
#include "frontend/gameview/GameViewForm.h"

#include <initializer_list>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/time/Timer.h"
#include "engine/2d/Layout.h"
#include "engine/include/EngineInit.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/scene/IScene.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/Profile.h"
#include "frontend/Settings.h"
#include "frontend/SkirmishSetup.h"
#include "frontend/SuperWindow.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "game/view/hud/GameResources.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/Camera.h"
#include "game/world/base/World.h"
#include "gui/EditBox.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"
#include "gui/Window.h"

namespace
{
GWideString Localised(const char* key) { return GLocalizer::Get().Lookup(key); }

GWideString Widen(const char* text) { return GWideString(GBaseString<char>(text)); }

// Microseconds: LoadProgress divides differences of this by 1000 to log milliseconds. Without a
// timer each reading is 0, so differences come out as 0 too.
int64 Now() { return GTimerInstance != nullptr ? GTimerInstance->GetTimeH() : 0; }

// Where the loader's last stage began (the stage clock) and which it was.
struct GStageClock
{
    int64 Started = 0;
    // Kept after clamping, so it can index kLoadTexts directly.
    int32 Stage = 0;
};
// Outside the view because LoadProgress is a plain callback; the first record of a load overwrites
// whatever an earlier load left here.
GStageClock LoadStageClock;
} // namespace

// The presentation calls back through a plain function and a user pointer. The type of the field
// picks the CameraStep overload that takes void*, and the pointer ties Presentation to this
// object's address.
GGameViewForm::GGameViewForm()
{
    Presentation.CameraStep = &GGameViewForm::CameraStep;
    Presentation.CameraUser = this;
}

// The order matters: the load form was created on MenuBackground and goes before it, and the scene
// and the input are let go before Mission.Unload takes the world away.
GGameViewForm::~GGameViewForm()
{
    // A view that never met a window (its layout gone first, or never
    // made) has no frames to give back.
    if (GILayout* layout = GLayout::GetCurrent())
        Frames.Destroy(*layout);
    DestroySideImage();
    delete MessageLog;
    MessageLog = nullptr;
    delete GLoadForm::Get();
    DeleteInGameForms();
    DeleteModalForm();
    delete MenuBackground;
    MenuBackground = nullptr;
    // Done while the mission is still loaded, since SetViewportMode also passes it an overlay
    // offset. Skipped when mode 2 was the last one applied.
    if (RenderTarget != nullptr && !(ViewportApplied && ViewportMode == 2))
        SetViewportMode(2, true);
    DetachScene();
    StopInput();
    Mission.Unload();
}

// --- HUD ------------------------------------------------------------------------

void GGameViewForm::BuildHud(int x, int y, int width, int height)
{
    // The view's own widget has to exist before children are inserted. The order below follows
    // from what each step reads: the frames need the upper panel's frame and the button panel's
    // height, and the layout pass at the end needs everything.
    CreateFilled(0, x, y, width, height, nullptr, nullptr);
    MenuBackground = new GMenuBackground();
    InsertChild(MenuBackground);
    MenuBackground->CreateEdges();
    MenuBackground->SetRect(0, 0, width, height);
    MenuBackground->Show(false);
    if (GWindow* window = GetWindow())
    {
        // Borrowed from the window, not owned. Without a window both stay null; SetViewportMode
        // then does nothing, no CameraView is made, and the mission is loaded without a
        // presentation.
        RenderTarget = window->GetRenderTarget();
        Viewport = RenderTarget != nullptr ? RenderTarget->GetViewport(0) : nullptr;
        if (Viewport != nullptr)
            CameraView = std::make_unique<GViewportCameraView<GIViewport>>(*Viewport);
    }
    BuildSideImageAndChat();
    // The panels, on the game skin's sheets.
    const GGamePanel::GSheets sheets = HudSheets();
    for (GGamePanel* panel : {static_cast<GGamePanel*>(&MinimapPanel), static_cast<GGamePanel*>(&InfoPanel), &CommandPanel, &BuyPanel,
                              static_cast<GGamePanel*>(&SkillPanel)})
        InsertChild(panel);
    MinimapPanel.Create(GGamePanel::KindMinimap, sheets);
    InfoPanel.Create(GGamePanel::KindInfo, sheets);
    CommandPanel.Create(GGamePanel::KindCommand, sheets);
    BuyPanel.Create(GGamePanel::KindBuy, sheets);
    // The icons are set before Create, unlike the other panels, which need only the shared sheets.
    SkillPanel.SetIconSheet(GameResources::GetSheet(GameResources::SkillIconsInfo),
                            GameResources::Get().SkillIconCount);
    SkillPanel.Create(GGamePanel::KindSkill, sheets);
    BuyPanel.Show(false);
    SkillPanel.Show(false);
    InsertChild(&UpperPanel);
    UpperPanel.Create(GGamePanel::KindUpper, sheets);
    InsertChild(&ButtonPanel);
    ButtonPanel.Create(GGamePanel::KindButtons, sheets);
    Frames.Create(Layout(), GetFrame(), UpperPanel.GetFrame(), width, ButtonPanel.GetHeight());
    BuildCommandButtons();
    BuildUnitInfo();
    BuildOrderLabels();
    for (int32 edge = 0; edge < 4; ++edge)
    {
        InsertChild(&Edges[edge]);
        int ex = 0, ey = 0, ew = 0, eh = 0;
        GEdgeWidget::StripRect(edge, width, height, ex, ey, ew, eh);
        Edges[edge].SetRect(ex, ey, ew, eh);
        Edges[edge].Create(edge, &EdgeSpan);
    }
    BuildMinimap();
    // This first pass also creates the message log, which is null until now.
    RefreshLayout();
    DetachScene();
}

void GGameViewForm::RefreshLayout()
{
    // Forced, because the shortcut in SetViewportMode compares only the mode and the client size,
    // while the layout also depends on Height.
    SetViewportMode(ViewportMode, true);
    if (MenuBackground != nullptr)
        MenuBackground->SetRect(0, 0, Width, Height);
    LayoutPanels();
    PlacePortraits();
    ButtonPanel.SetPosition(Width - ButtonPanel.GetWidth(), 0);
    Frames.Place(Layout(), Width, ButtonPanel.GetHeight());
    PlaceSideImageAndChat();
    for (int32 edge = 0; edge < 4; ++edge)
    {
        int ex = 0, ey = 0, ew = 0, eh = 0;
        GEdgeWidget::StripRect(edge, Width, Height, ex, ey, ew, eh);
        Edges[edge].SetRect(ex, ey, ew, eh);
    }
    // The message log is made anew for the width.
    const bool shown = MessageLog != nullptr && MessageLog->IsVisible();
    // Visibility is the only thing carried over to the new box. Its text comes back by setting
    // ShownMessageCount to 0 and appending again. The box starts at 215 and is Width - 492 wide,
    // which leaves 277 free on the right: at a width of 1024 it is 532 wide and ends at 747.
    delete MessageLog;
    MessageLog = new GTextBox();
    MessageLog->SetRect(215, 92, Width - 492, 0);
    InsertChild(MessageLog);
    MessageLog->Create(GWidgetResources::GetFont(STD_FONT_MEDIUM), 7, true, true, 0, false);
    MessageLog->Show(shown);
    ShownMessageCount = 0;
    AppendMessages();
}

// BuildHud gave the edge strips a pointer to EdgeSpan, so the span is written again each time the
// panels move. It has to be read after LayoutBottomPanels has placed the info panel.
void GGameViewForm::LayoutPanels()
{
    LayoutBottomPanels(Width, Height, MinimapPanel, InfoPanel, CommandPanel, &BuyPanel, &SkillPanel);
    // The bottom strip leaves the info panel's next-team button to the mouse.
    InfoPanel.GetNextTeamSpan(EdgeSpan.Left, EdgeSpan.Right);
}

// --- Loading --------------------------------------------------------------------

void GGameViewForm::LoadMap()
{
    // The campaign must be current before this is called, as its name is the path of the map to
    // load.
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr)
    {
        G_LOG_LOCATION("GameView", "GGameView::LoadMap");
        GLogger::Panic("No initialized campaign found at map load!");
    }
    // A view that still runs a mission ends it first: there is one world.
    if (Mission.IsLoaded())
    {
        DetachScene();
        StopInput();
        Mission.Unload();
    }
    // Nothing to report here on failure: LoadMapInternal has already recorded the reason for
    // Update.
    if (!LoadMapInternal(campaign->GetName().CStr()))
        return;
    // Only a load that succeeded gets this far, so the logic exists and can be dereferenced. The
    // campaign is started on it before OnMissionLoaded runs.
    ShowHeroPool = true;
    MissionStarted = false;
    StartCampaignOnMap(*Mission.GetLogic());
    OnMissionLoaded();
}

// Loads the map and nothing of the campaign's state; the callers start or restore that afterwards.
// On false the reason is in LoadFailure and the load form is gone, so a caller just returns.
bool GGameViewForm::LoadMapInternal(const char* mapPath)
{
    GLogger::Message(0, "GGameView::LoadMapInternal(): Loading \"%s\"...", mapPath);
    if (MessageLog != nullptr)
        MessageLog->Show(false);
    // A reason left from an earlier attempt would make the next Update abandon the game even
    // though this load worked.
    LoadFailure.clear();
    CloseObjectivesForm();
    // The form is reached through GLoadForm::Get, so the old one goes first and the result of new
    // is not kept. Rendering a frame at once puts the loading screen up before the load blocks
    // this thread.
    delete GLoadForm::Get();
    if (MenuBackground != nullptr)
        new GLoadForm(MenuBackground, this);
    RenderOneFrame();

    GViewMissionLoad load;
    load.MapPath = mapPath;
    load.ParentFrame = GetFrame();
    load.LogicFrame = GetFrame();
    load.Font = GWidgetResources::GetFont(STD_FONT_DEBUG);
    load.MarkerSheet = GameResources::GetSheet(GameResources::GameInfoWidgetInfo);
    load.TextFont = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    load.Progress = &GGameViewForm::LoadProgress;
    load.Tick = &GGameViewForm::LoadIdle;
    load.User = this;
    load.Presentation = RenderTarget != nullptr ? &Presentation : nullptr;
    load.Sound = EngineInit::GetSoundSys();
    Presentation.Sound = load.Sound;
    load.Callback = this;
    // A skirmish from the menus plays against the computer players through
    // its own frames; the old ones live until the previous mission (which
    // the load unloads first) has let go of them.
    // A network game plays through its session with the other machines.
    std::unique_ptr<GIFrameExchange> previousFrames = std::move(SkirmishFrames);
    std::unique_ptr<GNetworkGameSession> previousSession = std::move(NetworkSession);
    if (const GCampaign* campaign = GetCurrentCampaign(); campaign != nullptr && campaign->GetKind() == GCampaign::KindMultiplayer)
        if (GMultiplayer* game = GetRunningMultiplayer())
        {
            // A null result means the game is not played through skirmish frames, and a network
            // session is made instead.
            SkirmishFrames = MakeSkirmishExchange(*game);
            if (SkirmishFrames == nullptr)
            {
                // The old session lets go of the game before the new one
                // listens, after the logic that used it.
                if (previousSession != nullptr)
                    Mission.Unload();
                previousSession.reset();
                NetworkSession = MakeNetworkGameSession(*game);
            }
        }
    // At most one of the two is set: both members were emptied by the moves above, and a session
    // is made only when there are no skirmish frames. A campaign that is not multiplayer has
    // neither and passes null. The previous objects live in locals until this function returns, so
    // they outlast Mission.Load.
    load.Exchange = SkirmishFrames != nullptr   ? SkirmishFrames.get()
                    : NetworkSession != nullptr ? &NetworkSession->GetExchange()
                                                : nullptr;
    // Captures nothing and gets the view through the user pointer, like the other callbacks. It
    // copies the briefing to the load form, if there is one, and draws a frame so that the player
    // sees it while the load goes on.
    load.DescriptionRead = [](void* user)
    {
        auto* view = static_cast<GGameViewForm*>(user);
        view->LoadingMission = true;
        if (GLoadForm* form = GLoadForm::Get())
        {
            const GMissionBriefing mission = GetMissionBriefing();
            GLoadMissionInfo info;
            info.Background = mission.Background;
            for (const auto& [key, actor] : mission.Lines)
            {
                GBriefingElement& element = info.Briefing[info.Briefing.Add(GBriefingElement())];
                element.Key = key;
                element.Actor = actor;
            }
            info.MissionNameKey = mission.MissionNameKey;
            info.LocationKey = mission.LocationKey;
            info.TimeKey = mission.TimeKey;
            info.WeatherKey = mission.WeatherKey;
            info.BriefingMusic = mission.Music;
            info.BriefingSpeech = mission.Speech;
            info.Assault = mission.Assault;
            info.HeavyAssault = mission.HeavyAssault;
            info.Covert = mission.Covert;
            info.AirSupport = mission.AirSupport;
            info.TechSupport = mission.TechSupport;
            form->SetMissionInfo(info);
        }
        view->RenderOneFrame();
    };
    std::string error;
    if (!Mission.Load(load, error))
    {
        RefuseLoad(error);
        return false;
    }
    // Reported only after a successful load, because a refused one has already returned above.
    if (NetworkSession != nullptr)
        NetworkSession->MapLoaded();
    // The mission keeps its own copy of the profile's option; the game
    // options change it while the mission runs.
    if (GMission* mission = Mission.GetMission())
        mission->UnitAcknowledgementOn = GetCurrentOptions().UnitAcknowledgement ? 1 : 0;
    return true;
}

// Does not leave the game itself: leaving deletes the view, and the loading methods up the call
// chain are still running in it. Update leaves on the next frame instead.
void GGameViewForm::RefuseLoad(const std::string& reason)
{
    GLogger::Warning("Can't load map: %s", reason.c_str());
    delete GLoadForm::Get();
    LoadingMission = false;
    LoadFailure = reason;
}

// The message is built and LoadFailure cleared before AbandonGame, since no member may be touched
// once the view is deleted.
void GGameViewForm::LeaveAfterRefusal()
{
    GSuperWindow* window = GSuperWindow::Get();
    const GWideString text = Localised("KEY_Msg_MapNotLoaded") + GWideString(u"\n") +
                             Widen(LoadFailure.c_str());
    LoadFailure.clear();
    if (window != nullptr)
        window->AbandonGame(text); // deletes this view
}

// True means the view has been deleted and the caller must return without touching it. The window
// is held in a local, so it can still be used after that. The multiplayer game goes last because
// this view's session was made on it.
bool GGameViewForm::LeaveWhenConnectionLost()
{
    if (NetworkSession == nullptr || !NetworkSession->IsConnectionLost())
        return false;
    GLogger::Message(0, "Network game: the connection to the game is lost");
    GSuperWindow* window = GSuperWindow::Get();
    if (window == nullptr)
        return false;
    window->AbandonGame(Localised("KEY_Msg_ConnectionLost")); // deletes this view
    // The game is over for this machine: nothing of it stays.
    window->DeleteMultiplayer();
    return true;
}

// Tells three kinds of record apart. Step 1 with counter 0 opens the load: it sets the total and
// starts the stage clock. A counter above 0 is progress within a stage. Counter 0 of another step
// closes the previous stage, logs its time and restarts the clock: a stage begun at 2000000 and
// closed at 5500000 is logged as 3500 msecs. The stage is clamped because it indexes kLoadTexts.
void GGameViewForm::LoadProgress(const GLoadProgress* record, void* view)
{
    if (record == nullptr)
        return;
    using namespace GameViewRules;
    const int32 stage = ClampStage(record->Step);
    const int32 value = LoadProgressValue(record->Step, record->Total, record->Counter);
    GLoadForm* form = GLoadForm::Get();
    if (record->Step == 1 && record->Counter == 0)
    {
        if (form != nullptr)
        {
            form->SetProgressTotal(kLoadTotal);
            form->SetProgress(value, kLoadTexts[stage]);
        }
        LoadStageClock = {Now(), stage};
    }
    else if (record->Counter > 0)
    {
        if (form != nullptr)
            form->SetProgress(value, kLoadTexts[stage]);
    }
    else
    {
        if (form != nullptr)
            form->SetProgress(value, kLoadTexts[stage]);
        GLogger::Message(0, "$$$ Loading %s: %d msecs", kLoadTexts[LoadStageClock.Stage],
                         int32((Now() - LoadStageClock.Started) / 1000));
        LoadStageClock = {Now(), stage};
    }
    auto* self = static_cast<GGameViewForm*>(view);
    if (self == nullptr)
        return;
    self->RenderOneFrame();
    // The other machines show how far this one has come on their loading
    // screens; the game is pumped so that nobody takes the long load for
    // a lost connection.
    if (self->NetworkSession != nullptr)
    {
        GLoadProgressRecord sent;
        sent.Stage = uint8(stage);
        sent.Total = record->Total;
        sent.Done = record->Counter;
        // The second argument is true only for the record whose value reaches kLoadTotal, the end
        // of the load.
        self->NetworkSession->GetExchange().SendLoadProgress(sent, value == kLoadTotal);
        self->NetworkSession->GetGame().Refresh();
    }
}

// Gets no view pointer, so it finds the game through GetRunningMultiplayer and does nothing when
// none runs.
void GGameViewForm::LoadIdle()
{
    // A skirmish has nobody to answer.
    if (GMultiplayer* game = GetRunningMultiplayer(); game != nullptr && game->GetMode() != GMultiplayer::ModeSkirmish)
        game->Refresh();
}

void GGameViewForm::RenderOneFrame()
{
    GWindow* window = GetWindow();
    // The qualified name calls GWindow's own Draw even if the window's class overrides it, so a
    // frame drawn in the middle of a load does not run a derived window's frame work.
    if (window != nullptr && window->GetRenderTarget() != nullptr)
        window->GWindow::Draw();
}

// Takes one of two ways. If the save belongs to the mission already running and was not made at
// its start, the state is read into the existing world. Otherwise the mission is unloaded, the map
// loaded afresh and the state read over it.
void GGameViewForm::LoadSavedGame(const char* saveName)
{
    const GBaseString<char> file(saveName != nullptr ? saveName : "");
    GCampaign* previous = GetCurrentCampaign();
    // Taken as a copy before ReplaceCurrentCampaign, because it is compared with the save's
    // campaign name after the previous campaign has been replaced.
    const GBaseString<char> previousMap = previous != nullptr ? previous->GetName() : GBaseString<char>();
    if (MessageLog != nullptr)
        MessageLog->Show(false);
    GSaveHeader header;
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    // A header with game type 0 counts as unreadable. Type 2 becomes a single player campaign
    // below, and the other types a scenario.
    if (!GetGameServices().ReadSaveHeader(directory.CStr(), file.CStr(), header) || header.GameType == 0)
    {
        LoadFailure = std::string(file.CStr()) + ": not a saved game this build reads";
        GLogger::Warning("Cannot load saved game: %s", LoadFailure.c_str());
        return;
    }
    GCampaign* campaign = GetGameServices().CreateCampaign(
        header.GameType == 2 ? GCampaign::KindSinglePlayer : GCampaign::KindScenario, header.CampaignName.CStr());
    ReplaceCurrentCampaign(campaign);
    if (campaign == nullptr)
    {
        LoadFailure = std::string(file.CStr()) + ": no campaign for its game type";
        return;
    }
    GBaseString<char> reason;
    const bool sameMission = !header.AtMissionStart && Mission.IsLoaded() && previousMap == header.CampaignName;
    if (sameMission)
    {
        // The world and the game logic stay; the saved state replaces theirs.
        if (!campaign->LoadGame(directory.CStr(), file.CStr(), &reason))
        {
            // The failed read may have replaced part of the running world, so that mission cannot
            // be played on and is unloaded.
            DetachScene();
            StopInput();
            Mission.Unload();
            RefuseLoad(std::string(file.CStr()) + ": " + reason.CStr());
            return;
        }
        // The hero pool is offered only if the saved map had not started. The log is then emptied
        // and filled from the loaded mission, as its old lines belong to the game that was
        // replaced.
        MissionStarted = campaign->MapState != GCampaign::MapNotStarted;
        ShowHeroPool = !MissionStarted;
        OnMissionLoaded();
        if (MessageLog != nullptr)
            MessageLog->Clear();
        ShownMessageCount = 0;
        AppendMessages();
        return;
    }
    // The input's selection commands went to the old game logic.
    DetachScene();
    StopInput();
    Mission.Unload();
    if (!LoadMapInternal(header.CampaignName.CStr()))
        return;
    if (!campaign->LoadGame(directory.CStr(), file.CStr(), &reason))
    {
        // No logic frame may run on a half-read state.
        DetachScene();
        StopInput();
        Mission.Unload();
        RefuseLoad(std::string(file.CStr()) + ": " + reason.CStr());
        return;
    }
    MissionStarted = campaign->MapState != GCampaign::MapNotStarted;
    // The loaded game starts at speed 0. While it does, Update returns early and keeps the loading
    // screen up.
    Mission.GetLogic()->SetSpeed(0);
    ShowHeroPool = true;
    OnMissionLoaded();
}

// The request is cleared before it is carried out, so it runs once and a new one made meanwhile is
// not wiped. PendingFile is the save's name for a load, but for a promotion only whether it is
// empty counts.
void GGameViewForm::ProcessPendingRequest()
{
    if (!IsCinematic())
        SetViewportMode(0, false);
    const int32 request = PendingRequest;
    PendingRequest = 0;
    if (request == ActionLoadMap)
        LoadMap();
    else if (request == ActionLoadSavedGame)
        LoadSavedGame(PendingFile.CStr());
    else if (request == ActionPromotion)
    {
        const GCampaign* campaign = GetCurrentCampaign();
        ShowPromotionView(campaign != nullptr && campaign->MapState == GCampaign::MapCompleted, !PendingFile.IsEmpty());
    }
}

// --- Viewports ------------------------------------------------------------------

void GGameViewForm::SetViewportMode(int32 mode, bool always)
{
    GWindow* window = GetWindow();
    if (window == nullptr || RenderTarget == nullptr || Viewport == nullptr)
        return;
    int w = 0, h = 0;
    window->GetClientSize(w, h);
    // Lets callers ask for a mode freely: a repeat with the same mode and client size costs
    // nothing. Pass always when something else changed, such as Height or the mission.
    if (!always && ViewportApplied && mode == ViewportMode && w == ViewportWidth && h == ViewportHeight)
        return;
    ViewportApplied = true;
    ViewportMode = mode;
    ViewportWidth = w;
    ViewportHeight = h;
    const GameViewRules::GViewportLayout layout = GameViewRules::ComputeViewportLayout(mode, w, h, Height);
    // Brings one extra viewport in line with the layout. A negative index means it does not exist:
    // it is created when first wanted, moved while it stays wanted, and destroyed and reset to -1
    // otherwise. Neither extra viewport draws the scene; that is left to Viewport.
    auto place = [&](int32& index, bool wanted, const GameViewRules::GRectI& rect, bool drawLayout)
    {
        if (!wanted)
        {
            if (index >= 0)
                RenderTarget->DestroyViewport(index);
            index = -1;
            return;
        }
        if (index < 0)
            index = RenderTarget->CreateViewport(rect.X, rect.Y, rect.Width, rect.Height);
        else
            RenderTarget->GetViewport(index)->SetRect(rect.X, rect.Y, rect.Width, rect.Height);
        GIViewport* viewport = RenderTarget->GetViewport(index);
        viewport->SetDrawLayout(drawLayout);
        viewport->SetDrawScene(false);
    };
    place(BarViewport, layout.HasLower, layout.Lower, false);
    place(HudViewport, layout.HasUpper, layout.Upper, layout.UpperDrawsLayout);
    Viewport->SetRect(layout.Scene.X, layout.Scene.Y, layout.Scene.Width, layout.Scene.Height);
    if (GMission* mission = Mission.GetMission())
        mission->SetOverlayOffsetY(layout.OverlayOffset);
}

void GGameViewForm::DetachScene()
{
    // A view without a window of its own falls back to the super window, so the scene is released
    // there too. Calling this twice does no harm, as the second call finds no scene.
    GWindow* window = GetWindow();
    if (window == nullptr)
        window = GSuperWindow::Get();
    if (window == nullptr)
        return;
    if (GIScene* scene = window->GetScene())
    {
        scene->Release();
        window->SetScene(nullptr);
    }
}

// --- Frame update ---------------------------------------------------------------

bool GGameViewForm::IsCinematic() const
{
    // The mission is checked first, so that no scene is asked for when no world is loaded.
    GIScene* scene = Mission.IsLoaded() ? GetWorldScene() : nullptr;
    return scene != nullptr && scene->IsCinematicMode() != 0;
}

// The window takes its own reference to the scene, which DetachScene gives back later. Any scene
// still attached is released first, or its reference would be lost.
void GGameViewForm::FinishLoadingScreen()
{
    delete GLoadForm::Get();
    if (GWindow* window = GetWindow())
    {
        DetachScene();
        if (GIScene* scene = GetWorldScene())
        {
            scene->AddRef();
            window->SetScene(scene);
        }
        window->EnableTooltips(true);
    }
    // Forced even if nothing moved, so that the mission loaded since the last call gets its
    // overlay offset.
    SetViewportMode(ViewportMode, true);
}

// The checks that can delete the view come first, and each returns at once. The skip, pause and
// speed rules follow, so that the logic step below already runs at the right speed.
void GGameViewForm::Update()
{
    if (!LoadFailure.empty())
    {
        LeaveAfterRefusal();
        return; // the view is gone
    }
    GGameLogic* logic = Mission.GetLogic();
    if (logic == nullptr)
        return;
    if (LeaveWhenMissionOver() || LeaveWhenConnectionLost())
        return; // the view is gone

    // Skip a cinematic: its remaining game time at once, in logic steps. A
    // cinematic that does not end within half an hour of game time, or a
    // paused game, stops the skip instead of hanging the frame. No frame is
    // drawn meanwhile, so a camera flight whose time is up ends here rather
    // than in the camera's update.
    if (SkipCinematic)
    {
        GWorld* world = Mission.GetWorld();
        // The limit of 72000 steps equals half an hour as long as kSkipStepUs is 25000: 72000
        // times 25 ms is 1800 s. Change the two together.
        for (int32 steps = 0; IsCinematic() && logic->GetSpeed() != 0 && steps < 72000; ++steps)
        {
            logic->Update(kSkipStepUs);
            if (world != nullptr && world->IsCinematicFlightOver())
                world->EndCinematicCamera();
        }
        SkipCinematic = false;
    }
    // Comes after the skip, so a skipped cinematic pauses in the same frame. A multiplayer game is
    // not paused here; only the request is dropped.
    if (PauseAfterCinematic && !IsCinematic())
    {
        if (logic->GetSpeed() != 0 && !logic->IsMultiplayer())
            logic->SetSpeed(0, true);
        RequestedSpeed = 0;
        PauseAfterCinematic = false;
    }
    // A cinematic runs at normal speed at most. The logic itself is slowed only once the
    // campaign's map has started.
    if (RequestedSpeed > 1 && IsCinematic())
    {
        RequestedSpeed = 1;
        if (GCampaign* campaign = GetCurrentCampaign(); campaign != nullptr && campaign->IsMapStarted())
            logic->SetSpeed(1, true);
    }
    // The loading screen stays until the mission has really started.
    if (GLoadForm::Get() != nullptr)
    {
        if (logic->GetSpeed() == 0)
            return;
        if (logic->GetFrame() > kLoadingHoldFrames)
            FinishLoadingScreen();
    }

    const int64 now = Now();
    const int64 elapsed = now - LastFrameTime;
    LastFrameTime = now;
    logic->Update(elapsed);
    UpdateMinimap(*logic);
    if (Controls != nullptr)
        Controls->FrameStep();
    CameraStep(elapsed, MousePos[0], MousePos[1]);

    UpdateStatusText();
    Frames.SetStatus(Layout(), GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED), StatusText);
    const GMission* current = Mission.GetMission();
    // Read before CollectHud and used after it, so the list is refilled even if the flag is reset
    // in between.
    const bool objectivesChanged = current != nullptr && current->ObjectivesChanged != 0;
    CollectHud();
    RefreshCommandArea();
    RefreshUnitInfo();
    RefreshRangeCircles();
    RefreshStatusOverlay(now);
    // The money text blinks for a while after an income.
    if (const GWorld* world = Mission.GetWorld())
    {
        const int32 local = world->GetLocalPlayer();
        // The range check keeps an invalid local player from indexing LastIncomeTime.
        const int64 income = local >= 0 && local < GGameLogic::kPlayerCount ? logic->LastIncomeTime[local] : -10000;
        Layout().SetVisible(Frames.GetMoneyFrame(), GameViewRules::MoneyTextShown(now, income));
    }
    if (objectivesChanged)
        FillObjectives(ObjectiveList);
    UpdateClock();
    Frames.SetClock(Layout(), GWidgetResources::GetFont(STD_FONT_MEDIUM), Clock);
    // Fewer messages than were shown means the mission's list was restarted: with 12 shown and 3
    // left, the log is cleared and AppendMessages begins from the first one again.
    if (GMission* mission = Mission.GetMission();
        mission != nullptr && mission->GameMessageCount() < ShownMessageCount && MessageLog != nullptr)
    {
        MessageLog->Clear();
        ShownMessageCount = 0;
    }
    AppendMessages();
    OpenWaitingHint();
    UpdateHudVisibility();
    if (const GMission* mission = Mission.GetMission())
    {
        const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
        Frames.SetMessageLines(Layout(), font, mission->MessageLines, !HudHidden && mission->MessageLinesShown != 0);
        // The overlays' lines were wrapped in the mission's text font: drawn
        // in another they would run out of their boxes.
        Frames.SetMissionOverlays(Layout(), GWidgetResources::GetFont(STD_FONT_MEDIUM),
                                  GameResources::GetSheet(GameResources::DialogHeroIconsInfo), *mission, !HudHidden);
    }
    RefreshBalanceBar();
    if (!HudHidden && GetSettings().HideDebug != 0)
        Layout().SetVisible(Frames.GetStatusFrame(), false);
    StepMovieCapture();
    AutoSave();
}

// A multiplayer game shows the unit count against the cap and no speed. Otherwise a null speed
// text stands for the pause, whose message blinks by the timer alone, so no blink state is kept.
void GGameViewForm::UpdateStatusText()
{
    GGameLogic* logic = Mission.GetLogic();
    if (logic->IsMultiplayer())
    {
        GWorld* world = Mission.GetWorld();
        const int32 player = world->GetLocalPlayer();
        StatusText = Localised("KEY_GUI_UnitsLimit") +
                     Widen(GameViewRules::UnitsLimitSuffix(logic->CountedUnits[player], false, GGameLogic::kUnitCap).CStr());
        return;
    }
    const char* speed = GameViewRules::SpeedText(logic->GetSpeed());
    if (speed != nullptr)
        StatusText = Widen(speed);
    else
        StatusText = GameViewRules::PauseTextShown(GTimerInstance != nullptr ? GTimerInstance->GetTime() : 0.0)
                         ? Localised("KEY_Msg_PAUSE")
                         : GWideString();
}

void GGameViewForm::UpdateClock()
{
    // Worked out from the logic's frame number, not from real time, so the clock stands still
    // while the logic does.
    Clock = GameViewRules::ReadMissionClock(GetMissionStartTime(), Mission.GetLogic()->GetFrame());
}

// HudHidden remembers the last state, so the viewport mode changes only on the way in and out. The
// frames are hidden on every call, because Update may have shown the money text again just before.
// On the way back only the frames are shown; the chat box and the message log stay hidden.
void GGameViewForm::UpdateHudVisibility()
{
    const bool hidden = GetSettings().HideGui != 0 || IsCinematic();
    if (hidden)
    {
        Frames.Show(Layout(), false);
        if (!HudHidden)
        {
            SetViewportMode(1, false);
            if (ChatBox != nullptr)
                ChatBox->Show(false);
            if (MessageLog != nullptr)
                MessageLog->Show(false);
        }
        HudHidden = true;
        return;
    }
    if (HudHidden)
    {
        SetViewportMode(0, false);
        Frames.Show(Layout(), true);
    }
    HudHidden = false;
}

void GGameViewForm::RefreshBalanceBar()
{
    if (HudHidden)
        return;
    const GGameLogic* logic = Mission.GetLogic();
    const GWorld* world = Mission.GetWorld();
    const int32 local = world != nullptr ? world->GetLocalPlayer() : -1;
    // The player number indexes the world's players, so it is checked before GetPlayer.
    if (logic == nullptr || local < 0 || local >= kPlayerCount)
        return;
    Frames.SetBalance(Layout(), logic->MediaVanPresent, world->GetPlayer(local).IncomeFactor);
}

void GGameViewForm::AutoSave()
{
    GGameLogic* logic = Mission.GetLogic();
    const int32 frame = logic->GetFrame();
    // Several rendered frames can fall on one logic frame, above all in a paused game; without
    // this check a frame that is due would be saved again at each of them.
    if (frame == LastAutoSaveFrame)
        return;
    if (!GameViewRules::IsAutoSaveDue(int32(GetCurrentOptions().AutoSave), frame, logic->IsMultiplayer(),
                                      IsCinematic()))
        return;
    LastAutoSaveFrame = frame;
    ++AutoSaveCount;
    logic->AutoSave(GetSettings().GetProfileDirectory().CStr());
}

// --- Camera ---------------------------------------------------------------------

void GGameViewForm::CameraStep(void* view)
{
    // The callback set in the constructor, so the view arrives as a plain pointer. CameraView
    // exists only if BuildHud found a viewport, and the world only while a mission is loaded;
    // without either, the camera is left alone.
    auto* self = static_cast<GGameViewForm*>(view);
    GWorld* world = self->Mission.GetWorld();
    if (world != nullptr && self->CameraView != nullptr)
        world->UpdateCamera(*self->CameraView);
}
