// Soldiers between a boat and the shore: the shore search beside the hull
// (bow to stern, then around the boat), passengers set down there, the
// unload order refused away from any shore, and the walk aboard from the
// shore spot.

#include <cmath>

#include "VehicleWorldTestSupport.h"
#include "game/units/unit/BoatShore.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/UnitKinds.h"

using namespace VehicleWorld;

namespace
{
const char* const kBoat = "units/QZR - Watercraft/Patrol Boat.unit";
const char* const kSoldier = "units/QZR - Infantry/Infantry.unit";
// The lake is the obstacle box x < 50 (the shore line); the ground lies at
// 0 everywhere unless a test raises it.
constexpr float kShore = 50.0f;
constexpr float kSpot = 0.33334f;
} // namespace

class BoatShoreTest : public VehicleWorldTest
{
protected:
    void Lake(float ground = 0.0f, float slopeX = 0.0f)
    {
        FreshWorld(ground, slopeX, 0.0f);
        Routes.Blocks.Reset(256, 256);
        Routes.AddBox(0.0f, 0.0f, kShore, 128.0f);
    }
    GVehicleUnit& Boat(float x, float z, float dir = 0.0f)
    {
        auto* boat = dynamic_cast<GVehicleUnit*>(&Make(kBoat, x, z, dir));
        EXPECT_NE(boat, nullptr);
        return *boat;
    }
    // The patrol boat's measures in world units: the hull spots' distance
    // from the keel, the first spot's from the middle, the ring's radius.
    void SetUp() override
    {
        VehicleWorldTest::SetUp();
        GVehicleUnit& boat = Boat(10.0f, 10.0f);
        Beam = boat.GetPrototype()->UnitWidth * 0.5f + 0.366674f;
        Bow = boat.GetPrototype()->UnitLength * 0.5f - kSpot;
        Ring = boat.GetCollisionRadius() * 0.5f + kSpot;
        ASSERT_GT(Ring, Beam) << "the ring reaches beyond the hull spots";
    }
    float Beam = 0.0f, Bow = 0.0f, Ring = 0.0f;
};

