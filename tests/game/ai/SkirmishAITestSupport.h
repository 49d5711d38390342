/*
 * Prepares a small world in which a computer player can be made and run one step at a time.
 * Started() fills the prototypes and the global game variables, and Begin() then builds a new
 * world, logic and mission as often as a test asks. Units and sites are placed next, and
 * Computer() comes last, because Initialize() takes the army and the sites from the world as it
 * stands at that moment. The helpers for flags, zones and random seeds work on the current world,
 * so they need Begin() first.
 */
#pragma once
// The computer player of skirmish slots on the AI groups' small open world:
// its unit kinds (riflemen, guns, a supply vehicle, a landing building, a
// house, flags, a hero, a tank, a howitzer with its crew, aircraft), the
// hero's offers as the test sets them, and the player made for slot 0.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "AIGroupTestSupport.h"
#include "game/ai/SkirmishAI.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/GameVariables.h"

// The hero's offers, set by the test.
class FakeHeroPurchases : public GIHeroPurchases
{
public:
    // Appends the offers and leaves what is already in the list. The unit and the number are
    // ignored, so a test gets the same offers for whatever hero asks, and none until it fills
    // Offers.
    void FillHeroBuyList(const GUnit&, int32, GArray<GBuildingUnit::GBuyEntry>& entries) override
    {
        for (const GBuildingUnit::GBuyEntry& offer : Offers)
            entries.Add(offer);
    }
    std::vector<GBuildingUnit::GBuyEntry> Offers;
};

inline GBuildingUnit::GBuyEntry Offer(const char* unit, int32 price, bool filled = false, int32 slots = 1)
{
    GBuildingUnit::GBuyEntry entry;
    entry.Unit = unit;
    entry.Price = price;
    entry.Filled = filled;
    entry.Slots = slots;
    return entry;
}

class SkirmishAITest : public AIGroupTest
{
protected:
    // The unit kinds by file name: members, so that they meet no other
    // test's names where files share a unity batch.
    static constexpr const char* kRifleman = "units/Rifleman.unit";
    static constexpr const char* kGun = "units/Gun.unit";
    static constexpr const char* kSupply = "units/Supply.unit";
    static constexpr const char* kLanding = "units/Landing.unit";
    static constexpr const char* kHouse = "units/House.unit";
    static constexpr const char* kFlag = "units/Flag.unit";
    static constexpr const char* kHero = "units/Hero.unit";
    static constexpr const char* kTank = "units/Tank.unit";
    static constexpr const char* kHowitzer = "units/Howitzer.unit";
    static constexpr const char* kCrew = "units/Crew.unit";
    static constexpr const char* kPilot = "units/Pilot.unit";
    static constexpr const char* kHeli = "units/Heli.unit";
    static constexpr const char* kPlane = "units/Plane.unit";
    static constexpr const char* kBomber = "units/Bomber.unit";

    // The base must run first: the landing, gun and supply kinds are looked up by name below and
    // changed in place, so they have to exist by then.
    void Started() override
    {
        AIGroupTest::Started();
        AddFlagKind(kFlag, 1900);
        GPBuildingUnit& landing = static_cast<GPBuildingUnit&>(*Prototypes.ByName[kLanding]);
        landing.CaptureRange = 12.0f;
        // The three lists get the same four options, so what a player can buy does not depend on
        // which list applies. The tank is in twice, empty and filled.
        for (GArray<GBuyOption>* list : {&landing.SOVBuyOptions, &landing.TerrorBuyOptions, &landing.QZRBuyOptions})
            for (auto [unit, filled] : {std::pair{kTank, false}, {kTank, true}, {kSupply, false}, {kGun, false}})
            {
                GBuyOption& option = (*list)[list->AddEmpty()];
                option.Unit = unit;
                option.Filled = filled;
            }
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero, 2.0f / 3.0f);
        hero.HeroPicture = 0;
        hero.Skills.Branches.AddEmpty();
        for (const char* name : {kCrew, kPilot})
            Prototypes.Add<GPInfantryUnit>(name, 2.0f / 3.0f).UnitType = UNITTYPE_RANGER;
        GPVehicleUnit& tank = Vehicle(kTank, UNITTYPE_TANK, 300);
        // Vehicle() has set both prices to 300; this makes the filled tank 100 dearer than the
        // empty one.
        tank.FilledPrice = 400;
        tank.CrewCount = 1;
        Vehicle(kHowitzer, UNITTYPE_SF_ARTILLERY, 500);
        Vehicle(kHeli, UNITTYPE_TRANSPORT_HELICOPTER, 0).StorageCapacity = 10;
        Vehicle(kPlane, UNITTYPE_TRANSPORT_AIRPLANE, 0).StorageCapacity = 3;
        static_cast<GPVehicleUnit&>(*Prototypes.ByName[kPlane]).VehicleStorageCapacity = 1;
        Vehicle(kBomber, UNITTYPE_ASSAULT_AIRPLANE, 700);
        for (const char* name : {kGun, kSupply})
        {
            Prototypes.ByName[name]->Price = 200;
            static_cast<GPVehicleUnit&>(*Prototypes.ByName[name]).CrewCount = 1;
        }

