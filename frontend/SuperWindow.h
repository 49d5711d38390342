#pragma once
// GSuperWindow: the game's one operating-system window and the owner of
// everything the player sees: the front-end forms (one field per role),
// the game view, the intro and the full-screen movies with subtitles. It
// reads the settings and profiles when it is made, starts the graphics
// device with two fall-backs, plays the intro, loads the skins, opens the
// first screen the command line asks for, runs the main loop and tears
// everything down when the window is destroyed. Its OnCommand is the front
// end's whole navigation: forms post codes (frontend/Commands.h), the
// router closes and opens forms and starts and leaves games.
//
// Deliberate differences from the plain start-up and router:
// - The third graphics start is examined: when it fails too the player is
//   told and the run ends with a failure (StartGraphics false), instead of
//   running on a dead device; a fall-back start logs what was asked and
//   what started.
// - LoadingInProgress is cleared whenever the loading screen goes away
//   (SetLoadingInProgress(false), and when the game view is deleted), and
//   the destroy and close messages always pass while it is set.
// - A network error that arrives while a message box is open waits for
//   that box to close instead of opening a second modal box.
// - A damaged ".sub" file costs only that movie's subtitles (a log line).
// - The game's subsystems are reached through game/GameServices.h and
//   frontend/ScreenFactory.h; a screen or game they cannot make (a null
//   answer) shows the localised "KEY_Msg_CouldNotOpen" box and leaves the
//   player in the menus.

#include <memory>

#include "core/templates/Array.h"
#include "engine/include/IEngine.h"
#include "frontend/Subtitles.h"
#include "gui/Window.h"

class GAddUserForm;
class GCampaign;
class GICreditsForm;
class GForm;
class GGameSettingsForm;
class GGameView;
class GIGraphicsOptions;
class GLobbyForm;
class GMainMenuForm;
class GMessageBox;
class GMultiplayer;
class GShellSound;
class GSplashScreen;
class GUnitRegistry;

class GSuperWindow : public GWindow
{
public:
    // The key of the box for a screen or game that could not be made.
    static constexpr const char* kCouldNotOpenKey = "KEY_Msg_CouldNotOpen";
    // The multiplayer menu keeps the menu buttons off this long.
    static constexpr int64 kMultiplayerCooldownUs = 4000000;
    // The title of the window.
    static constexpr const GWChar* kTitle = u"Tessarine";

    // Reads the settings and the profiles, selects the current profile and
    // parses the command line.
    GSuperWindow();
    ~GSuperWindow() override;

    // --- Start and main loop ----------------------------------------------
    // The operating-system window with the engine, the scale frame and the
    // desktop widget.
    void CreateMainWindow();
    // Detection, device start (false when even the fall-back start failed:
    // the player has been told), then the intro. False when the run cannot
    // go on (the window is gone or the device did not start).
    bool PlayIntro();
    // Front-end start, first screen and main loop.
    void Run();
    // The splash image, the skins, the unit registry, cursor and fonts.
    void StartFrontEnd();
    // The screen the command line asks for: a multiplayer game, a
    // scenario on "-map", a saved game, else the main menu.
    void OpenFirstScreen();
    // False when no device could be started.
    bool StartGraphics();
    // Applies the graphics settings with the fall-backs; true when the
    // configured settings started.
    bool RestartGraphics();
    void ResizeGameView();
    // Whether the device is running after the start phase.
    bool IsGraphicsStarted() const { return GraphicsStarted; }
    // The options the graphics start talks to; null: the running engine's.
    void SetGraphicsOptions(GIGraphicsOptions* options) { GraphicsOptions = options; }

    // --- Games ------------------------------------------------------------
    void StartGame(bool withIntro);
    void StartMultiplayer();
    void LoadSavedGame(const char* saveName);
    // False when no game view is available (the player has been told).
    bool EnsureGameView();
    void SetPendingCommand(int32 value) { PendingCommand = value; }
    // The game view refused what it was to load: the view and the game go,
    // the main menu returns with a notice of the reason.
    void AbandonGame(const GWideString& reason);
    bool IsMultiplayerCooldown() const { return MultiplayerPause; }
    // The loading screen's flag; clearing it is safe however the screen ends.
    void SetLoadingInProgress(bool loading) { LoadingInProgress = loading; }
    bool IsLoadingInProgress() const { return LoadingInProgress; }
    // Deletes the multiplayer object and clears the pointer (forms that
    // delete it call this, so no pointer to it stays behind).
    void DeleteMultiplayer();

