/*
 * A game is prepared in steps that depend on each other: Started adds the unit kinds and writes
 * the shared game variables, the test adjusts the setup that Settings returns, and StartGame makes
 * the map, then the exchange with its slots, then the logic on top of both. After that RunTo
 * drives the frames and Rule finds a running rule by its type. What the rules announce or switch
 * goes to Services, where the test reads it. StartGame may be called again in one test, but the
 * records in Services are not cleared by it.
 */
#pragma once
// A small skirmish world for the multiplayer set-up and the rules: unit
// kinds of every family the rules tell apart, armies for the three sides,
// rule limits, a local frame exchange serving the host's settings and
// recording rule services.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LogicTestSupport.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/logic/frame/Mutators.h"
#include "game/network/GameSetup.h"
#include "game/units/FakeUnitPrototypes.h"
#include "game/units/unit/PDriver.h"
#include "game/units/unit/PUnit.h"
#include "game/units/kinds/PlacedUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"

namespace RulesFixture
{
inline const char* const kRifleman = "units/Rifleman.unit";
inline const char* const kHero = "units/Hero.unit";
inline const char* const kPilot = "units/Pilot.unit";
inline const char* const kMedic = "units/Medic.unit";
inline const char* const kTank = "units/Tank.unit";
inline const char* const kTCS = "units/TCS.unit";
inline const char* const kTransportHeli = "units/Transport Heli.unit";
inline const char* const kGunship = "units/Gunship.unit";
inline const char* const kStriker = "units/Striker.unit";
inline const char* const kTransportPlane = "units/Transport Plane.unit";
inline const char* const kFlag = "units/Flag.unit";
inline const char* const kLanding = "units/Landing.unit";
inline const char* const kBox = "units/Box.unit";
inline const char* const kMedkit = "units/equipment/Medkit.unit";
inline const char* const kMine = "units/equipment/Mine.unit";
inline const char* const kFlare = "units/equipment/Flare.unit";
} // namespace RulesFixture

// What the rules showed and switched.
struct RecordingRuleServices : GIRuleServices
{
    // Messages and Switches grow in the order of the calls, while the info text and the banner
    // keep just the last call's values.
    std::vector<std::pair<std::string, int32>> Messages;
    std::vector<std::string> Switches;
    std::string Info;
    std::string Banner[2];
    // -1 shows that no banner has been set yet, which a colour of 0 could not.
    int32 BannerColours[2] = {-1, -1};
    void AddRuleMessage(const GBaseString<GWChar>& text, int32 colour) override
    {
        Messages.emplace_back(GBaseString<char>(text).CStr(), colour);
    }
    void SetRuleInfoText(const GBaseString<GWChar>& text) override { Info = GBaseString<char>(text).CStr(); }
    void SetBannerLines(const GBaseString<GWChar>& line1, const GBaseString<GWChar>& line2, int32 colour1,
                        int32 colour2) override
    {
        Banner[0] = GBaseString<char>(line1).CStr();
        Banner[1] = GBaseString<char>(line2).CStr();
        BannerColours[0] = colour1;
        BannerColours[1] = colour2;
    }
    GBaseString<GWChar> FormatNumberOrTimeText(int32 number, bool asTime) override
    {
        // The number is left unconverted and a time is marked by a letter: 90 gives "t90" as a
        // time and "90" as a number, so a test sees which form the rule asked for.
        return GBaseString<GWChar>(GBaseString<char>((asTime ? "t" + std::to_string(number) : std::to_string(number)).c_str()));
    }
    void EnableSupport(int32 kind, bool enabled) override
    {
        // Kind 3 switched off is recorded as "kind 3 off", in the same list as the unit
        // permissions below.
        Switches.push_back("kind " + std::to_string(kind) + (enabled ? " on" : " off"));
    }
    void AllowSupportUnit(const char* name, int32 kind, bool allowed) override
    {
        // The name must not be null, as a std::string is built from it. The tank allowed in kind 2
        // reads "units/Tank.unit in 2 allowed".
        Switches.push_back(std::string(name) + " in " + std::to_string(kind) + (allowed ? " allowed" : " denied"));
    }
    // Compares the whole text and ignores the colour.
    bool Said(const std::string& key) const
    {
        for (const auto& message : Messages)
            if (message.first == key)
                return true;
        return false;
    }
};

