#pragma once
// The effects that last while a unit is in a state: its static effects
// (an exhaust, a lamp's glow, a fire bomb's flames) while it stands intact,
// its driver's dust or wake while it moves (the departure list once as it
// sets off), a wreck's smoke, a vehicle's damage stages on its "body" node,
// and the earth it throws while it digs in or out. After the units'
// step of every logic frame each unit's running effects are brought in line
// with its state; a unit that is hidden, dead or gone stops them all.
// The static effects start once and, once stopped (the unit hidden, dying,
// a wreck, or an aircraft at its landing place), never start again.
//
// Presentation only: the unit's saved and hashed fields (MoveEffectType
// among them) are read, never written, and a scene that does not show
// effects (the headless runner) starts none, so the state hashes are the
// same with and without them.

#include "core/templates/Array.h"
#include "platform/Types.h"

class GIEffect;
class GIModel;
class GIScene;
class GUnit;
class GWorld;

class GUnitLastingEffects
{
public:
    enum Group : int32
    {
        kMoveGroup,
        kWreckGroup,
        kDamagedGroup,
        kBadlyDamagedGroup,
        kStaticGroup,
        kDigInGroup,
        kLastingGroupCount,
    };
    // What the move group runs.
    enum MoveKind : int32
    {
        kNoMove,
        kGroundMove,
        kWaterMove,
    };

    GUnitLastingEffects() = default;
    GUnitLastingEffects(const GUnitLastingEffects&) = delete;
    GUnitLastingEffects& operator=(const GUnitLastingEffects&) = delete;
    ~GUnitLastingEffects() { StopAll(); }

    // Starts and stops the groups by the unit's state this frame.
    void Refresh(GUnit& unit, GIScene& scene);
    void StopAll();

    const GArray<GIEffect*>& GetRunning(Group group) const { return Running[group]; }
    MoveKind GetMoveKind() const { return Move; }

    // Every unit of the world, after the units' step of a logic frame;
    // nothing without a scene that shows effects.
    static void RefreshWorld(GWorld& world);
    // The unit's static effects end for good (an aircraft over its landing
    // place); nothing without a scene that shows effects.
    static void StopStaticForGood(GUnit& unit);
    bool IsStaticStopped() const { return StaticStopped; }

private:
    void Stop(Group group);
    void RefreshMove(GUnit& unit, GIScene& scene);
    void RefreshStage(GUnit& unit, GIScene& scene, Group group, bool wanted);
    void RefreshStatic(GUnit& unit, GIScene& scene, bool wanted);

    GArray<GIEffect*> Running[kLastingGroupCount];
    // Per static effect: 1 when it stands at the unit's place (no node of
    // its name), which it then follows.
    GArray<uint8> StaticAtPlace;
    // The wreck and stage groups start once per entering their state.
    bool Started[kLastingGroupCount] = {};
    // The static effects ended for good: no refresh starts them again.
    bool StaticStopped = false;
    MoveKind Move = kNoMove;
    // The model the effects hang on: a new one (the wreck's) restarts them.
    GIModel* Model = nullptr;
    bool BodyWarned = false;
};
