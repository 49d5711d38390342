#pragma once
// The rule engine of one running mission: the logic clock, the command
// stream and its exchange between the players, and the logic frame. One
// object exists while a map is loaded, reached through g_GameLogic; it is
// created after the world and deleted before it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/DEQueue.h"
#include "core/templates/Heap.h"
#include "game/logic/frame/AcceptedOrders.h"
#include "game/logic/frame/GameLogicTypes.h"
#include "game/logic/frame/HeightTree.h"
#include "game/logic/frame/MinimapTypes.h"
#include "game/logic/frame/MovementGroups.h"
#include "game/logic/frame/PerceiverGrid.h"
#include "game/logic/frame/SkillRangeEffects.h"
#include "game/logic/frame/TVPool.h"
#include "game/world/base/HeroInfo.h"
#include "game/world/state/Smokes.h"
#include "platform/Types.h"

class GIComputerPlayer;
class GIFrameExchange;
class GIRuleServices;
class GMutator;
struct GMultiplayerSetup;
class GIMinimapFrame;
class GImage;
class GIUnitLogic;
class GTarget;
struct GModOptions;
class GUnit;
class GWorld;
class GWTmpUnit;
struct GPoint2;
namespace Script
{
class cProject;
class cServices;
}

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
    // A multiplayer game whose host set it up as a skirmish.
    bool IsSkirmish() const;

    // Clock.
    void Update(int64 elapsed);
    bool Step();
    int32 GetSpeed() const { return Speed; }
    // 0 pauses. With alsoSoundAndVideo a change of speed takes the sounds
    // and the video clock into or out of the pause (the presentation's);
    // the same speed again changes nothing.
    void SetSpeed(int32 speed, bool alsoSoundAndVideo = false);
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
    // Some media van stands that is not abandoned; counted every logic
    // frame from the units (so neither saved nor hashed on its own).
    bool MediaVanPresent = false;

    // Start and exit points per player; the origin for no player.
    GVector2 GetStartPoint(int32 player) const
    {
        return player >= 0 && player < kPlayerCount ? StartPoints[player] : GVector2(0.0f, 0.0f);
    }
    GVector2 GetExitPoint(int32 player) const
    {
        return player >= 0 && player < kPlayerCount ? ExitPoints[player] : GVector2(0.0f, 0.0f);
    }

    // Per-player state the commands change.
    int32 UnitsOnOrder[kPlayerCount] = {};
    int32 CountedUnits[kPlayerCount] = {};
    int32 LocalPendingUnits = 0;
    uint8 Present[kPlayerCount] = {};

private:
    // Reads the rest of one command; false ends the sender's frame.
    bool ProcessCommand(int32 sender, uint8 code, GStream& stream);
    void WriteOrderHead(uint8 task, uint8 targetByte);
    void WriteIndex16(uint8 code, int32 unit);
    void InitStartAndExitPoints();
    void InitCooperativeMultiplayer();
    void WarnReservedPlayerUnits() const;
    void RunStep(GILogicSteps::Step step);
    // Every unit's previous position and heading become its current ones
    // (twice a frame, so both history entries hold the frame's start);
    // the second pass also counts the media vans.
    void StorePositionHistory(bool countMediaVans);
    bool MayActFor(int32 sender, int32 player) const;

    GWorld& World;
    GIFrameExchange* Exchange;
    GILogicSteps* Steps;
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
    int32 ChecksumMismatches = 0;
    int32 FirstMismatchFrame = -1;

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
    GILogicMission* GetMission() const { return Mission; }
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
    // Orders to several units at once; the callers keep their target, each
    // unit gets its own copy. Moves, attacks, patrols, landings and boarding
    // go to the movement-group order, the rest to each unit.
    void OrderGroup(GUnitGroup& group, const GTarget* target, bool queue);
    void OrderUnitGroup(GUnitGroup& group, const GTarget* target, bool queue);
    // The units moving together with formation offsets.
    void OrderMovementGroup(GUnitGroup& group, const GTarget* target, bool queue);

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
    // The same over what every machine of a network game shares: every
    // saved chunk but the camera and the music. Its fold enters the checksum of every
    // kSharedDigestInterval-th network frame, so peers whose saved state
    // parted in any field are told apart before it moves a unit.
    uint64 DigestSharedState() const;
    static constexpr int32 kSharedDigestInterval = 6;
    // Frames whose checksum differed from a peer's, and the first of them
    // (-1: none); a network game logs and the host drops the peer.
    int32 GetChecksumMismatches() const { return ChecksumMismatches; }
    int32 GetFirstMismatchFrame() const { return FirstMismatchFrame; }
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
    // Whose game is over and how ("PEND"): the player chunk holds neither
    // the slot state nor the result code, so a mission that ended before a
    // save would run on after the load. Written only once some game is
    // over, so a save before that has the same bytes as ever.
    bool HasEndedPlayer() const;
    void SavePlayerEnds(GStream& stream) const;
    void LoadPlayerEnds(GStream& stream);
    // Set once "PEND" is read: player 0's slot state then comes from it,
    // whichever of it and the player chunk comes first.
    bool PlayerEndsLoaded = false;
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

    // --- Sight, visibility and what combat leaves behind ----
