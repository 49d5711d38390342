// Our own units name the effects the game shows for them: the lists load
// from the authored unit files with their prototypes, and a scene nobody
// draws starts none of them (so a runner with no window keeps none).

#include <gtest/gtest.h>

#include <string>

#include "game/AuthoredMapTestSupport.h"
#include "engine/effect/Effect.h"
#include "engine/effect/PEffect.h"
#include "engine/scene/Scene.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/gunners/UnitEffects.h"
#include "game/units/unit/UnitRegistry.h"

namespace
{
// The lists a unit file names, by where they sit in the prototype.
enum class AuthoredListPlace
{
    Unit,      // one of the unit's own lists, by its name
    Gunner,    // the first gunner's muzzle list
    Driver,    // the first driver's list on the ground
    DriverWet, // the first driver's list in water
};

// One expectation: the first effect of the named list in that unit file. List picks the list only
// when Place is Unit; for the gunner and driver places it serves just as a label in the failure
// trace, because Place alone decides there.
struct AuthoredListCase
{
    const char* Unit;
    AuthoredListPlace Place;
    const char* List;
    const char* Effect;
};

// Returns a pointer into the prototype, so it stays good only as long as the prototype does. The
// result is nullptr when the unit has no first gunner or driver, or when the list name is not
// known for its kind; the caller asserts on that before reading.
const GArray<GPUnitEffect>* FindAuthoredList(GPUnit& unit, const AuthoredListCase& c)
{
    switch (c.Place)
    {
    case AuthoredListPlace::Gunner:
        return unit.Gunners.IsEmpty() || unit.Gunners[0] == nullptr ? nullptr : &unit.Gunners[0]->Shot_Effects;
    case AuthoredListPlace::Driver:
        return unit.Drivers.IsEmpty() || unit.Drivers[0] == nullptr ? nullptr : &unit.Drivers[0]->EffectsOnGround;
    case AuthoredListPlace::DriverWet:
        return unit.Drivers.IsEmpty() || unit.Drivers[0] == nullptr ? nullptr : &unit.Drivers[0]->EffectsInWater;
    // Leaves the switch for the lookup by name below; the other places have already returned.
    case AuthoredListPlace::Unit:
        break;
    }
    if (!unit.IsProjectile())
    {
        const std::string name = c.List;
        // A name's position is the index handed to EffectList, so the order must match the
        // prototype's own: "DieEffects" sits at 4 and yields EffectList(4). The array takes its
        // size from EffectListCount, so a new list needs its name added here too, or the last
        // entry is a null pointer that the string comparison cannot take.
        const char* const names[GPUnit::EffectListCount] = {
            "StaticEffects",    "DamagedEffects",        "BadlyDamagedEffects", "NonUsableEffects",
            "DieEffects",       "DestroyEffects",        "KilledByFireEffects", "WreckEffects",
            "ProjectilePushEffects", "DigInEffects",     "FallIntoWaterEffects",
        };
        for (int i = 0; i < GPUnit::EffectListCount; ++i)
            if (name == names[i])
                return unit.EffectList(i);
        return nullptr;
    }
    // The cast relies on IsProjectile having been true above. A projectile is looked up by its two
    // incidence lists alone, so asking for its "DieEffects" here gives nullptr.
    auto& projectile = static_cast<GPProjectileUnit&>(unit);
    if (std::string(c.List) == "GroundIncidenceEffects")
        return &projectile.GroundIncidenceEffects;
    if (std::string(c.List) == "WaterIncidenceEffects")
        return &projectile.WaterIncidenceEffects;
    return nullptr;
}
} // namespace

