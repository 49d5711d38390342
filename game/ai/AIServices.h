#pragma once
// What the AI groups ask of the off-map supports: their price and
// permission for a player, and the call. The running game logic answers
// them (none while no game logic runs); tests may set their own.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GIAISupports
{
public:
    virtual ~GIAISupports() = default;
    // The price of the support type (42 to 45) for the player; false when
    // the player may not call it.
    virtual bool GetSupport(int32 type, int32 player, int32& price) = 0;
    virtual void CallSupport(int32 player, int32 type, const GVector2& point, int32 price) = 0;
};

// The supports in use: the game logic's unless a test set its own (null
// goes back to the game logic's). The caller keeps ownership.
GIAISupports& GetAISupports();
void SetAISupports(GIAISupports* supports);

// The supports of the running game logic (g_GameLogic): the support's unit
// for the player's race, priced by its prototype and allowed by the
// mission; the call flies it in. None while no game logic runs.
class GAILogicSupports : public GIAISupports
{
public:
    bool GetSupport(int32 type, int32 player, int32& price) override;
    void CallSupport(int32 player, int32 type, const GVector2& point, int32 price) override;
};
