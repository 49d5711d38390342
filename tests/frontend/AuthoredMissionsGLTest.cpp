// The campaign's maps as a player opens them: the camera starts over the
// player's squad, every soldier of it on screen above the HUD (picture
// build/pictures/missions_<map>_opening.tga).

#include <string>

#include "frontend/GameViewGLFixture.h"

namespace
{
// The parameter is the path of the map to open.
class AuthoredMissionsGLTest : public GameViewGLTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(AuthoredMissionsGLTest, TheMapOpensWithTheSquadOnScreen)
{
    GGameViewForm* view = StartOnMap(GetParam());
    ASSERT_NE(view, nullptr);
    GImage shot;
    // Turns the path into a picture name without spaces: "maps/campaign/01 Landing.map" gives
    // "01_Landing".
    std::string name = std::filesystem::path(GetParam()).stem().string();
    for (char& c : name)
        c = c == ' ' ? '_' : c;
    Shoot(("missions_" + name + "_opening").c_str(), shot);
    GWorld& world = *GetWorld();
    int soldiers = 0;
    // The heap can have gaps, so the walk asks for the next used index, starting before 0 and
    // ending on a negative one.
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player != world.GetLocalPlayer() || !unit.GetPrototype()->IsInfantry() || unit.Hidden)
            continue;
        ++soldiers;
        int sx = 0, sy = 0;
        // EXPECT rather than ASSERT, so one run reports every soldier out of view.
        EXPECT_TRUE(OnScreen(*view, unit.Pos.x, unit.Pos.y, unit.Pos.z, sx, sy))
            << unit.GetPrototype()->FileName.CStr() << " at " << unit.Pos.x << ", " << unit.Pos.z << " shows at " << sx
            << ", " << sy;
    }
    // Without this count a map with no matching soldiers would pass, as the loop would check
    // nothing.
    EXPECT_GE(soldiers, 4);
}

INSTANTIATE_TEST_SUITE_P(Campaign, AuthoredMissionsGLTest,
                         ::testing::Values("maps/campaign/01 Landing.map", "maps/campaign/02 River Crossing.map"));
} // namespace
