#pragma once
// Position, packed A8R8G8B8 colour, one texture coordinate pair: 24 bytes,
// the layout of the engine's FormatPDT (lake surfaces, wires, overlays).

#include "core/math/Vector.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

struct GVertexPDT
{
    GVector3 Position;
    uint32 Color;
    float U, V;
};
static_assert(sizeof(GVertexPDT) == 24);
G_RELOCATABLE(GVertexPDT)
G_TYPE_NAME(GVertexPDT, "struct GVertexPDT")
