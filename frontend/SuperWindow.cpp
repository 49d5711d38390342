/*
 * Runs the main window from settings and graphics start through the intro and menus into a game,
 * and takes everything down again. PlayIntro starts the graphics device, StartFrontEnd loads what
 * the menus need, and Run then alternates Draw and Pump until Handle is null. Work requested
 * elsewhere is left in flags and pending values, which Draw picks up after drawing, so that forms
 * are not replaced in the middle of a frame. Form pointers double as state: null means not open.
 * OnDestroy saves the settings, then frees forms, game objects, skin, sound and frames in that
 * order.
 */
#include "frontend/SuperWindow.h"

#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/2d/Layout.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "engine/sound/SoundSys.h"
#include "frontend/Commands.h"
#include "frontend/GraphicsStart.h"
#include "frontend/MenuForms.h"
#include "frontend/ProfileForms.h"
#include "frontend/ScreenFactory.h"
#include "frontend/ShellSound.h"
#include "frontend/Settings.h"
#include "frontend/SplashScreen.h"
#include "game/GameServices.h"
#include "game/units/unit/UnitRegistry.h"
#include "gui/MessageBox.h"
#include "gui/SkinInfo.h"
#include "platform/Events.h"
#include "platform/System.h"

namespace
{
const char kSplashImage[] = "menu/backgrounds/splash screen.tga";
const char kCommonLocale[] = "locales/common.loc";
// The header of the notice about the player's own files.
const char kPlayerFilesKey[] = "KEY_Msg_PlayerFiles";
// Engine option 32: units hidden behind buildings are outlined.
constexpr int kOptionUnitOcclusion = 32;
// The 1024 x 768 area every front-end form lies in.
constexpr int kDesktopWidth = 1024;
constexpr int kDesktopHeight = 768;
constexpr uint32 kFillColor = 0xAAAAAAAAu;
constexpr uint32 kCursorColor = 0xFFFFFF;


GWindowDisplayMode DisplayModeOf(const GGraphicsSettings& g)
{
    GWindowDisplayMode mode;
    mode.FullScreen = g.FullScreen;
    mode.WindowedCenterHorizontal = g.WindowedCenterHorizontal;
    mode.WindowedCenterVertical = g.WindowedCenterVertical;
    mode.WindowedX = g.WindowedX;
    mode.WindowedY = g.WindowedY;
    mode.WindowedWidth = g.WindowedWidth;
    mode.WindowedHeight = g.WindowedHeight;
    mode.FullScreenWidth = g.FullScreenWidth;
    mode.FullScreenHeight = g.FullScreenHeight;
    mode.FullScreenRefreshRate = g.FullScreenRefreshRate;
    mode.FullScreenVSync = g.FullScreenVSync;
    mode.AntiAlias = g.AntiAlias;
    return mode;
}

// One differing field is enough to count as another machine, which makes StartGraphics replace the
// detail settings with defaults.
bool SameSystem(const GSystemProfile& a, const GSystemProfile& b)
{
    return a.CPU == b.CPU && a.VPU == b.VPU && a.SystemMemory == b.SystemMemory && a.GraphMemory == b.GraphMemory &&
           a.DX9Card == b.DX9Card && a.VoluRender == b.VoluRender;
}
} // namespace

GSuperWindow* GSuperWindow::Current = nullptr;

GSuperWindow::GSuperWindow()
{
    // Set before anything else, so that code called from the rest of the constructor can already
    // find the window.
    Current = this;
    // The texts of every screen.
    if (GetFileSystem().FileExists(kCommonLocale))
        GLocalizer::Get().LoadCommon(kCommonLocale);
    GSettings& settings = GetSettings();
    settings.Load();
    settings.LoadProfiles();
    settings.SelectProfile(settings.GetCurrentProfileName());
    // The command line is read after the stored settings and the profile, so that the loads above
    // cannot overwrite what it sets. The sound and recording checks below depend on it having been
    // read.
    settings.ParseCommandline();
    SetSoundEnabled(settings.NoSound == 0);
    if (settings.MovieRecord != 0)
    {
        if (GTimerInstance != nullptr)
            GTimerInstance->StopTime();
        SetMovieRecord(true);
    }
    LoadingInProgress = false;
    MultiplayerStamp = 0;
    MultiplayerPause = false;
}

GSuperWindow::~GSuperWindow()
{
    Subtitles.Clear(0);
    // Another window may have made itself current since; its pointer must then stay.
    if (Current == this)
        Current = nullptr;
}

// --- Start -------------------------------------------------------------------

