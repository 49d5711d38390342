#pragma once
// GGameViewForm: the in-game screen the screen factory makes
// (GGameView, frontend/gameview/GameView.h). It owns one running mission (world,
// game logic and mission script, game/view/mission/ViewMission.h), shows the
// loading screen while a map loads, runs the mission's frames in its
// per-frame update and lays out the 3D viewport and the HUD. It lives in
// the front end because it is the front end's form (the loading screen,
// the menu background and the main window are the front end's); the
// game/view folder holds what it is made of.
//
// Deliberate differences from the plain behaviour:
// - A map or its ".ma2" file that cannot be opened or loaded, and a saved
//   game whose header cannot be read, bring the player back to the menus
//   with a message naming the file, instead of stopping the program: maps
//   and saved games come from other machines. The view goes at its next
//   frame, never inside the call that loads.
// - LoadMap on a view that still holds a mission tears that mission down
//   first.
// - While a map loads the window's messages are not pumped: a close
//   request waits until the load is over instead of deleting the view
//   under its own loader.

#include <memory>
#include <string>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/terrain/SurfaceFeatureTypes.h"
#include "frontend/gameview/GameView.h"
#include "game/logic/frame/LogicSelection.h"
#include "game/logic/frame/GameLogicCallback.h"
#include "game/network/FrameExchange.h"
#include "game/network/Multiplayer.h"
#include "game/units/animation/StatusOverlay.h"
#include "game/view/hud/CommandPanel.h"
#include "game/view/mission/GameViewRules.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/HudFrames.h"
#include "game/view/hud/HudPanels.h"
#include "game/view/hud/InfoGamePanel.h"
#include "game/view/hud/InfoPanel.h"
#include "game/view/hud/MinimapWidget.h"
#include "game/view/hud/MouseInput.h"
#include "game/view/hud/SkillPanel.h"
#include "game/view/hud/ViewControls.h"
#include "game/view/mission/ViewMission.h"

class GICameraView;
class GIRenderTarget;
class GIViewport;
class GLoadForm;
class GMenuBackground;
class GEditBox;
class GBlameMessage;
class GNetworkGameSession;
class GEndMissionMessage;
class GGameMenu;
class GHintDialog;
class GMultiplayer;
class GObjectivesForm;
class GTextBox;
struct GLoadProgress;

class GGameViewForm : public GGameView, public GGameLogicCallback, public GChatCallback
{
public:
    GGameViewForm();
    ~GGameViewForm() override;

    // --- GGameView ---------------------------------------------------------
    void BuildHud(int x, int y, int width, int height) override;
    void Update() override;
    void LoadMap() override;
    void LoadSavedGame(const char* saveName) override;
    void PlayIngameMovie(const char* movie, int32 action, const char* saveName) override;
    void ShowPromotionView(bool missionFinished, bool hasFile) override;
    void RefreshLayout() override;
    void ResetInput() override;
    GChatCallback* GetChatListener() override { return this; }

    // --- Loading -----------------------------------------------------------
    // False when the map was refused (the player is told at the next frame).
    bool LoadMapInternal(const char* mapPath);
    void ProcessPendingRequest();
    // The world loader's callbacks; view is this form.
    static void LoadProgress(const GLoadProgress* record, void* view);
    static void LoadIdle();

    // --- Viewports ---------------------------------------------------------
    void SetViewportMode(int32 mode, bool always) override;
    int32 GetViewportMode() const { return ViewportMode; }
    // Drops the main window's reference to the scene it draws.
    void DetachScene();

    // --- State, for the main window and the tests --------------------------
    GViewMission& GetMission() { return Mission; }
    GMenuBackground* GetMenuBackground() const { return MenuBackground; }
    GTextBox* GetMessageLog() const { return MessageLog; }
    const GHudFrames& GetHudFrames() const { return Frames; }
    GMinimapGamePanel& GetMinimapPanel() { return MinimapPanel; }
    GInfoGamePanel& GetInfoPanel() { return InfoPanel; }
    GGamePanel& GetCommandPanel() { return CommandPanel; }
    GGamePanel& GetBuyPanel() { return BuyPanel; }
    GCommandButton& GetBuyButton(int32 i) { return BuyButtons[i]; }
    GSkillGamePanel& GetSkillPanel() { return SkillPanel; }
    GEdgeWidget& GetEdge(int32 edge) { return Edges[edge]; }
    // Places the bottom panels and takes the bottom strip's free span.
    void LayoutPanels();
    // The refusal waiting for the next frame; empty when none.
    const std::string& GetLoadFailure() const { return LoadFailure; }
    bool IsLoadingMission() const { return LoadingMission; }
    int32 GetPendingRequest() const { return PendingRequest; }
    // Microseconds of the last update (the time step's origin).
    int64 GetLastFrameTime() const { return LastFrameTime; }
    // The status text shown now.
    const GWideString& GetStatusText() const { return StatusText; }
    // The clock shown now.
    const GameViewRules::GClockReading& GetClock() const { return Clock; }
    int32 GetAutoSaveCount() const { return AutoSaveCount; }