class RulesTest : public LogicTest
{
protected:
    void Started() override
    {
        using namespace RulesFixture;
        LogicTest::Started();
        SetUnitPrototypes(&Prototypes);
        Prototypes.Add<GPInfantryUnit>(kRifleman, 2.0f / 3.0f).UnitType = UNITTYPE_RANGER;
        Prototypes.Add<GPInfantryUnit>(kPilot, 2.0f / 3.0f).UnitType = UNITTYPE_PILOT;
        Prototypes.Add<GPInfantryUnit>(kMedic, 2.0f / 3.0f).UnitType = UNITTYPE_MEDIC;
        GPInfantryUnit& hero = Prototypes.Add<GPInfantryUnit>(kHero, 2.0f / 3.0f);
        // The same type as the rifleman, so code that looks at UnitType alone sees no difference;
        // the hero is told by the fields set below.
        hero.UnitType = UNITTYPE_RANGER;
        hero.HeroPicture = 0;
        hero.Skills.Branches.AddEmpty();
        hero.OrderRange = 12.0f;
        // The tank and the TCS are not given a StorageType, unlike the other vehicles here, which
        // is why Man sets it before it stores anyone. They are also the two kinds with a driver.
        Vehicle(kTank, UNITTYPE_TANK, 4).Drivers.Add(new GPTurnInPlaceDriver());
        Vehicle(kTCS, UNITTYPE_TCS, 8).Drivers.Add(new GPTurnInPlaceDriver());
        Vehicle(kTransportHeli, UNITTYPE_TRANSPORT_HELICOPTER, 10).StorageType = STORAGETYPE_ALL;
        Vehicle(kGunship, UNITTYPE_ASSAULT_HELICOPTER, 2).StorageType = STORAGETYPE_ALL;
        Vehicle(kStriker, UNITTYPE_ASSAULT_AIRPLANE, 1).StorageType = STORAGETYPE_ALL;
        Vehicle(kTransportPlane, UNITTYPE_TRANSPORT_AIRPLANE, 3).StorageType = STORAGETYPE_ALL;
        Prototypes.Add<GPBuildingUnit>(kFlag, 2.0f).BuildingType = BUILDINGTYPE_FLAG;
        Prototypes.Add<GPBuildingUnit>(kLanding, 4.0f).BuildingType = BUILDINGTYPE_LANDING;
        GPVehicleUnit& box = Vehicle(kBox, UNITTYPE_EQBOX, 4);
        box.StorageType = STORAGETYPE_ALL;
        for (const char* gear : {kMedkit, kMine, kFlare})
            Prototypes.Add<GPEquipmentUnit>(gear, 0.5f);

        GGameVariables& v = GetGameVariables();
        // Both parameters may run from 0 to 100000, so the 5000 and 10 of Settings lie within the
        // limits. A test of the limits has to narrow them itself.
        for (GMutatorDefault& limits : v.MutatorDefaults)
        {
            limits.MinParam1 = limits.MinParam2 = 0;
            limits.MaxParam1 = limits.MaxParam2 = 100000;
        }
        for (GMultiArmyOptions& side : v.MultiArmies)
        {
            // Cleared first so that the indices are known: on each side army 0 is the infantry
            // with rifleman and hero, and army 1 is the armour with the tank.
            side.Armies.Clear();
            GMultiArmy& infantry = side.Armies[side.Armies.AddEmpty()];
            AddArmyUnit(infantry, kRifleman);
            AddArmyUnit(infantry, kHero);
            GMultiArmy& armour = side.Armies[side.Armies.AddEmpty()];
            AddArmyUnit(armour, kTank);
        }
        // All races share these kinds. The crew is the plain rifleman, so a crewman cannot be told
        // from a bought rifleman by prototype, whereas a pilot can.
        for (int32 race = 0; race < kRaceCount; ++race)
        {
            v.MultiTransportHeli[race] = v.TransportHeli[race] = kTransportHeli;
            v.MultiPilot[race] = v.Pilot[race] = kPilot;
            v.MultiCrew[race] = v.Crew[race] = kRifleman;
            v.MultiTransportPlane[race] = v.TransportPlane[race] = kTransportPlane;
        }
        v.FlagFuel = 1900;
        v.HeroXpLevel_1 = 500;
        v.EquipmentBox = kBox;
        // Cleared so that a drop can only name equipment that has a prototype in this fixture.
        v.DropEquipments.Clear();
        for (const char* gear : {kMedkit, kMine, kFlare})
            v.DropEquipments.Add(GBaseString<char>(gear));
        v.MultiTCSs.Clear();
        v.MultiTCSs.Add(GBaseString<char>(kTCS));
    }
    void TearDown() override
    {
        // The maker is global, so one that a test installed would otherwise stay for the next
        // test.
        SetComputerPlayerMaker(nullptr);
        // The logic holds a bare pointer to the exchange and has to go before it.
        Logic.reset();
        Exchange.reset();
        SetUnitPrototypes(nullptr);
        LogicTest::TearDown();
    }
    GPVehicleUnit& Vehicle(const char* name, GUnitType type, int32 capacity)
    {
        GPVehicleUnit& kind = Prototypes.Add<GPVehicleUnit>(name, 3.0f);
        kind.UnitType = type;
        kind.StorageCapacity = capacity;
        return kind;
    }
    static void AddArmyUnit(GMultiArmy& army, const char* name)
    {
        GMultiArmyUnit& unit = army.Units[army.Units.AddEmpty()];
        unit.UnitName = name;
    }

