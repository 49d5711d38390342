// The computer player's start: its five AI groups, the map's capture flags
// and landing zones, and the starting army in the main group.

#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/SkirmishAI.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
struct GSlotSettings
{
    int32 Tactic;
    uint32 HelpTypes;
    bool AdvancedUsage;
};

// Main group, supply base, artillery (tactic 4 keeps it switched off), two
// follow-up groups.
constexpr GSlotSettings kSlotSettings[GSkirmishAI::kSlots] = {
    {2, 0x26, true}, {3, 0x05, false}, {4, 0x00, true}, {1, 0x07, true}, {1, 0x07, true},
};
} // namespace

GIComputerPlayer* MakeSkirmishAI(int32 player)
{
    // Its groups go into the set, which only as the world's AI groups is
    // emptied with each map, saved and hashed: made beside another set, it
    // would carry one game's groups into the next.
    if (&GetAIGroups() != &GetAIGroupSet())
        return nullptr;
    return new GSkirmishAI(player);
}

GSkirmishAI::GSkirmishAI(int32 player) : Player(player) {}

bool GSkirmishAI::IsSameTeam(int32 player) const
{
    GWorld* world = GetWorld();
    return world != nullptr && world->AreAllies(Player, player);
}

int32 GSkirmishAI::CountAlliedPlayers() const
{
    GWorld* world = GetWorld();
    int32 count = 0;
    for (int32 p = 0; p < kPlayerCount; ++p)
        if (IsSameTeam(p) && world->GetPlayer(p).SlotState == 1)
            ++count;
    return count;
}

void GSkirmishAI::Initialize()
{
    GWorld* world = GetWorld();
    if (world == nullptr || Player < 0 || Player >= kPlayerCount)
        return;
    AlliedPlayers += CountAlliedPlayers();

    GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
    const GGameVariables& variables = GetGameVariables();
    for (int32 s = 0; s < kSlots; ++s)
    {
        // Add may move the heap: the group is taken by index after it.
        const int32 index = heap.Add();
        GWAIGroup& group = heap[index];
        group.InitializeInternal(index);
        group.Active = 1;
        group.Tactic = kSlotSettings[s].Tactic;
        group.HelpTypes = kSlotSettings[s].HelpTypes;
        group.Bravery = 1;
        group.MaxDefenseRange = variables.AIGRoupDefenseRadius;
        group.MaxHelpRange = 400.0f;
        group.MaxHelpCount = 0;
        group.FallbackLocation = -1;
        group.ShareVision = false;
        group.EnableAdvancedVehicleUsage = kSlotSettings[s].AdvancedUsage;
        group.EnableAdvancedBuildingUsage = kSlotSettings[s].AdvancedUsage;
        Slots[s].group = index;
    }

    for (int32 i = world->UnitHeap.FindNextUsed(-1); i >= 0; i = world->UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world->UnitHeap[i];
        const GPUnit& prototype = *unit.GetPrototype();
        if (prototype.IsBuilding())
        {
            const auto& building = static_cast<const GPBuildingUnit&>(prototype);
            GArray<GSiteInfo>* list = building.BuildingType == BUILDINGTYPE_FLAG      ? &CaptureFlags
                                      : building.BuildingType == BUILDINGTYPE_LANDING ? &LandingZones
                                                                                      : nullptr;
            if (list != nullptr)
            {
                GSiteInfo& site = (*list)[list->AddEmpty()];
                site.unit = i;
                site.abandoned = unit.Abandoned;
                site.owner = unit.Player;
                site.x = unit.Pos.x;
                site.z = unit.Pos.z;
                site.rangeSq = building.CaptureRange * building.CaptureRange;
            }
        }
        if (unit.Player != Player)
            continue;
        if (prototype.IsInfantry() || (prototype.IsMobileVehicle() && !unit.Abandoned))
        {
            SetUnitAIGroup(i, Slots[kMainSlot].group);
            if (prototype.IsHero())
                Hero = i;
        }
    }

    for (const Slot& slot : Slots)
    {
        GWAIGroup& group = heap[slot.group];
        group.InitStartPosition(slot.group);
        // The main group gets its supports back from the hero's skills
        // each second.
        for (bool& cap : group.Caps)
            cap = false;
    }
}

void GSkirmishAI::RunStages()
{
    if (GetWorld() == nullptr)
        return;
    GatherState();
    UpdateReinforcements();
    UpdateOrders();
    UpdateMainGroup();
    UpdateFollowUpGroups();
    UpdateUnits();
}
