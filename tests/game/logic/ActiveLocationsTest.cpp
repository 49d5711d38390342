// Active locations and landing zones: units entering and leaving raise
// their events, boarding and unloading theirs, the map's limit of active
// locations, and the landing paths to the nearest free landing building.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PurchaseTestSupport.h"

namespace
{
// --- Active locations and landing zones -----------------------------------------------

TEST_F(PurchaseTest, UnitsEnteringAndLeavingActiveLocationsRaiseEvents)
{
    WorldWithMap(128, 128);
    const int32 ground = AddSquare(0.0f, 0.0f, 20.0f, 20.0f, 1);
    AddSquare(30.0f, 30.0f, 40.0f, 40.0f, 1, false);
    const int32 air = AddSquare(0.0f, 0.0f, 20.0f, 20.0f, 2);
    const int32 inside = Create(kRifleman, 10.0f, 10.0f);
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    GGameLogic& logic = *Logic;
    // The map's triggers of events 2 and 7 take the unit and the location
    // into their event locals; each runs an action of its own (40 and 45)
    // that the fake services record in order.
    using namespace ScriptTest;
    FakeServices services;
    Script::cProject& script = logic.GetScript();
    script.SetServices(&services);
    for (uint32 kind : {2u, 7u})
    {
        cTrigger& trigger = AddTrigger(script, kind, {Act(38 + kind, {})});
        for (int32 local = 0; local < 2; ++local)
            trigger.Locals.push_back(MakeVariable(sValue::Make(VT_Int, -1), 1));
    }
    auto events = [&]() {
        std::vector<std::string> seen = std::move(services.Calls);
        services.Calls.clear();
        return seen;
    };
    auto locals = [&](size_t trigger) {
        return std::make_pair(script.Triggers[trigger].Locals[0].Value.Data,
                              script.Triggers[trigger].Locals[1].Value.Data);
    };
    ASSERT_EQ(logic.ActiveLocations.GetCount(), 2);
    // Set silently at construction.
    EXPECT_EQ(Unit(inside).ActiveLocationMask, 1u);
    logic.UpdateActiveLocations(Unit(inside), true);
    EXPECT_TRUE(events().empty());

    // Taking off leaves the ground location and enters the air one, in
    // the order of the locations' bits.
    Unit(inside).InTheAir = true;
    logic.UpdateActiveLocations(Unit(inside), true);
    EXPECT_EQ(events(), (std::vector<std::string>{"action 45", "action 40"}));
    EXPECT_EQ(locals(0), std::make_pair(inside, air));
    EXPECT_EQ(locals(1), std::make_pair(inside, ground));
    Unit(inside).InTheAir = false;
    Unit(inside).Pos.x = 25.0f;
    logic.UpdateActiveLocations(Unit(inside), true);
    EXPECT_EQ(events(), (std::vector<std::string>{"action 45"}));
    EXPECT_EQ(locals(1), std::make_pair(inside, air));
    EXPECT_EQ(Unit(inside).ActiveLocationMask, 0u);

    // In the running game the unit reports where it stands in its own
    // frame: back on the ground square, the logic frame raises the entry.
    Unit(inside).Pos.x = 10.0f;
    logic.RefreshLogic();
    EXPECT_EQ(events(), (std::vector<std::string>{"action 40"}));
    EXPECT_EQ(Unit(inside).ActiveLocationMask, 1u);
    script.SetServices(nullptr);
}

// A unit taken into a container and unloaded from it raises script events
// 4 and 5, each with the unit and then the container.
TEST_F(PurchaseTest, BoardingAndUnloadingRaiseTheirEventsWithUnitAndContainer)
{
    WorldWithMap(128, 128);
    const int32 heli = Create(kHeli, 20.0f, 20.0f);
    const int32 soldier = Create(kRifleman, 24.0f, 20.0f);
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    using namespace ScriptTest;
    FakeServices services;
    Script::cProject& script = Logic->GetScript();
    script.SetServices(&services);
    // Trigger 0 hears event 4 (action 40), trigger 1 event 5 (action 45).
    for (auto [kind, action] : {std::pair{4u, 40}, std::pair{5u, 45}})
    {
        cTrigger& trigger = AddTrigger(script, kind, {Act(action, {})});
        for (int32 local = 0; local < 2; ++local)
            trigger.Locals.push_back(MakeVariable(sValue::Make(VT_Int, -1), 1));
    }
    auto locals = [&](size_t trigger) {
        return std::make_pair(script.Triggers[trigger].Locals[0].Value.Data,
                              script.Triggers[trigger].Locals[1].Value.Data);
    };
    auto& container = static_cast<GContainerUnit&>(Unit(heli));
    ASSERT_TRUE(container.StoreUnit(soldier));
    EXPECT_EQ(services.Calls, (std::vector<std::string>{"action 40"}));
    EXPECT_EQ(locals(0), std::make_pair(soldier, heli));
    services.Calls.clear();

    ASSERT_TRUE(container.Unload(soldier));
    EXPECT_EQ(services.Calls, (std::vector<std::string>{"action 45"}));
    EXPECT_EQ(locals(1), std::make_pair(soldier, heli));
    script.SetServices(nullptr);
}

TEST_F(PurchaseTest, ThirtyTwoActiveLocationsWorkAndMoreRefuseTheMap)
{
    for (int32 count : {32, 33})
    {
        Logic.reset();
        Made.reset();
        WorldWithMap(64, 64);
        for (int32 i = 0; i < count; ++i)
            AddSquare(0.0f, float(i), 1.0f, float(i) + 1.0f, 1);
        Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
        std::string message;
        EXPECT_EQ(Logic->ActiveLocationsMessage.empty(), count == 32);
        if (count == 33)
        {
            EXPECT_FALSE(Logic->LoadScript(Script::GetServicesWithoutMission(), message));
            EXPECT_EQ(message, "Too many active Locations! (33)");
        }
    }
}

TEST_F(PurchaseTest, LandingPathsGoToTheNearestFreeLandingBuilding)
{
    WorldWithMap(128, 128);
    const int32 far = Create(kLanding, 100.0f, 100.0f);
    const int32 near = Create(kLanding, 12.0f, 10.0f);
    const int32 other = Create(kLanding, 60.0f, 60.0f);
    AddPath("landingZone", {{10.0f, 10.0f}, {20.0f, 10.0f}});
    AddPath("LANDING 2", {{14.0f, 10.0f}, {14.0f, 20.0f}});
    AddPath("Landing 3", {{100.0f, 100.0f}});
    AddPath("Landin", {{100.0f, 100.0f}, {100.0f, 110.0f}});
    Logic = std::make_unique<GGameLogic>(World(), nullptr, &Steps, &Presentation);
    auto& a = static_cast<GBuildingUnit&>(Unit(near));
    auto& b = static_cast<GBuildingUnit&>(Unit(other));
    auto& c = static_cast<GBuildingUnit&>(Unit(far));
    EXPECT_EQ(a.LandingPoint.x, 10.0f);
    EXPECT_NEAR(a.LandingDirection, 1.5707963f, 1e-5f);
    // The second path's nearest free building is the middle one.
    EXPECT_EQ(b.LandingPoint.x, 14.0f);
    EXPECT_NEAR(b.LandingDirection, 0.0f, 1e-6f);
    // One node, or a name shorter than seven letters: no landing point.
    EXPECT_LT(c.LandingPoint.x, 0.0f);
}
} // namespace
