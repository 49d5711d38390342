#pragma once
// GViewMission: what the game view owns of one running mission: the world,
// the game logic and the mission state of the map's script, created in
// that order by Load and deleted in the reverse order. There is one world
// and one game logic at a time; the game view deletes the mission before
// it loads another, so a second Load never meets a live world.
//
// A map that cannot be opened or read, whose ".ma2" file is missing or
// damaged, or whose script does not load, is refused with a message that
// names the file, and nothing of it stays: maps come from other players.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/templates/BaseString.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/world/base/MapLoading.h"

class GAWorld;
class GGameLogicCallback;
class GIScene;
class GIFrameExchange;
class GISoundSys;
class GMission;
class GMissionSoundPresentation;
class GWorld;

// The logic's presentation in a window: physics and scene time of the
// world's scene; the camera follows through an optional hook; a pause holds
// the sounds and the video clock.
class GViewPresentation : public GILogicPresentation
{
public:
    void StepPhysics(int64 microseconds) override;
    void AdvanceSceneTime(int64 microseconds) override;
    void UpdateCamera() override;
    void RefreshDialogQueue() override {}
    // Every sound and the video clock stop or go on; nothing without a
    // sound system.
    void FollowPause(bool paused) override;
    GISoundSys* Sound = nullptr;
    // Called once per rendered frame after the logic frames (the camera).
    void (*CameraStep)(void* user) = nullptr;
    void* CameraUser = nullptr;
};

struct GViewMissionLoad
{
    const char* MapPath = nullptr;
    // The world's overlay parent and logic frames.
    uint32 ParentFrame = 0;
    uint32 LogicFrame = 0;
    uint32 Font = 0;
    // The sheet of the world's marker sprites (the game skin's info panel
    // sheet); the world takes its frames 84 to 87.
    uint32 MarkerSheet = 0;
    // The font of the mission's texts (message log, dialog box): their
    // lines are broken by its measures. 0: no text layout (one line a text).
    uint32 TextFont = 0;
    GLoadProgressCallback Progress = nullptr;
    GLoadTickCallback Tick = nullptr;
    void* User = nullptr;
    // After the mission description is read, before the world loads (the
    // loading screen shows the mission's texts).
    void (*DescriptionRead)(void* user) = nullptr;
    // Null: no window (tests).
    GILogicPresentation* Presentation = nullptr;
    // The world's sound (the listener, ambient sounds); null: silent.
    GISoundSys* Sound = nullptr;
    // The mission's hints and movies; null: none.
    GGameLogicCallback* Callback = nullptr;
    // The players' frames of a skirmish or network game (the caller keeps
    // it for as long as the mission); null: a game of one player.
    GIFrameExchange* Exchange = nullptr;
};

// The mission's texts the loading screen shows, from the map's mission
// settings (read with its ".ma2" file).
struct GMissionBriefing
{
    GBaseString<char> Background;
    // (text key, speaking actor) per briefing line.
    std::vector<std::pair<GBaseString<char>, GBaseString<char>>> Lines;
    GBaseString<char> MissionNameKey, LocationKey, TimeKey, WeatherKey, Music, Speech;
    bool Assault = false, HeavyAssault = false, Covert = false, AirSupport = false, TechSupport = false;
};
GMissionBriefing GetMissionBriefing();

// The map's world as the game loads it: the map and its ".ma2" mission
// description, the description read (then DescriptionRead is called), the
// world loaded with its camera, the map's ground layers on the terrain and
// the world initialised. The game view and the headless runner load
// through this alone. False with the reason, naming the file, in error;
// the world is then to be deleted.
bool LoadMissionWorld(GWorld& world, const GViewMissionLoad& load, std::string& error);
// A freshly loaded map meets the current campaign: its hero roster is
// applied (the map's heroes join, hidden heroes take over their units),
// and the logic waits paused until the mission starts. The game view and
// the headless runner start a new map through this.
void StartCampaignOnMap(GGameLogic& logic);
// The mission's time of day at its start, HHMM.
int32 GetMissionStartTime();

// Every unit of the local player gets its first idle remark's frame, now
// that the game logic's clock exists.
void ScheduleFirstIdleRemarks(GWorld& world);

class GViewMission
{
public:
    GViewMission();
    // The mission script, the game logic, then the world.
    ~GViewMission();
    GViewMission(const GViewMission&) = delete;
    GViewMission& operator=(const GViewMission&) = delete;

    // False with the reason in error (naming the file); nothing is left
    // loaded then.
    bool Load(const GViewMissionLoad& load, std::string& error);
    // Deletes what is loaded, in order; safe when nothing is.
    void Unload();

    bool IsLoaded() const { return Logic != nullptr; }
    GWorld* GetWorld() const { return World.get(); }
    GGameLogic* GetLogic() const { return Logic.get(); }
    GMission* GetMission() const { return Mission.get(); }
    // The window's presentation (voices, music); null without a window.
    GMissionSoundPresentation* GetPresentation() const { return Shown.get(); }

private:
    // Installed before the world loads, removed after it is gone.
    std::unique_ptr<GRunningGameServices> Services;
    std::unique_ptr<GWorld> World;
    std::unique_ptr<GGameLogicSteps> Steps;
    std::unique_ptr<GGameLogic> Logic;
    // The window's voices, music and text layout (null without a window:
    // the mission's stand-in, which reads the same voice lengths).
    std::unique_ptr<GMissionSoundPresentation> Shown;
    std::unique_ptr<GMission> Mission;
};