        GGameVariables& v = GetGameVariables();
        // Each race gets the same kinds in the plain and the Multi variables, so a test need not
        // care which of them the logic reads.
        for (int32 race = 0; race < kRaceCount; ++race)
        {
            v.Crew[race] = v.MultiCrew[race] = kCrew;
            v.Pilot[race] = v.MultiPilot[race] = kPilot;
            v.TransportHeli[race] = v.MultiTransportHeli[race] = kHeli;
            v.TransportPlane[race] = v.MultiTransportPlane[race] = kPlane;
            v.AirStrike[race] = v.MultiAirStrike[race] = kBomber;
            v.Bombardment[race] = v.MultiBombardment[race] = kBomber;
            v.MissileStrike[race] = v.MultiMissileStrike[race] = kBomber;
            v.Recon[race] = v.MultiRecon[race] = kBomber;
        }
        v.HeliDeliveryDelay = 400;
        int32* levels[] = {&v.HeroXpLevel_1, &v.HeroXpLevel_2, &v.HeroXpLevel_3, &v.HeroXpLevel_4, &v.HeroXpLevel_5,
                           &v.HeroXpLevel_6, &v.HeroXpLevel_7, &v.HeroXpLevel_8, &v.HeroXpLevel_9};
        for (int32 level = 0; level < 9; ++level)
            *levels[level] = 1000 * (level + 1);
        v.AIGRoupDefenseRadius = 120.0f;
        v.AirSupportInterval = 10;
        v.BombardmentInterval = 10;
        v.MissileInterval = 10;
        v.FlagIncome = 25;
        v.HeroBasePrice = 1000;
        v.HeroLevelPrice = 250;
        v.MultiTCSs.Clear();
        SetHeroPurchases(&HeroOffers);
    }
    // The global hooks go first, since the purchases hook points at HeroOffers, a member of this
    // fixture. The rest goes in reverse order of making: the mission holds the logic, and the
    // logic works on the world that the base takes down.
    void TearDown() override
    {
        SetHeroPurchases(nullptr);
        SetComputerPlayerMaker(nullptr);
        AI.reset();
        Mission.reset();
        Logic.reset();
        AIGroupTest::TearDown();
    }
    GPVehicleUnit& Vehicle(const char* name, GUnitType type, int32 price)
    {
        GPVehicleUnit& kind = Prototypes.Add<GPVehicleUnit>(name, 3.0f);
        kind.UnitType = type;
        kind.Price = price;
        kind.FilledPrice = price;
        return kind;
    }
    // The world of AIGroupTest with players 0 (team 1) and 1 (team 2)
    // playing, optionally with a frame exchange (the unit cap applies).
    void Begin(GIFrameExchange* exchange = nullptr)
    {
        // What depends on the old world goes before WorldWithMap() replaces it. The group set is
        // global and would otherwise carry the groups of an earlier case into the new world.
        AI.reset();
        Mission.reset();
        Logic.reset();
        Made.reset();
        GetAIGroupSet().ClearGroups();
        WorldWithMap(256, 256);
        Logic = std::make_unique<GGameLogic>(World(), exchange, &Steps, &Presentation);
        Mission = std::make_unique<GMission>(World(), *Logic, &Shown);
        for (int32 p = 0; p < 2; ++p)
        {
            GPlayer& player = World().GetPlayer(p);
            player.ControllerType = CONTROLLER_COMPUTER;
            player.Team = p + 1;
            player.SlotState = 1;
            player.Money = 5000;
        }
        Logic->PlayerHeroes[0].Hero.UnitName = kHero;
    }
    // Makes the player anew and drops the one before, so the reference returned holds only until
    // the next Computer(), Begin() or TearDown(). SlotGroup() works only after this call.
    GSkirmishAI& Computer(int32 player = 0)
    {
        AI = std::make_unique<GSkirmishAI>(player);
        AI->Initialize();
        return *AI;
    }
    GWAIGroup& SlotGroup(int32 slot) { return Group(AI->Slots[slot].group); }
    int32 Flag(float x, float z, int32 owner, bool abandoned = false)
    {
        const int32 index = Create(kFlag, x, z, owner);
        Unit(index).Abandoned = abandoned;
        return index;
    }
    // A landing zone held by the owner (an empty building counts as
    // abandoned until someone captures it).
    int32 Zone(float x, float z, int32 owner)
    {
        const int32 index = Create(kLanding, x, z, owner);
        Unit(index).Abandoned = false;
        return index;
    }
    // The cast is to a reference, so a unit that is not a building throws std::bad_cast instead of
    // giving null.
    GBuildingUnit& Building(int32 index) { return dynamic_cast<GBuildingUnit&>(Unit(index)); }
    // The first seed from 1 on whose draws satisfy the test, then set.
    void SeedWhere(const std::function<bool(GWorld&)>& draws)
    {
        for (int32 seed = 1; seed < 100000; ++seed)
        {
            World().SetRandomSeed(seed);
            if (draws(World()))
            {
                // The trial has used up draws, so the seed is set again and the code under test
                // starts from the first one.
                World().SetRandomSeed(seed);
                return;
            }
        }
        // FAIL() leaves only this helper; the calling test is marked as failed but goes on, with a
        // seed that does not fit.
        FAIL() << "no seed gives the draws";
    }
    static int32 Draw(GWorld& world) { return int32(world.Random(32768)); }

    FakeHeroPurchases HeroOffers;
    std::unique_ptr<GSkirmishAI> AI;
};
