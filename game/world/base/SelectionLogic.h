#pragma once
// What the world's selection asks of the game logic: the command stream
// that tells every machine which units each player has selected, and the
// speech of selection replies and group keys. The game view installs the
// game logic's (GLogicSelection). Without a game logic (a world the tools
// or tests select in) there is no command stream to tell and no unit to
// speak: selecting changes the world's own selection only.

#include "platform/Types.h"

class GISelectionLogic
{
public:
    virtual ~GISelectionLogic() = default;
    virtual bool HasGameLogic() = 0;
    // Commands 2 and 3 with the unit's 16-bit world index.
    virtual void CmdSelectUnit(int32 unit) = 0;
    virtual void CmdDeselectUnit(int32 unit) = 0;
    // A speech event of a unit (-1: of no particular unit).
    virtual void Speech(int32 unit, int32 event) = 0;
    virtual bool IsCooperative() = 0;
};

GISelectionLogic& GetSelectionLogic();
// Null goes back to the world's without a game. The caller keeps ownership.
void SetSelectionLogic(GISelectionLogic* logic);

class GSelectionLogicWithoutGame : public GISelectionLogic
{
public:
    bool HasGameLogic() override { return false; }
    void CmdSelectUnit(int32) override {}
    void CmdDeselectUnit(int32) override {}
    void Speech(int32, int32) override {}
    bool IsCooperative() override { return false; }
};
