#pragma once
// The interfaces the game logic drives its frame through, for whoever
// implements them (the mission, the running game's steps, the view's
// presentation, tests) without the rest of the logic.

#include "platform/Types.h"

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
    // A player's side first saw the unit (the visibility refresh). True
    // when the answer may have changed the world (a script trigger ran):
    // the refresh then looks at the units afresh.
    virtual bool OnEnemySpotted(int32 spotted, int32 spotter) = 0;
    // The support kind's verdict for a unit name (null: the kind's own
    // flag). The mission keeps the kinds; a mission that sets none has
    // every kind enabled with empty lists.
    virtual bool IsUnitTypeAllowed(int32 kind, const char* name) const
    {
        (void)kind;
        (void)name;
        return true;
    }
    // Once per rendered frame, also while paused, before the TV: the
    // music play list, idle chatter and queued speech. Presentation only.
    virtual void UpdatePerFrame() {}
    // After the TV: a camera curve that waited for an in-game movie.
    virtual void StartPendingCinematic() {}
    // The implicit objectives of campaign and scenario missions, every
    // logic frame: civilian casualties, then heroes that must live.
    virtual void RefreshCampaignObjectives(int32 civiliansKilled) = 0;
    // What units and the selection raise: a speech event of the speech
    // table for a unit (-1: the side), queued for the local player; a unit
    // hit after a quiet spell (script event 3, the music's mood, speech).
    virtual void Speech(int32 unit, int32 event) { (void)unit, (void)event; }
    // The same by the event's name in the table ("CantAttack"); an unknown
    // name says nothing.
    virtual void NamedSpeech(int32 unit, const char* event) { (void)unit, (void)event; }
    virtual void OnUnitAttacked(int32 victim, int32 attacker) { (void)victim, (void)attacker; }
    // Scripts may switch the gunners' idle staring off; on at start.
    virtual bool IsIdleStaringOn() const { return true; }
};

// The steps of one logic frame that live in subsystems built elsewhere
// (music, scripts, mutators, computer players, skill effects, visibility,
// units, AI groups, doodads, wires, deliveries, search graphs). The logic
// frame calls them in its fixed order; a logic given no steps runs none
// (tests of the logic alone).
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
    // The sounds and the video clock follow the game into a pause (true)
    // or out of it (false).
    virtual void FollowPause(bool paused) = 0;
};