public:
    // (LineOfSight.cpp.) True when nothing blocks the segment: the terrain,
    // sight-blocking doodads of the cells between the points, the observer's
    // near units (not the observer, its container or ignore; with
    // onlyBuildings only buildings; with strict a unit blocks only when p2
    // lies beyond its size, a hangar always) and, with smoke, the smoke
    // clouds.
    bool LineOfSight(int32 observer, int32 ignore, const GVector3& p1, const GVector3& p2, bool onlyBuildings,
                     bool smoke, bool strict) const;
    bool SegmentBelowTerrain(const GVector3& p1, const GVector3& p2) const
    {
        return HeightTree.SegmentBelowTerrain(p1, p2);
    }
    // Eyes 4/3 above the positions; buildings look out of their vision
    // points within a cone of 0.38.
    bool CanUnitSeeUnit(int32 observer, int32 target) const;
    // The same with the observer's sight range for the target already
    // known (the fog's pass keeps each perceiver's ranges).
    bool CanUnitSeeUnitWithin(const GUnit& o, const GUnit& t, int32 observer, int32 target, float range) const;
    bool IsPointInSmoke(float x, float y, float z) const { return Smokes.IsPointInSmoke(x, y, z); }
    // What the projectile struck moving from its LastPos to its Pos: a
    // unit's index, the projectile's own for scenery, -1 for nothing.
    int32 FindProjectileHitUnit(int32 shooter, int32 projectile, GVector3& hit) const;
    // The doodads touching each 16-unit cell; built once per map.
    void BuildDoodadHashChains();
    struct GDoodadHashChain
    {
        int32 Doodad;
        int32 Next;
    };
    GHeightTree HeightTree;
    GSmokeList Smokes;
    GArray<int32> DoodadCellHeads;
    GArray<GDoodadHashChain> DoodadChains;

    // (Visibility.cpp.) Every tenth unit per frame (index = Frame mod 10),
    // or every unit.
    void RefreshVisibilityPartial();
    void RefreshVisibilityAll();
    void UpdateUnitVisibility(int32 unit);
    void UpdateUnitHearing(int32 unit);
    // The perceivers' grid serves the updates of one pass; alone, an update
    // walks the heap.
    void BeginPerceiverPass();
    const GPerceiverGrid* PreparePerceiverGrid();
    GPerceiverGrid Perceivers;
    bool PerceiverPass = false;
    std::vector<int32> PerceiverCandidates;
    // 0 to 4: how hard the unit is to see for the player.
    int32 GetTargetVisibilityClass(int32 player, int32 unit) const;
    // 1 own, 0 allied, -1 hostile, 3 neutral or unseen.
    int32 GetUnitRelation(int32 unit, int32 player) const;
    // Every unit outside smoke counts as seen by every player (mutators).
    uint8 RevealAll = 0;

    // (Explosions.cpp.) The area damage of the game: linear falloff, the
    // inside-and-outside rule, buildings by their size, light and heavy
    // doodads of the explosion's cell knocked down by AP, HE and thermite.
    void ApplyExplosion(float damage, int32 attacker, int32 source, float x, float y, float z, float radius,
                        int32 extra, int32 weaponType, const GVector3* origin);
    // (DoodadCrushing.cpp.) Demolishes one light or heavy doodad pushed
    // from the point: it stops being an obstacle and vanishes, falls or
    // bends.
    void KnockDownDoodad(int32 doodad, float x, float y, float z);
    // What the unit drives or walks into and can crush, by its prototype's
    // DemolishType.
    void DemolishDoodad(int32 unit);
    // The logic frame's doodad steps: tree models' mode resets, then the
    // fall and bush animations.
    void RefreshDoodadModes();
    void RefreshDoodadAnimations();
    // The "ODDD" chunk: a heap of "DODD" records. Loading first restores
    // every demolished doodad. Saved games come from other players: counts
    // are bounded by the bytes left, a record must name a used doodad that
    // no other record names and hold finite values (else GError).
    void SaveDemolishedDoodads(GStream& stream) const;
    void LoadDemolishedDoodads(GStream& stream);
    // The animation record of one demolished doodad.
    struct GDDoodad
    {
        uint32 Doodad = 0;
        // 0x100 falling, 0x200 springing back, 0 vanished.
        uint32 Kind = 0;
        float Angle = 0.0f;
        float Speed = 0.0f;
        float Acceleration = 0.0f;
        // Radians: sin to x, cos to z (presentation only).
        float Direction = 0.0f;
        uint8 EffectStarted = 0;
        // A springing bush's lean off Direction, drawn on this machine
        // alone: neither saved nor hashed, so saved games of two machines
        // stay alike.
        float Lean = 0.0f;
    };
    static constexpr uint32 kDoodadFalling = 0x100;
    static constexpr uint32 kDoodadSpringing = 0x200;
    GHeap<GDDoodad> DoodadAnimations;
    // (UnitDeath.cpp.) Once per unit: the multiplayer hero record,
    // civilians killed, script event 1 and every player's media rating.
    void OnUnitKilled(int32 unit, int32 killer);

