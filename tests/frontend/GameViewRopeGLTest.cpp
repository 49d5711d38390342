// A helicopter roping soldiers down as the running game draws it: the
// world's rope hangs from the helicopter's "wire" node to its foot on the
// ground, and the soldiers slide down along it. The picture changes along
// the rope between the helicopter and the ground once it hangs, and not
// beside it. Pictures: build/pictures/gameview_rope_*.tga.

#include "frontend/GameViewGLFixture.h"
#include "frontend/HelicopterGLSupport.h"

#include "game/entities/MapEntities.h"
#include "game/entities/Wires.h"

using GameViewRopeGLTest = GameViewGLTest;

TEST_F(GameViewRopeGLTest, AHelicopterRopingSoldiersDownDrawsItsRope)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const float hx = near.x + 8.0f, hz = near.y + 8.0f;
    // The helicopter faces east: its door and the rope are on its south.
    GVehicleUnit* made = MakeHoveringHelicopter(world, hx, hz, 3);
    ASSERT_NE(made, nullptr);
    GVehicleUnit& heli = *made;
    LookAt(*view, hx, hz - 4.0f);
    ASSERT_TRUE(heli.InTheAir);
    GImage before;
    Shoot("gameview_rope_before", before);

    heli.DeliveringInfantry = true;
    heli.UnloadAll(true);
    ASSERT_TRUE(heli.PassengersDescend);
    for (int i = 0; i < 4; ++i)
        Frame();
    const GWires& wires = world.GetMapEntities().Wires;
    ASSERT_TRUE(wires.DWires.IsValidIndex(heli.DescendDWireIdx));
    GImage hanging;
    Shoot("gameview_rope", hanging);

    // Along the rope from a quarter to three quarters of its length the
    // picture changed (the helicopter's own body lies above that); a unit
    // to its side, over the same ground, it did not.
    const GArray<GVector3>& chain = wires.DWires[heli.DescendDWireIdx].Points;
    ASSERT_GE(chain.GetCount(), 4);
    const int last = chain.GetCount() - 1;
    int changed = 0;
    for (int i = last / 4; i <= last * 3 / 4; ++i)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(OnScreen(*view, chain[i].x, chain[i].y, chain[i].z, x, y)) << i;
        const int change = ChangeAround(before, hanging, x, y);
        changed += change > 40 ? 1 : 0;
        int sx = 0, sy = 0;
        ASSERT_TRUE(OnScreen(*view, chain[i].x + 2.0f, chain[i].y, chain[i].z, sx, sy)) << i;
        EXPECT_LT(Difference(before, hanging, sx, sy), 40) << "beside the rope at " << sx << "," << sy;
    }
    EXPECT_GE(changed, (last * 3 / 4 - last / 4 + 1) * 3 / 4) << "the rope drawn along its length";
    // The rope is dark: at its middle the picture is darker than before.
    int mx = 0, my = 0;
    const GVector3& middle = chain[last / 2];
    ASSERT_TRUE(OnScreen(*view, middle.x, middle.y, middle.z, mx, my));
    int darkest = 255 * 3;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const uint8* p = hanging.PixelAddress(mx + dx, my + dy);
            darkest = std::min(darkest, p[0] + p[1] + p[2]);
        }
    const uint8* was = before.PixelAddress(mx, my);
    EXPECT_LT(darkest, was[0] + was[1] + was[2] - 60) << "the rope at " << mx << "," << my;

    // The last one down takes the rope away: the scene draws it no more.
    // The wait checks the world's state alone, so nothing is drawn meanwhile.
    for (int i = 0; i < 400 && heli.PassengersDescend; ++i)
        StepUndrawn();
    EXPECT_FALSE(heli.PassengersDescend);
    EXPECT_EQ(heli.DescendDWireIdx, -1);
    EXPECT_EQ(wires.DWires.GetUsedCount(), 0);
}
