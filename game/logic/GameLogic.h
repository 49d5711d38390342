#pragma once
// The rule engine of one running mission: the logic clock, the command
// stream and its exchange between the players, and the logic frame. One
// object exists while a map is loaded, reached through g_GameLogic; it is
// created after the world and deleted before it.

#include <functional>
#include <memory>
#include <string>

#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/DEQueue.h"
#include "game/world/HeroInfo.h"
#include "platform/Types.h"

class GIFrameExchange;
class GIUnitLogic;
class GTarget;
class GWorld;
namespace Script
{
class cProject;
class cServices;
}

// The mission's share of the lock-step state (objectives, messages,
// dialogs, speech, music), kept above the logic: the logic runs its
// per-frame work and folds it into the state hash.
class GILogicMission
{
public:
    virtual ~GILogicMission() = default;
    // Before the network step, once per logic frame.
    virtual void RefreshDialogQueue() = 0;
    // First in the logic frame.
    virtual void UpdateMusicFade() = 0;
    // Once a second of game time, before the script's tick.
    virtual void OnSecond() = 0;
    virtual uint64 HashState(uint64 hash) const = 0;
};

// The steps of one logic frame that live in subsystems built elsewhere
// (music, scripts, mutators, computer players, skill effects, visibility,
// units, AI groups, doodads, wires, deliveries, search graphs). The logic
// frame calls them in its fixed order.
class GILogicSteps
{
public:
    enum Step : int32
    {
        kMusicFade,
        kWeatherBlend,
        kGroundHeights,
        kScriptSecond,
        kScriptClock,
        kScriptTriggers,
        kMutators,
        kComputerPlayers,
        kCiviliansObjective,
        kKeyFigureObjectives,
        kSkillRangeEffects,
        kPositionHistory,
        kVisibility,
        kPositionHistoryAndVans,
        kDebugDraw,
        kUnitLogic,
        kAIGroups,
        kUnitAnimations,
        kDoodadModes,
        kDoodadAnimations,
        kWires,
        kOrderStatus,
        kGroundFlags,
        kSearchGraph,
        kSectorChanges,
        kStepCount,
    };
    virtual ~GILogicSteps() = default;
    virtual void Run(Step step, int32 frame) = 0;
};

// The logic's view of the presentation it drives once per rendered frame:
// the physics and the scene clock, the camera. Tests record the calls.
class GILogicPresentation
{
public:
    virtual ~GILogicPresentation() = default;
    virtual void StepPhysics(int64 microseconds) = 0;
    virtual void AdvanceSceneTime(int64 microseconds) = 0;
    virtual void UpdateCamera() = 0;
    virtual void RefreshDialogQueue() = 0;
};

class GGameLogic
{
public:
    // One step of game time; two make a logic frame.
    static constexpr int64 kStepMicroseconds = 25000;
    static constexpr int32 kUnitCap = 60;
    static constexpr int32 kPlayerCount = 12;

    // exchange: the network game, null in single player. Without steps the
    // stand-in logs each missing step once; presentation may be null (no
    // window). Fatal when another game logic exists.
    GGameLogic(GWorld& world, GIFrameExchange* exchange, GILogicSteps* steps, GILogicPresentation* presentation);
    ~GGameLogic();
    GGameLogic(const GGameLogic&) = delete;
    GGameLogic& operator=(const GGameLogic&) = delete;

    bool IsMultiplayer() const;
    bool IsCooperative() const;

    // Clock.
    void Update(int64 elapsed);
    bool Step();
    int32 GetSpeed() const { return Speed; }
    void SetSpeed(int32 speed);
    int32 GetFrame() const { return Frame; }
    int64 GetAccumulator() const { return Accumulator; }
    int32 GetStepPhase() const { return StepPhase; }
    // Presentation-only randomness; never for the game state.
    static float RandomFloat(float range);

