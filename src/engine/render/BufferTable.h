#pragma once
// The buffer domain: vertex and index buffers and vertex formats by handle,
// the two dynamic rings, and what streams 0-2 and the index source are bound
// to. Owned by the engine.

#include "core/dstruct/Handle.h"
#include "engine/render/VertexBufferTypes.h"
#include "platform/Device.h"

struct GBufferTable
{
    GHandleHeap<GVertexBuffer, GHandleKind::VertexBuffer> VertexBuffers;
    GHandleHeap<GIndexBuffer, GHandleKind::IndexBuffer> IndexBuffers;
    GHandleHeap<GVertexFormat, GHandleKind::VertexFormat> VertexFormats;

    Platform::GBufferHandle DynamicVB = 0;
    uint32 DynamicVBHandle = 0;
    uint32 DynamicVBFormat = 0; // format of the current (or last) lock
    uint32 DynamicVBOffset = 0; // bytes
    uint8 DynamicVBLocked = 0;
    Platform::GBufferHandle DynamicIB = 0;
    uint32 DynamicIBOffset = 0; // indices
    uint8 DynamicIBLocked = 0;

    static constexpr int StreamCount = 3;
    uint32 StreamHandle[StreamCount] = {};
    uint32 StreamOffset[StreamCount] = {};
    // The bound index-buffer handle; IndexUnknown after a bind behind the
    // cache, so the next SetIndexSource binds whatever it is given.
    static constexpr uint32 IndexUnknown = 0xFFFFFFFFu;
    uint32 IndexHandle = 0;
};