void GSuperWindow::CreateMainWindow()
{
    Create(DisplayModeOf(GetSettings().GraphicsSettings), kTitle, &WorldUnits);
    SetFillColor(kFillColor);
    CheckDisplayMode();

    GILayout& layout = Layout();
    const uint32 stretch = ANCHOR_LEFT_RIGHT | ANCHOR_TOP_BOTTOM;
    // BackFrame and ScaleFrame are siblings under the root, and ContentFrame lies inside
    // ScaleFrame. What hangs below ScaleFrame is laid out in reference units, not in client
    // pixels. GetFrame returns ScaleFrame as soon as it exists, so the frames must be made before
    // the desktop is inserted.
    layout.CreateFrame(BackFrame, GFrame::KindPlain, RootFrame, 0, 0, 0, 0, stretch);
    layout.CreateFrame(ScaleFrame, GFrame::KindScale, RootFrame, 0, 0, Width, Height, stretch);
    layout.CreateFrame(ContentFrame, GFrame::KindPlain, ScaleFrame, 0, 0, 0, 0, stretch);
    layout.SetScaleSize(ScaleFrame, ReferenceWidth, ReferenceHeight);
    layout.SetVisible(ScaleFrame, Visible);

    Desktop = new GWidget();
    InsertChild(Desktop);
    // Centres the fixed front-end area in the reference area: with a reference size of 1366 x 768
    // it would start at x 171, y 0. OnSize repeats this sum and must stay in step with it.
    Desktop->SetRect((ReferenceWidth - kDesktopWidth) / 2, (ReferenceHeight - kDesktopHeight) / 2, kDesktopWidth,
                     kDesktopHeight);
    Desktop->Create();
}

// Returns true only when width and height were replaced. An exact match anywhere in the list keeps
// the wanted size; failing that 1024 x 768 is taken, then 800 x 600, then the search below
// decides.
bool GSuperWindow::ChooseDisplayMode(const GArray<GResolution>& modes, int32& width, int32& height)
{
    // Nothing to compare with: the size stays.
    if (modes.GetCount() == 0)
        return false;
    bool has1024 = false, has800 = false;
    for (int i = 0; i < modes.GetCount(); ++i)
    {
        if (modes[i].Width == width && modes[i].Height == height)
            return false;
        has1024 = has1024 || (modes[i].Width == 1024 && modes[i].Height == 768);
        has800 = has800 || (modes[i].Width == 800 && modes[i].Height == 600);
    }
    if (has1024 || has800)
    {
        width = has1024 ? 1024 : 800;
        height = has1024 ? 768 : 600;
        return true;
    }
    // Neither: the fall-back must still be a mode the display offers, or
    // the picture would fill only part of the screen. The largest that is
    // no larger than 1024 x 768, else the smallest.
    int best = -1;
    for (int i = 0; i < modes.GetCount(); ++i)
    {
        // Sizes are compared by area, in 64 bits so that the product cannot overflow.
        const int64 pixels = int64(modes[i].Width) * modes[i].Height;
        const bool fits = modes[i].Width <= 1024 && modes[i].Height <= 768;
        if (best < 0)
        {
            best = i;
            continue;
        }
        const int64 bestPixels = int64(modes[best].Width) * modes[best].Height;
        const bool bestFits = modes[best].Width <= 1024 && modes[best].Height <= 768;
        // A mode that fits beats one that does not; among fitting modes the larger wins, among the
        // others the smaller. From 640 x 480, 1280 x 720 and 960 x 540 the choice is 960 x 540;
        // from 1920 x 1080 and 1280 x 720 it is 1280 x 720. On equal areas the earlier entry
        // stays.
        if ((fits && (!bestFits || pixels > bestPixels)) || (!fits && !bestFits && pixels < bestPixels))
            best = i;
    }
    width = modes[best].Width;
    height = modes[best].Height;
    return true;
}

void GSuperWindow::CheckDisplayMode()
{
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    GArray<GResolution> modes;
    GEngine::GetCurrent()->GetDisplayModes(modes);
    // Copied first, because ChooseDisplayMode writes its choice straight into the settings and the
    // log line still needs the old size.
    const int32 wantedWidth = g.FullScreenWidth, wantedHeight = g.FullScreenHeight;
    if (!ChooseDisplayMode(modes, g.FullScreenWidth, g.FullScreenHeight))
        return;
    GLogger::Message(0, "Display mode %d x %d is not offered; using %d x %d", wantedWidth, wantedHeight,
                     g.FullScreenWidth, g.FullScreenHeight);
    GetSettings().Save();
    SetDisplayMode(DisplayModeOf(g));
}

bool GSuperWindow::StartGraphics()
{
    GIEngine* engine = GEngine::GetCurrent();
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    // A copy, since DetectHardware works on the same settings object. Comparing the two afterwards
    // keeps the player's own detail choices for as long as the machine stays the same.
    const GSystemProfile stored = g.System;
    g.DetectHardware(*engine);
    if (!SameSystem(stored, g.System))
    {
        GLogger::Message(0, "The machine changed since the last start: detail defaults applied");
        g.SetDetailDefaults();
        GetSettings().Save();
    }
    GraphicsStarted = true;
    // The return value is not used here: it is also false when the second or third attempt
    // succeeded. GraphicsStarted tells whether a device is running at all.
    RestartGraphics();
    if (!GraphicsStarted)
    {
        Platform::FatalMessageBox(Handle, "Fatal error",
                                  "The graphics device could not be started, not even at 1024 x 768 with the "
                                  "lowest details.");
        return false;
    }
    engine->SetOption(kOptionUnitOcclusion, GetCurrentOptions().UnitOcclusion ? 1 : 0);
    return true;
}

