#pragma once
// Where the game view shows a unit's status overlay this frame: the square
// around the screen point one collision radius above the unit's feet, as
// the scene viewport projects it, in the layout's units. The view makes
// one per drawn frame and hands it to the overlay's refresh.

#include <functional>

#include "core/math/Vector.h"
#include "game/units/animation/StatusOverlay.h"
#include "game/view/mission/GameViewRules.h"

class GViewOverlayPlaces : public GIUnitOverlayPlaces
{
public:
    // The viewport's projection of a world point: render-target pixels and
    // pixels per world unit there (at or below 0 behind the camera).
    using GProject = std::function<void(const GVector3& point, float& x, float& y, float& scale)>;

    // viewport in render-target pixels; toView turns pixels into layout units.
    GViewOverlayPlaces(GProject project, const GameViewRules::GRectI& viewport, float toViewX, float toViewY);
    bool GetUnitScreenPlace(const GUnit& unit, GOverlayPlace& place) override;

private:
    GProject Project;
    GameViewRules::GRectI Viewport;
    float ToViewX;
    float ToViewY;
};
