// Units as the running game draws them: a soldier killed by a shot falls
// as a ragdoll, the tank leans on a slope and leaves track marks after a
// drive, the armoured carrier unloads its squad beside it, the tank's
// roof plate shows its side's colour, and a soldier's rifle is drawn in
// his hand and, after a weapon change, on his back. Each picture is taken before and
// after and compared at the points that must change. Pictures:
// build/pictures/gameview_units_*.tga.

#include "frontend/GameViewGLFixture.h"

#include <cstring>
#include <filesystem>

#include "engine/scene/Model.h"
#include "game/units/animation/WalkerAnimation.h"
#include "game/units/unit/Gunner.h"
#include "game/world/base/GameVariables.h"
#include "game/units/TwoRiflesUnit.h"

namespace
{
const char* const kTank = "units/QZR - Vehicles/Tank.unit";
const char* const kCarrier = "units/QZR - Vehicles/APC.unit";
const char* const kRanger = "units/QZR - Infantry/Ranger.unit";
const char* const kCrew = "units/QZR - Infantry/Crew.unit";

// Where a point a share of the way from a rifle's grip to its muzzle shows
// in the window: the receiver and magazine lie there, the rifle's widest
// part.
bool RifleOnScreen(GGameViewForm& view, GIModel& rifle, int& sx, int& sy)
{
    const GVector3 grip = rifle.GetNodePosition(0);
    const GVector3 muzzle = rifle.GetNodePosition(rifle.FindNode("gun0m0"));
    const GVector3 at = grip + (muzzle - grip) * 0.3f;
    return OnScreen(view, at.x, at.y, at.z, sx, sy);
}
} // namespace

using GameViewUnitsGLTest = GameViewGLTest;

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

// The tank's roof plate in its side's colour: the colour index of its
// player picks the entry of the game variables' colour table, red and
// green in two pictures; an index outside the table leaves the plate
// uncoloured, the same for either side of the table.
TEST_F(GameViewUnitsGLTest, TheTanksRoofShowsItsSidesColour)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    // The authored table's first entry is red and its third green.
    const GColor* table = GetGameVariables().MultiColors;
    ASSERT_GT(table[0].r, table[0].g + 0.4f);
    ASSERT_GT(table[2].g, table[2].r + 0.4f);
    GPlayer& owner = world.GetPlayer(world.GetLocalPlayer());
    const int32 ownColour = owner.Colour;
    // Made green: the model takes its colour when it is made.
    owner.Colour = 2;
    const int32 index = MakeUnit(world, kTank, near.x + 6.0f, near.y + 4.0f);
    ASSERT_GE(index, 0);
    GUnit& tank = *world.GetUnit(index);
    LookAt(*view, tank.Pos.x, tank.Pos.z - 4.0f);
    GIModel& model = *tank.GetModel();
    const GVector3 turret = model.GetNodePosition(model.FindNode("turret"));
    int px = 0, py = 0;
    ASSERT_TRUE(OnScreen(*view, turret.x, turret.y + 0.5f, turret.z, px, py));

    // Then the side's colour index changes and the owner is set again.
    struct Case
    {
        int32 Colour;
        const char* Picture;
        int Channel; // the one that leads (2 red, 1 green, 0 blue in memory), -1 none
    };
    const Case cases[] = {{2, "gameview_units_tank_side_made_green", 1},
                          {0, "gameview_units_tank_side_red", 2},
                          {2, "gameview_units_tank_side_green", 1},
                          {12, "gameview_units_tank_side_none", -1},
                          {-1, "gameview_units_tank_side_negative", -1}};
    constexpr int kCases = int(sizeof(cases) / sizeof(cases[0]));
    uint8 seen[kCases][3] = {};
    for (int c = 0; c < kCases; ++c)
    {
        SCOPED_TRACE(cases[c].Picture);
        if (c > 0)
        {
            owner.Colour = cases[c].Colour;
            tank.SetPlayer(tank.Player);
            for (int i = 0; i < 3; ++i)
                Frame();
        }
        EXPECT_EQ(tank.Color, cases[c].Colour);
        GImage shot;
        Shoot(cases[c].Picture, shot);
        std::memcpy(seen[c], shot.PixelAddress(px, py), 3);
        for (int other = 0; other < 3 && cases[c].Channel >= 0; ++other)
        {
            if (other != cases[c].Channel)
            {
                EXPECT_GT(int(seen[c][cases[c].Channel]), int(seen[c][other]) + 60)
                    << "channel " << other << " at " << px << "," << py;
            }
        }
    }
    owner.Colour = ownColour;
    tank.SetPlayer(tank.Player);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(std::abs(int(seen[3][ch]) - int(seen[4][ch])), 10) << "both indices outside the table look alike";
    // Uncoloured is neither of the side colours.
    EXPECT_LT(int(seen[3][2]), int(seen[1][2]) - 60);
    EXPECT_LT(int(seen[3][1]), int(seen[2][1]) - 60);
}