// Tries up to three times: with the present settings, with the reloaded profile, then with the
// fall-back mode. True means that the first attempt worked; false means that settings were changed
// on the way, and GraphicsStarted then tells whether the last attempt failed too.
bool GSuperWindow::RestartGraphics()
{
    GEngineGraphicsOptions engineOptions(*GEngine::GetCurrent());
    // A GraphicsOptions object that has been set takes the place of the engine's own options; the
    // local adapter lives just for this call.
    GIGraphicsOptions& options = GraphicsOptions != nullptr ? *GraphicsOptions : engineOptions;
    GSettings& settings = GetSettings();
    GGraphicsSettings& g = settings.GraphicsSettings;
    GraphicsStarted = true;
    if (ApplyGraphicsSettings(options, g))
        return true;
    GLogger::Message(0, "The graphics device refused its settings; reloading the profile and trying again");
    settings.ReloadCurrentProfile();
    if (ApplyGraphicsSettings(options, g))
        return false;
    // Read after the reload and before SetFallbackMode overwrites them, so the log shows what the
    // second attempt asked for.
    const int askedWidth = g.FullScreenWidth, askedHeight = g.FullScreenHeight;
    const int askedTexture = int(g.TextureDetail), askedShadow = int(g.Shadow);
    g.SetFallbackMode();
    // The third start is examined: a device that refuses even this does not
    // run the game.
    GraphicsStarted = ApplyGraphicsSettings(options, g);
    GLogger::Message(0,
                     "Graphics fall-back: asked %d x %d (texture detail %d, shadow %d); %s %d x %d at the lowest "
                     "details",
                     askedWidth, askedHeight, askedTexture, askedShadow,
                     GraphicsStarted ? "started" : "could not start even", g.FullScreenWidth, g.FullScreenHeight);
    return false;
}

void GSuperWindow::OpenIntro()
{
    SplashScreen = new GSplashScreen(Desktop, Intro::kMovies[IntroIndex]);
}

// Returns true once IntroIndex has reached the movie count, and false when the device did not
// start or the window was closed meanwhile. Callers must not go on to the front end after false.
bool GSuperWindow::PlayIntro()
{
    if (!StartGraphics())
        return false;
    const GSettings& settings = GetSettings();
    const bool skip = settings.NoLogo != 0 || settings.Server != 0 || !settings.ConnectAddress.IsEmpty() ||
                      !settings.MapName.IsEmpty();
    // Starting at the count opens no movie, yet the loop below still draws one frame before it
    // returns true.
    if (skip)
        IntroIndex = Intro::kMovieCount;
    else
        OpenIntro();
    GShowCursor(false);
    Pump();
    while (Handle != nullptr)
    {
        Draw();
        if (IntroIndex >= Intro::kMovieCount)
            return true;
        Pump();
    }
    return false;
}

void GSuperWindow::Pump()
{
    // The handle is remembered because PumpMessages may clear it without the window having been
    // destroyed. Destroyed, set in OnDestroy, tells the two cases apart and keeps the teardown
    // from running twice. Destroy needs the handle back to work on.
    const GWindowHandle handle = Handle;
    PumpMessages();
    if (Handle == nullptr && handle != nullptr && !Destroyed)
    {
        // A quit request (the system's, or a terminate signal) ends the run
        // as closing the window does: everything is saved and released.
        Handle = handle;
        Destroy();
    }
}

void GSuperWindow::StartFrontEnd()
{
    GIEngine* engine = GEngine::GetCurrent();
    GILayout& layout = Layout();
    if (GetFileSystem().FileExists(kSplashImage))
    {
        // The picture is rendered once, directly, before sound, skin and units are loaded. Its
        // frame and sheet are released straight away, so nothing of it is left in the scene for
        // later frames.
        uint32 frame = 0, sheet = 0;
        layout.CreateFrame(frame, GFrame::KindImage, Desktop->GetFrame(), 0, 0, 0, 0, 0);
        engine->LoadFont(sheet, kSplashImage);
        layout.SetImage(frame, sheet, 0);
        if (RenderTarget != nullptr)
            RenderTarget->Render(Scene, 0);
        layout.DestroyFrame(frame);
        engine->ReleaseFont(sheet);
    }
    if (GISoundSys* sound = EngineInit::GetSoundSys())
    {
        ApplyAudioOptions(*sound, GetCurrentOptions());
        // The window owns the sound object, while the menu music and the settings keep plain
        // pointers to it. OnDestroy must clear both before it resets MenuSound.
        MenuSound = std::make_unique<GShellSound>(*sound);
        MenuMusic::SetSound(MenuSound.get());
        GetSettings().SetProfileSound(MenuSound.get());
    }

    const bool saveSkin = GetSettings().SaveSkin != 0;
    GWidgetResources::LoadWidgetResources(saveSkin);
    SkinLoaded = true;
    GameSkinLoaded = GetGameServices().LoadGameResources(saveSkin);
    UnitRegistry = GetGameServices().CreateUnitRegistry();
    // The registry is also where a mission's world makes its units from.
    if (auto* prototypes = dynamic_cast<GIUnitPrototypes*>(UnitRegistry))
        SetUnitPrototypes(prototypes);

    // Cursor and fonts come after LoadWidgetResources, which provides the fonts that GetFont hands
    // out here.
    SetCursor(0, kCursorColor);
    SetTooltipFont(GWidgetResources::GetFont(STD_FONT_SMALL));
    SubtitleFont = GWidgetResources::GetFont(STD_FONT_MEDIUM_SHADOWED);
    GShowCursor(true);
}

