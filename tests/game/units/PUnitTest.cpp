// Unit prototypes: kind predicates, state names, movement masks, equipment
// rules, defaults of omitted keys and the unit conversions of the reader.

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "game/network/Multiplayer.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PGunner.h"
#include "game/units/unit/PUnitAnimation.h"
#include "game/units/UnitTestSupport.h"

namespace
{
// Prototypes live through references; a test owns the one it makes.
struct Releaser
{
    // Gives back the one reference the new unit starts with, in place of a plain delete, so the
    // object goes through its own counting.
    void operator()(GPUnit* unit) const { unit->Release(); }
};
// The type is written after construction and replaces whatever the constructor chose, so leaving
// out the argument means UNITTYPE_ERROR. Tests of a default type have to go through the reader
// instead.
template <typename T>
std::unique_ptr<T, Releaser> Make(GUnitType type = UNITTYPE_ERROR)
{
    std::unique_ptr<T, Releaser> unit(new T());
    unit->UnitType = type;
    return unit;
}

// The predicates a prototype answers true, as letters in a fixed order.
std::string Kinds(const GPUnit& u)
{
    std::string out;
    // Case matters: C is a container and c a cover point, B a building and b a base point.
    // Expected strings must list their letters in this order, since the comparison is on the whole
    // string.
    const std::pair<char, bool> flags[] = {
        {'C', u.IsContainer()},   {'I', u.IsInfantry()},   {'V', u.IsVehicle()},    {'M', u.IsMobileVehicle()},
        {'B', u.IsBuilding()},    {'E', u.IsEquipment()},  {'P', u.IsProjectile()}, {'W', u.IsWaster()},
        {'c', u.IsCoverpoint()},  {'b', u.IsBasePoint()},  {'d', u.IsDock()},       {'t', u.IsTankMine()},
        {'o', u.IsBomb()},        {'r', u.IsBarrier()},    {'R', u.IsRoofDoor()},   {'N', u.IsEntranceDoor()},
        {'S', u.IsStandardUnitKind()},
    };
    for (const auto& [letter, on] : flags)
        if (on)
            out += letter;
    return out;
}
} // namespace