    // Slot flags: human in game, computer.
    static constexpr uint8 kHuman = GIFrameExchange::kSlotConnected | GIFrameExchange::kSlotInGame;
    static constexpr uint8 kComputer = GIFrameExchange::kSlotComputer;

    // The host's settings with the default money and flag income, the
    // support kinds all allowed.
    static GMultiplayerSetup Settings(int32 seed = 7)
    {
        GMultiplayerSetup setup;
        setup.Seed = seed;
        // These two parameters of the default rule carry the starting money and the flag income.
        setup.Rules[MUTATOR_DEFAULT].Param1 = 5000;
        setup.Rules[MUTATOR_DEFAULT].Param2 = 10;
        for (int32 k : {MUTATOR_RF_TCS, MUTATOR_RF_HELIDROP, MUTATOR_RF_LZ, MUTATOR_RF_AIRCRAFT, MUTATOR_RF_STRIKE})
            setup.Rules[k].On = 1;
        // Each slot takes its own index as its colour, so no two slots share one.
        for (int32 i = 0; i < GMultiplayerSetup::kSlotCount; ++i)
            setup.Slots[i].Colour = i;
        return setup;
    }

    // A 256 x 256 map with the "Player %d" paths of the points; the local
    // slot 0 and the other slots by their flags; a game logic set up from
    // the settings.
    GGameLogic& StartGame(const GMultiplayerSetup& setup, std::vector<std::pair<float, float>> starts,
                          std::vector<uint8> slotFlags = {kHuman, kComputer}, int32 localSlot = 0)
    {
        // Torn down from the top: the logic uses the exchange and the world, so it goes before
        // both.
        Logic.reset();
        Exchange.reset();
        Made.reset();
        WorldWithMap(256, 256);
        for (size_t i = 0; i < starts.size(); ++i)
        {
            char name[32];
            // Path names count from 1 while slots count from 0, so starts[0] becomes "Player 1".
            std::snprintf(name, sizeof name, "Player %d", int(i + 1));
            AddNamedPath(name, starts[i].first, starts[i].second);
        }
        // Runs once the paths are laid but before the logic is constructed, so whatever it places
        // is already there for the set-up. The check matters, as calling an empty std::function
        // throws. The hook stays set for later calls of StartGame.
        if (BeforeSetUp)
            BeforeSetUp();
        Exchange = std::make_unique<GLocalFrameExchange>(localSlot);
        Exchange->SetLatency(0);
        // The local slot's own flags are ignored. With flags of human, computer, 0, human and
        // local slot 0, slot 1 becomes a computer, slot 2 stays unused and slot 3 becomes a
        // scripted peer.
        for (size_t i = 0; i < slotFlags.size(); ++i)
            if (int32(i) != localSlot && slotFlags[i] == kComputer)
                Exchange->AddComputerSlot(int32(i));
            else if (int32(i) != localSlot && slotFlags[i] != 0)
                Exchange->AddScriptedPeer(int32(i));
        // Must come before the logic is made, since that is set up from these settings.
        Exchange->SetGameSetup(setup);
        Logic = std::make_unique<GGameLogic>(World(), Exchange.get(), &Steps, &Presentation);
        // Attached after construction, so Services records nothing from the constructor itself.
        Logic->SetRuleServices(&Services);
        return *Logic;
    }
    // What the map holds besides the start paths (units, more paths).
    std::function<void()> BeforeSetUp;