void GSuperWindow::OpenMainMenu()
{
    CreateMainMenuForm();
    GSettings& settings = GetSettings();
    const bool none = settings.LoadProfiles() == 0;
    // What went wrong with the player's files is told first, one box per
    // file; the first-run form follows when the last box is closed.
    GWideString text;
    while (settings.TakeNotice(text))
        PlayerNotices.Add(text);
    if (none && !settings.CanWriteProfiles(text))
        PlayerNotices.Add(text);
    // Must be set before the call below: with no notices waiting, that call opens the first-run
    // form at once.
    FirstRunWaits = none;
    ShowNextPlayerNotice();
}

// Does one step a call and has to be called again when a box has closed. With two notices and no
// profile, the first call opens box one, the second box two and the third the first-run form.
// While a box or modal form is up it does nothing, and the queue waits.
void GSuperWindow::ShowNextPlayerNotice()
{
    if (MessageBox != nullptr || GetModalForm() != nullptr)
        return;
    if (PlayerNotices.GetCount() > 0)
    {
        OpenNotice(GLocalizer::Get().Lookup(kPlayerFilesKey), PlayerNotices[0],
                   int32(GMessageBox::TypeOk) | int32(GMessageBox::OptionSmallFont));
        // Removed after the box is made, because OpenNotice takes the text by reference to this
        // very element.
        PlayerNotices.Remove(0);
        return;
    }
    if (FirstRunWaits)
    {
        // Cleared before the form opens, so that a later call does not open it a second time.
        FirstRunWaits = false;
        OpenFirstRunForm();
    }
}

void GSuperWindow::OpenFirstRunForm()
{
    CloseForm(AddUserForm);
    CreateMainMenuForm();
    AddUserForm = new GAddUserForm(Desktop, MainMenu, true);
    AddUserForm->Open(MainMenu);
}

void GSuperWindow::Run()
{
    StartFrontEnd();
    OpenFirstScreen();
    // Messages that came in during loading are handled before the first frame; if one of them
    // closed the window, the loop is not entered.
    Pump();
    while (Handle != nullptr)
    {
        Draw();
        Pump();
    }
}

// The first setting that applies wins: multiplayer, then a map, then a saved game, then the main
// menu. A map name given together with a save name therefore starts the map.
void GSuperWindow::OpenFirstScreen()
{
    ReplaceCurrentCampaign(nullptr);
    GSettings& settings = GetSettings();
    if (settings.Server != 0 || !settings.ConnectAddress.IsEmpty())
    {
        settings.EnsureProfile();
        StartMultiplayer();
    }
    else if (!settings.MapName.IsEmpty())
    {
        settings.EnsureProfile();
        NewCampaign(GCampaign::KindScenario, settings.MapName.CStr(), 1);
        if (GetCurrentCampaign() != nullptr)
            StartGame(false);
    }
    else if (!settings.LoadName.IsEmpty())
        LoadSavedGame(settings.LoadName.CStr());
    else
        OpenMainMenu();
    // A start that failed may have left no screen at all, for instance a map whose campaign could
    // not be created. The main menu is then opened, unless the window has been closed.
    if (MainMenu == nullptr && GameView == nullptr && ContentForm == nullptr && Handle != nullptr)
        OpenMainMenu();
}

// --- Per frame ---------------------------------------------------------------