    // --- Full-screen movies -----------------------------------------------
    void PlayMovie(const char* fileName);
    void LoadSubtitle(const char* fileName);
    bool IsMoviePlaying() const { return MovieFrame != 0; }
    void StopMovie();
    void UpdateMovie();
    void UpdateSubtitles();
    void RestoreAfterMovie();
    void ClearSubtitleFrames();

    // --- Router and menu buttons ------------------------------------------
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void DisableMenuButtons(bool internet);
    void EnableMenuButtons();
    void DisableMenuButtonsLobby();
    void EnableMenuButtonsLobby();

    // --- Window overrides -------------------------------------------------
    uint32 GetFrame() override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    void OnMouseDown(int button, int x, int y) override;
    void HoverSearch(int x, int y) override;
    void OnSize(int width, int height) override;
    void Draw() override;
    void OnActivate(uint64 wParam, bool minimised, int64 lParam) override;
    void OnDestroy() override;
    int64 WindowProc(uint32 message, uint64 wParam, int64 lParam) override;
    bool CanShowTooltips() override;

    // --- State, for the forms and the tests -------------------------------
    GWidget* GetDesktop() const { return Desktop; }
    GMainMenuForm* GetMainMenu() const { return MainMenu; }
    GForm* GetSubMenu() const { return SubMenu; }
    GForm* GetContentForm() const { return ContentForm; }
    GForm* GetParkedForm() const { return ParkedForm; }
    GGameSettingsForm* GetMultiGameSettings() const { return MultiGameSettings; }
    GGameSettingsForm* GetCoopGameSettings() const { return CoopGameSettings; }
    GAddUserForm* GetAddUserForm() const { return AddUserForm; }
    GICreditsForm* GetCreditsForm() const { return CreditsForm; }
    GSplashScreen* GetSplashScreen() const { return SplashScreen; }
    GMessageBox* GetMessageBox() const { return MessageBox; }
    GGameView* GetGameView() const { return GameView; }
    GMultiplayer* GetMultiplayer() const { return Multiplayer; }
    GUnitRegistry* GetUnitRegistry() const { return UnitRegistry; }
    int32 GetIntroIndex() const { return IntroIndex; }
    int32 GetPendingCommand() const { return PendingCommand; }
    uint32 GetMovieFrame() const { return MovieFrame; }
    const uint32* GetSubtitleFrames() const { return SubtitleFrames; }
    const GArray<GSubtitleItem>& GetSubtitles() const { return Subtitles; }
    uint32 GetScaleFrame() const { return ScaleFrame; }
    void SetSubtitleFont(uint32 font) { SubtitleFont = font; }
    // The first intro movie form, as the start phase opens it (tests).
    void OpenIntro();
    // The main menu with the new-player form over it on a first run, as
    // the first screen without command-line start.
    void OpenMainMenu();

    // The process-wide main window; null outside the run.
    static GSuperWindow* Get() { return Current; }

    // The full-screen size the display-mode check keeps: width x height when
    // the display offers it, else 1024 x 768 when offered, else 800 x 600
    // when offered, else the offered mode nearest below 1024 x 768 (the
    // smallest when none is below). An empty list keeps the size. True when
    // it changed the size.
    static bool ChooseDisplayMode(const GArray<GResolution>& modes, int32& width, int32& height);

private:
    void CheckDisplayMode();
    // Handles the waiting messages; a quit request destroys the window.
    void Pump();
    // Step 10 to 12 of the frame; true when the step ended the frame.
    bool StartHostedGame();
    bool DeliverPendingCommand();
    bool ReportNetworkError();