private:
    uint64 HashSight(uint64 hash) const;
    void StartSightLogic();
    void StopSightLogic();
    std::unique_ptr<class GICombatLogic> SightCombatLogic;
    class GICombatLogic* PreviousCombatLogic = nullptr;
    // --- Minimap ----
public:
    // (LogicMinimap.cpp, MinimapOverlay.cpp.) Presentation only: nothing of
    // the simulation reads it back, except the satellite sweep's frames
    // (hashed), which end it in the logic frame on every machine alike.
    using GMinimapTarget = ::GMinimapTarget;
    using GMinimapAnimatedPoint = ::GMinimapAnimatedPoint;
    using GMinimapPatrcelBlink = ::GMinimapPatrcelBlink;
    // The frame holding the minimap (0 drops it, freeing the pictures); the
    // texture is the sheet of the 256 x 256 picture the frame shows; width
    // is the side of the shown square, height the overlay's.
    void InitMinimap(uint32 texture, uint32 frame, int32 width, int32 height);
    void RenderMinimapImage();
    // The smallest circle round the outline points (centre and radius in
    // the points' units); false for fewer than two points.
    static bool FindMinimapCircle(const GArray<GVector2>& outline, GVector2& centre, float& radius);
    // p in: fractions of the minimap's size; out: world (x, z). False (and
    // clamped one tile inside the map) when the point is off the map.
    bool MinimapToWorld(GVector2& p) const;
    // Minimap coordinates of a world point, relative to the centre, and
    // their turned form (pixels from the frame's top-left).
    GVector2 WorldToMinimap(float x, float z) const;
    GVector2 TurnMinimapPoint(const GVector2& m) const;
    void SetMinimapTargetSprites(uint32 sheet, int32 primary, int32 secondary, int32 signal, int32 halfW,
                                 int32 halfH);
    void SetMinimapBlinkSprites(uint32 sheet, int32 own, int32 ally, int32 halfW, int32 halfH, int32 w, int32 h);
    void SetMinimapMarkerFrames(int32 flag, int32 landing, int32 flagW, int32 flagH, int32 landingW,
                                int32 landingH);
    // label: the objective's title and description; secondary: type 1.
    void CreateObjectiveTargetMarker(const GVector2& point, int32 objective, int32 target, bool secondary,
                                     const GBaseString<GWChar>& label);
    void AddMinimapTarget(const GVector2& point, int32 player);
    void RemoveMinimapTargets(int32 owner, int32 key);
    // The targets of one objective (target -1: all of them). Players'
    // signals share the owner numbers and stay.
    void RemoveObjectiveTargets(int32 objective, int32 target);
    void AddMinimapBlink(const GVector2& point, bool ally);
    void UpdateMinimapBlinks(int64 now);
    void AddMinimapParcelBlink(int32 tx, int32 tz);
    void ClearMinimapParcelBlinks() { MinimapParcelBlinks.Clear(); }
    bool StartSatelliteSweep(bool speak);
    int32 ScriptStartSatelliteSweep();
    // Once per rendered frame: the band's rows on the minimap.
    void UpdateSatelliteSweep();
    // In the logic frame: the sweep ends when its band has left the
    // minimap, by frames alone.
    void EndSatelliteSweepByFrame();
    bool GetSatelliteSweepColours(int32 unit, const GVector2& p, uint32& c1, uint32& c2) const;
    bool IsSatelliteSweepActive() const { return SatelliteActive != 0; }
    int32 GetUnitRelationToLocalPlayer(int32 unit) const;
    void AddMinimapAttackBlink(int32 unit);
    // The four ground points (x, z) of the world camera's view at the
    // height of its target, for a view of the aspect (width / height).
    void GetViewGroundCorners(float aspect, GVector2 corners[4]) const;
    // The overlay of one rendered frame in a view of the aspect.
    void DrawMinimapOverlay(float aspect);
    // Once per rendered frame, also while paused; writes no lock-step state.
    void UpdatePerFrame(float aspect);
    void ResetPresentationForLoad();
    uint64 HashSweep(uint64 hash) const;
    // The sweep's frames in the saved game ("SWEP"): a support refused
    // while a sweep runs is refused after a load alike. Throws GError on a
    // damaged record.
    void SaveSweep(GStream& stream) const;
    void LoadSweep(GStream& stream);

    GIMinimapFrame* Minimap = nullptr;
    uint32 MinimapFrame = 0;
    uint32 MinimapTexture = 0;
    GImage* MinimapImages[2] = {};
    float MinimapOriginX = 0.0f;
    float MinimapOriginZ = 0.0f;
    float MinimapRadius = 0.0f;
    float MinimapScale = 1.0f;
    float MinimapInvScale = 1.0f;
    uint8 MinimapPlayerColours = 0;
    GArray<GMinimapTarget> MinimapTargets;
    GArray<GMinimapAnimatedPoint> MinimapBlinks;
    GArray<GMinimapPatrcelBlink> MinimapParcelBlinks;
    // Building icons, kept and moved from frame to frame (world index).
    GArray<GMinimapSprite> MinimapSprites;
    uint32 MinimapIconSheet = 0;
    int32 PrimaryTargetGlyph = 0, SecondaryTargetGlyph = 0, SignalGlyph = 0;
    int32 TargetIconHalfSize[2] = {};
    uint32 BlinkSheet = 0;
    int32 OwnBlinkGlyph = 0, AllyBlinkGlyph = 0;
    int32 BlinkHalfSize[2] = {};
    int32 BlinkSize[2] = {};
    int32 FlagIcon = 0, LandingIcon = 0;
    int32 FlagIconSize[2] = {};
    int32 LandingIconSize[2] = {};
    uint32 TargetDecalMaterial = 0;
    uint32 TargetArrowModel = 0;
    // The world's target-marker switch: decals and arrows shown.
    uint8 ShowTargetMarkers = 1;
    uint8 SatelliteActive = 0;
    int32 SatelliteStart = 0, SatelliteEnd = 0;
    int32 SatelliteLead = 0, SatelliteTrail = 0;
    // Speech event 33 for the local side when a called sweep starts; the
    // mission installs it (none: silent).
    std::function<void()> SatelliteSpeech;
    // The high-resolution clock the blinks read (tests set a fake one).
    std::function<int64()> MinimapClock;
    // A signal's colour: its player's, pulled towards white by a pulse of
    // the logic frame, at the opacity.
    uint32 SignalColour(int32 player, float opacity) const;