void GSuperWindow::Draw()
{
    if (SplashScreen != nullptr)
    {
        // CheckFinished may report the end of the movie and so get the splash form deleted;
        // SplashScreen must not be used after it in this frame.
        SplashScreen->CheckFinished();
        GWindow::Draw();
        return;
    }
    if (GISoundSys* sound = EngineInit::GetSoundSys())
        sound->Update();
    if (MainMenu != nullptr)
        MainMenu->RestartMovie();
    if (CreditsForm != nullptr)
        CreditsForm->Update();
    // While a full-screen movie plays, the usual drawing and the pending work below are skipped.
    // The multiplayer session is still refreshed, so it does not stand still for the length of the
    // movie.
    if (IsMoviePlaying())
    {
        UpdateMovie();
        if (Multiplayer != nullptr)
            Multiplayer->Refresh();
        return;
    }
    if (MainMenu != nullptr)
        MainMenu->SetPlayerName(GetSettings().GetCurrentProfileName().CStr());
    // With a game view open, its Update takes the place of the direct Refresh; the session is
    // refreshed here only when there is no view.
    if (GameView != nullptr)
        GameView->Update();
    else if (Multiplayer != nullptr)
        Multiplayer->Refresh();
    GWindow::Draw();

    if (MultiplayerPause)
    {
        // Lobby actions, hosted games, pending commands and network errors all wait until the
        // cooldown is over. Without a timer there is nothing to measure, so the pause ends at once
        // rather than lasting for good.
        if (GTimerInstance == nullptr || GTimerInstance->GetTimeH() - MultiplayerStamp >= kMultiplayerCooldownUs)
        {
            MultiplayerPause = false;
            MultiplayerStamp = 0;
            EnableMenuButtonsLobby();
        }
        return;
    }
    if (WaitForLobby)
    {
        // Tried again each frame until the lobby accepts its action; the steps below wait until
        // then.
        if (GLobbyForm* lobby = GetLobby(); lobby != nullptr && lobby->PostPendingAction())
            WaitForLobby = false;
        return;
    }
    // The order matters: at most one of these acts in a frame, and an error is looked at only when
    // neither a game start nor a command was pending.
    if (StartHostedGame() || DeliverPendingCommand())
        return;
    ReportNetworkError();
}

// Returns true whenever a request was taken, even when there is no session left to start, so that
// Draw ends its frame there. The flag is cleared first, so one request leads to one start.
bool GSuperWindow::StartHostedGame()
{
    if (!HostGameStarted)
        return false;
    HostGameStarted = false;
    if (Multiplayer == nullptr)
        return true;
    // The lobby form is registered as a listener, so the listeners are taken off before the forms
    // are closed. Otherwise the session would hold a pointer to a deleted form when StartGame
    // runs.
    Multiplayer->SetLobbyListener(nullptr);
    Multiplayer->SetSettingsListener(nullptr);
    Multiplayer->SetChatListener(nullptr);
    CloseGameSettings();
    CloseForm(ContentForm);
    CloseForm(SubMenu);
    CloseForm(MainMenu);
    Multiplayer->StartGame();
    const GMultiplayerSettings& block = Multiplayer->GetSettings();
    if (Multiplayer->IsCoop())
    {
        if (block.NewCampaign == 0)
            LoadSavedGame(block.SaveName.CStr());
        else
        {
            NewCampaign(GCampaign::KindSinglePlayer, GetGameServices().GetCampaignStartMap().CStr(), 1);
            if (GetCurrentCampaign() != nullptr)
                OnCommand(this, Cmd::StartCurrentGame, 1);
        }
    }
    else
    {
        const GBaseString<char> map = GBaseString<char>("maps/multi/") + block.MapName;
        // The difficulty -1 makes NewCampaign leave the campaign's own value alone.
        NewCampaign(GCampaign::KindMultiplayer, map.CStr(), -1);
        if (GetCurrentCampaign() != nullptr)
            StartGame(false);
    }
    return true;
}

// Values 1 to 5 pick an entry of the table: 3 sends kPending[2], which is PendingQH with parameter
// 0. Another value, or one that arrives without a game view, is dropped, and the result is still
// true.
bool GSuperWindow::DeliverPendingCommand()
{
    if (PendingCommand == 0)
        return false;
    static constexpr struct
    {
        uint32 Code;
        uint32 Parameter;
    } kPending[5] = {{Cmd::PendingPH, 1}, {Cmd::PendingTH, 1}, {Cmd::PendingQH, 0}, {Cmd::PendingRH, 0},
                     {Cmd::PendingSH, 0}};
    const int32 value = PendingCommand;
    // Cleared before sending, so that a command set during SendCommand is kept for the next frame.
    PendingCommand = 0;
    if (GameView != nullptr && value >= 1 && value <= 5)
        GameView->SendCommand(kPending[value - 1].Code, kPending[value - 1].Parameter);
    return true;
}