    // What the player asked for (keyboard and HUD buttons).
    int32 RequestedSpeed = 1;
    bool SkipCinematic = false;
    bool PauseAfterCinematic = false;
    bool ShowHeroPool = false;
    bool MissionStarted = false;
    bool HudHidden = false;

    // The loading screen goes at the first update after this logic frame.
    static constexpr int32 kLoadingHoldFrames = 20;
    // The time step of a cinematic skip.
    static constexpr int64 kSkipStepUs = 25000;

private:
    void StartPlay();
    void FinishLoadingScreen();
    void RenderOneFrame();
    void RefuseLoad(const std::string& reason);
    void LeaveAfterRefusal();
    // A network game whose connection is lost ends with a message and the
    // menus; true when the view is gone.
    bool LeaveWhenConnectionLost();
    bool IsCinematic() const;
    void UpdateStatusText();
    void UpdateClock();
    void UpdateHudVisibility();
    // The media rating's scale, shown while a media van stands.
    void RefreshBalanceBar();
    void AutoSave();
    static void CameraStep(void* view);

    // The frames of a skirmish started from the menus, or the session of a
    // network game; declared before the mission so the mission's logic
    // goes first.
    std::unique_ptr<GIFrameExchange> SkirmishFrames;
    std::unique_ptr<GNetworkGameSession> NetworkSession;
    GViewMission Mission;
    GViewPresentation Presentation;
    GHudFrames Frames;
    // The HUD's panels and edge strips, in the order they are made.
    GEdgeWidget Edges[4];
    GEdgeSpan EdgeSpan;
    GMinimapGamePanel MinimapPanel;
    GInfoGamePanel InfoPanel;
    GGamePanel CommandPanel;
    GGamePanel BuyPanel;
    GSkillGamePanel SkillPanel;
    GGamePanel UpperPanel;
    GGamePanel ButtonPanel;
    GMenuBackground* MenuBackground = nullptr;
    GTextBox* MessageLog = nullptr;
    GIRenderTarget* RenderTarget = nullptr;
    GIViewport* Viewport = nullptr;
    // The world camera draws through viewport 0.
    std::unique_ptr<GICameraView> CameraView;
    int32 HudViewport = -1;
    int32 BarViewport = -1;
    int32 ViewportWidth = 0;
    int32 ViewportHeight = 0;
    int32 ViewportMode = 0;
    bool ViewportApplied = false;
    bool LoadingMission = false;
    int32 PendingRequest = 0;
    GBaseString<char> PendingFile;
    std::string LoadFailure;
    int64 LastFrameTime = 0;
    int32 ShownMessageCount = 0;
    GWideString StatusText;
    GameViewRules::GClockReading Clock;
    int32 AutoSaveCount = 0;
    int32 LastAutoSaveFrame = -1;

    // --- HUD data, frames, messages and the end of a mission ----
    // (GameViewHud.cpp.)
public:
    // The HUD's data of the last update.
    const GHudState& GetHudState() const { return HudState; }
    const GArray<GMissionObjectiveInfo>& GetObjectiveList() const { return ObjectiveList; }
    // Copies the game messages not yet in the message log into it.
    void AppendMessages();
    int32 GetShownMessageCount() const { return ShownMessageCount; }
    uint32 GetSideImageFrame() const { return SideImage; }
    GEditBox* GetChatBox() const { return ChatBox; }
    // The end-of-mission message's lines for the local player's result.
    GWideString EndMissionText() const;
    // The reinforcement order on the buy panel (GameViewPurchases.cpp).
    const GPurchaseRecord& GetPurchaseRecord() const { return Purchase; }
    const GHudLabel& GetOrderLabel(int32 i) const { return OrderLabels[i]; }
    bool ChangePurchaseList(int32 entry, int32 delta);
    // Buys offered entry at the selected building (purchase modes 1, 2).
    bool BuyOffered(int32 entry);
    void RemoveOrderedName(int32 entry, int32 name);
    void ClearPurchaseList(bool refund);
    bool HasPurchaseItems() const { return Purchase.OrderedLines() > 0; }
    // Writes the order (landing at x, z) into the command stream.
    void OrderReinforcements(float x, float z);

private:
    // The panels' sheets from the game skin.
    static GGamePanel::GSheets HudSheets();
    // The side image at the bottom centre and the hidden chat box.
    void BuildSideImageAndChat();
    void PlaceSideImageAndChat();
    void DestroySideImage();
    // Step 10: the HUD's data, then the money text.
    void CollectHud();
    // True when the mission is over and the view has gone back to the
    // menus (the view is deleted then).
    bool LeaveWhenMissionOver();

