// The rule by which the remaining machines agree on a new host.

#include <gtest/gtest.h>

#include "game/network/HostMigration.h"

namespace
{
using MigrationSlot = GMultiplayerSlotRecord;

// Humans in the given slots; the departed host's slot is closed.
void MigrationSlots(MigrationSlot (&slots)[8], std::initializer_list<int32> humans, int32 departed)
{
    for (MigrationSlot& slot : slots)
        slot = MigrationSlot();
    for (const int32 i : humans)
        slots[i].Flags = MigrationSlot::FlagHuman | MigrationSlot::FlagInGame;
    slots[departed].Flags = MigrationSlot::FlagClosed;
}
} // namespace

TEST(HostMigration, EveryMachineChoosesTheNextSlotThatCanServe)
{
    // Slots 0 (host), 2 and 5; the host leaves. Each machine applies the rule
    // to its own copy of the same table and reaches the same answers.
    for (int32 machine = 0; machine < 2; ++machine)
    {
        MigrationSlot slots[8];
        MigrationSlots(slots, {0, 2, 5}, 0);
        EXPECT_EQ(HostMigration::ChooseNextHost(slots, 0), 2);
        // Slot 2 cannot start a server (or is never heard): 5 is next.
        EXPECT_EQ(HostMigration::ChooseNextHost(slots, 2), 5);
        EXPECT_NE(slots[2].Flags & MigrationSlot::FlagMigrationChosen, 0);
        EXPECT_NE(slots[5].Flags & MigrationSlot::FlagMigrationChosen, 0);
        // 5 cannot serve either: nobody is left, and the game ends rather
        // than trying again.
        EXPECT_EQ(HostMigration::ChooseNextHost(slots, 5), HostMigration::kNoCandidate);
        EXPECT_EQ(HostMigration::ChooseNextHost(slots, 5), HostMigration::kNoCandidate);
    }
}

TEST(HostMigration, OnlyHumansOnceAndNeverTheCurrentHost)
{
    struct Case
    {
        const char* What;
        uint8 Flags[8];
        int32 Host;
        int32 Expected;
    };
    constexpr uint8 H = MigrationSlot::FlagHuman, C = MigrationSlot::FlagComputer, X = MigrationSlot::FlagClosed,
                    T = MigrationSlot::FlagMigrationChosen;
    const Case cases[] = {
        {"computers and closed slots are skipped", {X, C, X, H, 0, H, 0, 0}, 0, 3},
        {"a slot chosen before is skipped", {X, H | T, 0, H, 0, 0, 0, 0}, 0, 3},
        {"the current host is skipped", {X, H, 0, H, 0, 0, 0, 0}, 1, 3},
        {"a lone remaining player hosts alone", {X, 0, 0, 0, 0, 0, 0, H}, 0, 7},
        {"nobody human left", {X, C, C, 0, 0, 0, 0, 0}, 0, HostMigration::kNoCandidate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        MigrationSlot slots[8];
        for (int32 i = 0; i < 8; ++i)
            slots[i].Flags = c.Flags[i];
        EXPECT_EQ(HostMigration::ChooseNextHost(slots, c.Host), c.Expected);
    }
}
