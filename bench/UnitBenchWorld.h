#pragma once
// What the benchmarks over live units share: one engine for the program on
// the recording back end, one infantry prototype that every name finds (100
// hit points), and one world of the given size on which units are made;
// benchmarks of authored units swap in the game's own prototypes and shape
// the ground.

#include "BenchEngine.h"
#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/World.h"

class OnePrototype : public GIUnitPrototypes
{
public:
    OnePrototype()
    {
        Soldier = new GPInfantryUnit();
        Soldier->FileName = "units/Rifleman.unit";
        Soldier->UnitSize = 1.0f;
        Soldier->HP = 100.0f;
    }
    ~OnePrototype() override { Soldier->Release(); }
    GPUnit* FindPrototype(const char*, bool, bool) override { return Soldier; }
    GPInfantryUnit* Soldier;
};

struct UnitBenchWorld
{
    explicit UnitBenchWorld(int mapSize) : Engine(std::make_shared<Platform::GRecording>())
    {
        Engine.Engine->GetLayoutObject()->AllocFrame(Root, 640, 480, 0);
        SetUnitPrototypes(&Prototypes);
        World = new GWorld(0u, Root, 0u, 0);
        World->CreateGrids(mapSize, mapSize);
    }
    // The game's own prototypes in place of the one soldier. The registry
    // lives as long as the program, as the engine does.
    GUnitPrototypeRegistry* UseAuthoredPrototypes()
    {
        GLocalizer::Get().SetLanguage(0);
        auto* registry = new GUnitPrototypeRegistry(*Engine.Engine);
        SetUnitPrototypes(registry);
        return registry;
    }
    // The soldier carries hand grenades; count of them of player 0 in rows
    // of perRow, 6 metres apart from (8, 8), each selected when asked.
    void PlaceGrenadiers(int32 count, int32 perRow, bool selected)
    {
        GPGunner* grenade = new GPGunner();
        grenade->GunnerType = GUNNERTYPE_HAND_GRENADE;
        grenade->WeaponType = WEAPONTYPE_HE;
        grenade->Ammo = 3;
        Prototypes.Soldier->Gunners.Add(grenade);
        for (int32 i = 0; i < count; ++i)
        {
            GAUnit descriptor;
            descriptor.Name = "units/Rifleman.unit";
            descriptor.Pos = GPoint2(8.0f + float(i % perRow) * 6.0f, 8.0f + float(i / perRow) * 6.0f);
            descriptor.Player = 0;
            World->GetUnit(World->CreateUnit(descriptor))->ClientSelection = selected ? 1 : 0;
        }
    }
    // Every ground height from height(ix, iz).
    template <class Height> void ShapeGround(Height height)
    {
        GField<float>& ground = World->GroundHeights;
        for (int iz = 0; iz < ground.GetHeight(); ++iz)
            for (int ix = 0; ix < ground.GetWidth(); ++ix)
                ground(ix, iz) = height(ix, iz);
    }
    BenchEngine Engine;
    OnePrototype Prototypes;
    uint32 Root = 0;
    GWorld* World = nullptr;
};