    // The buy panel's page: offers, badges, greys and the order labels.
    void RefreshBuyPanel();
    void BuildOrderLabels();

    GHudState HudState;
    GArray<GMissionObjectiveInfo> ObjectiveList;
    GPurchaseRecord Purchase;
    GHudLabel OrderLabels[2];
    uint32 SideImage = 0;
    uint32 SideImageSheet = 0;
    GEditBox* ChatBox = nullptr;
    bool EndMissionShown = false;
    // --- Minimap ----
    // (GameViewMinimap.cpp.) The minimap widget in the minimap panel, the
    // sheet of its 256 x 256 picture, and what its input does in the view;
    // the TV window's frame sheet, handed to each game logic with the
    // minimap.
public:
    GMinimap& GetMinimap() { return MinimapWidget; }
    uint32 GetMinimapSheet() const { return MinimapSheet.Handle; }
    // The widget's centre sits on the panel's round part.
    static constexpr int32 kMinimapLeft = 131 - GMinimap::kRadius;
    static constexpr int32 kMinimapTop = 127 - GMinimap::kRadius;

private:
    void BuildMinimap();
    // Hands the minimap to a new game logic, then runs the logic's
    // per-frame update (also while paused).
    void UpdateMinimap(GGameLogic& logic);
    struct GOwnedSheet
    {
        uint32 Handle = 0;
        ~GOwnedSheet();
    };
    GOwnedSheet MinimapSheet;
    GOwnedSheet TVFrameSheet;
    std::unique_ptr<GIMinimapInput> MinimapInput;
    GMinimap MinimapWidget;

    // --- View buttons, display keys and movie capture ----
    // (GameViewDisplay.cpp.)
public:
    GSimpleButton& GetViewButton(int32 which) { return ViewButtons[which - ViewButton::kAllyView]; }
    int32 ViewButtonOf(const GWidget* sender) const;
    void SwapViewButtons();
    // Which view the buttons chose: 1 the allies', 0 one's own.
    uint8 GetAllyViewFlag() const { return AllyViewFlag; }
    void ToggleFullScreen();
    void StepDisplayMode(int32 direction);
    void ToggleMovieCapture();
    // The capture folder's full path; empty while not capturing.
    const std::string& GetMovieFolder() const { return MovieFolder; }

private:
    void BuildViewButtons();
    void StepMovieCapture();
    GSimpleButton ViewButtons[3];
    uint8 AllyViewFlag = 0;
    std::string MovieFolder;
    int32 MovieFrame = 0;
    // The equipment the selection may take, while choosing it.
    GArray<GBaseString<char>> EquipmentChoices;

