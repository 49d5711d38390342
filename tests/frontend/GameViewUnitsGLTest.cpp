// Units as the running game draws them: a soldier killed by a shot falls
// as a ragdoll, the tank leans on a slope and leaves track marks after a
// drive, and the armoured carrier unloads its squad beside it. Each
// picture is taken before and after and compared at the points that must
// change. Pictures: build/pictures/gameview_units_*.tga.

#include "frontend/GameViewGLFixture.h"

#include "engine/scene/Model.h"
#include "game/units/WalkerAnimation.h"

namespace
{
const char* const kTank = "units/QZR - Vehicles/Tank.unit";
const char* const kCarrier = "units/QZR - Vehicles/APC.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
const char* const kCrew = "units/QZR - Infantry/Crew.unit";

int Difference(const GImage& a, const GImage& b, int x, int y)
{
    const uint8* p = a.PixelAddress(x, y);
    const uint8* q = b.PixelAddress(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

// The largest difference of the two pictures in the 7 x 7 square round a
// point.
int ChangeAround(const GImage& a, const GImage& b, int x, int y)
{
    int most = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (x + dx >= 0 && x + dx < a.Width && y + dy >= 0 && y + dy < a.Height)
                most = std::max(most, Difference(a, b, x + dx, y + dy));
    return most;
}

int32 MakeUnit(GWorld& world, const char* name, float x, float z, float dir = 0.0f)
{
    GAUnit descriptor;
    descriptor.Name = name;
    descriptor.Pos = GPoint2(x, z);
    descriptor.Dir = dir;
    descriptor.Player = world.GetLocalPlayer();
    return world.CreateUnit(descriptor);
}

} // namespace

class GameViewUnitsGLTest : public GameViewGLTest
{
protected:
    // The scenario running with the camera over a point near the local
    // side's first soldier; the point is returned.
    GPoint2 StartNearTheSoldiers(GGameViewForm*& view)
    {
        view = StartScenario(true);
        EXPECT_NE(view, nullptr);
        if (view == nullptr)
            return GPoint2(0.0f, 0.0f);
        RunUntilMissionShows();
        GWorld& world = *GetWorld();
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        {
            const GUnit& unit = *world.UnitHeap[i];
            if (unit.Player == world.GetLocalPlayer() && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
                return GPoint2(unit.Pos.x, unit.Pos.z);
        }
        ADD_FAILURE() << "no soldier of the local side";
        return GPoint2(0.0f, 0.0f);
    }
    void LookAt(GGameViewForm& view, float x, float z, int frames = 40)
    {
        view.MinimapJump(x, z);
        for (int i = 0; i < frames; ++i)
            Frame();
    }
};

// A soldier shot from the west falls as a ragdoll: his head is no longer
// where it stood, his trunk lies near the ground east of where he stood,
// and the unit's own place is the logic's as before.
TEST_F(GameViewUnitsGLTest, ASoldierShotFallsAsARagdoll)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const int32 index = MakeUnit(world, kRanger, near.x + 6.0f, near.y + 6.0f, 1.5708f);
    ASSERT_GE(index, 0);
    GUnit& soldier = *world.GetUnit(index);
    LookAt(*view, soldier.Pos.x, soldier.Pos.z - 4.0f);
    const GPoint3 stood = soldier.Pos;
    // The head where the model draws it (its scalp node), not a height
    // guessed above the feet: the overlay's bar may stand there.
    GIModel& standingModel = *soldier.GetModel();
    const GVector3 head = standingModel.GetNodePosition(standingModel.FindNode("scalp"));
    int hx = 0, hy = 0;
    ASSERT_TRUE(OnScreen(*view, head.x, head.y, head.z, hx, hy));
    GImage standing;
    Shoot("gameview_units_soldier_standing", standing);

    const GPoint3 blow(stood.x - 10.0f, stood.y + 0.67f, stood.z);
    soldier.TakeDamage(1.0e6f, WEAPONTYPE_BULLET, -1, -1, blow, 2, 1.0f);
    ASSERT_TRUE(soldier.Dying);
    auto* walker = dynamic_cast<GWalkerAnimation*>(soldier.GetAnimation());
    ASSERT_NE(walker, nullptr);
    ASSERT_TRUE(walker->RagdollActive);
    for (int i = 0; i < 30; ++i)
        Frame();
    ASSERT_NE(world.GetUnit(index), nullptr) << "the body is still dying";
    GIModel& model = *soldier.GetModel();
    const GVector3 trunk = model.GetNodePosition(model.FindNode("root"));
    EXPECT_GT(trunk.x, stood.x + 0.2f) << "thrown away from the shot";
    EXPECT_LT(trunk.y, stood.y + 0.4f) << "lying";
    EXPECT_GT(trunk.y, stood.y - 0.5f) << "on the ground, not through it";
    int tx = 0, ty = 0;
    ASSERT_TRUE(OnScreen(*view, trunk.x, trunk.y, trunk.z, tx, ty));
    GImage fallen;
    Shoot("gameview_units_soldier_fallen", fallen);
    EXPECT_GT(ChangeAround(standing, fallen, hx, hy), 60) << "the head has gone from " << hx << "," << hy;
    EXPECT_GT(ChangeAround(standing, fallen, tx, ty), 60) << "the body lies at " << tx << "," << ty;
}

// The tank driven up the steepest slope near the soldiers: its body leans
// with the ground (its nose up the slope), and the ground it left
// behind shows its track marks where the picture before the drive showed
// bare ground.
TEST_F(GameViewUnitsGLTest, TheTankLeansOnASlopeAndLeavesTrackMarks)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    // The steepest 12-unit stretch within 30 units, along x or z.
    float best = 0.0f, sx = 0.0f, sz = 0.0f, dx = 0.0f, dz = 0.0f;
    for (float x = near.x - 30.0f; x <= near.x + 30.0f; x += 2.0f)
        for (float z = near.y - 30.0f; z <= near.y + 30.0f; z += 2.0f)
            for (const auto& [ax, az] : {std::pair{1.0f, 0.0f}, std::pair{0.0f, 1.0f}})
            {
                if (!world.IsInsideMap(x - 6.0f * ax, z - 6.0f * az) || !world.IsInsideMap(x + 6.0f * ax, z + 6.0f * az))
                    continue;
                const float rise = world.GetGroundHeight(x + 6.0f * ax, z + 6.0f * az) -
                                   world.GetGroundHeight(x - 6.0f * ax, z - 6.0f * az);
                if (std::fabs(rise) > best)
                {
                    best = std::fabs(rise);
                    // Uphill from the low end.
                    const float sign = rise > 0.0f ? 1.0f : -1.0f;
                    dx = ax * sign, dz = az * sign;
                    sx = x - 6.0f * dx, sz = z - 6.0f * dz;
                }
            }
    ASSERT_GT(best / 12.0f, 0.05f) << "no slope near the soldiers";
    const float mx = sx + 6.0f * dx, mz = sz + 6.0f * dz;
    LookAt(*view, mx, mz - 6.0f);
    GImage bare;
    Shoot("gameview_units_slope_before", bare);

    const int32 index = MakeUnit(world, kTank, sx, sz, std::atan2(dx, dz));
    ASSERT_GE(index, 0);
    GUnit& tank = *world.GetUnit(index);
    // A crew to drive it.
    ASSERT_TRUE(tank.StoreUnit(MakeUnit(world, kCrew, sx - 2.0f, sz - 2.0f)));
    GTarget* move = new GTarget(TARGET_TASK_MOVE);
    move->SetPoint(GPoint3(sx + 12.0f * dx, 0.0f, sz + 12.0f * dz));
    tank.AssignTarget(move, false);
    move->Release();
    for (int i = 0; i < 300 && std::hypot(tank.Pos.x - sx, tank.Pos.z - sz) < 10.0f; ++i)
        Frame();
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_GT(std::hypot(tank.Pos.x - sx, tank.Pos.z - sz), 9.0f) << "the tank did not climb";
    GImage climbed;
    Shoot("gameview_units_tank_on_slope", climbed);

    // The tilt: the body's forward axis (its node's y axis) climbs with
    // the ground it faces, by about the slope's angle.
    GIModel& model = *tank.GetModel();
    GVector3 origin, forward;
    model.GetNodePositionAndAxis(model.FindNode("body"), origin, forward);
    forward.Normalize();
    const float gradient = (world.GetGroundHeight(tank.Pos.x + dx, tank.Pos.z + dz) -
                            world.GetGroundHeight(tank.Pos.x - dx, tank.Pos.z - dz)) * 0.5f;
    ASSERT_GT(gradient, 0.03f) << "the tank stands where the ground is level";
    const float climb = gradient / std::sqrt(1.0f + gradient * gradient);
    EXPECT_GT(forward.x * dx + forward.z * dz, 0.9f) << forward.x << "," << forward.y << "," << forward.z;
    EXPECT_GT(forward.y, 0.5f * climb);
    EXPECT_LT(forward.y, 1.5f * climb);

    // The marks: both belts' lines over the stretch the tank has left.
    int sampled = 0, marked = 0;
    for (float t = 2.0f; t <= 6.0f; t += 0.5f)
        for (const float side : {-0.55f, 0.55f})
        {
            const float x = sx + t * dx + side * dz, z = sz + t * dz - side * dx;
            int px = 0, py = 0;
            if (!OnScreen(*view, x, world.GetGroundHeight(x, z), z, px, py))
                continue;
            ++sampled;
            marked += ChangeAround(bare, climbed, px, py) > 30 ? 1 : 0;
        }
    ASSERT_GE(sampled, 8);
    EXPECT_GE(marked * 4, sampled * 3) << marked << " of " << sampled;
}

// The armoured carrier told to unload: its riflemen get out and stand
// beside it, drawn where the picture of the loaded carrier showed ground.
TEST_F(GameViewUnitsGLTest, TheCarrierUnloadsItsSquadBesideIt)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const float cx = near.x + 8.0f, cz = near.y + 6.0f;
    const int32 carrierIndex = MakeUnit(world, kCarrier, cx, cz);
    ASSERT_GE(carrierIndex, 0);
    GUnit& carrier = *world.GetUnit(carrierIndex);
    std::vector<int32> squad;
    for (int i = 0; i < 4; ++i)
    {
        const int32 rifleman = MakeUnit(world, kRanger, cx - 3.0f, cz - 3.0f);
        ASSERT_GE(rifleman, 0);
        ASSERT_TRUE(carrier.StoreUnit(rifleman));
        squad.push_back(rifleman);
    }
    LookAt(*view, cx, cz - 5.0f);
    GImage loaded;
    Shoot("gameview_units_carrier_loaded", loaded);