TEST(PUnitTest, KindPredicatesFollowClassAndType)
{
    // For vehicles and barriers the type decides, not the class: a GPVehicleUnit typed as a
    // barrier is no vehicle, and a GPBarrierUnit typed as a tank is one. Supply box and tent are
    // vehicles but not mobile. A door is a building yet no standard kind, and a mine with a type
    // other than tank mine or bomb answers to none of the letters.
    struct Case
    {
        const char* what;
        // A factory rather than a finished unit, so a row builds its prototype when the loop
        // reaches it and lets go of it straight after.
        std::function<std::unique_ptr<GPUnit, Releaser>()> make;
        const char* kinds;
    } cases[] = {
        {"tank", [] { return Make<GPVehicleUnit>(UNITTYPE_TANK); }, "CVMS"},
        {"barrier-typed vehicle", [] { return Make<GPVehicleUnit>(UNITTYPE_BARRIER); }, "Cr"},
        {"barrier class, tank type", [] { return Make<GPBarrierUnit>(UNITTYPE_TANK); }, "CVMS"},
        {"barrier", [] { return Make<GPBarrierUnit>(UNITTYPE_BARRIER); }, "Cr"},
        {"supply box", [] { return Make<GPVehicleUnit>(UNITTYPE_SUPPLYBOX); }, "CVS"},
        {"tent", [] { return Make<GPVehicleUnit>(UNITTYPE_TENT); }, "CVS"},
        {"infantry", [] { return Make<GPInfantryUnit>(UNITTYPE_RANGER); }, "IS"},
        {"container", [] { return Make<GPContainerUnit>(); }, "C"},
        {"building", [] { return Make<GPBuildingUnit>(); }, "CBS"},
        {"door", [] { return Make<GPDoorUnit>(); }, "CB"},
        {"projectile", [] { return Make<GPProjectileUnit>(); }, "P"},
        {"waster", [] { return Make<GPWasterUnit>(); }, "W"},
        {"cover point", [] { return Make<GPCoverpointUnit>(); }, "cS"},
        {"dock", [] { return Make<GPDockUnit>(); }, "dS"},
        {"tank mine", [] { return Make<GPMineUnit>(UNITTYPE_TANKMINE); }, "tS"},
        {"bomb", [] { return Make<GPMineUnit>(UNITTYPE_BOMB); }, "oS"},
        {"mine of another type", [] { return Make<GPMineUnit>(UNITTYPE_TANK); }, ""},
        {"meeting point", [] { return Make<GPBasePointUnit>(); }, "bS"},
        {"roof door",
         [] {
             auto u = Make<GPBasePointUnit>();
             // The door kinds hang on the base point's own Type, not on UnitType. The unit remains
             // a base point and a standard kind, hence b and S beside R.
             u->Type = BASEPOINTTYPE_ROOFDOOR;
             // This release() is the smart pointer's: it hands the raw pointer on without touching
             // the reference count, unlike the unit's Release(). The new owner then holds that
             // same single reference under the base type.
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         "bRS"},
        {"entrance door",
         [] {
             auto u = Make<GPBasePointUnit>();
             u->Type = BASEPOINTTYPE_ENTRANCEDOOR;
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         "bNS"},
        {"grenade pack", [] { return Make<GPEquipmentUnit>(); }, "ES"},
        {"night vision",
         [] {
             auto u = Make<GPEquipmentUnit>();
             // Night vision loses the standard-kind letter that equipment has by default. The
             // satellite loses it too, but through its UnitType.
             u->EquipmentType = EQUIPMENT_TYPE_NIGHTVISION;
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         "E"},
        {"satellite", [] { return Make<GPEquipmentUnit>(UNITTYPE_SATELLITE); }, "E"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kinds(*c.make()), c.kinds) << c.what;
}

TEST(PUnitTest, InfantryEndsWithTheFiveWalkerStates)
{
    auto soldier = Make<GPInfantryUnit>();
    // This entry must disappear: infantry gets a fixed list in place of what its file named, so
    // "crouch" may neither stay nor rename the kneel state.
    soldier->UnitStateDescriptions.Add(GUnitStateDescription{"crouch", UNITSTATE_KNEEL});
    soldier->SetDefaultUnitStates();
    ASSERT_EQ(soldier->UnitStateDescriptions.GetCount(), 5);
    const char* names[] = {"normal", "kneel", "lay", "walk", "vehicle"};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(soldier->UnitStateDescriptions[i].Name.CStr(), names[i]);
        // The position in the list equals the state's enum value, 0 for normal up to 4 for
        // vehicle, so the order of the five entries matters as much as their names.
        EXPECT_EQ(soldier->UnitStateDescriptions[i].State, GUnitState(i));
    }

    // Other units keep their own list. Two entries share one state here to show that both stay and
    // that the lookup by state returns the first, "deployed".
    auto gun = Make<GPVehicleUnit>();
    gun->UnitStateDescriptions.Add(GUnitStateDescription{"deployed", UNITSTATE_FIREPOSITION});
    gun->UnitStateDescriptions.Add(GUnitStateDescription{"second", UNITSTATE_FIREPOSITION});
    gun->SetDefaultUnitStates();
    ASSERT_EQ(gun->UnitStateDescriptions.GetCount(), 2);
    EXPECT_STREQ(gun->GetUnitStateText(UNITSTATE_FIREPOSITION).CStr(), "deployed");
    // A state without an entry gives an empty text, not a null pointer; the string comparison
    // would fail on null.
    EXPECT_STREQ(gun->GetUnitStateText(UNITSTATE_NORMAL).CStr(), "");
    EXPECT_STREQ(soldier->GetUnitStateText(UNITSTATE_LAY).CStr(), "lay");
}

TEST(PUnitTest, DefaultMovementMaskByKind)
{
    // Read the masks against the light truck's 0x1FA. Infantry lacks bit 0x10, while boat and
    // helicopter have small masks of their own, 0x6 and 0x20.
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<GPUnit, Releaser>()> make;
        uint16 mask;
    } cases[] = {
        {"infantry", [] { return Make<GPInfantryUnit>(UNITTYPE_RANGER); }, 0x1EA},
        {"light truck", [] { return Make<GPVehicleUnit>(UNITTYPE_APC); }, 0x1FA},
        {"boat", [] { return Make<GPVehicleUnit>(UNITTYPE_BOAT); }, 0x6},
        {"medium demolisher",
         [] {
             auto u = Make<GPVehicleUnit>(UNITTYPE_TANK);
             // Medium demolishing clears bit 0x100, which takes 0x1FA down to 0x0FA.
             u->DemolishType = DEMOLISH_MEDIUM;
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         0x0FA},
        {"heavy demolisher",
         [] {
             auto u = Make<GPVehicleUnit>(UNITTYPE_TANK);
             // Heavy demolishing clears 0x80 as well as 0x100, so 0x1FA becomes 0x07A.
             u->DemolishType = DEMOLISH_HEAVY;
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         0x07A},
        {"walker-ground vehicle",
         [] {
             auto u = Make<GPVehicleUnit>(UNITTYPE_RECON);
             // Clears bit 0x10, which leaves the vehicle with the same 0x1EA as infantry.
             u->CanMoveOnOnlyWalkerFlag = true;
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         0x1EA},
        {"helicopter", [] { return Make<GPVehicleUnit>(UNITTYPE_TRANSPORT_HELICOPTER); }, 0x20},
        // A demolishing barrier is no vehicle: its mask stays whole.
        {"barrier",
         [] {
             auto u = Make<GPVehicleUnit>(UNITTYPE_BARRIER);
             u->DemolishType = DEMOLISH_HEAVY;
             return std::unique_ptr<GPUnit, Releaser>(u.release());
         },
         0x1FA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.make()->GetDefaultMovementMask(), c.mask) << c.what;
}

TEST(PUnitTest, InfantryEquipmentRules)
{
    // Builds equipment that differs in EquipmentType alone, so the rule under test can depend on
    // nothing else about the item.
    auto item = [](GEquipmentType type) {
        auto u = Make<GPEquipmentUnit>();
        u->EquipmentType = type;
        return u;
    };
    auto mines = item(EQUIPMENT_TYPE_TANKMINE);
    auto grenades = item(EQUIPMENT_TYPE_HAND_GRENADE);
    auto mask = item(EQUIPMENT_TYPE_GASMASK);
    // A sniper is chosen because a plain one may not use grenades. If the hero can, it is the hero
    // status that allows it.
    auto hero = Make<GPInfantryUnit>(UNITTYPE_SNIPER);
    hero->HeroPicture = 2;
    // One empty skill branch is enough to count; its contents play no part in IsHero.
    hero->Skills.Branches.AddEmpty();
    // Serves twice: as a thing that is not equipment and so cannot be used, and as a unit that is
    // not infantry and so cannot use grenades.
    auto truck = Make<GPVehicleUnit>(UNITTYPE_APC);

    struct Case
    {
        GUnitType soldier;
        // A borrowed pointer. The owners are the locals above, which outlive the table.
        const GPUnit* equipment;
        bool usable;
    } cases[] = {
        {UNITTYPE_RANGER, grenades.get(), true},   {UNITTYPE_RANGER, mines.get(), false},
        {UNITTYPE_ENGINEER, mines.get(), true},    {UNITTYPE_ENGINEER, grenades.get(), false},
        {UNITTYPE_SNIPER, grenades.get(), false},  {UNITTYPE_SNIPER, mask.get(), true},
        {UNITTYPE_MEDIC, grenades.get(), false},   {UNITTYPE_PILOT, mask.get(), true},
        {UNITTYPE_CIVIL, mask.get(), false},       {UNITTYPE_RANGER, truck.get(), false},
    };
    for (const Case& c : cases)
    {
        // A new soldier for each row, with no hero picture or skills set, so the answer rests on
        // the soldier's type and the item.
        auto soldier = Make<GPInfantryUnit>(c.soldier);
        EXPECT_EQ(soldier->CanUseEquipment(c.equipment), c.usable) << c.soldier;
    }
    EXPECT_TRUE(hero->IsHero());
    EXPECT_TRUE(hero->CanUseEquipment(grenades.get()));
    EXPECT_FALSE(truck->CanUseEquipment(grenades.get()));
    // The picture is still set at this point, so losing the branches alone is enough to end hero
    // status.
    hero->Skills.Branches.Clear();
    EXPECT_FALSE(hero->IsHero());
}

// The multiplayer object as the rules read it: its engineer flag alone.
class EngineerFlagMultiplayer : public GMultiplayer
{
public:
    // Set by the test before each row. The other overrides do nothing or return fixed values so
    // that the class can be created, and the override keyword makes a changed signature in the
    // base fail to compile here.
    bool EngineerFlag = false;
    bool GetEngineerFlag() const override { return EngineerFlag; }
    void Reset() override {}
    void Refresh() override {}
    bool CreateServer(const GWChar*, bool) override { return false; }
    void JoinServer(const char*) override {}
    void Disconnect() override {}
    void ReleaseSlots() override {}
    void CloseSession() override {}
    void StartGame() override {}
    void SetLobbyListener(GLobbyGUICallback*) override {}
    void SetSettingsListener(GSettingsGUICallback*) override {}
    void SetChatListener(GChatCallback*) override {}
    int32 GetMode() const override { return ModeLan; }
    bool IsCoop() const override { return false; }
    void SetCoop(bool) override {}
    const GMultiplayerSettings& GetSettings() const override { return Settings; }
    uint8 GetLocalSlotFlags() const override { return 0; }
    int32 GetLocalSlot() const override { return 0; }
    bool IsHost() const override { return true; }
    int32 GetPartnerScreen() const override { return 0; }
    uint16 GetSlotHostId(int32) const override { return kNoHost; }
    void ReportScreenState(int32, int32) override {}
    void SetHeroPoolListener(GHeroPoolCallback*) override {}
    void SetPromotionListener(GPromotionCallback*) override {}
    void HeroPoolAction(int32, int32, int32, int32) override {}
    void PromotionAction(int32, int32, int32, int32, int32) override {}
    // Returns a reference to the whole array, so the slot count remains part of the type and
    // callers cannot lose the length as they would with a pointer.
    auto GetSlots() const -> const GMultiplayerSlotRecord (&)[GameMessage::kSlotCount] override { return Slots; }
    const GMultiplayerSettingsBlock& GetSettingsBlock() const override { return Block; }
    const GBaseString<GWChar>& GetGameName() const override { return Name; }
    void SetSlotType(int32, int32) override {}
    void SetSlotSide(int32, uint8) override {}
    void SetSlotTeam(int32, uint8) override {}
    void SetSlotArmy(int32, uint8) override {}
    void CycleSlotColor(int32, bool) override {}
    void SetReady(bool) override {}
    void SetGameSettings(const GMultiplayerSettingsBlock&) override {}
    bool CanSetReady() const override { return false; }
    bool CanStartGame() const override { return false; }
    void SendChat(const GWChar*, bool) override {}
    // The getters hand out references to these members, so they have to live as long as the object
    // rather than being made inside the calls.
    GMultiplayerSettings Settings;
    GMultiplayerSlotRecord Slots[GameMessage::kSlotCount];
    GMultiplayerSettingsBlock Block;
    GBaseString<GWChar> Name;
};

TEST(PUnitTest, AnEngineerIsOneOnlyInAMultiplayerGameWhoseFlagIsClear)
{
    auto engineer = Make<GPInfantryUnit>(UNITTYPE_ENGINEER);
    auto rifleman = Make<GPInfantryUnit>(UNITTYPE_RANGER);
    EngineerFlagMultiplayer multiplayer;
    struct Case
    {
        bool Multiplayer;
        bool Flag;
        bool Engineer;
        bool Rifleman;
    };
    // In order: no multiplayer game, a game with the flag clear, a game with the flag set. The
    // engineer is one in the middle row alone, and the rifleman in none of them.
    const Case cases[] = {{false, false, false, false}, {true, false, true, false}, {true, true, false, false}};
    for (const Case& c : cases)
    {
        // Adds the two switches to a failure message, as the expectations below would otherwise
        // look the same for each row.
        SCOPED_TRACE(testing::Message() << c.Multiplayer << c.Flag);
        multiplayer.EngineerFlag = c.Flag;
        // Installs the object through a global pointer that IsEngineer consults. Null stands for a
        // single-player game.
        SetRunningMultiplayer(c.Multiplayer ? &multiplayer : nullptr);
        EXPECT_EQ(engineer->IsEngineer(), c.Engineer);
        EXPECT_EQ(rifleman->IsEngineer(), c.Rifleman);
    }
    // The object is a local and dies at the end of this test, so the global pointer must be
    // cleared or later tests would read freed stack memory. The loop uses EXPECT, which does not
    // return early, so this line is reached even after a failure.
    SetRunningMultiplayer(nullptr);
}

// --- Through the reader ------------------------------------------------------

using PUnitFileTest = UnitFilesTest;

TEST_F(PUnitFileTest, OmittedKeysKeepTheirDefaults)
{
    // One harmless key for the soldier and none for the vehicle, so the values checked below come
    // from the prototypes' defaults.
    Write("units/bare.unit", Unit("GPInfantryUnit", "int Price = 5;"));
    Write("units/box.unit", Unit("GPVehicleUnit", ""));
    auto registry = Build();
    // Resources are not requested, so the file can do without a model.
    const GPUnit* bare = registry->GetPUnit("units/bare.unit", false, false);
    EXPECT_EQ(bare->ArmorType, ARMORTYPE_MANPOWER);
    // Defaults are already in world units and are not converted again: 20 is what a file would
    // write as 30 m, and the two-thirds unit size matches 1 m.
    EXPECT_FLOAT_EQ(bare->Sight, 20.0f);
    EXPECT_FLOAT_EQ(bare->UnitSize, 2.0f / 3.0f);
    EXPECT_EQ(bare->UnitType, UNITTYPE_ERROR);
    EXPECT_TRUE(bare->Selectable);
    // The cast down is valid because a GPVehicleUnit is also a container, which is where these two
    // fields belong.
    const auto* box = static_cast<const GPContainerUnit*>(registry->GetPUnit("units/box.unit", false, false));
    EXPECT_FLOAT_EQ(box->DamageAtDestroy, 10.0f);
    EXPECT_EQ(box->StorageType, STORAGETYPE_NOTHING);
}

TEST_F(PUnitFileTest, ReaderConvertsUnitsAndLeavesFrameCounts)
{
    // The declared type of a key chooses the conversion: float_m, float_kmh, float_degs and
    // float_deg are scaled, while plain int values pass through unchanged.
    Write("units/convert.unit", Unit("GPVehicleUnit", R"(
        float_m Sight = 30;
        struct GPDriver*[] Drivers = 1 { GPTurnInAngleDriver { float_kmh MaxMoveSpeed = 36; float_degs MaxSpinSpeed = 90; float_deg MaxWheelAngle = 30; float_m Wheel_Base = 3; } };
        struct GPGunner*[] Gunners = 1 { { int ReloadTime = 40; int ReshotTime = 3; float_deg ShotAngle = 45;
            struct GPGunnerHorizontalRotation* HorizontalRotation = { float_degs RotationSpeed = 36; }; } };
        struct GPUnitAnimation* Animation = GPVehicleAnimation { float_deg MaxSpringAngle = 10; };
    )"));
    Write("units/rocket.unit", Unit("GPProjectileUnit", R"(
        struct GPDriver*[] Drivers = 1 { GPProjectileDriver { float_s MaxFuel = 2.5; enum GProjectileType ProjectileType = PROJECTILE_GUIDED; } };
    )"));
    auto registry = Build();
    const GPUnit* unit = registry->GetPUnit("units/convert.unit", false, false);
    const float pi = 3.14159265f;
    const auto* driver = static_cast<const GPTurnInAngleDriver*>(unit->Drivers[0]);
    EXPECT_FLOAT_EQ(unit->Sight, 20.0f);
    // 36 km/h is 10 m/s, or 6.667 world units a second at 1.5 m to the unit, and a twentieth of
    // that per frame is 0.3333.
    EXPECT_NEAR(driver->MaxMoveSpeed, 0.3333333f, 1e-6f);
    // Degrees per second become radians per frame: pi / 180 and then a twentieth, together pi /
    // 3600. Plain angles such as the wheel angle below skip the division by 20.
    EXPECT_NEAR(driver->MaxSpinSpeed, 90.0f * pi / 3600.0f, 1e-6f);
    EXPECT_NEAR(driver->MaxWheelAngle, pi / 6.0f, 1e-6f);
    EXPECT_FLOAT_EQ(driver->Wheel_Base, 2.0f);
    const GPGunner* gunner = unit->Gunners[0];
    // Reload and reshot times are already counted in frames, so scaling them by 20 as seconds
    // would be wrong.
    EXPECT_EQ(gunner->ReloadTime, 40);
    EXPECT_EQ(gunner->ReshotTime, 3);
    EXPECT_NEAR(gunner->ShotAngle, pi / 4.0f, 1e-6f);
    EXPECT_NEAR(gunner->HorizontalRotation->RotationSpeed, 36.0f * pi / 3600.0f, 1e-7f);
    EXPECT_NEAR(static_cast<const GPVehicleAnimation*>(unit->Animation)->MaxSpringAngle, pi / 18.0f, 1e-6f);
    const auto* fuel =
        static_cast<const GPProjectileDriver*>(registry->GetPUnit("units/rocket.unit", false, false)->Drivers[0]);
    // Seconds become frames: 2.5 s at 20 frames a second is 50.
    EXPECT_FLOAT_EQ(fuel->MaxFuel, 50.0f);
    EXPECT_EQ(fuel->ProjectileType, PROJECTILE_GUIDED);
}

TEST_F(PUnitFileTest, DriverTurnRadiusFollowsItsKind)
{
    // Four drivers in one unit let a single load cover the four formulas. The speeds, angles and
    // lengths are converted first, so the radii below come out in world units.
    Write("units/kinds.unit", Unit("GPVehicleUnit", R"(
        modelfilename ModelName = "models/m.4dp";
        struct GPDriver*[] Drivers = 4 {
            GPTurnInPlaceDriver { float_kmh MaxMoveSpeed = 36; float_degs MaxSpinSpeed = 90; },
            GPTurnInAngleDriver { float_deg MaxWheelAngle = 30; float_m Wheel_Base = 3; },
            GPHelicopterDriver { float_kmh MaxMoveSpeed = 200; },
            GPBoatDriver { float TurnFactor = 0.25; } };
    )"));
    // Registered before the unit is fetched, because this fetch loads resources and the model with
    // them.
    Engine.AddModel("models/m.4dp");
    auto registry = Build();
    const GPUnit* unit = registry->GetPUnit("units/kinds.unit", true, false);
    const float pi = 3.14159265f;
    // Turning in place uses move speed over spin speed: 0.3333 / 0.0785 is about 4.24.
    EXPECT_NEAR(unit->Drivers[0]->TurnRadius, (1.0f / 3.0f) / (90.0f * pi / 3600.0f), 1e-4f);
    // A steered vehicle uses wheel base over wheel angle, 2 / 0.5236 or about 3.82. The angle is
    // taken in radians as it is, not through its tangent.
    EXPECT_NEAR(unit->Drivers[1]->TurnRadius, 2.0f / (pi / 6.0f), 1e-4f);
    // The helicopter's radius is 2 here although its file gives a speed of 200 km/h and no spin
    // speed. The boat's is the inverse of its turn factor, 1 / 0.25 = 4.
    EXPECT_FLOAT_EQ(unit->Drivers[2]->TurnRadius, 2.0f);
    EXPECT_FLOAT_EQ(unit->Drivers[3]->TurnRadius, 4.0f);
}

TEST_F(PUnitFileTest, VehicleStancesComeFromTheModelOnceAcrossReloads)
{
    // The file brings one stance of its own, which must stay in front of those found in the model.
    Write("units/apc.unit", Unit("GPVehicleUnit", R"(
        modelfilename ModelName = "models/apc.4dp";
        struct GUnitStateDescription[] UnitStateDescriptions = 1 { { string Name = "vehicle"; enum GUnitState State = UNITSTATE_VEHICLE; } };
        struct GPUnitAnimation* Animation = GPVehicleAnimation { float_deg MaxSpringAngle = 45; };
    )"));
    Engine.AddModel("models/apc.4dp");
    // The part before "_stand" names a stance. normal_move adds no second "normal", "_stand" gives
    // a stance with an empty name, and "stand" without the underscore gives none.
    Engine.AddSequences("models/apc.4dp", {"normal_stand", "normal_move", "deploy_stand", "_stand", "stand"});
    auto registry = Build();
    GPUnit* apc = registry->GetPUnit("units/apc.unit", true, false);
    ASSERT_NE(apc, nullptr);
    const auto* animation = static_cast<const GPVehicleAnimation*>(apc->Animation);
    // A spring angle of 45 degrees comes out as an offset of 1, and so does its square.
    EXPECT_NEAR(animation->MaxSpringOffset, 1.0f, 1e-5f);
    EXPECT_NEAR(animation->MaxSpringOffsetSq, 1.0f, 1e-5f);
    // Shared by both loads so that they are held to the same list. A failed ASSERT inside a lambda
    // leaves the lambda but not the test, so the reload is still tried.
    auto expectStances = [&] {
        ASSERT_EQ(apc->UnitStateDescriptions.GetCount(), 4);
        const char* names[] = {"vehicle", "normal", "deploy", ""};
        // Stances found in the model get the normal state whatever their name, "deploy" included;
        // just the one from the file keeps another state.
        const GUnitState states[] = {UNITSTATE_VEHICLE, UNITSTATE_NORMAL, UNITSTATE_NORMAL, UNITSTATE_NORMAL};
        for (int i = 0; i < 4; ++i)
        {
            // An empty name may come back as a null pointer, which the string comparison treats as
            // different from "", so null is mapped to "" first.
            EXPECT_STREQ(apc->UnitStateDescriptions[i].Name.CStr() != nullptr ? apc->UnitStateDescriptions[i].Name.CStr()
                                                                               : "",
                         names[i]);
            EXPECT_EQ(apc->UnitStateDescriptions[i].State, states[i]);
        }
    };
    expectStances();
    // Called on the prototype directly to force a full second load. The three stances from the
    // model must not be added again, which would make the list 7 long instead of 4.
    apc->ReleaseResources();
    apc->LoadResources(Engine, *registry);
    expectStances();
}
