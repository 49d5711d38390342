#pragma once
// The occlusion queries: GQuery is one query under a kind-16 handle, used
// once: created, issued around the draw of a test shape, read back once;
// the device object is then released and the record keeps the pixel count.
// The flare renderer matches records to its flares by Tag and Frame.
//
// GQueryTable holds them, owned by the engine, which answers its query
// operations through it. Begin, end and reading leave the handle checks to
// the caller: a handle not in use or a query already read issues nothing.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/DeviceTypes.h"

class GEngine;

struct GQuery
{
    Platform::GQueryHandle Query = 0; // 0 once the result has been read
    uint32 Tag = 0;                   // caller value 1
    uint32 Value3 = 0;
    uint32 Value4 = 0;
    uint32 Frame = 0;  // caller value 2
    uint32 Result = 0; // pixels that passed, once read
    uint8 HasResult = 0;
};
G_TYPE_NAME(GQuery, "struct GQuery")

class GQueryTable
{
public:
    explicit GQueryTable(GEngine& engine) : Engine(engine) {}
    GQueryTable(const GQueryTable&) = delete;
    GQueryTable& operator=(const GQueryTable&) = delete;

    // Handle 0 when the device has no occlusion queries.
    void CreateOcclusionQuery(uint32& handle, uint32 value1, uint32 value2, uint32 value3, uint32 value4);
    bool IsQueryValid(uint32 handle);
    void BeginQuery(uint32 handle);
    void EndQuery(uint32 handle);
    // Waits for the pixel count once; later calls answer the stored count.
    uint32 GetQueryResult(uint32 handle);
    // A handle not in use is fatal.
    void DestroyQuery(uint32 handle);
    void DestroyAllQueries();
    // The record of a handle in use, else null.
    const GQuery* GetQuery(uint32 handle) const;
    // Releases the device objects (before a device reset); the records and
    // their handles stay, unread queries answer what they had.
    void ReleaseQueryObjects();

private:
    GEngine& Engine;
    GHandleHeap<GQuery*, GHandleKind::Query> Queries;
};