    g_GameLogic->CmdSelectUnit(carrierIndex);
    g_GameLogic->CmdOrder(TARGET_TASK_UNLOAD_ALL, false);
    g_GameLogic->CmdDeselectUnit(carrierIndex);
    auto anyInside = [&] {
        for (int32 i : squad)
            if (world.GetUnit(i) == nullptr || world.GetUnit(i)->Stored)
                return true;
        return false;
    };
    for (int i = 0; i < 200 && anyInside(); ++i)
        Frame();
    for (int i = 0; i < 20; ++i)
        Frame();
    ASSERT_FALSE(anyInside()) << "the squad is still aboard";
    GImage unloaded;
    Shoot("gameview_units_carrier_unloaded", unloaded);

    int shown = 0;
    for (int32 i : squad)
    {
        const GUnit& rifleman = *world.GetUnit(i);
        const float away = std::hypot(rifleman.Pos.x - carrier.Pos.x, rifleman.Pos.z - carrier.Pos.z);
        EXPECT_GT(away, 1.0f) << i;
        EXPECT_LT(away, 12.0f) << i;
        int px = 0, py = 0;
        if (OnScreen(*view, rifleman.Pos.x, rifleman.Pos.y + 0.8f, rifleman.Pos.z, px, py) &&
            ChangeAround(loaded, unloaded, px, py) > 60)
            ++shown;
    }
    EXPECT_GE(shown, 3);
}