    // The router's tables.
    bool OnMenuCommand(uint32 code, uint32 parameter, bool& handled);
    bool OnGameCommand(uint32 code, uint32 parameter, bool& handled);
    bool OnMultiplayerCommand(uint32 code, uint32 parameter, bool& handled);
    void RestartGame(bool easy);
    // "DMO0" in the front end: closes the open option page, else the menu.
    void LeaveOptions();
    void LeaveGameView();
    // Makes sure a multiplayer object of the mode exists; true when it was
    // just created, false when it existed. Null afterwards when the game
    // services made none.
    bool EnsureMultiplayer(int32 mode);
    void OpenLobby(bool internet);
    void HostGame(bool coop);
    void JoinGame(bool fromCommandLine);
    bool IsSettingsFormOpen() const { return MultiGameSettings != nullptr || CoopGameSettings != nullptr; }
    GGameSettingsForm* OpenSettingsForm() const;
    GLobbyForm* GetLobby() const;
    void CreateMainMenuForm();
    void NewCampaign(int32 kind, const char* name, int32 difficulty);
    // The localised box of kCouldNotOpenKey over the menus (one at a time).
    void ShowCouldNotOpen();
    void OpenMessageBox(const char* headerKey, const char* textKey);
    // The main window's modal box with texts already in the player's
    // language; type as GMessageBox::Create takes it (0: OK).
    void OpenNotice(const GWideString& header, const GWideString& text, int32 type = 0);
    // The next notice about the player's files; when none is left, the
    // first-run form that waited for them.
    void ShowNextPlayerNotice();
    // The new-player form that cannot be cancelled (unless no profile can
    // be written), over the main menu.
    void OpenFirstRunForm();
    // Deletes the form of a role and clears the field.
    template <typename T>
    static void CloseForm(T*& form)
    {
        delete form;
        form = nullptr;
    }
    void CloseGameSettings();
    // The skirmish's settings form, when it is the content form, and its game.
    void CloseSkirmishForm();

    static GSuperWindow* Current;

    GGameView* GameView = nullptr;
    GWidget* Desktop = nullptr;
    GSplashScreen* SplashScreen = nullptr;
    GMainMenuForm* MainMenu = nullptr;
    GForm* SubMenu = nullptr;
    GForm* ContentForm = nullptr;
    GGameSettingsForm* MultiGameSettings = nullptr;
    GGameSettingsForm* CoopGameSettings = nullptr;
    GAddUserForm* AddUserForm = nullptr;
    GICreditsForm* CreditsForm = nullptr;
    GForm* ParkedForm = nullptr;
    GMessageBox* MessageBox = nullptr;
    GMultiplayer* Multiplayer = nullptr;
    GUnitRegistry* UnitRegistry = nullptr;
    int32 IntroIndex = 0;
    // Microseconds of the core timer when the multiplayer menu opened; the
    // pause runs while MultiplayerPause is set (a stamp of 0 is a time).
    int64 MultiplayerStamp = 0;
    bool MultiplayerPause = false;
    // The key that skipped a movie, 0 for none: until it is released, its
    // repeats and the characters typed meanwhile belong to the skip, not to
    // the screen that follows.
    uint32 SkipKey = 0;
    bool WaitForLobby = false;
    // The first-run form opens when the notice about the player's files is
    // closed.
    bool FirstRunWaits = false;
    GArray<GWideString> PlayerNotices;
    bool HostGameStarted = false;
    bool GameCancelled = false;
    bool Kicked = false;
    bool ConnectFailed = false;
    bool ConnectFailedLater = false;
    int32 PendingCommand = 0;
    bool LoadingInProgress = false;
    bool GraphicsStarted = false;
    bool Destroyed = false;
    GIGraphicsOptions* GraphicsOptions = nullptr;
    bool SkinLoaded = false;
    bool GameSkinLoaded = false;
    uint32 MovieFrame = 0;
    uint32 SubtitleFrames[kSubtitleLines] = {};
    uint32 SubtitleFont = 0;
    GArray<GSubtitleItem> Subtitles;
    uint32 BackFrame = 0;
    uint32 ScaleFrame = 0;
    uint32 ContentFrame = 0;
    std::unique_ptr<GShellSound> MenuSound;
};