bool GSuperWindow::ReportNetworkError()
{
    // One modal form at a time: a later error waits until the open box (or
    // any other modal form) is gone.
    if (MessageBox != nullptr || GetModalForm() != nullptr)
        return false;
    // Array order is priority. One flag is cleared and shown per call; with GameCancelled and
    // Kicked both set, the cancelled text comes first and Kicked stays set for a later frame.
    bool* const flags[4] = {&GameCancelled, &Kicked, &ConnectFailed, &ConnectFailedLater};
    static const char* const kTexts[4] = {"KEY_Msg_GameCancelled", "KEY_Msg_Kicked", "KEY_MGUI_ConnectFail_Game",
                                          "KEY_MGUI_ConnectFail_Game"};
    for (int i = 0; i < 4; ++i)
    {
        if (!*flags[i])
            continue;
        *flags[i] = false;
        if (Multiplayer != nullptr)
            Multiplayer->SetChatListener(nullptr);
        if (GGameSettingsForm* form = OpenSettingsForm())
            form->CloseConnectingBox();
        OpenMessageBox("KEY_Msg_ConnectionLost", kTexts[i]);
        NotifyParents(Cmd::SettingsLeave, 0);
        return true;
    }
    return false;
}

void GSuperWindow::OpenMessageBox(const char* headerKey, const char* textKey)
{
    const GLocalizer& localizer = GLocalizer::Get();
    const GWideString header = headerKey != nullptr ? localizer.LookupString(headerKey) : GWideString(kTitle);
    OpenNotice(header, localizer.LookupString(textKey));
}

// MessageBox must be null on entry, since the pointer is overwritten; the callers check this
// first. The box is opened over the submenu when there is one, else over the main menu, which may
// itself be null.
void GSuperWindow::OpenNotice(const GWideString& header, const GWideString& text, int32 type)
{
    MessageBox = new GMessageBox();
    InsertChild(MessageBox);
    MessageBox->Create(header.CStr(), text.CStr(), type, true);
    MessageBox->Open(SubMenu != nullptr ? SubMenu : MainMenu);
}

void GSuperWindow::ShowCouldNotOpen()
{
    // A box already up says enough.
    if (MessageBox != nullptr || GetModalForm() != nullptr)
        return;
    OpenMessageBox(nullptr, kCouldNotOpenKey);
}

// --- Games -------------------------------------------------------------------

bool GSuperWindow::EnsureGameView()
{
    // The view is created once and used again for later games. After false the player has been
    // told, or another box was already up, and callers need only restore a screen.
    if (GameView != nullptr)
        return true;
    GameView = GetScreenFactory().CreateGameView();
    if (GameView == nullptr)
    {
        ShowCouldNotOpen();
        return false;
    }
    InsertChild(GameView);
    GameView->BuildHud(0, 0, ReferenceWidth, ReferenceHeight);
    return true;
}

void GSuperWindow::StartGame(bool withIntro)
{
    if (!EnsureGameView())
    {
        // Without a view the campaign cannot be played, so it is dropped and the player gets the
        // main menu.
        ReplaceCurrentCampaign(nullptr);
        if (MainMenu == nullptr)
            CreateMainMenuForm();
        return;
    }
    if (Multiplayer != nullptr)
        Multiplayer->SetChatListener(GameView->GetChatListener());
    if (withIntro && GetCurrentCampaign() != nullptr)
    {
        const GBaseString<char> movie = GetGameServices().GetIntroMovie(GetCurrentCampaign()->GetName().CStr());
        if (!movie.IsEmpty())
        {
            // The view is disabled for the movie, and LoadMap is not called on this path:
            // ActionLoadMap goes along with the movie instead.
            GameView->Enable(false);
            GameView->PlayIngameMovie(movie.CStr(), GGameView::ActionLoadMap, nullptr);
            return;
        }
    }
    GameView->LoadMap();
}

void GSuperWindow::StartMultiplayer()
{
    GSettings& settings = GetSettings();
    CreateMainMenuForm();
    if (!EnsureMultiplayer(settings.Lan != 0 ? GMultiplayer::ModeLan : GMultiplayer::ModeInternet))
        return;
    // A zero Server setting means joining, and Coop then plays no part. With Server and Coop both
    // set the mode is LobbyHostCoop; with Server alone it is LobbyHost. The address is passed on
    // only for joining.
    const bool join = settings.Server == 0;
    const int32 mode = join ? GIScreenFactory::LobbyJoin
                       : settings.Coop != 0 ? GIScreenFactory::LobbyHostCoop
                                            : GIScreenFactory::LobbyHost;
    GLobbyForm* lobby = GetScreenFactory().CreateLobbyForm(Desktop, settings.Lan != 0 ? 0 : 1, mode,
                                                           join ? settings.ConnectAddress.CStr() : nullptr);
    if (lobby == nullptr)
    {
        // The session made above would otherwise stay behind without a lobby.
        DeleteMultiplayer();
        ShowCouldNotOpen();
        return;
    }
    ContentForm = lobby;
    Multiplayer->SetLobbyListener(lobby);
    lobby->FocusChat();
    WaitForLobby = true;
}

