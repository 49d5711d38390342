#pragma once
// GQuery: one occlusion query under a kind-16 handle. It is used once:
// created, issued around the draw of a test shape, read back once; the
// device object is then released and the record keeps the pixel count.
// The flare renderer matches records to its flares by Tag and Frame.

#include "platform/DeviceTypes.h"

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
