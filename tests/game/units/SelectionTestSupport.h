#pragma once
// Live units on a 128 x 128 map for the selection tests: a rifleman and a
// tank, player 0 human and player 1 a computer, the selection commands,
// speech and AI-group alerts recorded, and the selection's operation codes.

#include <utility>
#include <vector>

#include "../WorldTestSupport.h"
#include "FakeUnitServices.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/SelectionLogic.h"

// Records the selection commands and speech in order.
struct RecordingSelection : GISelectionLogic
{
    std::vector<int32> Commands; // +index select, -(index + 1) deselect
    std::vector<std::pair<int32, int32>> Speeches;
    bool Coop = false;
    bool HasGameLogic() override { return true; }
    void CmdSelectUnit(int32 unit) override { Commands.push_back(unit); }
    void CmdDeselectUnit(int32 unit) override { Commands.push_back(-(unit + 1)); }
    void Speech(int32 unit, int32 event) override { Speeches.emplace_back(unit, event); }
    bool IsCooperative() override { return Coop; }
};

struct AlertRecorder : GCombatLogicWithoutGame
{
    std::vector<std::pair<int32, int32>> Alerts;
    void MarkEnemiesNear(int32 group, int32 other) override { Alerts.emplace_back(group, other); }
};

// Operation codes: keep mask | set mask << 2 | toggle mask << 4.
constexpr int32 kReplace = 1 << 2;
constexpr int32 kAdd = 1 | 1 << 2;
constexpr int32 kToggle = 1 | 1 << 4;

class SelectionTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f).UnitType = UNITTYPE_TANK;
        SetSelectionLogic(&Selection);
        SetCombatLogic(&Alerts);
        GWorld& world = WorldWithMap(128, 128);
        world.RevealAll = false;
        world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
        world.GetPlayer(1).ControllerType = CONTROLLER_COMPUTER;
    }
    void TearDown() override
    {
        Made.reset();
        SetSelectionLogic(nullptr);
        SetCombatLogic(nullptr);
        LiveUnitsTest::TearDown();
    }
    // Units that may move, so that they can be selected.
    int32 Create(const char* name, float x, float z, int32 player = 0)
    {
        const int32 index = LiveUnitsTest::Create(name, x, z, player);
        World().GetUnit(index)->MovementMask = 1;
        return index;
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    int32 Flags(int32 index) { return Unit(index).ClientSelection; }

    RecordingSelection Selection;
    AlertRecorder Alerts;
};