void GSuperWindow::LoadSavedGame(const char* saveName)
{
    if (!EnsureGameView())
    {
        if (MainMenu == nullptr)
            CreateMainMenuForm();
        return;
    }
    if (Multiplayer != nullptr)
        Multiplayer->SetChatListener(GameView->GetChatListener());
    GSaveHeader header;
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    // The header is looked at only when it could be read. A save that was not made at a mission
    // start, or whose header is unreadable, goes straight to the view's LoadSavedGame below.
    if (GetGameServices().ReadSaveHeader(directory.CStr(), saveName, header) && header.AtMissionStart)
    {
        const GBaseString<char> movie = GetGameServices().GetIntroMovie(header.CampaignName.CStr());
        if (!movie.IsEmpty())
        {
            // The map's world record has to be loaded before its intro movie is played; failing
            // that is treated as fatal.
            if (!GetGameServices().LoadMapWorldRecord(header.CampaignName.CStr()))
            {
                GLogger::SetLocation("frontend/SuperWindow", __LINE__, "GSuperWindow::LoadSavedGame");
                GLogger::Panic("Can't load map: %s", header.CampaignName.CStr());
            }
            GameView->Enable(false);
            GameView->PlayIngameMovie(movie.CStr(), GGameView::ActionLoadSavedGame, saveName);
            return;
        }
    }
    GameView->LoadSavedGame(saveName);
}

void GSuperWindow::NewCampaign(int32 kind, const char* name, int32 difficulty)
{
    // The old campaign is replaced even when the new one could not be created. Callers therefore
    // test GetCurrentCampaign before they start a game.
    ReplaceCurrentCampaign(GetGameServices().CreateCampaign(kind, name));
    GCampaign* campaign = GetCurrentCampaign();
    if (campaign == nullptr)
    {
        ShowCouldNotOpen();
        return;
    }
    if (difficulty >= 0)
        campaign->SetDifficulty(difficulty);
}

void GSuperWindow::DeleteMultiplayer()
{
    delete Multiplayer;
    // Other methods take a null pointer to mean that there is no session, and calling this twice
    // does no harm.
    Multiplayer = nullptr;
}

void GSuperWindow::CreateMainMenuForm()
{
    if (MainMenu == nullptr)
        MainMenu = new GMainMenuForm(Desktop);
}

// --- Window overrides --------------------------------------------------------

uint32 GSuperWindow::GetFrame() { return ScaleFrame != 0 ? ScaleFrame : RootFrame; }

bool GSuperWindow::CanShowTooltips() { return GetCurrentOptions().ToolTips; }

void GSuperWindow::OnSize(int, int)
{
    // The guards are needed because a size message can arrive before CreateMainWindow has built
    // the frames and the desktop. The arguments are ignored: everything is placed in reference
    // units.
    if (ScaleFrame != 0)
        Layout().SetScaleSize(ScaleFrame, ReferenceWidth, ReferenceHeight);
    if (Desktop != nullptr)
        Desktop->SetRect((ReferenceWidth - kDesktopWidth) / 2, (ReferenceHeight - kDesktopHeight) / 2,
                         kDesktopWidth, kDesktopHeight);
    if (GameView != nullptr)
        GameView->SetRect(0, 0, ReferenceWidth, ReferenceHeight);
    ResizeGameView();
}

void GSuperWindow::ResizeGameView()
{
    if (GameView != nullptr)
        GameView->RefreshLayout();
}

void GSuperWindow::OnActivate(uint64 wParam, bool, int64)
{
    // The low word is zero when the window loses activation; the high word, which tells whether it
    // is minimised, is masked off. A key let go while another window is active sends no release
    // here, so the view's input is reset.
    if ((wParam & 0xFFFF) == 0 && GameView != nullptr)
        GameView->ResetInput();
}

void GSuperWindow::OnDestroy()
{
    // Tells Pump that the teardown has run. Settings and profile are saved next, while everything
    // they may refer to is still alive.
    Destroyed = true;
    GSettings& settings = GetSettings();
    settings.SaveProfile(settings.GetCurrentProfileName());
    settings.Save();

    if (MovieFrame != 0)
        Layout().DestroyFrame(MovieFrame);
    MovieFrame = 0;
    ClearSubtitleFrames();

    CloseForm(MessageBox);
    ReplaceCurrentCampaign(nullptr);
    CloseForm(AddUserForm);
    CloseForm(MultiGameSettings);
    CloseForm(CoopGameSettings);
    CloseForm(ContentForm);
    CloseForm(ParkedForm);
    CloseForm(SubMenu);
    CloseForm(MainMenu);
    CloseForm(CreditsForm);
    CloseForm(SplashScreen);
    // Transient forms the forms opened on the desktop go with it.
    while (Desktop != nullptr && Desktop->GetFirstChild() != nullptr)
        delete Desktop->GetFirstChild();
    CloseForm(Desktop);
    CloseForm(GameView);
    LoadingInProgress = false;
    // The session goes after the forms and the game view, which use it or are registered with it.
    DeleteMultiplayer();
    // The global prototypes pointer is cleared only if it still refers to this registry, and
    // before the delete, as the cast needs a living object.
    if (GetUnitPrototypes() != nullptr && GetUnitPrototypes() == dynamic_cast<GIUnitPrototypes*>(UnitRegistry))
        SetUnitPrototypes(nullptr);
    delete UnitRegistry;
    UnitRegistry = nullptr;
    // Deleting a child must unlink it from this window, otherwise the loop would never end. The
    // skin is released afterwards, when no widget can be using its fonts any more.
    while (GetFirstChild() != nullptr)
        delete GetFirstChild();

    if (SkinLoaded)
        GWidgetResources::Release();
    SkinLoaded = false;
    if (GameSkinLoaded)
        GetGameServices().ReleaseGameTextures();
    GameSkinLoaded = false;

    // The menus' music goes with the sound system.
    if (MenuSound != nullptr)
    {
        MenuMusic::SetSound(nullptr);
        GetSettings().SetProfileSound(nullptr);
    }
    MenuSound.reset();

    // The layout may already be gone, in which case the ids are just zeroed. Frames are destroyed
    // from the inside out, since ContentFrame is a child of ScaleFrame.
    GILayout* layout = GLayout::GetCurrent();
    if (layout != nullptr)
    {
        layout->DestroyFrame(ContentFrame);
        layout->DestroyFrame(ScaleFrame);
        layout->DestroyFrame(BackFrame);
    }
    ContentFrame = ScaleFrame = BackFrame = 0;
    GWindow::OnDestroy();
}

