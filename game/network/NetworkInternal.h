#pragma once
// What the transport's files (Network.cpp, NetworkReceive.cpp,
// NetworkTransfers.cpp) share.

#include "platform/Types.h"

namespace NetworkDetail
{
// Later than, for 32-bit millisecond times that wrap.
inline bool MsElapsedMoreThan(uint32 now, uint32 since, uint32 interval)
{
    return int32(now - since) > int32(interval);
}
} // namespace NetworkDetail