private:
    // Targets, blinks, icons and pictures gone (the logic's teardown).
    void ReleaseMinimap();
    void MakeTargetSprite(GMinimapTarget& target, int32 glyph);
    void ReleaseMinimapTarget(GMinimapTarget& target);
    void ReleaseMinimapPictures();
    int32 MinimapSize() const;
    void DrawMinimapUnits();
    void PlaceBuildingIcon(int32 unit, int32 glyph, const int32 size[2], uint32 colour, bool coloured);
    void DrawMinimapTargets();
    // --- TV ----
public:
    // (LogicTV.cpp.) The TV's queue of clips; the script reads its
    // remaining times, so it is saved ("TVTV") and hashed.
    GArray<GTVPool> TVPool;
    void SaveTVPool(GStream& stream) const;
    // Throws GError on a damaged pool (see ReadTVPool).
    void LoadTVPool(GStream& stream);
    // The running first entry's timing ("TVHD", written only while one
    // runs): "TVTV" drops a started entry as it reads, and the queue
    // without it would start the next clip early and answer the script's
    // time-left query otherwise than the game never saved. With the timing
    // the entry is put back once the whole state is read (its window is not
    // shown again). Throws GError on a damaged chunk.
    bool HasRunningTVEntry() const { return TVPool.GetCount() > 0 && TVPool[0].Started != 0; }
    void SaveTVHead(GStream& stream) const;
    void LoadTVHead(GStream& stream);
    // After every chunk is read: a running entry back at the head, or a
    // GError when the timing does not fit the entry or the frame.
    void ResumeTVHeadAfterLoad();
    GTVPool TVLoadedHead;
    bool TVLoadedHeadDropped = false;
    bool TVLoadedHeadTimed = false;
    int32 TVLoadedHeadStart = 0;
    int32 TVLoadedHeadClosing = -1;
    void ClearTVPool() { TVPool.Clear(); }
    uint64 HashTV(uint64 hash) const;
    // The logic frame's step of the queue, by logic frames alone so that
    // every machine agrees: the first entry starts (and is handed to the
    // window as a cue) and ends when its time is up: a movie or a pause
    // after its playing time, a camera-curve shot after its playing time
    // or the curve's length, a unit shot 8 frames after its unit is gone
    // or dying, a closing entry at once.
    void StepTVPool();
    // Drops the first entry (script action); 0.
    int32 RemoveFirstTVEntry();
    // Logic frames: the first entry's start, and when a unit shot's unit
    // was first seen gone (-1: not yet). Hashed while the entry runs.
    int32 TVHeadStart = 0;
    int32 TVHeadClosing = -1;

    // (TVPlayback.cpp.) The window, once per rendered frame; presentation
    // only: it plays the cues the logic frame handed over and never
    // changes the queue.
    using GTVCue = ::GTVCue;
    GArray<GTVCue> TVCues;
    void RefreshTV();
    // Kinds 1 to 3; another kind stops the program ("Invalid TV type").
    void CreateTV(int32 kind);
    void ReleaseTVFrames();
    bool OpenTVVideo(const char* path);
    bool UpdateTVVideo();
    void SetTVShotTiming(int32 curve, int32 argument, float lengthSeconds, float playingSeconds);
    bool UpdateTVCurveShot();
    void SetTVUnitShot(int32 unit, int32 target);
    bool UpdateTVUnitShot();
    void UpdateTVNoise();
    void SetTVFrameAnimRow(int32 row);
    void StartTVCloseAnim();
    bool StepTVFrameAnim();
    void UpdateTVFrameAnim();
    // An explosion in the logic frame while a unit shot is open: may switch
    // the damage overlays on (this machine's own generator).
    void OnExplosionForTV(float x, float y, float z, float radius, float damage, int32 infantryKilled);
    // The sheets of the window's frame (glyph 0) and of its animation
    // (glyphs 0-49), set by the game view at map load.
    void SetTVFrameSprite(uint32 sheet) { TVFrameSprite = sheet; }
    void SetTVFrameImage(uint32 sheet) { TVFrameImage = sheet; }
    // The unit shot's field of view for a target at the distance: atan(10
    // / distance) kept within 5 and 70 degrees.
    static float TVUnitShotFov(float distance);
    // The sound of a movie cue, played once (the mission plays it as a
    // dialog-group sound; none: silent).
    std::function<void(const char* path)> PlayTVSound;
    // The generator of the interference and the damage overlays: this
    // machine's own, never the lock-step one (tests seed it).
    uint32 TVRandomSeed = 1;
    int32 TVRandom();

    int32 TVKind = 0;
    uint8 TVActive = 0;
    // The shown clip: the cue being played, ended when its update said so.
    GTVCue TVShown;
    uint8 TVShownRunning = 0;
    uint32 TVWindowFrame = 0, TVPictureFrame = 0, TVAnimFrame = 0, TVOverlay1 = 0, TVOverlay2 = 0;
    uint32 TVFrameImage = 0, TVFrameSprite = 0;
    // The sheet of the picture shown now (the last rendered image).
    uint32 TVPictureSheet = 0;
    int32 TVAnimFrameIndex = 0, TVAnimStep = 0, TVAnimRow = -1;
    uint8 TVOverlay1On = 0, TVOverlay2On = 0, TVAnimOneShot = 0, TVAnimEnded = 0, TVAnimLocked = 0;
    int32 TVOffsetY = 0;
    int32 TVCurve = -1, TVCurveArg = -1;
    float TVCurveProgress = 0.0f;
    int32 TVShotStart = 0, TVPlayEnd = 0, TVCurveEnd = 0;
    int32 TVUnit = -1, TVTargetUnit = -1;
    float TVFov = 0.0f, TVYaw = 0.0f, TVPitch = 0.0f, TVRoll = 0.0f;
    uint8 TVHasTarget = 0;

