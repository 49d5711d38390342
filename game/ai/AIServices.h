#pragma once
// What the AI groups ask of subsystems built elsewhere: whether a unit can
// reach a point, and the off-map supports (their price and permission for a
// player, and the call). Until those subsystems install their own, the
// stand-ins log "<what>: not available in this build" once: every point
// counts as reachable and no support is allowed.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GIAIReach
{
public:
    virtual ~GIAIReach() = default;
    virtual bool IsPointReachable(int32 unitIdx, const GVector2& point) = 0;
};

class GIAISupports
{
public:
    virtual ~GIAISupports() = default;
    // The price of the support type (42 to 45) for the player; false when
    // the player may not call it.
    virtual bool GetSupport(int32 type, int32 player, int32& price) = 0;
    virtual void CallSupport(int32 player, int32 type, const GVector2& point, int32 price) = 0;
};

GIAIReach& GetAIReach();
void SetAIReach(GIAIReach* reach);
GIAISupports& GetAISupports();
void SetAISupports(GIAISupports* supports);

class GAIReachStandIn : public GIAIReach
{
public:
    bool IsPointReachable(int32 unitIdx, const GVector2& point) override;

private:
    bool Logged = false;
};

class GAISupportsStandIn : public GIAISupports
{
public:
    bool GetSupport(int32 type, int32 player, int32& price) override;
    void CallSupport(int32 player, int32 type, const GVector2& point, int32 price) override;

private:
    bool Logged = false;
};

// The supports of the running game logic (g_GameLogic): the support's unit
// for the player's race, priced by its prototype and allowed by the
// mission; the call flies it in. None while no game logic runs.
class GAILogicSupports : public GIAISupports
{
public:
    bool GetSupport(int32 type, int32 player, int32& price) override;
    void CallSupport(int32 player, int32 type, const GVector2& point, int32 price) override;
};
