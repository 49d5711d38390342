#pragma once
// The records of the minimap's dynamic content that the game logic keeps:
// targets (objective markers and players' signals), attack blinks, tile
// marks and the kept sprites of building icons.

#include "core/math/Vector.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/terrain/SurfaceFeatureTypes.h"
#include "platform/Types.h"

class GIModel;
class GImage;

struct GMinimapTarget
{
    // World point (x, z).
    float X = 0.0f, Y = 0.0f;
    // The turned minimap position the drawing wrote last (the widget's
    // tooltip reads it).
    float TurnedX = 0.0f, TurnedY = 0.0f;
    uint32 Frame = 0;
    // Objective index, or the signalling player.
    int32 Owner = -1;
    // Target index within the objective, or the logic frame of the signal.
    int32 Key = -1;
    GDynamicDecalHandle Decal;
    GIModel* Model = nullptr;
    uint8 Secondary = 0;
    GBaseString<GWChar> Label;
    // A player's signal (Key is then its logic frame).
    uint8 Signal = 0;
};
G_RELOCATABLE(GMinimapTarget)
G_TYPE_NAME(GMinimapTarget, "struct GMinimapTarget")

struct GMinimapAnimatedPoint
{
    float X = 0.0f, Y = 0.0f;
    uint32 Frame = 0;
    // Microseconds of the high-resolution clock.
    int64 Start = 0;
};
G_RELOCATABLE(GMinimapAnimatedPoint)
G_TYPE_NAME(GMinimapAnimatedPoint, "struct GMinimapAnimatedPoint")

// A line across one tile: from (16 tx, 16 tz + 16) to (16 tx + 16, 16 tz).
struct GMinimapPatrcelBlink
{
    float X1 = 0.0f, Z1 = 0.0f, X2 = 0.0f, Z2 = 0.0f;
};
G_RELOCATABLE(GMinimapPatrcelBlink)
G_TYPE_NAME(GMinimapPatrcelBlink, "struct GMinimapPatrcelBlink")

// The icon of a flag or landing building, kept while the building has one.
struct GMinimapSprite
{
    int32 Unit = -1;
    uint32 Frame = 0;
    // Marked by each drawing; an unmarked sprite goes.
    uint8 Used = 0;
};
G_RELOCATABLE(GMinimapSprite)
G_TYPE_NAME(GMinimapSprite, "struct GMinimapSprite")

// A square A8R8G8B8 picture masked to its inscribed circle: outside
// transparent black, inside opaque.
void MaskMinimapPicture(GImage& image);
// Every colour channel halved, alpha kept; out has the source's size.
void DarkenMinimapPicture(const GImage& source, GImage& out);
