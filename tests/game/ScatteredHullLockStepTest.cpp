// Our ground vehicles' models carry collision hulls, and a scattered direct
// shot strikes them through them: every authored ground vehicle's model
// (and its wreck's) has a "*collision" hull whose bounds are its visible
// parts' bounds within a tolerance; and on the authored skirmish map a
// rifle whose shots scatter, ordered to fire at ground points by our tank
// or a truck, strikes the vehicle with the shots whose lines cross its
// hull and not with those that pass beside it, though they fall within
// reach of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/model/PModel.h"
#include "engine/scene/Model.h"
#include "game/logic/frame/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Gunner.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "AuthoredMapTestSupport.h"
#include "tools/mapcontent/MapContent.h"

namespace
{
// How far, in world units, a hull's bounds may lie from its visible parts'
// bounds on any side: a thin gun barrel may reach past the hull.
constexpr float kHullTolerance = 0.25f;

// A node's frame in the model: its own local frame, then its parents'.
GMatrix3 ModelFrame(const GPModel& model, int32 node)
{
    GMatrix3 frame = model.Nodes[node].Local;
    for (int32 p = model.Nodes[node].Parent; p >= 0; p = model.Nodes[p].Parent)
    {
        GMatrix3 next;
        frame.Multiply(next, model.Nodes[p].Local);
        frame = next;
    }
    return frame;
}

void ExtendByBox(GBox3& bounds, const GBox3& box, const GMatrix3& frame)
{
    for (int corner = 0; corner < 8; ++corner)
    {
        const GVector3 p(corner & 4 ? box.x1 : box.x0, corner & 2 ? box.y1 : box.y0, corner & 1 ? box.z1 : box.z0);
        const GVector3 q = frame.TransformPoint(p);
        bounds.x0 = std::min(bounds.x0, q.x);
        bounds.x1 = std::max(bounds.x1, q.x);
        bounds.y0 = std::min(bounds.y0, q.y);
        bounds.y1 = std::max(bounds.y1, q.y);
        bounds.z0 = std::min(bounds.z0, q.z);
        bounds.z1 = std::max(bounds.z1, q.z);
    }
}

class ScatteredHullLockStepTest : public AuthoredMapTest
{
protected:
    // The infantry rifle with its shots scattered over spread (a direct
    // weapon that hits what lies on its scattered line), armour-piercing so
    // every hit on a vehicle costs it hit points, without the hand
    // grenades: "units/Test/Scatter Rifle.unit" in the scratch folder.
    void WriteScatterRifle(float spread)
    {
        std::ifstream in(std::string(TESS_SOURCE_DIR) + "/data/units/QZR - Infantry/Infantry.unit");
        std::stringstream text;
        text << in.rdbuf();
        std::string unit = text.str();
        auto replace = [&unit](const std::string& from, const std::string& to)
        {
            const size_t at = unit.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            unit.replace(at, from.size(), to);
        };
        replace("Gunners = 2", "Gunners = 1");
        replace("WEAPONTYPE_BULLET", "WEAPONTYPE_AP");
        replace("bool DirectDamage = true;", "bool DirectDamage = true;\n\t\t\t\tbool SpreadDirectDamage = true;");
        replace("float_m ShotSpread = 0.5;", "float_m ShotSpread = " + std::to_string(spread) + ";");
        replace("int Ammo = 30;", "int Ammo = 1000;");
        // The second gunner, the grenades, goes.
        const size_t grenades = unit.find("\t\t\t},\n\t\t\t{\n\t\t\t\tfloat_m GunnerHeight = 1.6;");
        ASSERT_NE(grenades, std::string::npos);
        const size_t end = unit.find("\t\t\t}\n\t\t};", grenades + 4);
        ASSERT_NE(end, std::string::npos);
        unit.erase(grenades + 4, end + 5 - (grenades + 4));
        std::filesystem::create_directories(Dir / "units/Test");
        std::ofstream(Dir / "units/Test/Scatter Rifle.unit") << unit;
    }

