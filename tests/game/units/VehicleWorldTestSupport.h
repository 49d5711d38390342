#pragma once
// A world over the project's data and authored units for vehicle tests:
// a map whose ground is a plane, units made by prototype name, their
// vehicle controllers and model nodes, one frame of every unit, and a
// stance change run to its end.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AuthoredUnitsWorld.h"
#include "CombatTestSupport.h"
#include "DriverTestSupport.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "engine/scene/Model.h"
#include "game/units/unit/Unit.h"
#include "game/units/animation/VehicleAnimation.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/RouteServices.h"

namespace VehicleWorld
{
using GMath::kPi;
const char* const kTank = "units/QZR - Vehicles/Tank.unit";
const char* const kCrew = "units/QZR - Infantry/Crew.unit";
const char* const kFieldGun = "units/QZR - Vehicles/Field Gun.unit";

class FrameLogic : public GIUnitLogic
{
public:
    bool HasGameLogic() override { return true; }
    uint32 GetFrame() override { return Frame; }
    bool IsPointInSmoke(const GVector3&) override { return false; }
    // Commands 15 and 16 as this machine would send them.
    void SendWreckPhaseDone(int32 phase, int32 unitIdx, const GVector3& point) override
    {
        WreckPhasesSent.push_back({phase, unitIdx, point});
    }
    struct WreckPhaseSent
    {
        int32 Phase;
        int32 Unit;
        GVector3 Point;
    };
    uint32 Frame = 1000;
    std::vector<WreckPhaseSent> WreckPhasesSent;
};

// Stance transitions frame by frame until done; the frames they took.
inline int RunStanceChange(GUnit& unit, std::vector<float>* mountAngles = nullptr)
{
    const GUnitStateProperties& states = unit.UnitStateProperties;
    for (int frame = 1; frame <= 400; ++frame)
    {
        unit.RefreshStateChange();
        if (mountAngles != nullptr)
            mountAngles->push_back(states.GunMountAngle);
        if (!states.StateChanging && !states.StartStateChanging)
            return frame;
    }
    ADD_FAILURE() << "stuck in phase " << states.StateChangePhase << " with the mount at " << states.GunMountAngle
                  << " and the bearers at " << states.BearerHeight;
    return -1;
}
} // namespace VehicleWorld

class VehicleWorldTest : public AuthoredUnitsWorldTest<VehicleWorld::FrameLogic>
{
protected:
    void Started() override
    {
        AuthoredUnitsWorldTest<VehicleWorld::FrameLogic>::Started();
        SetRouteServices(&Routes);
        FreshWorld(0.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        SetCombatLogic(nullptr);
        SetRouteServices(nullptr);
        Made.reset();
        Combat.reset();
        AuthoredUnitsWorldTest<VehicleWorld::FrameLogic>::TearDown();
    }

    // A 128 x 128 map whose ground is the plane base + gx x + gz z.
    GWorld& FreshWorld(float base, float gx, float gz)
    {
        Made.reset();
        GWorld& world = WorldWithMap(128, 128);
        GField<float>& ground = world.GroundHeights;
        for (int iz = 0; iz < ground.GetHeight(); ++iz)
            for (int ix = 0; ix < ground.GetWidth(); ++ix)
                ground(ix, iz) = base + gx * float(ix) * 0.5f + gz * float(iz) * 0.5f;
        Combat = std::make_unique<FakeCombatLogic>(world);
        SetCombatLogic(Combat.get());
        return world;
    }

    // A save and load in the middle of a run: the units saved, the world made
    // afresh on the given ground (prepare sets up what lives outside the
    // units), the units read back with the generator where it stood.
    GWorld& SaveAndReloadUnits(float base, float gx, float gz, const std::function<void()>& prepare = {})
    {
        GStreamBuffer saved;
        World().SaveUnits(saved);
        const int32 seed = World().GetRandomSeed();
        GWorld& loaded = FreshWorld(base, gx, gz);
        if (prepare)
            prepare();
        loaded.SetRandomSeed(seed);
        saved.Seek(0, 0);
        EXPECT_EQ(loaded.LoadUnits(saved).GetCount(), 0) << "units dropped by the load";
        return loaded;
    }

    GUnit& Make(const char* name, float x, float z, float dir = 0.0f, int32 player = 0)
    {
        const int32 index = World().CreateUnitForPlayer(player, name, GPoint3(x, 0.0f, z), dir, 1.0f, -1, "");
        GUnit* unit = World().GetUnit(index);
        EXPECT_NE(unit, nullptr) << name;
        return *unit;
    }
    static GVehicleAnimation& Animation(GUnit& unit)
    {
        auto* animation = dynamic_cast<GVehicleAnimation*>(unit.GetAnimation());
        EXPECT_NE(animation, nullptr);
        return *animation;
    }
    static GVector3 Node(GUnit& unit, const char* name)
    {
        GIModel* model = unit.GetModel();
        const int32 node = model != nullptr ? model->FindNode(name) : -1;
        EXPECT_GE(node, 0) << name;
        return node >= 0 ? model->GetNodePosition(node) : GVector3(0.0f, 0.0f, 0.0f);
    }
    void Step()
    {
        World().RefreshUnits(int32(Logic.Frame));
        ++Logic.Frame;
    }

    std::unique_ptr<FakeCombatLogic> Combat;
    FakeRouteServices Routes{Logic};
};

