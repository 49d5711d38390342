#pragma once
// AI groups on a small open world: a 256 x 256 map with a logic and a
// mission, prototypes of a rifleman, a gun, a supply truck, a landing
// building and a house, and groups made and started as a map starts them.

#include <initializer_list>
#include <memory>
#include <vector>

#include "game/logic/SaveGameTestSupport.h"
#include "game/ai/AIGroup.h"
#include "game/ai/AIGroups.h"
#include "game/ai/AIServices.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/World.h"

inline constexpr uint32 Tag(const char (&text)[5])
{
    return GStream::MakeTag(text);
}

class AIGroupTest : public MissionTest
{
protected:
    void Started() override
    {
        MissionTest::Started();
        InstallAIGroups();
        SetUnitPrototypes(&Prototypes);
        GPInfantryUnit& kind = Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 2.0f / 3.0f);
        kind.UnitType = UNITTYPE_RANGER;
        kind.ArmorType = ARMORTYPE_MANPOWER;
        auto* walk = new GPWalkerAnimation();
        walk->StateProperties.AddEmpty();
        walk->StateProperties[0].MoveSpeed = 0.05f;
        kind.Animation = walk;
        auto* walker = new GPWalkerDriver();
        walker->MaxSpeedGear = 3;
        walker->MaxSpinGear = 3;
        kind.Drivers.Add(walker);
        GPVehicleUnit& gun = Prototypes.Add<GPVehicleUnit>("units/Gun.unit", 3.0f);
        gun.UnitType = UNITTYPE_ARTILLERY;
        gun.UnitLength = 3.0f;
        gun.UnitWidth = 2.0f;
        auto* tracks = new GPTurnInPlaceDriver();
        tracks->MaxMoveSpeed = 0.1f;
        tracks->MaxSpeedGear = 5;
        tracks->MaxSpinSpeed = 0.05f;
        tracks->MaxSpinGear = 3;
        tracks->LoadResources(nullptr);
        gun.Drivers.Add(tracks);
        GPVehicleUnit& supply = Prototypes.Add<GPVehicleUnit>("units/Supply.unit", 3.0f);
        supply.UnitType = UNITTYPE_TCS;
        supply.UnitLength = 3.0f;
        supply.UnitWidth = 2.0f;
        supply.Cargo = 100;
        auto* wheels = new GPTurnInPlaceDriver();
        wheels->MaxMoveSpeed = 0.1f;
        wheels->MaxSpeedGear = 5;
        wheels->MaxSpinSpeed = 0.05f;
        wheels->MaxSpinGear = 3;
        wheels->LoadResources(nullptr);
        supply.Drivers.Add(wheels);
        GPBuildingUnit& landing = Prototypes.Add<GPBuildingUnit>("units/Landing.unit", 4.0f);
        landing.BuildingType = BUILDINGTYPE_LANDING;
        GPBuildingUnit& house = Prototypes.Add<GPBuildingUnit>("units/House.unit", 4.0f);
        house.BuildingType = BUILDINGTYPE_LOCKED;
    }
    void TearDown() override
    {
        Mission.reset();
        Logic.reset();
        RemoveAIGroups();
        SetAISupports(nullptr);
        SetUnitPrototypes(nullptr);
        MissionTest::TearDown();
    }
    // The groups' saved "AIG3" chunk read into the emptied heap, as a saved
    // game's load reads it (the units rejoin afterwards).
    static void ReloadGroups(const void* bytes, uint32 size)
    {
        GStreamBuffer saved;
        saved.BeginWriteChunk(Tag("AIG3"));
        saved.Write(bytes, size);
        saved.EndWriteChunk();
        GetAIGroupSet().ClearGroups();
        saved.Rewind();
        saved.BeginReadChunk();
        GetAIGroups().LoadGroups(saved);
        saved.EndReadChunk();
    }
    // The live groups saved and read back.
    static void SaveAndReloadGroups()
    {
        GStreamBuffer payload;
        GetAIGroups().SaveGroups(payload);
        std::vector<uint8> bytes(payload.GetSize());
        payload.Rewind();
        payload.Read(bytes.data(), uint32(bytes.size()));
        ReloadGroups(bytes.data(), uint32(bytes.size()));
    }
    // A capturable flag kind holding cargo, as the skirmish computer player
    // looks for them.
    GPBuildingUnit& AddFlagKind(const char* name, int32 cargo)
    {
        GPBuildingUnit& flag = Prototypes.Add<GPBuildingUnit>(name, 4.0f);
        flag.BuildingType = BUILDINGTYPE_FLAG;
        flag.CaptureRange = 10.0f;
        flag.Cargo = cargo;
        return flag;
    }
    // A 256 x 256 world with a logic and a mission; players 0 and 1 are
    // computer players of different teams.
    GMission& Start()
    {
        WorldWithMap(256, 256);
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        for (int32 p = 0; p < 2; ++p)
        {
            World().GetPlayer(p).ControllerType = CONTROLLER_COMPUTER;
            World().GetPlayer(p).Team = p + 1;
        }
        return *Mission;
    }
    int32 Create(const char* kind, float x, float z, int32 player = 0)
    {
        GAUnit descriptor;
        descriptor.Name = kind;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        const int32 index = World().CreateUnit(descriptor);
        EXPECT_GE(index, 0) << kind;
        World().GetUnit(index)->ActiveDriver = 0;
        return index;
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    // A group in the heap with the units as members, started as a map
    // starts its groups.
    int32 AddGroup(std::initializer_list<int32> units, int32 tactic = 0)
    {
        GHeap<GWAIGroup>& heap = GetAIGroupSet().Groups;
        const int32 index = heap.Add();
        heap[index].InitializeInternal(index);
        heap[index].Tactic = tactic;
        heap[index].MaxDefenseRange = 40.0f;
        for (int32 unit : units)
            Unit(unit).AIGroup = index;
        return index;
    }
    GWAIGroup& Group(int32 index) { return GetAIGroupSet().Groups[index]; }
    int32 AddPath(std::initializer_list<GVector2> points)
    {
        const int32 path = World().Paths.Add();
        for (const GVector2& p : points)
        {
            const int32 node = World().PathNodes.Add();
            World().PathNodes[node].Path = path;
            World().PathNodes[node].X = p.x;
            World().PathNodes[node].Z = p.y;
            World().Paths[path].Nodes.Add(node);
        }
        World().Paths[path].NodeCount = World().Paths[path].Nodes.GetCount();
        return path;
    }
    static GTargetTask Task(const GUnit& unit)
    {
        return unit.PrimaryTarget != nullptr ? unit.PrimaryTarget->Task : TARGET_TASK_UNSPECIFIED;
    }

    FakePrototypes Prototypes;
};
