// libFuzzer target: a host's skirmish settings (seed, rule entries, slots
// with their flags, sides, teams, armies and colours) set up on a small
// open map with four start positions and the authored unit kinds. Whatever
// they are, the game is either refused cleanly (nothing placed, no rules)
// or set up and running: never a stop, never an index outside a table.
//
// Input: the local slot (1 byte, modulo 8), the seed (4), 17 rule entries
// of {on (1), Param1 (4), Param2 (4)}, then per slot {flags (1): 1 a
// computer, 2 a human in the game; side, team, army, colour (4 each)}.
// Missing bytes read as 0.

#include <cstring>

#include "FuzzUnitWorld.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/Mutators.h"
#include "game/network/LocalFrameExchange.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
struct SetupReader
{
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8 Byte() { return At < Size ? Data[At++] : 0; }
    int32 Int()
    {
        uint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32(Byte()) << (8 * i);
        return int32(value);
    }
};

void UseSkirmishVariables()
{
    GGameVariables& v = GetGameVariables();
    const char* const infantry = "units/QZR - Infantry/Infantry.unit";
    const char* const tank = "units/QZR - Vehicles/Tank.unit";
    for (GMultiArmyOptions& side : v.MultiArmies)
    {
        side.Armies.Clear();
        GMultiArmy& army = side.Armies[side.Armies.AddEmpty()];
        for (const char* name : {infantry, tank})
            army.Units[army.Units.AddEmpty()].UnitName = name;
        GMultiArmyUnit& carrier = army.Units[army.Units.AddEmpty()];
        carrier.UnitName = tank;
        carrier.StoredUnits[carrier.StoredUnits.AddEmpty()].UnitName = infantry;
    }
    // One side with a second army.
    v.MultiArmies[1].Armies.Add(v.MultiArmies[0].Armies[0]);
    for (GMutatorDefault& limits : v.MutatorDefaults)
    {
        limits.MinParam1 = limits.MinParam2 = 0;
        limits.MaxParam1 = limits.MaxParam2 = 100;
    }
    v.FlagFuel = 50;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUnitPrototypes(&FuzzUnitRegistry());
    const GGameVariables saved = GetGameVariables();
    UseSkirmishVariables();
    SetupReader in{data, size};
    const int32 localSlot = in.Byte() % 8;
    GMultiplayerSetup setup;
    setup.Seed = in.Int();
    for (GMultiplayerRule& rule : setup.Rules)
    {
        rule.On = in.Byte();
        rule.Param1 = in.Int();
        rule.Param2 = in.Int();
    }
    GLocalFrameExchange exchange(localSlot);
    exchange.SetLatency(0);
    for (int32 i = 0; i < GMultiplayerSetup::kSlotCount; ++i)
    {
        const uint8 flags = in.Byte();
        if (i != localSlot && (flags & 2) != 0)
            exchange.AddScriptedPeer(i);
        else if (i != localSlot && (flags & 1) != 0)
            exchange.AddComputerSlot(i);
        GMultiplayerSlot& slot = setup.Slots[i];
        slot.Side = in.Int();
        slot.Team = in.Int();
        slot.Army = in.Int();
        slot.Colour = in.Int();
    }
    exchange.SetGameSetup(setup);
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(256, 256);
        for (int i = 0; i < world.Tiles.GetSize(); ++i)
            world.Tiles.GetData()[i].Flags = kTileOpen;
        const float corners[4][2] = {{40, 40}, {210, 210}, {40, 210}, {210, 40}};
        for (int32 n = 0; n < 4; ++n)
        {
            const int32 path = world.Paths.Add();
            world.Paths[path].Name.Format("Player %d", int(n + 1));
            const int32 node = world.PathNodes.Add();
            world.PathNodes[node].Path = path;
            world.PathNodes[node].X = corners[n][0];
            world.PathNodes[node].Z = corners[n][1];
            world.Paths[path].Nodes.Add(node);
            world.Paths[path].NodeCount = 1;
        }
        GGameLogic logic(world, &exchange, nullptr, nullptr);
        if (!logic.GetSetupRefusal().empty())
        {
            FUZZ_CHECK(logic.Mutators.IsEmpty());
            for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
                FUZZ_CHECK(world.GetUnit(i) == nullptr);
        }
        else
        {
            FUZZ_CHECK(!logic.Mutators.IsEmpty());
            for (int32 frame = 0; frame < 21; ++frame)
                logic.Update(2 * GGameLogic::kStepMicroseconds);
        }
    }
    GetGameVariables() = saved;
    SetUnitPrototypes(nullptr);
    return 0;
}
