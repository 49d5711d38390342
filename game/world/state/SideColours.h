#pragma once
// The side colours: entry i of the game variables' MultiColors is the
// colour of colour index i wherever a side is shown in colour (unit
// models, the minimap, the multiplayer slots). Presentation only: no
// logic-frame state reads them.

#include "core/math/Color.h"
#include "platform/Types.h"

class GIModel;

// False (colour untouched) for an index outside the table.
bool FindSideColour(int32 index, GColor& colour);
// Packed 0xAARRGGBB; white for an index outside the table.
uint32 PackedSideColour(int32 index);
// Gives the model the colour of its side's entry; an index outside the
// table leaves the model without one.
void ApplySideColour(GIModel& model, int32 index);