// Messages pass three filters before the base class sees them: a map being built, the key that
// skipped a movie, and a movie now playing. Their order matters, because the second must swallow a
// held key before the third can take it for a new press.
int64 GSuperWindow::WindowProc(uint32 message, uint64 wParam, int64 lParam)
{
    switch (message)
    {
    case Platform::MsgSize:
    case Platform::MsgSetCursor:
    case Platform::MsgKeyDown:
    case Platform::MsgKeyUp:
    case Platform::MsgSysKeyDown:
    case Platform::MsgSysKeyUp:
    case Platform::MsgTimer:
    case Platform::MsgMouseMove:
    case Platform::MsgLButtonDown:
    case Platform::MsgLButtonUp:
    case Platform::MsgRButtonDown:
    case Platform::MsgRButtonUp:
    case Platform::MsgMButtonDown:
    case Platform::MsgMButtonUp:
        // A map is being built: input and resizing wait. Closing and
        // destruction always pass.
        if (LoadingInProgress)
            return 0;
        break;
    default:
        break;
    }
    const bool keyDown = message == Platform::MsgKeyDown || message == Platform::MsgSysKeyDown;
    // If Space skips a movie, its character message and repeated key-downs are swallowed until
    // Space is released, so nothing is typed into the form that appears. During the intro this
    // also means that a held key skips one movie, not all of them.
    if (SkipKey != 0)
    {
        if (message == Platform::MsgChar || (keyDown && wParam == SkipKey))
            return 0;
        if ((message == Platform::MsgKeyUp || message == Platform::MsgSysKeyUp) && wParam == SkipKey)
        {
            SkipKey = 0;
            return 0;
        }
        // Another key starts new typing (and a release that never came
        // holds nothing back any more).
        if (keyDown)
            SkipKey = 0;
    }
    // Recorded before the key is acted on, because skipping the movie changes the conditions
    // tested here.
    if (keyDown && (SplashScreen != nullptr || IsMoviePlaying()))
        SkipKey = uint32(wParam);
    if (IsMoviePlaying())
    {
        // Keys and presses skip a full-screen movie wherever the focus is.
        if (keyDown)
        {
            // Bits 16 to 23 of lParam hold the scan code and bit 24 marks an extended key, hence
            // nine bits: 0x01480001 gives 0x148.
            OnKeyDown(uint32(wParam), int((lParam >> 16) & 0x1FF));
            return 0;
        }
        if (message == Platform::MsgLButtonDown || message == Platform::MsgRButtonDown ||
            message == Platform::MsgMButtonDown)
        {
            OnMouseDown(0, Platform::LowWordSigned(lParam), Platform::HighWordSigned(lParam));
            return 0;
        }
    }
    return GWindow::WindowProc(message, wParam, lParam);
}

bool GSuperWindow::OnKeyDown(uint32, int)
{
    if (IsMoviePlaying())
        StopMovie();
    // Reports the key as handled whether or not a movie was playing.
    return true;
}

void GSuperWindow::OnMouseDown(int, int, int)
{
    if (IsMoviePlaying())
        StopMovie();
}

void GSuperWindow::HoverSearch(int x, int y)
{
    // The tree is in reference units, the mouse in client pixels; the
    // stored position stays in pixels (cursor and tooltip use it).
    if (Width != 0 && Height != 0)
        GWindow::HoverSearch(x * ReferenceWidth / Width, y * ReferenceHeight / Height);
    else
        SetHoverWidget(nullptr, 0, 0);
    // Written after the search, so that the pixel position is what remains, whatever the base
    // class stored from the scaled one.
    MouseX = x;
    MouseY = y;
}