    struct Shots
    {
        int Fired = 0;
        int Hit = 0;
    };

    // Player 0's tank, or a truck made beside it, is the vehicle; the rifle
    // stands 20 west of it and is ordered to attack the ground point
    // sideways north of the vehicle; each logic frame where the rifle
    // spent a round is a shot, and one where the vehicle lost hit points a
    // hit.
    void Play(Shots& out, bool truck, float spread, float sideways)
    {
        ASSERT_NO_FATAL_FAILURE(WriteScatterRifle(spread));
        const auto units = UseAuthoredUnits();
        ASSERT_TRUE(LoadFromData(MapContent::kSkirmishMap)) << Log();
        GWorld& world = World();
        int32 soldier = -1, vehicle = -1;
        FindPlayersSoldierAndTank(world, soldier, vehicle);
        ASSERT_GE(vehicle, 0);
        if (truck)
        {
            const GPoint3 tank = world.GetUnit(vehicle)->Pos;
            const GPoint3 at(tank.x, 0.0f, tank.z - 12.0f);
            vehicle = world.CreateUnitForPlayer(0, "units/QZR - Vehicles/Truck.unit", at, 0.0f, 1.0f, -1, "");
            ASSERT_GE(vehicle, 0);
        }
        GUnit& target = *world.GetUnit(vehicle);
        ASSERT_NE(target.GetModel(), nullptr);
        ASSERT_TRUE(target.GetModel()->HasCollisionHull()) << target.GetPrototype()->FileName.CStr();
        const GPoint3 place(target.Pos.x - 20.0f, 0.0f, target.Pos.z);
        ASSERT_LT(world.GetWaterHeight(place.x, place.z), world.GetGroundHeight(place.x, place.z)) << "on land";
        const int32 rifle = world.CreateUnitForPlayer(0, "units/Test/Scatter Rifle.unit", place, 0.0f, 1.0f, -1, "");
        ASSERT_GE(rifle, 0);
        GUnit& shooter = *world.GetUnit(rifle);
        ASSERT_EQ(shooter.GetGunners().GetCount(), 1);
        ASSERT_TRUE(shooter.GetGunners()[0]->GetPrototype()->SpreadDirectDamage);

        std::unique_ptr<GGameLogic> logic;
        std::unique_ptr<GMission> mission;
        ASSERT_NO_FATAL_FAILURE(StartLogicAndMission(world, logic, mission));
        auto* order = new GTarget(TARGET_TASK_ATTACK);
        order->SetGroundPoint(world, GPoint2(target.Pos.x, target.Pos.z + sideways));
        shooter.AssignTarget(order, false);
        order->Release();

        const GPoint3 standing = target.Pos;
        for (int frame = 0; frame < 400; ++frame)
        {
            const float ammo = shooter.GetGunners()[0]->Ammo;
            const float hp = target.HP;
            logic->Update(2 * GGameLogic::kStepMicroseconds);
            ASSERT_EQ(world.GetUnit(rifle), &shooter);
            ASSERT_EQ(world.GetUnit(vehicle), &target);
            out.Fired += shooter.GetGunners()[0]->Ammo < ammo ? 1 : 0;
            out.Hit += target.HP < hp ? 1 : 0;
        }
        EXPECT_EQ(target.Pos.x, standing.x) << "the vehicle stood";
        EXPECT_EQ(target.Pos.z, standing.z) << "the vehicle stood";
    }
};
} // namespace

