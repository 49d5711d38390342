// libFuzzer target: a saved game's "MGRP" block (the movement groups) read
// by the game logic of a small world with three live soldiers. The first
// byte says which group each soldier names (two bits each, 3 = none), the
// rest is the block. A damaged block must be refused with a GError and
// leave no group; an accepted one, once mended, holds only groups of two
// or more live members that name it, each soldier naming a group is one of
// its members, the lead and the biggest unit are members or -1, and what
// the logic then writes reads back to the same groups.

#include "FuzzUnitWorld.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/World.h"

namespace
{
struct NoLogicSteps : GILogicSteps
{
    void Run(Step, int32) override {}
};

bool IsMember(const GMovementGroup& group, int32 unit)
{
    for (const GMovementGroupUnitProp& member : group.Members)
        if (int32(member.Unit) == unit)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    SetUnitPrototypes(&FuzzUnitRegistry());
    {
        GWorld world(0u, FuzzRootFrame(), 0u, 0);
        world.CreateGrids(8, 8);
        NoLogicSteps steps;
        GGameLogic logic(world, nullptr, &steps, nullptr);
        int32 units[3];
        for (int32 i = 0; i < 3; ++i)
        {
            units[i] =
                world.CreateUnitForPlayer(0, "units/QZR - Infantry/Ranger.unit",
                                          GPoint3(20.0f + 4.0f * float(i), 0.0f, 20.0f), 0.0f, 1.0f, -1, "");
            FUZZ_CHECK(units[i] >= 0);
            const int32 named = (data[0] >> (2 * i)) & 3;
            world.GetUnit(units[i])->MovementGroup = named == 3 ? -1 : named;
        }
        std::unique_ptr<GStreamBuffer2> stream = FuzzStream(data + 1, size - 1);
        if (!FuzzAccepts([&] { logic.LoadMovementGroups(*stream); }))
        {
            FUZZ_CHECK(logic.GetMovementGroupCount() == 0);
            SetUnitPrototypes(nullptr);
            return 0;
        }
        logic.MendMovementGroups();
        for (int32 g = 0; g < 1 << 16; ++g)
        {
            if (!logic.IsMovementGroup(g))
                continue;
            const GMovementGroup& group = logic.GetMovementGroup(g);
            FUZZ_CHECK(group.Members.GetCount() >= 2);
            for (const GMovementGroupUnitProp& member : group.Members)
            {
                const GUnit* unit = world.GetUnit(int32(member.Unit));
                FUZZ_CHECK(unit != nullptr && unit->MovementGroup == g);
            }
            FUZZ_CHECK(group.LeadUnit == -1 || IsMember(group, group.LeadUnit));
            FUZZ_CHECK(group.BiggestUnit == -1 || IsMember(group, group.BiggestUnit));
        }
        for (int32 unit : units)
        {
            const int32 g = world.GetUnit(unit)->MovementGroup;
            FUZZ_CHECK(g == -1 || (logic.IsMovementGroup(g) && IsMember(logic.GetMovementGroup(g), unit)));
        }
        const uint64 hash = logic.HashMovementGroups(0);
        GStreamBuffer again;
        logic.SaveMovementGroups(again);
        again.Rewind();
        FUZZ_CHECK(FuzzAccepts([&] { logic.LoadMovementGroups(again); }));
        FUZZ_CHECK(logic.HashMovementGroups(0) == hash);
    }
    SetUnitPrototypes(nullptr);
    return 0;
}
