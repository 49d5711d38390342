#pragma once
// What the device core's source files share. Internal to the device core.

#include <algorithm>

#include "platform/DeviceCore.h"

namespace Platform::DeviceDetail
{
// One resource may not take more than this (a guard against sizes that
// only arithmetic overflow could make reasonable).
constexpr uint64 kMaxResourceBytes = uint64(1) << 30;

inline GDeviceRect Intersect(const GDeviceRect& a, const GDeviceRect& b)
{
    GDeviceRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    return r;
}

inline bool Empty(const GDeviceRect& r)
{
    return r.Right <= r.Left || r.Bottom <= r.Top;
}
} // namespace Platform::DeviceDetail