// Every ground vehicle the game's units use, and its wreck, has a hull
// shaped to what is drawn of it; a new model without one fails here.
TEST_F(ScatteredHullLockStepTest, EveryAuthoredGroundVehicleHasAHullAroundItsVisibleParts)
{
    const auto units = UseAuthoredUnits();
    int models = 0;
    for (int i = 0; i < units->Registry.GetCount(); ++i)
    {
        const GPUnit* listed = units->Registry.GetPrototype(i);
        if (!listed->IsMobileVehicle() || listed->IsAircraft() || listed->IsBoat())
            continue;
        GPUnit* unit = units->Registry.GetPUnit(listed->FileName.CStr(), true, true);
        ASSERT_NE(unit, nullptr);
        for (uint32 handle : {unit->ModelHandle, unit->WreckModelHandle})
        {
            if (handle == 0)
                continue;
            SCOPED_TRACE(std::string(unit->FileName.CStr()) + (handle == unit->WreckModelHandle ? " (wreck)" : ""));
            const GPModel* model = Engine->GetModelPrototype(handle);
            ASSERT_NE(model, nullptr);
            ++models;
            ASSERT_GE(model->CollisionNode, 0) << "no \"*collision\" hull";
            const GPNodeProp& hullNode = model->Nodes[model->CollisionNode];
            ASSERT_NE(hullNode.BSP, nullptr);
            GBox3 hull, visible;
            ExtendByBox(hull, hullNode.BSP->GetBox(), ModelFrame(*model, model->CollisionNode));
            for (int32 n = 0; n < model->Nodes.GetCount(); ++n)
            {
                const GPNodeProp& node = model->Nodes[n];
                // Hulls and markers are not drawn; a morpher is a mode's
                // extra (a folded rack, a net), not the body.
                const char* name = node.Name.CStr();
                if (node.Groups.IsEmpty() || name[0] == '*' || std::strncmp(name, "morpher", 7) == 0)
                    continue;
                ExtendByBox(visible, node.Bounds, ModelFrame(*model, n));
            }
            ASSERT_LE(visible.x0, visible.x1) << "nothing drawn";
            const float tolerance = kHullTolerance / model->Scale;
            const float hullSides[6] = {hull.x0, hull.x1, hull.y0, hull.y1, hull.z0, hull.z1};
            const float visibleSides[6] = {visible.x0, visible.x1, visible.y0, visible.y1, visible.z0, visible.z1};
            for (int side = 0; side < 6; ++side)
                EXPECT_NEAR(hullSides[side], visibleSides[side], tolerance) << "side " << side;
        }
    }
    // The tank and its wreck, the carrier, both trucks and the field gun.
    EXPECT_GE(models, 6);
}

// The rifle stands 20 west of the vehicle; its scattered hit points fall
// within 10 of the vehicle in every case.
TEST_F(ScatteredHullLockStepTest, ScatteredShotsStrikeAVehicleWhereTheyCrossItsHull)
{
    enum class Expect
    {
        Every,
        None,
        Some
    };
    struct Case
    {
        const char* What;
        bool Truck;
        float Spread, Sideways;
        Expect Hits;
    };
    // The hit points scatter over a disc of the spread about the aim on the
    // ground; the hulls are at least 1.8 wide and at most 4.3 long, so a
    // line from the rifle's muzzle down to a point within 0.6 of the middle
    // crosses the hull, and one to a point more than 3.4 to the side passes
    // it.
    const Case cases[] = {
        {"tank, aimed at its middle", false, 0.6f, 0.0f, Expect::Every},
        {"tank, aimed 4 beside it", false, 0.6f, 4.0f, Expect::None},
        {"tank, scattered over it and around it", false, 4.0f, 0.0f, Expect::Some},
        {"truck, aimed at its middle", true, 0.6f, 0.0f, Expect::Every},
        {"truck, aimed 4 beside it", true, 0.6f, 4.0f, Expect::None},
        {"truck, scattered over it and around it", true, 4.0f, 0.0f, Expect::Some},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.What);
        Renew();
        Shots shots;
        ASSERT_NO_FATAL_FAILURE(Play(shots, c.Truck, c.Spread, c.Sideways));
        ASSERT_GE(shots.Fired, 10) << "the rifle fired";
        switch (c.Hits)
        {
        case Expect::Every:
            EXPECT_EQ(shots.Hit, shots.Fired);
            break;
        case Expect::None:
            EXPECT_EQ(shots.Hit, 0);
            break;
        case Expect::Some:
            EXPECT_GT(shots.Hit, 0);
            EXPECT_LT(shots.Hit, shots.Fired);
            break;
        }
    }
}
