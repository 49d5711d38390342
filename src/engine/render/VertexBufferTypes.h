#pragma once
// The records behind the engine's vertex-buffer, index-buffer and
// vertex-format handles (kinds 6, 7 and 8). Plain data: the engine owns the
// device objects they name.

#include "core/templates/TypeName.h"
#include "platform/DeviceTypes.h"

struct GVertexBuffer
{
    Platform::GBufferHandle Buffer; // 0 for the dynamic buffer's placeholder
    uint32 Format;                  // vertex-format handle
    uint32 Stride;                  // bytes, from the format
    uint32 NumVertices;
    uint8 Locked;
};

struct GIndexBuffer
{
    Platform::GBufferHandle Buffer;
    uint32 NumIndices; // 16-bit indices
    uint8 Locked;
};

struct GVertexFormat
{
    uint32 Fvf;                              // 0: the declaration is used
    Platform::GDeclarationHandle Declaration; // 0 when the FVF is used
    uint32 Stride;                           // 0 for multi-stream layouts
};

G_TYPE_NAME(GVertexBuffer, "struct GVertexBuffer")
G_TYPE_NAME(GIndexBuffer, "struct GIndexBuffer")
G_TYPE_NAME(GVertexFormat, "struct GVertexFormat")
