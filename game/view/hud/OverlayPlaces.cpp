/*
 * Projects a raised point of a unit through the supplied callable and lets the view rules turn the
 * result into a square, or report that there is none.
 */
#include "game/view/hud/OverlayPlaces.h"

#include <utility>

#include "game/units/unit/Unit.h"

// Whatever the callable captures by reference must outlive this object, because every query calls
// it.
GViewOverlayPlaces::GViewOverlayPlaces(GProject project, const GameViewRules::GRectI& viewport, float toViewX,
                                       float toViewY)
    : Project(std::move(project)), Viewport(viewport), ToViewX(toViewX), ToViewY(toViewY)
{
}

bool GViewOverlayPlaces::GetUnitScreenPlace(const GUnit& unit, GOverlayPlace& place)
{
    const float radius = unit.GetCollisionRadius();
    float x = 0.0f, y = 0.0f, scale = 0.0f;
    Project(GVector3(unit.Pos.x, unit.Pos.y + radius, unit.Pos.z), x, y, scale);
    GameViewRules::GOverlaySquare square;
    // place is written only past this test, so a false result leaves the caller's value untouched.
    if (!GameViewRules::PlaceOverlaySquare(x, y, scale, radius, Viewport, ToViewX, ToViewY, square))
        return false;
    place.Rect = GFrameRect{square.Rect.X, square.Rect.Y, square.Rect.Width, square.Rect.Height};
    place.Scale = square.Scale;
    return true;
}