private:
    // The scene's picture from the eye shown in the picture frame.
    void ShowTVPicture(const GVector3& eye, float yaw, float pitch, float roll, float fov, float nearPlane);
    void ShowTVFrameGlyph();
    void StartTVCue(const GTVCue& cue);

    // --- Presentation services ----
public:
    // The game view's side (null restores the stand-in, which logs).
    void SetCallback(class GGameLogicCallback* callback) { Callback = callback; }
    class GGameLogicCallback& GetCallback();

private:
    class GGameLogicCallback* Callback = nullptr;
    // --- Movement groups and formations ----
public:
    // Accessors taking a group index stop the program on one that names no
    // group ("Invalid movement group %d").
    const GMovementGroup& GetMovementGroup(int32 g) const;
    bool IsMovementGroup(int32 g) const { return MovementGroups.IsValidIndex(g); }
    int32 GetMovementGroupCount() const { return MovementGroups.GetUsedCount(); }
    // The live unit of a world index, null for none.
    GUnit* GetMovementGroupUnit(int32 worldIdx) const;
    // The unit's offset in its group, (0, 0) without an entry; fatal for an
    // index that names no unit.
    GVector2 GetMovementGroupUnitFormationVect(int32 worldIdx) const;
    // The formation type every member carries, -1 when they differ.
    int32 GetMovementGroupFormationType(int32 g) const;
    float GetMovementGroupFormationDir(int32 g) const;
    void SetMovementGroupFormationDir(int32 g, float dir);
    // The speed of the unit's group (0 outside a group).
    float GetMovementGroupMoveSpeed(const GUnit& unit) const;
    // The lead, and apart from it the biggest member: -1 for none, for a
    // negative group or one whose index names no live unit.
    int32 GetMovementGroupLeadUnit(int32 g) const;
    int32 GetMovementGroupBiggestUnit(int32 g) const;
    void SetMovementGroupBiggestUnit(int32 g);
    void SetMovementGroupLeadUnit(int32 g, bool usePoint, float x, float z);
    void UpdateMovementGroupSlowestMoveSpeed(int32 g);
    // Takes the unit out of its group; a group left with one member is
    // dissolved and that member re-plans.
    void UpdateUnitMovementGroup(GUnit& unit);
    // A new group of the unit group's eligible members: its index, or -1
    // when fewer than two are eligible.
    int32 CreateMovementGroup(GUnitGroup& group, bool withPoint, float x = 0.0f, float z = 0.0f);

    // Filling unit groups: the units in the order met, then the centre.
    // Reads u16 indices up to 0xFFFF from a command.
    void ReadUnitGroup(GUnitGroup& group, GStream& stream) const;
    void FillUnitGroupFromList(GUnitGroup& group, const GArray<int32>& list) const;
    void CollectSelectedUnits(GUnitGroup& group, int32 player) const;
    void ComputeUnitGroupCentre(GUnitGroup& group) const;
    float GetUnitGroupRadiusSq(const GUnitGroup& group) const;

    // Formations (Formations.cpp).
    void ComputeFormationSlots(int32 g, int32 type, float dir);
    void FormationLine(int32 g, float dir, bool front, const GArray<int32>& members);
    void FitFormationAtGoal(int32 g, const GTarget* target, const GUnitGroup& group);
    // The point a unit steers to for a unit target.
    GVector2 ComputeMoveGoal(const GUnit& unit, const GTarget& target) const;
    // The form-up order (command 13).
    void OrderGroupMoveToPoint(GUnitGroup& group, int32 type, float dir);
    // Writes command 13 (the formation, the camera's yaw, the selected
    // units) when the local selection is exactly one whole numbered group;
    // else nothing (CommandWriters.cpp).
    void CmdSetFormation(int32 formation);
    // The locally selected units' indices in index order, then 0xFFFF.
    void WriteSelectedUnits();
    int32 ScriptMoveUnitsInFormation(const GArray<int32>& list, int32 type);

    // Script orders: script result codes (0, 11 bad unit, 15 bad path).
    // queue is the script's queue switch.
    int32 ScriptOrderUnits(const GArray<int32>& list, int32 task, bool queue);
    int32 ScriptOrderUnitsOnUnit(const GArray<int32>& list, int32 task, int32 unitIdx, int32 weapon, bool queue);
    int32 ScriptOrderUnitsToPathPoint(const GArray<int32>& list, int32 task, int32 pathIdx, bool queue);
    int32 ScriptOrderUnitsToPoint(const GArray<int32>& list, int32 task, const GVector2& point, int32 weapon,
                                  bool queue);

    // The "MGRP" chunk payload. The reader throws GError on damaged data.
    void SaveMovementGroups(GStream& stream) const;
    void LoadMovementGroups(GStream& stream);
    // After a load: units and groups agree (each unit's group lists it,
    // each member names its group), lead and biggest unit recomputed.
    void MendMovementGroups();
    uint64 HashMovementGroups(uint64 hash) const;