    // --- Range circles and status overlay ----
    // (GameViewOverlay.cpp.) Every drawn frame after the HUD's data.
public:
    // Null until the first frame of a running mission.
    const GStatusOverlayFrames* GetStatusOverlay() const { return StatusOverlay.get(); }

private:
    // The rings of the HUD state's range unit, by the pending command, and
    // its name as the view's tooltip.
    void RefreshRangeCircles();
    // Every unit on screen; now in microseconds of the application timer.
    void RefreshStatusOverlay(int64 now);
    void ReleaseStatusOverlay();
    // The tooltip last given for the unit under the pointer.
    GWideString ShownUnitName;
    // The skin's overlay sheet outlives the frames that show it.
    GOwnedSheet OverlaySheet;
    std::unique_ptr<GStatusOverlayFrames> StatusOverlay;
    // --- Mouse input, camera step and screenshots ----
    // (GameViewInput.cpp.)
public:
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseWheel(int steps, int x, int y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    // Keep the modifier keys the mouse reads (Shift, Ctrl, Alt).
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnKeyUp(uint32 virtualKey, int scanCode) override;
    // The per-frame camera and cursor step (elapsed in microseconds, the
    // mouse in the view's units).
    void CameraStep(int64 elapsed, int mouseX, int mouseY);
    // Bits 1 left, 2 right, 4 top, 8 bottom; 0 in a window.
    int32 GetEdgeScrollMask();
    // The minimap widget's entry points, with a world point.
    void MinimapJump(float x, float z);
    void MinimapHover(float x, float z);
    void MinimapOrder(float x, float z);
    bool OnMinimapClick(float x, float z);
    bool IsInputBlocked();
    // Writes the screen under the home path's "screenshots"; the file's
    // name, empty when it could not be written.
    std::string TakeScreenshot();
    GMouseInput& GetMouse() { return *Mouse; }
    int32 GetMousePosX() const { return MousePos[0]; }
    int32 GetMousePosY() const { return MousePos[1]; }
    GIViewport* GetSceneViewport() const { return Viewport; }

private:
    friend class GViewMouseHost;
    void StartInput();
    void StopInput();
    // The mouse point of the view's units in render-target pixels.
    void ToClient(int x, int y, int& cx, int& cy);
    std::unique_ptr<GIMouseHost> MouseHost;
    std::unique_ptr<GMouseInput> Mouse;
    std::unique_ptr<GLogicSelection> SelectionLogic;
    int32 MousePos[2] = {};
    // The four one-pixel sides of the selection rectangle.
    uint32 RectangleFrames[4] = {};
    GArray<GDynamicDecalHandle> DecalHandles;
    GDynamicDecalHandle PlacementDecal;
    // --- Keyboard, command panel and HUD commands ----
    // (GameViewControls.cpp.) The keys and the HUD's codes go through the
    // controls (game/view/hud/ViewControls.h), which reach the mission through
    // the host there; the command grid, the buy panel's buttons and the
    // five small buttons are refreshed every frame.
public:
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Null before the mission runs.
    GViewControls* GetControls() { return Controls.get(); }
    GCommandButton& GetGridButton(int32 cell) { return Grid[cell]; }
    // The grid button of a command's cell; for a support (42-46) the buy
    // button holding it, else the first buy button.
    GCommandButton& GetCommandButton(int32 command);
    GSimpleButton& GetSmallButton(int32 index) { return SmallButtons[index]; }
    const GCommandInfo& GetCommandInfo(int32 command) const { return CommandInfos[command]; }
    // Quick save into the profile's folder; quick load of it through the
    // main window. Each tells the player when it fails.
    void QuickSave();
    void QuickLoad();
    static constexpr const char* kQuickSave = "quick.save";

private:
    friend class GViewControlHost;
    std::unique_ptr<GIViewControlHost> MakeControlHost();
    void BuildCommandButtons();
    void LayoutCommandButtons();
    // The page of the command area and the grid from the HUD state.
    void RefreshCommandArea();
    GCommandInfo CommandInfos[CommandGrid::kInfoCount];
    GCommandButton Grid[CommandGrid::kCells];
    GCommandButton BuyButtons[CommandGrid::kBuyButtons];
    GSimpleButton SmallButtons[5];
    std::unique_ptr<GIViewControlHost> ControlHost;
    std::unique_ptr<GViewControls> Controls;

    // --- In-game menus and forms ---
    // (GameViewMenus.cpp.) The menu stack on the menu background (the
    // in-game menu; the options menu; the save, load, abort or options
    // page), the objectives form, the end-of-mission message and the way
    // on after it.
public:
    // style: the highlighted button, none below 0.
    void OpenGameMenu(int style);
    void CloseMenus(bool resume);
    bool IsGameMenuOpen() const { return GameMenu != nullptr; }
    // The codes of the in-game forms and of the menu and objectives
    // buttons; true when taken.
    bool OnMenuCommand(GWidget* sender, uint32 code, uint32 parameter);
    void OpenObjectivesForm();
    void CloseObjectivesForm();
    bool IsObjectivesFormOpen() const { return ObjectivesForm != nullptr; }
    // Only in single player or co-operative games.
    void FillObjectives(const GArray<GMissionObjectiveInfo>& objectives);
    void SetPlayerChecks(bool state);
    // A hint of the mission, once per profile, never in multiplayer or a
    // cinematic. A hint that comes while another modal form is open waits
    // and opens when that form has closed (it counts as shown only then).
    void ShowHint(const char* key) override;
    GHintDialog* GetHintDialog() const { return HintDialog; }
    const GBaseString<char>& GetWaitingHint() const { return WaitingHint; }
    // Writes the running game into the profile's folder; a failure shows
    // in the message lines and the game goes on.
    bool SaveGame(const char* fileName, const GWideString& description);
    GForm* GetGameMenu() const;
    GForm* GetSubMenu() const { return SubMenu; }
    GForm* GetSubForm() const { return SubForm; }
    GObjectivesForm* GetObjectivesForm() const { return ObjectivesForm; }
    GEndMissionMessage* GetEndMissionMessage() const { return EndMissionMessage; }
    const uint8* GetObjectivesChecks() const { return ObjectivesChecks; }

private:
    bool IsMultiplayerGame() const;
    // Competitive multiplayer: the objectives form lists the players.
    bool IsPlayersGame() const;
    void PauseForMenu();
    void ResumeRequestedSpeed();
    // Up to the main window, past this view's own handler.
    void SendToWindow(uint32 code, uint32 parameter);
    void ShowEndMission();
    // After the end-of-mission message: the outro, then the way on.
    void LeaveEndMission();
    // The promotion view's continue path (the view may be gone after it);
    // leave goes to the menus once the campaign has moved on.
    void ContinueAfterMission(bool leave);
    void DeleteSubForms();
    void DeleteInGameForms();
    // The waiting hint, once no modal form is open.
    void OpenWaitingHint();
    GGameMenu* GameMenu = nullptr;
    GForm* SubMenu = nullptr;
    GForm* SubForm = nullptr;
    GObjectivesForm* ObjectivesForm = nullptr;
    GEndMissionMessage* EndMissionMessage = nullptr;
    GHintDialog* HintDialog = nullptr;
    GBaseString<char> WaitingHint;
    // Show optional, show finished, the players variant's boxes.
    uint8 ObjectivesChecks[3] = {1, 0, 0};
    // The players variant's team-chat box as last read: the chat line
    // opens as a team line.
    uint8 TeamChat = 0;

    // --- Unit info panel and hero portraits ----
    // (GameViewInfo.cpp.) The unit info panel inside the info panel and
    // the five hero portraits down the right edge, refreshed every frame.
public:
    static constexpr int32 kPortraits = 5;
    GInfoPanel& GetUnitInfo() { return UnitInfo; }
    GInfoPanelIcon& GetPortrait(int32 i) { return Portraits[i]; }

private:
    void BuildUnitInfo();
    // Down the right edge, 350 pixels further left while the objectives
    // form is open.
    void PlacePortraits();
    void RefreshUnitInfo();
    GInfoPanel UnitInfo;
    GInfoPanelIcon Portraits[kPortraits];

    // --- Callbacks of the mission and of the other players ----
    // (GameViewCallbacks.cpp.) Scripted movies and subtitles go through
    // the main window; other players' loading progress, chat lines and
    // blame notices come from the multiplayer game.
    //
    // Deliberate differences: a loading report with a stage outside 0-9,
    // a slot outside 0-7 or a step count of 0 or less is ignored and the
    // steps done are clamped to the count (reports come from the network);
    // a chat callback without a current line adds nothing.
public:
    void PlayMovie(const char* path) override;
    void StopMovie() override;
    bool IsMoviePlaying() override;
    void ShowSubtitle(const char* path) override;
    void OnLoadProgress(int32 slot, const GLoadProgressRecord& record, const GPlayerSlot (&slots)[kSlots],
                        int32 localSlot) override;
    void OnChatMessage(const GMsgChat* current) override;
    void OnBlame(const uint8 (&flags)[kSlots], const GPlayerSlot (&slots)[kSlots]) override;
    GBlameMessage* GetBlameMessage() const { return BlameMessage; }

private:
    GBlameMessage* BlameMessage = nullptr;
    // --- Hero pool and promotion view ----
    // (GameViewHeroes.cpp.) The form in the ModalForm slot: the hero pool
    // before a campaign or scenario mission starts, the promotion view
    // after it ends.
public:
    // Replaces the form in the slot with the hero pool; the game pauses.
    void OpenHeroPool();
    // A map or saved game has loaded: the hero pool or play.
    void OnMissionLoaded();
    GForm* GetModalSlot() const { return ModalForm; }
    // The hero screens' codes; true when taken.
    bool OnHeroScreenCommand(uint32 code);

private:
    // "PH00" while the hero pool is up: the mission starts.
    void CloseHeroPool();
    void DeleteModalForm();
    void TakeKeyFocus();
    GMultiplayer* GetMultiplayerGame() const;
    GForm* ModalForm = nullptr;
};