    int32 AddNamedPath(const char* name, float x, float z)
    {
        // The path and its node refer to each other by index, and the count has to agree with the
        // one node added.
        const int32 path = World().Paths.Add();
        World().Paths[path].Name = name;
        const int32 node = World().PathNodes.Add();
        World().PathNodes[node].Path = path;
        World().PathNodes[node].X = x;
        World().PathNodes[node].Z = z;
        World().Paths[path].Nodes.Add(node);
        World().Paths[path].NodeCount = 1;
        return path;
    }
    int32 Create(const char* kind, float x, float z, int32 player)
    {
        GAUnit descriptor;
        descriptor.Name = kind;
        descriptor.Pos = GPoint2(x, z);
        descriptor.Player = player;
        return World().CreateUnit(descriptor);
    }
    // A unit carried by the container.
    int32 Board(const char* kind, int32 container, int32 player)
    {
        // Placed at a fixed spot, which the 256 x 256 map of StartGame contains.
        const int32 index = Create(kind, 200.0f, 200.0f, player);
        // Sets the link on the carried unit alone and does not add it to the container's
        // StoredUnits; Man goes through StoreUnit instead.
        Unit(index).OwnerUnitIdx = container;
        return index;
    }
    GUnit& Unit(int32 index) { return *World().GetUnit(index); }
    // A rifleman of the vehicle's side aboard it, its kind opened to him.
    bool Man(int32 vehicle)
    {
        // The storage type belongs to the prototype, not to this unit, so the const_cast below
        // opens every vehicle of the kind for the rest of the test.
        GUnit& unit = Unit(vehicle);
        const_cast<GPVehicleUnit&>(static_cast<const GPVehicleUnit&>(*unit.GetPrototype())).StorageType =
            STORAGETYPE_ALL;
        // Made at the vehicle's own place and for its player. The result of StoreUnit is returned,
        // so a test should check it before relying on the vehicle being manned.
        const int32 rifleman = Create(RulesFixture::kRifleman, unit.Pos.x, unit.Pos.z, unit.Player);
        return static_cast<GContainerUnit&>(unit).StoreUnit(rifleman);
    }
    // The range is checked first, so an index outside the heap gives false instead of a bad read.
    // It says that the place is filled, not that the same unit still fills it.
    bool Alive(int32 index) { return World().UnitHeap.IsValidIndex(index) && World().GetUnit(index) != nullptr; }
    // The tasks of the unit's current and queued orders.
    std::vector<GTargetTask> Tasks(int32 unit)
    {
        // The current order, if there is one, stands in front of the queued ones.
        std::vector<GTargetTask> tasks;
        GUnit& u = Unit(unit);
        if (u.PrimaryTarget != nullptr)
            tasks.push_back(u.PrimaryTarget->Task);
        for (GTarget* queued : u.OrderQueue)
            tasks.push_back(queued->Task);
        return tasks;
    }
    // Runs logic frames until the frame number is reached.
    void RunTo(int32 frame)
    {
        // Does nothing if the frame has already been reached. The frame number is the one way out,
        // so a logic whose frames stand still would loop here for ever.
        while (Logic->GetFrame() < frame)
            Logic->Update(50000);
    }
    template <typename T> T* Rule()
    {
        // Gives the first rule that is a T or derived from it, and null when no such rule is
        // running. The logic keeps the rule, so the pointer must not be used after the next
        // StartGame.
        for (GMutator* mutator : Logic->Mutators)
            if (auto* found = dynamic_cast<T*>(mutator))
                return found;
        return nullptr;
    }

    FakePrototypes Prototypes;
    RecordingRuleServices Services;
    // The logic is a member of the base class and would outlive this one in destruction, which is
    // why TearDown resets both by hand in the right order.
    std::unique_ptr<GLocalFrameExchange> Exchange;
};