private:
    GMovementGroup& MutableMovementGroup(int32 g);
    void RemoveMovementGroup(int32 g);
    GHeap<GMovementGroup> MovementGroups;
    // --- Selection task and relations ----
public:
    // (SelectionTask.cpp.) The task every locally selected unit would
    // carry out on the target; 0 when they differ or none has one.
    int32 GetSelectionTaskOnUnit(int32 target) const;
    // --- Purchases, deliveries and supports ----
public:
    // (Purchases.cpp.) Race unit kinds: crew, pilot, transport helicopter,
    // transport plane, recon, air strike, bombardment, missile strike,
    // engineer, satellite.
    enum GRaceUnitKind : int32
    {
        kRaceCrew,
        kRacePilot,
        kRaceTransportHeli,
        kRaceTransportPlane,
        kRaceRecon,
        kRaceAirStrike,
        kRaceBombardment,
        kRaceMissileStrike,
        kRaceEngineer,
        kRaceSatellite,
        kRaceKindCount,
    };
    // The player's race's unit of a kind; empty for a race outside 0..5 or
    // an unknown kind. A multiplayer game that is not co-operative uses the
    // multiplayer tables.
    GBaseString<char> GetRaceUnitName(int32 player, int32 kind) const;
    // Support types 42 (recon) to 46 (satellite); empty for any other.
    GBaseString<char> GetSupportUnitName(int32 type, int32 player) const;
    int32 GetRepairPack() const;
    // Loads every table's prototypes but the satellite's (54 lookups, one
    // load-progress step each at stage 3 of total).
    static void PreloadRaceUnits(GWorld& world, int32 total, bool multiplayer);
    // Buys a vehicle at a building and flies it in by transport plane:
    // the bought vehicle's world index, -1 when nothing was bought (every
    // refusal changes nothing) or the vehicle is not mobile.
    int32 CreateUnitForPlayer(int32 player, int32 building, int32 price, GBaseString<char> unitName, bool filled);
    // Script results: 0 done, 7 refused, 9 no such player.
    int32 Script_CreateUnitForPlayer(const char* unitName, int32 building, int32 player);
    // A free unit at a point at once; 7 for a player outside 0..11 or a
    // name no prototype has.
    int32 ScriptCallback_CreateUnit(int32 player, const char* unitName, const GPoint2* point, int32* newUnit,
                                    bool withCrew, const char* gear);
    // The reinforcement order of the buy panel (command 6). After the
    // player it carries the purchase record's two values, as commands 7
    // and 8 do: the building bought at and the current-entry value (the
    // reader leaves both unused).
    using GReinforcement = GReinforcementEntry;
    void CmdOrderReinforcements(const GArray<GReinforcement>& list, uint32 buildingAt, uint32 entryValue, float x,
                                float z);
    void CmdBuyUnit(int32 building, uint32 price, float x, float y, const char* unitName, uint8 filled);

    // (Deliveries.cpp.) Flies in the next load of every player whose
    // countdown has run out.
    void RefreshOrderStatus(int32 frames);
    // Queues one load of a unit for the player at the point (script
    // results 0, 7, 9).
    int32 Script_OrderUnits(const char* unitName, const GPoint2* point, int32 player, const char* gearName);
    void ClearAcceptedOrders(int32 player);
    // Deliveries of the player's queue still to come.
    int32 CountPendingOrderUnits(int32 player) const;
    // Seats for infantry in the transport (at least 1), 0 when the
    // transport is no vehicle.
    int32 GetTransportSeats(int32 player) const;
    GArray<GAcceptedOrder> OrderQueues[kPlayerCount];
    // The hero each player may buy (command 8) and who becomes the
    // player's hero when delivered; set with the players' heroes.
    GHeroInfo PlayerHeroes[kPlayerCount];

    // (Supports.cpp.) 0..1; 1 for a type outside 42..46.
    float GetSupportRechargeRatio(int32 player, int32 type) const;
    bool CreateSupportUnit(int32 player, int32 type, const GPoint2* target, int32 price, bool checkAndStamp,
                           int32* newUnit);
    int32 Script_CallSupport(const GPoint2* target, int32 player, int32 kind);
    // The slot of SupportLastUse for a support type, -1 for none.
    static int32 SupportSlot(int32 type);
    // Speech events 31 and 32 when the local player calls a strike; the
    // mission installs it (none: silent).
    std::function<void(int32 event)> SupportSpeech;

    // (ActiveLocations.cpp.) False (with the message) for more than 32.
    bool CollectActiveLocations(std::string& message);
    void UpdateActiveLocations(GUnit& unit, bool raise);
    // Masks of every live infantry and vehicle unit that is not hidden,
    // without events (construction and loading).
    void RefreshActiveLocationMasks();
    void RefreshUnitTargets();
    void AssignLandingZones();
    // Script events 2 and 7 with the unit and the location.
    void RaiseUnitEnteredLocation(int32 unit, int32 location);
    void RaiseUnitLeftLocation(int32 unit, int32 location);
    GArray<int32> ActiveLocations;
    // Why the map's active locations refuse it (empty: they do not).
    std::string ActiveLocationsMessage;
    static constexpr int32 kMaxActiveLocations = 32;