TEST_F(AuthoredMapTest, OurUnitsNameTheirEffectListsAndTheyLoad)
{
    // The prototypes read below come out of this object's registry, so it is held until the test
    // ends.
    auto units = UseAuthoredUnits();
    const AuthoredListCase cases[] = {
        {"units/QZR - Vehicles/Tank.unit", AuthoredListPlace::Gunner, "Shot_Effects", "effects/muzzle flash.fx"},
        {"units/QZR - Vehicles/Tank.unit", AuthoredListPlace::Unit, "DieEffects", "effects/burning wreck.fx"},
        {"units/QZR - Vehicles/Tank.unit", AuthoredListPlace::Unit, "DestroyEffects", "effects/shell explosion.fx"},
        {"units/QZR - Vehicles/Tank.unit", AuthoredListPlace::Unit, "DigInEffects", "effects/dig in.fx"},
        {"units/QZR - Vehicles/Tank.unit", AuthoredListPlace::Driver, "EffectsOnGround", "effects/vehicle dust.fx"},
        // The supply truck inherits the truck's lists.
        {"units/QZR - Vehicles/Supply Truck.unit", AuthoredListPlace::Unit, "DieEffects", "effects/burning wreck.fx"},
        {"units/QZR - Vehicles/Supply Truck.unit", AuthoredListPlace::Driver, "EffectsOnGround",
         "effects/vehicle dust.fx"},
        {"units/QZR - Vehicles/Field Gun.unit", AuthoredListPlace::Gunner, "Shot_Effects", "effects/muzzle flash.fx"},
        {"units/QZR - Infantry/Infantry.unit", AuthoredListPlace::Gunner, "Shot_Effects", "effects/muzzle flash.fx"},
        {"units/QZR - Aircraft/Strike Plane.unit", AuthoredListPlace::Unit, "DieEffects", "effects/bomb explosion.fx"},
        {"units/QZR - Watercraft/Patrol Boat.unit", AuthoredListPlace::DriverWet, "EffectsInWater",
         "effects/splash.fx"},
        {"units/misc/grenade.unit", AuthoredListPlace::Unit, "GroundIncidenceEffects", "effects/shell explosion.fx"},
        {"units/misc/grenade.unit", AuthoredListPlace::Unit, "WaterIncidenceEffects", "effects/splash.fx"},
        {"units/misc/cluster bomb.unit", AuthoredListPlace::Unit, "GroundIncidenceEffects",
         "effects/bomb explosion.fx"},
    };
    for (const AuthoredListCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.Unit) + " " + c.List);
        GPUnit* unit = units->Registry.GetPUnit(c.Unit, true, true);
        ASSERT_NE(unit, nullptr);
        // The handle checked at the end of the loop belongs to a loaded unit, so a unit whose
        // resources did not load stops the test here instead of failing later with a less clear
        // message.
        ASSERT_TRUE(unit->ResourcesLoaded);
        const GArray<GPUnitEffect>* list = FindAuthoredList(*unit, c);
        ASSERT_NE(list, nullptr);
        // Exactly one entry: this guards the index below, and for the supply truck it also shows
        // that inheriting a list does not double it.
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_STREQ((*list)[0].EffectName.CStr(), c.Effect);
        // The prototype loaded: the scene can start it.
        EXPECT_NE((*list)[0].EffectHandle, 0u);
    }
    // Checked once after the loop, so a load failure logged by any of the units above fails the
    // test even if its own row passed.
    EXPECT_EQ(Log().find("Unable to load"), std::string::npos) << Log();
}

TEST_F(AuthoredMapTest, AnUndrawnSceneStartsNoEffectsAndADrawnOneDoes)
{
    auto units = UseAuthoredUnits();
    GPUnit* tank = units->Registry.GetPUnit("units/QZR - Vehicles/Tank.unit", true, true);
    ASSERT_NE(tank, nullptr);
    // A non-zero handle matters for the first half of the test: with no effect behind it, a count
    // of 0 would prove nothing about the drawing switch.
    const uint32 fire = tank->DieEffects[0].EffectHandle;
    ASSERT_NE(fire, 0u);
    World(); // the world makes its scene
    // The scene is fetched after the call to World, which creates it; asked for earlier there
    // might be none to cast.
    auto* scene = static_cast<GScene*>(GetWorldScene());
    ASSERT_NE(scene, nullptr);
    // Walks the scene again on each call, so the count is what is alive at that moment, not a
    // running total.
    auto live = [&] {
        int count = 0;
        scene->ForEachEffect([&](GEffect&) { ++count; });
        return count;
    };
    const GVector3 at(10.0f, 0.0f, 10.0f);
    const GVector3 up(0.0f, 1.0f, 0.0f);

    scene->SetEffectsDrawn(false);
    EXPECT_FALSE(scene->AreEffectsDrawn());
    // Both ways of starting an effect are tried, 50 rounds of two, so 100 starts must leave
    // nothing behind.
    for (int shot = 0; shot < 50; ++shot)
    {
        scene->StartEffectAndForget(fire, at, up, 0.0f);
        GUnitEffects::StartListOn(*scene, tank->DieEffects, nullptr, -1, at, up);
    }
    // The caller gets nullptr from an undrawn scene, so code that keeps the returned effect has to
    // check it before use.
    EXPECT_EQ(scene->StartEffect(fire, at, up, 0.0f), nullptr);
    EXPECT_EQ(live(), 0);

    // Same handle, place and direction as before with just the switch changed, which ties the zero
    // above to the switch.
    scene->SetEffectsDrawn(true);
    GIEffect* kept = scene->StartEffect(fire, at, up, 0.0f);
    ASSERT_NE(kept, nullptr);
    GUnitEffects::StartListOn(*scene, tank->DieEffects, nullptr, -1, at, up);
    // One effect from StartEffect and one from the tank's DieEffects, which has a single entry.
    EXPECT_EQ(live(), 2);
    // StartEffect handed out a reference, which is given back here before the scene stops what is
    // still running.
    kept->Release();
    scene->StopAllEffects();
}
