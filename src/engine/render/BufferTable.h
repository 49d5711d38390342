#pragma once
// The buffer domain: vertex and index buffers and vertex formats by handle,
// the two dynamic rings, what streams 0-2 and the index source are bound to,
// and the draw calls outside the render-block queue. Owned by the engine,
// which answers its buffer operations through it.
//
// Every misuse (invalid handle, double lock, unlock without lock, a locked
// buffer bound or advanced, a ring too small) and every failed device call
// stops the program.

#include "core/dstruct/Handle.h"
#include "engine/render/VertexBufferTypes.h"
#include "platform/Device.h"

class GEngine;

class GBufferTable
{
public:
    static constexpr uint32 DynamicVBCapacity = 2097120;
    static constexpr uint32 DynamicIBCapacity = 65535;

    explicit GBufferTable(GEngine& engine) : Engine(engine) {}
    GBufferTable(const GBufferTable&) = delete;
    GBufferTable& operator=(const GBufferTable&) = delete;

    void CreateVertexBuffer(uint32& handle, uint32 format, uint32 numVertices);
    void DestroyVertexBuffer(uint32 handle);
    void* LockVertexBuffer(uint32 handle, uint8 readOnly);
    void UnlockVertexBuffer(uint32 handle);
    uint32 GetVertexBufferNumVertices(uint32 handle);
    uint32 GetVertexBufferSize(uint32 handle);
    uint32 GetVertexBufferFormat(uint32 handle);
    void CreateIndexBuffer(uint32& handle, uint32 numIndices);
    void DestroyIndexBuffer(uint32 handle);
    uint16* LockIndexBuffer(uint32 handle, uint8 readOnly);
    void UnlockIndexBuffer(uint32 handle);
    uint32 GetIndexBufferSize(uint32 handle);

    // elements end with Platform::kDeclarationEnd.
    void CreateVertexFormat(uint32& handle, const Platform::GVertexElement* elements, uint32 stride);
    void CreateVertexFormatFVF(uint32& handle, uint32 fvf, uint32 stride);
    void SetVertexFormat(uint32 handle);
    uint32 GetVertexFormatStride(uint32 handle);

    // Stream 0 (and its format) through the stream cache; streams 1 and 2
    // are unbound. The dynamic buffer's handle binds the ring at its write
    // offset with the format of the last lock.
    void SetVertexSource(uint32 handle, uint32 offset);
    void SetVertexSourcePair(uint32 handle0, uint32 handle1, uint32 offset0, uint32 offset1);
    void SetVertexSourceTriple(uint32 handle0, uint32 handle1, uint32 handle2, uint32 offset0, uint32 offset1,
                               uint32 offset2);
    void UnsetVertexSource();
    void UnsetVertexSource(uint32 handle);
    void SetIndexSource(uint32 handle);
    // For code that binds indices behind the cache's back.
    void UnsetIndexSource();

    // The dynamic rings. Lock, write at most count items, unlock, draw,
    // then advance by what was used.
    void CreateDynamicVB();
    void ReleaseDynamicVB();
    void CreateDynamicIB();
    void ReleaseDynamicIB();
    void* LockDynamicVB(uint32 format, uint32 count);
    void* LockDynamicVBRemaining(uint32 format, uint32 count, uint32& available);
    void UnlockDynamicVB();
    uint32 AdvanceDynamicVB(uint32 count);
    uint16* LockDynamicIB(uint32 count);
    void UnlockDynamicIB();
    uint32 AdvanceDynamicIB(uint32 count);
    uint32 GetDynamicVB() const { return DynamicVBHandle; }
    uint32 GetDynamicVBOffset() const { return DynamicVBOffset; }
    uint32 GetDynamicIBOffset() const { return DynamicIBOffset; }

    // Draws; a primitive count of 0 draws nothing.
    void DrawDynamicVB(uint32 type, uint32 primitiveCount);
    void DrawIndexedDynamicVB(uint32 type, uint32 minIndex, uint32 numVertices, uint32 startIndex,
                              uint32 primitiveCount);
    void DrawDynamicVBIB(uint32 type, uint32 numVertices, uint32 primitiveCount);
    void DrawBoundIndexedPrimitive(uint32 type, uint32 minIndex, uint32 numVertices, uint32 startIndex,
                                   uint32 primitiveCount);
    // Geometry on stream 0 and its indices bound by the caller; one 4x3
    // matrix per instance in the ring, written in the engine's
    // FormatInstanceData.
    void DrawIndexedDynamicInstanceVB(uint32 type, uint32 minIndex, uint32 numVertices, uint32 startIndex,
                                      uint32 primitiveCount, uint32 instanceCount);

    // Unbinds everything, releases the rings and every buffer and format
    // still held (the engine's end: nothing of ours is left on the device).
    void ReleaseAll();

    void CreateStandardVertexFormats();
    // The standard vertex formats, made by the engine's
    // Initialize (CreateStandardVertexFormats), 0 again after ReleaseAll. Stride 0 marks
    // multi-stream layouts that only select a layout.
    uint32 FormatPNT = 0;
    uint32 FormatPNTSkin = 0;
    uint32 FormatPNDT = 0;
    uint32 FormatPT = 0;
    uint32 FormatP = 0;
    uint32 FormatPD = 0;
    uint32 FormatPDT = 0;
    uint32 FormatPDT2 = 0;
    uint32 FormatPDT3 = 0;
    uint32 FormatTangent = 0;
    uint32 FormatTangentSkin = 0;
    uint32 FormatTween2 = 0;
    uint32 FormatTween3 = 0;
    uint32 FormatPDT4 = 0;
    uint32 FormatPDT2x3 = 0;
    uint32 FormatInstanceData = 0;
    uint32 FormatInstanced = 0;
    uint32 FormatPNTBone = 0;
    uint32 FormatScreenDST = 0;
    uint32 FormatScreenDT = 0;
    uint32 FormatScreenD = 0;
    uint32 FormatScreen = 0;
    uint32 FormatVolumetricParticle = 0;

    GHandleHeap<GVertexBuffer, GHandleKind::VertexBuffer> VertexBuffers;
    GHandleHeap<GIndexBuffer, GHandleKind::IndexBuffer> IndexBuffers;
    GHandleHeap<GVertexFormat, GHandleKind::VertexFormat> VertexFormats;

private:
    void* LockDynamicVBRemaining(uint32 format, uint32 count, uint32& available, bool toEnd);
    void BindStream(uint32 stream, uint32 handle, uint32 offset);
    void UnbindStream(uint32 stream);
    const GVertexBuffer& CheckedVertexBuffer(uint32 handle, int line, const char* function);
    const GVertexFormat& CheckedVertexFormat(uint32 handle, int line, const char* function);

    GEngine& Engine;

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