private:
    // Builds the tree's live units and stores each in its container.
    int32 CreateUnitTree(GWTmpUnit& description);
    template <typename MayBuy> bool ProcessReinforcements(GStream& stream, const MayBuy& mayBuy);
    // The order of a reinforcement command's entries; false when a name is
    // no infantry, vehicle or aircraft prototype, or infantry or vehicles
    // have no transport with seats.
    bool BuildReinforcementOrder(int32 player, const GArray<GReinforcement>& entries, int32 cost,
                                 GAcceptedOrder& order) const;
    static void ApplyDescription(GUnit& unit, const GWTmpUnit& description);
    // A new hidden unit takes its description and is shown at the nearest
    // free spot round the point (its movement mask of the mode).
    void PlaceNewUnit(GUnit& unit, const GWTmpUnit& description, const GPoint2& point, int32 maskMode);
    bool DeliverNextLoad(int32 player);
    uint64 HashPurchases(uint64 hash) const;
    // --- View commands ----
public:
    // (CommandWriters.cpp.) A unit option switched for the selected
    // units (the formation's writer is CmdSetFormation).
    void CmdSetUnitOption(int32 option, bool on);
    // The multiplayer game's frame exchange; null in single player.
    GIFrameExchange* GetFrameExchange() const { return Exchange; }
    // --- Skill range effects ----
public:
    // (SkillRangeEffects.cpp.) The logic frame's step: collects the effects
    // of heroes' skills and deployed command vehicles for every player and
    // writes the best of each kind into every unit's received leader
    // factors.
    void ComputeSkillRangeEffects();
    // Appends the effect at the position from the source, with the skill's
    // radius; a medic station or repair leader is emitted with value 0
    // unless keepValue is set.
    void AddSkillRangeEffect(GArray<GSkillRangeEffect>& list, const GSkillRangeEffect& effect,
                             const GVector2& position, int32 sourceIndex, bool keepValue) const;
    const GArray<GSkillRangeEffect>& GetSkillRangeEffects(int32 player) const { return SkillRangeEffects[player]; }

private:
    void ApplySkillRangeEffects(GUnit& unit);
    GArray<GSkillRangeEffect> SkillRangeEffects[kPlayerCount];
    // --- Orders bought for players ----
