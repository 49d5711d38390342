#pragma once
// The sky box cube: a unit cube around the origin, corner c at
// (±0.5, ±0.5, ±0.5) with bit 2 choosing x, bit 1 y and bit 0 z. Each face
// (in the texture order front, right, back, left, top, bottom) lists its
// four corners in triangle-strip order; the k-th corner has texture
// coordinates u = bit 1 of k, v = bit 0 of k. The scene draws it and the
// content tool paints the faces with the same mapping.

#include "core/math/Vector.h"

namespace SkyBoxGeometry
{
inline GVector3 Corner(int c)
{
    return GVector3((c & 4) != 0 ? 0.5f : -0.5f, (c & 2) != 0 ? 0.5f : -0.5f, (c & 1) != 0 ? 0.5f : -0.5f);
}

inline constexpr int kFaceCorners[6][4] = {{2, 0, 6, 4}, {6, 4, 7, 5}, {7, 5, 3, 1},
                                           {3, 1, 2, 0}, {3, 2, 7, 6}, {0, 1, 4, 5}};

inline constexpr const char* kFaceNames[6] = {"front", "right", "back", "left", "top", "bottom"};

inline float CornerU(int k)
{
    return float((k >> 1) & 1);
}
inline float CornerV(int k)
{
    return float(k & 1);
}
} // namespace SkyBoxGeometry
