#pragma once
// What live units and their orders ask of the game logic: the logic frame
// and the smoke list. The game logic implements this interface and installs
// it; until then the stand-in answers that there is no game logic (frame 0)
// and logs "<what>: not available in this build" for questions only the
// game logic can answer.

#include "core/math/Vector.h"
#include "platform/Types.h"

class GSmokeList;

class GIUnitLogic
{
public:
    virtual ~GIUnitLogic() = default;

    virtual bool HasGameLogic() = 0;
    // The current logic frame (20 a second); 0 without a game logic.
    virtual uint32 GetFrame() = 0;
    // True when the point lies inside one of the smoke cylinders.
    virtual bool IsPointInSmoke(const GVector3& point) = 0;
    // The game logic's smoke list, where smoke and gas wasters keep their
    // clouds; null without a game logic.
    virtual GSmokeList* GetSmokes() { return nullptr; }
    // A moving unit crushes the doodads it drives or walks into; without a
    // game logic there is no doodad index and nothing is crushed.
    virtual void DemolishDoodads(int32 unitIdx) { (void)unitIdx; }
};

// The services in use: the stand-in until the game logic installs its own
// (tests install fakes). The caller keeps ownership.
GIUnitLogic& GetUnitLogic();
void SetUnitLogic(GIUnitLogic* logic);

class GUnitLogicStandIn : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return false; }
    uint32 GetFrame() override { return 0; }
    bool IsPointInSmoke(const GVector3& point) override;
};