    // Command stream.
    void BeginCommandFrame();
    uint32 ComputeChecksum() const;
    // A hash of the whole simulation state, for comparing runs frame by
    // frame (wider than the frame checksum, which other machines share).
    uint64 HashState() const;
    GStreamBuffer& GetCommandStream() { return *CommandStream; }
    void CmdOrder(uint8 task, bool queue);
    void CmdOrderByte(uint8 task, uint8 value, bool queue);
    void CmdOrderUnit(uint8 task, uint32 unit, bool queue);
    void CmdOrderUnitByte(uint8 task, uint32 unit, uint8 gunnerType, bool queue);
    void CmdOrderPoint(uint8 task, float x, float y, bool queue);
    void CmdOrderPointByte(uint8 task, float x, float y, uint8 gunnerType, bool queue);
    void CmdOrderPointDir(uint8 task, float x, float y, float dir, bool queue);
    void CmdOrderDir(uint8 task, float dir, bool queue);
    // A move order whose units walk there backwards.
    void CmdMoveBackwardToPoint(float x, float y, bool queue);
    void CmdMoveBackwardToPointDir(float x, float y, float dir, bool queue);
    void CmdSelectUnit(int32 unit);
    void CmdDeselectUnit(int32 unit);
    void CmdToggleDirectControl(int32 unit);
    void CmdDirectControlInput(int32 unit, float forward, float turn, float strafe);
    void CmdBuyHero(int32 building, uint32 price, float x, float y);
    void CmdCallSupport(uint32 kind, float x, float y, uint32 price);
    void CmdAssignEquipment(const char* name, uint8 flag);
    void CmdLearnSkill(uint32 hero, uint32 skill);
    void CmdSetNetworkLatency(uint8 latency);
    void CmdAnimationPhase1Done(uint32 unit, const GVector3& point);
    void CmdAnimationPhase2Done(uint32 unit, const GVector3& point);
    void CmdMinimapSignal(float x, float y);
    void CmdSetShareVision(bool on);
    bool CanPlayerOrderUnits(int32 player, int32 n) const;
    bool CanLocalPlayerOrderUnits(int32 n) const;

    // Applies one player's command frame.
    void ProcessPacket(int32 sender, GStream& stream);

    // Network step: true when the logic frame may run now.
    bool RefreshNetwork();
    void OnPlayerLeft(int32 player);
    int32 GetProcessedFrames() const { return ProcessedFrames; }

    // The logic frame proper.
    void RefreshLogic();

    // Start and exit points per player.
    GVector2 GetStartPoint(int32 player) const { return StartPoints[player]; }
    GVector2 GetExitPoint(int32 player) const { return ExitPoints[player]; }

    // Per-player state the commands change.
    int32 UnitsOnOrder[kPlayerCount] = {};
    int32 CountedUnits[kPlayerCount] = {};
    int32 LocalPendingUnits = 0;
    uint8 ShareVision[kPlayerCount] = {};
    uint8 Present[kPlayerCount] = {};

private:
    // Reads the rest of one command; false ends the sender's frame.
    bool ProcessCommand(int32 sender, uint8 code, GStream& stream);
    void WriteOrderHead(uint8 task, uint8 targetByte);
    void WriteIndex16(uint8 code, int32 unit);
    void InitStartAndExitPoints();
    void InitCooperativeMultiplayer();
    void RunStep(GILogicSteps::Step step);
    bool MayActFor(int32 sender, int32 player) const;
    // Logs once that the effect of a read and checked command is not in
    // this build.
    void CommandNotAvailable(uint8 code, const char* effect);

    GWorld& World;
    GIFrameExchange* Exchange;
    GILogicSteps* Steps;
    GILogicSteps* OwnSteps = nullptr;
    GILogicPresentation* Presentation;

    int32 Speed = 1;
    int32 Frame = 0;
    int64 Accumulator = 0;
    int32 StepPhase = 0;
    // The dialog queue ran for the logic frame being tried.
    uint8 DialogQueueRun = 0;

    GStreamBuffer* CommandStream = nullptr;
    GDEQueue<uint32> Checksums;
    uint8 FrameSent = 0;
    int32 ProcessedFrames = 0;
    // One bit per command code whose missing effect was logged.
    uint32 UnavailableLogged = 0;

    GVector2 StartPoints[kPlayerCount];
    GVector2 ExitPoints[kPlayerCount];

    // --- Trigger script and mission ----
public:
    Script::cProject& GetScript() { return *ScriptProject; }
    const Script::cProject& GetScript() const { return *ScriptProject; }
    // Binds the project to the services, then loads the map's first script
    // block; a map without one, or whose block does not load, gives false
    // and a message that names the result (the caller refuses the map).
    bool LoadScript(Script::cServices& services, std::string& message);
    // The mission state the logic frame drives; null until one is set.
    void SetMission(GILogicMission* mission) { Mission = mission; }
    // The saved game's "SCRI" chunk payload; false when it does not load
    // (the project is then empty).
    bool SaveScript(GStream& stream) const;
    bool RestoreScript(GStream& stream);
    // FNV-1a over bytes, continuing hash: the state hash's fold, for the
    // parts of the state kept outside the logic.
    static uint64 FoldHash(uint64 hash, const uint8* bytes, size_t count);

private:
    void StepScript();
    uint64 HashScript(uint64 hash) const;
    std::unique_ptr<Script::cProject> ScriptProject;
    GILogicMission* Mission = nullptr;

