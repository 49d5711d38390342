#pragma once
// The cell a coordinate falls in on a row of cells that starts at min, each
// 1 / invCell wide, clamped to the row's count cells. A larger coordinate
// never gives a smaller cell, so two extents that overlap share at least one
// cell; a NaN falls in the first.

#include "platform/Types.h"

inline int32 ClampedGridCell(float v, float min, float invCell, int32 count)
{
    const float at = (v - min) * invCell;
    if (!(at > 0.0f))
        return 0;
    if (at >= float(count - 1))
        return count - 1;
    return int32(at);
}