public:
    // (Purchases.cpp.) Puts the player's hero, bought for price, first in
    // the player's queue, to be flown to the point; the record's hero is
    // then -2 (on order).
    void QueueHeroOrder(int32 player, int32 price, float x, float z);
    // Queues the entries' units, bought for cost, to be flown to the point;
    // delivered units join the AI group (-1: none). False, changing
    // nothing, when the order cannot be built, the player is short of
    // money or the unit cap refuses the units.
    bool QueueReinforcementOrder(int32 player, const GArray<GReinforcement>& entries, int32 cost, float x, float z,
                                 int32 aiGroup);
    // (Supports.cpp.) The support kind's verdict for a unit name (null:
    // the kind's flag), as the mission keeps the kinds; without a mission
    // every kind is allowed.
    bool IsUnitTypeAllowed(int32 kind, const char* name) const;

    // --- Equipment hand-out ----
    // (EquipmentHandOut.cpp.) Sends each unit that can take the item (or,
    // without isEquipment, be converted into the named variant) to the
    // player's supplier nearest by path cost while the money of the first
    // unit's player covers the price; true when one was sent.
    bool AssignEquipment(int32 player, GArray<int32> units, GBaseString<char> name, bool isEquipment);
    // Appends what the player's suppliers offer, each once.
    void ListAvailableEquipment(int32 player, GArray<GBaseString<char>>& equipment,
                                GArray<GModOptions>& conversions) const;
    // The sum of the squared segment lengths.
    static float GetPathCost(GArray<GPoint2> path);
    // The player's live units that hand out equipment, and those of team
    // mates who share, in world order.
    void CollectSuppliers(int32 player, GArray<int32>& out) const;
    // --- Multiplayer set-up and rules ----
public:
    // (MultiplayerSetup.cpp.) From the constructor, in a game that is not
    // co-operative and whose exchange serves the host's set-up: players
    // from the slots, start positions, armies, computer players, money,
    // colours, heroes, support kinds and the rules. Settings that fail the
    // checks are refused (GetSetupRefusal) and nothing is set up.
    void InitMultiplayer();
    // The player's starting army around the point.
    void PlaceStartupUnits(const GPoint2* position, int32 player);
    // Why the host's settings were refused; empty when they were not.
    const std::string& GetSetupRefusal() const { return SetupRefusal; }
    const GMultiplayerSetup* GetGameSetup() const;
    // A computer player's numbered name, else the slot's name.
    GBaseString<GWChar> GetPlayerDisplayName(int32 player) const;

    // (Mutators.cpp.) False while a human player 0..7 is still playing.
    bool IsMissionOverForAllPlayers() const;
    // The running mission installs its services; the support switches of
    // the set-up reach it then. Null goes back to the stand-in.
    void SetRuleServices(GIRuleServices* services);
    GIRuleServices& GetRuleServices();
    // The outcome of a player with the end reason; key is the local
    // player's win message.
    void AnnounceWin(int32 player, int32 reason, const char* key);
    void AnnounceLoss(int32 player, int32 reason);
    // The "MUTA" chunk: the rules' running state. Loading needs the same
    // rules in the same order as the set-up made (else GError).
    void SaveRules(GStream& stream) const;
    void LoadRules(GStream& stream);
    uint64 HashRules(uint64 hash) const;

    // Owned; deleted last to first with the logic.
    GArray<GIComputerPlayer*> SkirmishAIs;
    GArray<GMutator*> Mutators;
    // The share of a killed unit's price its killer's player earns.
    float BountyFactor = 0.0f;
    // The frame of the last incoming-fire warning the local player heard:
    // only this machine's speech reads it, so it is neither saved nor
    // hashed.
    uint32 LastFireWarningFrame = 0;

private:
    // The logic frame's once-a-second rules and computer players.
    void RefreshRules();
    void DeleteRules();
    // The first point of the first path of that name (case ignored).
    bool FindFirstPathPoint(const char* name, GVector2& point) const;
    struct GSupportSwitch
    {
        int32 Kind = 0;
        // Empty: the kind itself; else a unit allowed or denied in it.
        std::string Name;
        bool Enabled = false;
    };
    void SwitchSupport(int32 kind, const char* name, bool enabled);
    std::string SetupRefusal;
    GIRuleServices* RuleServices = nullptr;
    std::unique_ptr<GIRuleServices> RuleServicesWithoutMission;
    // The support switches of the set-up, for services installed later.
    std::vector<GSupportSwitch> SetupSupportSwitches;

    // --- Income times ----
public:
    // Per player, the application time (microseconds) of the last income,
    // stamped through the world's services; the view blinks the money
    // after it. No game state: neither saved nor hashed.
    int64 LastIncomeTime[kPlayerCount] = {-10000, -10000, -10000, -10000, -10000, -10000,
                                          -10000, -10000, -10000, -10000, -10000, -10000};
};

extern GGameLogic* g_GameLogic;