    // --- Orders and the frame loop ----
public:
    // The live units whose synced selection holds the player's bit and that
    // are neither dying nor hidden, in world order.
    void CollectSelectedUnits(int32 player, GArray<int32>& out) const;
    // Orders to several units at once (world indices); the callers keep
    // their target, each unit gets its own copy. Moves, attacks, patrols,
    // landings and boarding go to the movement-group order, the rest to
    // each unit.
    void OrderGroup(const GArray<int32>& group, const GTarget* target, bool queue);
    void OrderUnitGroup(const GArray<int32>& group, const GTarget* target, bool queue);
    // The units moving together with formation offsets (GroupOrders.cpp
    // holds the stand-in: each unit its own copy).
    void OrderMovementGroup(const GArray<int32>& group, const GTarget* target, bool queue);

    // --- Saved games ----
public:
    // The game-state chunks of a saved game, written inside its open
    // "SAVE" chunk. Throws GError when the stream fails.
    void SaveGameState(GStream& stream) const;
    // Clears the mission's dynamic state, reads chunks until the open
    // chunk ends, then refreshes the world. Throws GError on damaged data;
    // what was read stays, so the caller must tear the mission down.
    void LoadGameState(GStream& stream);
    // The current campaign's roster meets the map's heroes (once, at map
    // start).
    void ApplyCampaignState();
    // Writes "auto%08X.save" into the directory, keeping at most the game
    // variables' number of auto-saves; once per logic frame.
    void AutoSave(const char* directory);
    // A hash of the saved form of the whole game state, for comparing runs.
    uint64 DigestSavedState() const;
    // Seconds since 1970 for auto-save names; tests set a fake clock.
    std::function<int64()> SaveClock;
    int32 GetLastAutoSaveFrame() const { return LastAutoSaveFrame; }
    int32 CiviliansKilled = 0;
    // Logic frames of each player's last smoke auto-cast and last air
    // strike, bombardment, missile strike, recon and satellite support.
    int64 SupportLastUse[kPlayerCount][6] = {};
    int32 DeliveryCountdown[kPlayerCount] = {};
    GHeroInfo PilotHeroes[kPlayerCount];

private:
    void WriteVariables(GStream& stream) const;
    void ReadVariables(GStream& stream);
    void WriteVariables2(GStream& stream) const;
    void ReadVariables2(GStream& stream);
    void ReadStateChunk(uint32 tag, GStream& stream);
    void WriteUnitsChunk(GStream& stream) const;
    void ReadUnitsChunk(GStream& stream);
    void ResetBeforeLoad();
    void RefreshAfterLoad();
    int32 LastAutoSaveFrame = -1;
    // Kept from the saved game and written back; nothing else reads it.
    GBaseString<char> SavedText;
    // The camera's zoom travels in saved games; the camera itself keeps
    // its target and angles.
    float SavedCameraZoom = 1.0f;

    // --- Live units' view of the logic ----
private:
    // (LogicUnits.cpp.) The frame and smoke answers the units read,
    // installed from construction to destruction; the one installed before
    // (a test's, or the stand-in) comes back afterwards.
    void StartUnitLogic();
    void StopUnitLogic();
    std::unique_ptr<GIUnitLogic> UnitLogic;
    GIUnitLogic* PreviousUnitLogic = nullptr;

    // --- Selection task and relations ----
public:
    // (SelectionTask.cpp.) The task every locally selected unit would
    // carry out on the target; 0 when they differ or none has one.
    int32 GetSelectionTaskOnUnit(int32 target) const;
    // 1 own, 0 allied, -1 hostile, 3 neutral, abandoned or unseen; 0 for a
    // free slot.
    int32 GetUnitRelation(int32 unit, int32 player) const;
    int32 GetUnitRelationToLocalPlayer(int32 unit) const;
};

extern GGameLogic* g_GameLogic;