// A soldier of ours holds his rifle in his right hand; after a change to a
// second firearm (a test soldier with a second rifle) the first one hangs
// on his back, muzzle down. He faces away from the camera, so his back
// shows (he may lie down meanwhile: then his back is up). Each place is
// compared with the same frame with that rifle hidden, and the back also
// with the picture before the change.
TEST_F(GameViewUnitsGLTest, TheRifleIsDrawnInHandThenOnTheBackAfterAWeaponChange)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    std::filesystem::create_directories(Dir / "units/test");
    WriteWholeFile(Dir / kTwoRiflesUnit, kTwoRiflesUnitText);
    auto* registry = dynamic_cast<GUnitPrototypeRegistry*>(GetUnitPrototypes());
    ASSERT_NE(registry, nullptr);
    registry->LoadPrototype(kTwoRiflesUnit);
    GWorld& world = *GetWorld();
    // Facing north, away from the camera.
    const int32 index = MakeUnit(world, kTwoRiflesUnit, near.x + 6.0f, near.y + 6.0f, 0.0f);
    ASSERT_GE(index, 0);
    GUnit& soldier = *world.GetUnit(index);
    ASSERT_EQ(soldier.GetGunners().GetCount(), 3);
    LookAt(*view, soldier.Pos.x, soldier.Pos.z - 4.0f);
    GIModel& rifle = *soldier.GetGunners()[0]->GetModel();

    // The rifle and the same frame without it, in hand.
    int hx = 0, hy = 0;
    ASSERT_TRUE(RifleOnScreen(*view, rifle, hx, hy));
    GImage inHand, handEmpty;
    Shoot("gameview_units_rifle_in_hand", inHand);
    rifle.SetVisible(false);
    Shoot("gameview_units_rifle_in_hand_hidden", handEmpty);
    rifle.SetVisible(true);
    EXPECT_GT(ChangeAround(inHand, handEmpty, hx, hy), 60) << "no rifle in hand at " << hx << "," << hy;

    // The picture is taken in the frame the rifles change places: the
    // soldier's standing order may take his main weapon back later.
    GModel& body = *dynamic_cast<GModel*>(soldier.GetModel());
    const GAttachable& hung = *dynamic_cast<GModel*>(&rifle);
    soldier.StartGunnerChange(2, 1, false);
    for (int i = 0; i < 60 && !(hung.GetParent() == &body && hung.GetNode() == body.FindNode("holster")); ++i)
        StepUndrawn();
    ASSERT_EQ(hung.GetParent(), &body);
    ASSERT_EQ(hung.GetNode(), body.FindNode("holster"));
    GImage onBack, backEmpty;
    Shoot("gameview_units_rifle_on_back", onBack);
    // Where the drawn frame placed it.
    const GVector3 grip = rifle.GetNodePosition(0);
    const GVector3 muzzle = rifle.GetNodePosition(rifle.FindNode("gun0m0"));
    // Hung by its grip at the holster, muzzle toward his feet, whether he
    // stands or lies.
    const GVector3 holster = body.GetNodePosition(body.FindNode("holster"));
    EXPECT_LT((grip - holster).Length(), 0.01f);
    GVector3 up = body.GetNodePosition(body.FindNode("scalp")) - body.GetNodePosition(body.FindNode("pelvis"));
    up.Normalize();
    const GVector3 along = muzzle - grip;
    EXPECT_LT(along.x * up.x + along.y * up.y + along.z * up.z, -0.3f) << "muzzle down";
    int bx = 0, by = 0;
    ASSERT_TRUE(RifleOnScreen(*view, rifle, bx, by));
    rifle.SetVisible(false);
    Shoot("gameview_units_rifle_on_back_hidden", backEmpty);
    rifle.SetVisible(true);
    EXPECT_GT(ChangeAround(onBack, backEmpty, bx, by), 60) << "no rifle on the back at " << bx << "," << by;
    EXPECT_GT(ChangeAround(inHand, onBack, bx, by), 60) << "the back looked the same before the change";
    // Nothing of him shows through the rifle in his side's colour, the way
    // the parts of him a wall hides are drawn.
    for (const GImage* shot : {&inHand, &onBack})
        EXPECT_EQ(HueAround(*shot, bx, by, 8, kGreen, 120), 0) << "his outline shows through the rifle";
}

