// The game view's overlay placement: the square the status overlay of a
// unit is drawn over, from the viewport's projection of the point one
// collision radius above the unit's feet.

#include <gtest/gtest.h>

#include <vector>

#include "../units/CombatTestSupport.h"
#include "game/units/unit/Unit.h"
#include "game/view/hud/OverlayPlaces.h"

namespace
{
using OverlayPlacesTest = CombatTest;

TEST_F(OverlayPlacesTest, TheUnitsSquareComesFromTheProjectionAboveItsFeet)
{
    GUnit& unit = Create("units/Rifleman.unit", 40.0f, 20.0f, 0);
    unit.SetCollisionRadius(2.0f);
    const float feet = unit.Pos.y;
    struct Case
    {
        const char* What;
        float X, Y, Scale;
        bool Placed;
        GFrameRect Rect;
        float PlaceScale;
    };
    // A 1024 x 631 viewport shown at half size in the layout.
    const Case cases[] = {
        {"on screen", 500.0f, 300.0f, 10.0f, true, GFrameRect{240, 140, 20, 20}, 5.0f},
        {"partly on screen", -15.0f, 300.0f, 10.0f, true, GFrameRect{-18, 140, 20, 20}, 5.0f},
        {"beyond the right edge", 1045.0f, 300.0f, 10.0f, false, GFrameRect{}, 0.0f},
        {"behind the camera", 500.0f, 300.0f, -1.0f, false, GFrameRect{}, 0.0f},
    };
    for (const Case& c : cases)
    {
        std::vector<GVector3> asked;
        GViewOverlayPlaces places(
            [&](const GVector3& point, float& x, float& y, float& scale)
            {
                asked.push_back(point);
                x = c.X;
                y = c.Y;
                scale = c.Scale;
            },
            GameViewRules::GRectI{0, 0, 1024, 631}, 0.5f, 0.5f);
        GOverlayPlace place;
        EXPECT_EQ(places.GetUnitScreenPlace(unit, place), c.Placed) << c.What;
        ASSERT_EQ(asked.size(), 1u) << c.What;
        EXPECT_FLOAT_EQ(asked[0].x, 40.0f) << c.What;
        EXPECT_FLOAT_EQ(asked[0].y, feet + 2.0f) << c.What;
        EXPECT_FLOAT_EQ(asked[0].z, 20.0f) << c.What;
        if (!c.Placed)
            continue;
        EXPECT_EQ(place.Rect.X, c.Rect.X) << c.What;
        EXPECT_EQ(place.Rect.Y, c.Rect.Y) << c.What;
        EXPECT_EQ(place.Rect.Width, c.Rect.Width) << c.What;
        EXPECT_EQ(place.Rect.Height, c.Rect.Height) << c.What;
        EXPECT_FLOAT_EQ(place.Scale, c.PlaceScale) << c.What;
    }
}
} // namespace