// The first free spot, in the search's order: the hull's sides from the bow,
// the side at Dir + pi/2 first, then around the boat.
TEST_F(BoatShoreTest, TheShoreSpotIsTheFirstFreeOneAlongTheHull)
{
    // The hull's spots on the shore side stand clear of the water by 0.1.
    const float x = kShore - Beam + kSpot + 0.1f;
    const struct
    {
        const char* What;
        float X, Dir;
        bool Found;
        float OutX, OutZ;
    } cases[] = {
        // Heading north, the shore to the east: the bow's spot on the side
        // at Dir + pi/2 (east).
        {"heading north", x, 0.0f, true, x + Beam, 60.0f + Bow},
        // Heading south: the side at Dir + pi/2 is the west (water), the
        // east spot of the same step answers; the bow lies south.
        {"heading south", x, kPi, true, x + Beam, 60.0f - Bow},
        // Heading east, bow to the shore: the bow's spot on the south side.
        {"bow on", kShore - Bow + kSpot + 0.1f, kPi * 0.5f, true, kShore + kSpot + 0.1f, 60.0f - Beam},
        {"open water", 30.0f, 0.0f, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        Lake();
        GVehicleUnit& boat = Boat(c.X, 60.0f, c.Dir);
        GPoint2 out(-1.0f, -1.0f);
        ASSERT_EQ(FindBoatBoardingPoint(boat, out, -1), c.Found);
        if (c.Found)
        {
            EXPECT_NEAR(out.x, c.OutX, 1e-3f);
            EXPECT_NEAR(out.y, c.OutZ, 1e-3f);
        }
    }
}

// Too far out for the hull's spots, near enough for the ring round the
// boat: the answer lies on the ring, ahead of the beam, clear of the water.
TEST_F(BoatShoreTest, TheRingAnswersWhenTheHullsSpotsAreWet)
{
    Lake();
    const float x = kShore + kSpot - (Beam + Ring) * 0.5f;
    GVehicleUnit& boat = Boat(x, 60.0f);
    GPoint2 out;
    ASSERT_TRUE(FindBoatBoardingPoint(boat, out, -1));
    EXPECT_NEAR(std::hypot(out.x - x, out.y - 60.0f), Ring, 1e-3f);
    EXPECT_GE(out.x - kSpot, kShore);
    EXPECT_GE(out.y, 60.0f) << "the ring runs from the bow round the starboard side";
}

// A soldier on the first spot pushes the answer on round the ring, unless he
// is the passenger asking (only units within half the boat's collision
// radius + 0.67 of its middle are looked at: the ring's spots, not the far
// hull spots); a bank more than 2.0 above the water is no shore.
TEST_F(BoatShoreTest, UnitsOnTheSpotAndSteepBanksAreAvoided)
{
    Lake();
    const float x = kShore + kSpot - (Beam + Ring) * 0.5f;
    GVehicleUnit& boat = Boat(x, 60.0f);
    GPoint2 first, out;
    ASSERT_TRUE(FindBoatBoardingPoint(boat, first, -1));
    GUnit& standing = Make(kSoldier, first.x, first.y);
    ASSERT_TRUE(FindBoatBoardingPoint(boat, out, -1));
    EXPECT_NEAR(std::hypot(out.x - x, out.y - 60.0f), Ring, 1e-3f);
    EXPECT_LT(out.y, first.y - 0.1f) << "further round toward the beam";
    ASSERT_TRUE(FindBoatBoardingPoint(boat, out, standing.WorldIdx));
    EXPECT_EQ(out, first) << "the passenger himself is no obstacle";

    // The ground climbs 8 per unit eastwards from 0 at x = 50 (the grid's
    // step is 2 units, the slope is per half step): every candidate clear of
    // the water (x above 50.33) lies more than 2.0 above it.
    Lake(-400.0f, 32.0f);
    GVehicleUnit& steep = Boat(kShore - Beam + kSpot + 0.1f, 60.0f);
    EXPECT_FALSE(FindBoatBoardingPoint(steep, out, -1));
}

// Getting out: at the shore spot, facing away from the boat; away from any
// shore the order is refused, the boat says it cannot move and EnableUnload
// falls, and it rises again beside a shore.
TEST_F(BoatShoreTest, PassengersGetOutOnTheShoreOrTheOrderIsRefused)
{
    Lake();
    const float x = kShore - Beam + kSpot + 0.1f;
    GVehicleUnit& boat = Boat(x, 60.0f);
    GUnit& soldier = Make(kSoldier, 60.0f, 60.0f);
    ASSERT_TRUE(boat.StoreUnit(soldier.WorldIdx));
    ASSERT_TRUE(soldier.Hidden);
    ASSERT_TRUE(boat.Unload(soldier.WorldIdx));
    EXPECT_FALSE(soldier.Hidden);
    EXPECT_NEAR(soldier.Pos.x, x + Beam, 1e-3f);
    EXPECT_NEAR(soldier.Pos.z, 60.0f + Bow, 1e-3f);
    EXPECT_NEAR(soldier.Dir, std::atan2(Beam, Bow), 1e-4f) << "facing away from the boat";

    Lake();
    GVehicleUnit& adrift = Boat(30.0f, 60.0f);
    GUnit& passenger = Make(kSoldier, 60.0f, 60.0f);
    ASSERT_TRUE(adrift.StoreUnit(passenger.WorldIdx));
    GTarget* unload = new GTarget(TARGET_TASK_UNLOAD_ALL);
    GTarget& order = *unload;
    EXPECT_FALSE(adrift.CheckComplexCommand(order));
    EXPECT_FALSE(adrift.EnableUnload);
    EXPECT_FALSE(adrift.CanUnload());
    ASSERT_FALSE(Combat->Speech.empty());
    EXPECT_EQ(Combat->Speech.back(), std::make_pair(adrift.WorldIdx, std::string("CantMove")));
    EXPECT_TRUE(passenger.Stored);

    adrift.Pos.x = x;
    World().UpdateUnitOnParcel(adrift.WorldIdx, GPoint3(30.0f, 0.0f, 60.0f));
    EXPECT_TRUE(adrift.CheckComplexCommand(order));
    EXPECT_TRUE(adrift.EnableUnload);
    unload->Release();
}

// Clicking a boat with a soldier means boarding only when the boat lies at
// a shore (before, any soldier clicking a boat went aboard); the soldier
// then walks to the shore spot and is taken aboard there.
TEST_F(BoatShoreTest, SoldiersBoardFromTheShoreSpot)
{
    Lake();
    const float x = kShore - Beam + kSpot + 0.1f;
    GVehicleUnit& adrift = Boat(30.0f, 40.0f);
    GVehicleUnit& boat = Boat(x, 60.0f);
    GUnit& soldier = Make(kSoldier, 60.0f, 64.0f);
    EXPECT_EQ(soldier.GetDefaultTaskOnUnit(adrift.WorldIdx), TARGET_TASK_MOVE);
    ASSERT_EQ(soldier.GetDefaultTaskOnUnit(boat.WorldIdx), TARGET_TASK_GO_ABOARD);

    boat.SeenByPlayer[soldier.Player] = true;
    GTarget* aboard = new GTarget(TARGET_TASK_GO_ABOARD);
    aboard->SetUnit(boat.WorldIdx);
    soldier.AssignTarget(aboard, false);
    aboard->Release();
    float nearest = 1e9f;
    for (int frame = 0; frame < 400 && !soldier.Stored; ++frame)
    {
        const float dx = soldier.Pos.x - (x + Beam), dz = soldier.Pos.z - (60.0f + Bow);
        nearest = std::fmin(nearest, std::sqrt(dx * dx + dz * dz));
        EXPECT_GE(soldier.Pos.x, kShore) << "the soldier never wades in";
        Step();
    }
    EXPECT_TRUE(soldier.Stored);
    EXPECT_EQ(soldier.OwnerUnitIdx, boat.WorldIdx);
    EXPECT_LT(nearest, 0.5f) << "he boarded at the shore spot";
}
