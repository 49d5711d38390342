#include "game/world/map/Heights.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace GHeights
{
void RebuildGroundGrid(const GField<float>& heights, GField<float>& ground)
{
    const int vw = heights.GetWidth();
    const int vh = heights.GetHeight();
    if (vw < 1 || vh < 1 || ground.GetWidth() != 2 * vw - 1 || ground.GetHeight() != 2 * vh - 1)
        return;
    const float* h = heights.GetData();
    float* out = ground.GetData();
    const int gw = ground.GetWidth();
    // Four vertices a step: each mean is the same sum then the same halving
    // as in the scalar loops, so every point is the same float.
    for (int j = 0; j < vh; ++j)
    {
        const float* row = h + j * vw;
        float* even = out + (2 * j) * gw;
        // The last column outside the loops: no test per cell.
        const int last = vw - 1;
        int i = 0;
#if defined(__SSE2__)
        const __m128 half = _mm_set1_ps(0.5f);
        for (; i + 4 <= last; i += 4)
        {
            const __m128 here = _mm_loadu_ps(row + i);
            const __m128 right = _mm_loadu_ps(row + i + 1);
            const __m128 mid = _mm_mul_ps(_mm_add_ps(here, right), half);
            _mm_storeu_ps(even + 2 * i, _mm_unpacklo_ps(here, mid));
            _mm_storeu_ps(even + 2 * i + 4, _mm_unpackhi_ps(here, mid));
        }
#endif
        for (; i < last; ++i)
        {
            even[2 * i] = row[i];
            even[2 * i + 1] = (row[i] + row[i + 1]) * 0.5f;
        }
        even[2 * last] = row[last];
        if (j + 1 == vh)
            break;
        const float* next = row + vw;
        float* odd = out + (2 * j + 1) * gw;
        i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= last; i += 4)
        {
            const __m128 below = _mm_loadu_ps(next + i);
            const __m128 edge = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(row + i), below), half);
            const __m128 centre = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(row + i + 1), below), half);
            _mm_storeu_ps(odd + 2 * i, _mm_unpacklo_ps(edge, centre));
            _mm_storeu_ps(odd + 2 * i + 4, _mm_unpackhi_ps(edge, centre));
        }
#endif
        for (; i < last; ++i)
        {
            odd[2 * i] = (row[i] + next[i]) * 0.5f;
            odd[2 * i + 1] = (row[i + 1] + next[i]) * 0.5f;
        }
        odd[2 * last] = (row[last] + next[last]) * 0.5f;
    }
}

void LowerHeights(const float* heights, float drop, float* out, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 amount = _mm_set1_ps(drop);
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(out + i, _mm_sub_ps(_mm_loadu_ps(heights + i), amount));
#endif
    for (; i < count; ++i)
        out[i] = heights[i] - drop;
}

bool RaisePlatform(GField<float>& ground, const GField<float>& platform, int x0, int z0)
{
    // The last row and column of the ground grid belong to no cell.
    const int limitX = ground.GetWidth() - 1;
    const int limitZ = ground.GetHeight() - 1;
    bool covered = false;
    for (int r = 0; r < platform.GetHeight(); ++r)
    {
        const int z = z0 + r;
        if (z < 0 || z >= limitZ)
            continue;
        for (int c = 0; c < platform.GetWidth(); ++c)
        {
            const int x = x0 + c;
            if (x < 0 || x >= limitX)
                continue;
            covered = true;
            const float value = platform(c, r);
            if (value > ground(x, z))
                ground(x, z) = value;
        }
    }
    return covered;
}

bool ComputePlatformHeights(const GArray<GVector3>& points, const GArray<uint16>& triangles, float s,
                            GField<float>& out, int& outX, int& outZ)
{
    if (points.IsEmpty() || triangles.GetCount() < 3)
        return false;
    float minX = 10000.0f, minZ = 10000.0f, maxX = -10000.0f, maxZ = -10000.0f;
    for (const GVector3& p : points)
    {
        minX = p.x < minX ? p.x : minX;
        minZ = p.z < minZ ? p.z : minZ;
        maxX = p.x > maxX ? p.x : maxX;
        maxZ = p.z > maxZ ? p.z : maxZ;
    }
    const int x0 = int(std::nearbyint(s * minX));
    const int z0 = int(std::nearbyint(s * minZ));
    const int width = int(std::nearbyint(s * maxX)) - x0 + 1;
    const int height = int(std::nearbyint(s * maxZ)) - z0 + 1;
    if (width <= 0 || height <= 0)
        return false;
    out.Resize(width, height, 0, 0, false, 0);
    for (int i = 0; i < width * height; ++i)
        out.GetData()[i] = -FLT_MAX;
    const int triangleCount = triangles.GetCount() / 3;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            const float px = float(c + x0) / s;
            const float pz = float(r + z0) / s;
            float best = -FLT_MAX;
            for (int t = 0; t < triangleCount; ++t)
            {
                const int ia = triangles[3 * t], ib = triangles[3 * t + 1], ic = triangles[3 * t + 2];
                if (ia >= points.GetCount() || ib >= points.GetCount() || ic >= points.GetCount())
                    continue;
                const GVector3& a = points[ia];
                const GVector3& b = points[ib];
                const GVector3& cc = points[ic];
                const float e0 = (b.x - a.x) * (pz - a.z) - (b.z - a.z) * (px - a.x);
                const float e1 = (cc.x - b.x) * (pz - b.z) - (cc.z - b.z) * (px - b.x);
                const float e2 = (a.x - cc.x) * (pz - cc.z) - (a.z - cc.z) * (px - cc.x);
                if (e0 < 0.0f || e1 < 0.0f || e2 < 0.0f)
                    continue;
                // The plane through the triangle: y = a.y + gx (px - a.x) + gz (pz - a.z).
                const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
                const float vx = cc.x - a.x, vy = cc.y - a.y, vz = cc.z - a.z;
                const float nx = uy * vz - uz * vy;
                const float ny = uz * vx - ux * vz;
                const float nz = ux * vy - uy * vx;
                if (ny == 0.0f)
                    continue;
                const float y = a.y - (nx * (px - a.x) + nz * (pz - a.z)) / ny;
                best = y > best ? y : best;
            }
            out(c, r) = best;
        }
    outX = x0;
    outZ = z0;
    return true;
}

namespace
{
// Cell (x, z) weighs w(i, j)(4 - a)(4 - b) + w(i + 1, j) a (4 - b) +
// w(i, j + 1)(4 - a) b + w(i + 1, j + 1) a b with i = x / 2, j = z / 2,
// a = 2 (x mod 2) + 1, b = 2 (z mod 2) + 1. Summed as the column blend
// c(i) = w(i, j)(4 - b) + w(i, j + 1) b, then 3 c(i) + c(i + 1) for the
// even cell 2i and c(i) + 3 c(i + 1) for the odd cell 2i + 1: the same
// integers (at most 255 * 16), so int16 lanes hold them exactly.
constexpr int kDominantWeight = 2048;

// ORs `bit` into cells 2i and 2i + 1 of `out` (cell 0 at vertex column 0
// of the spans) where the blended weight of one cell row exceeds 2048;
// upper and lower are the layer's weights along the row's two vertex rows,
// `span` vertices, wu and wl their factors (4 - b and b).
void OrDominantRow(const uint8* upper, const uint8* lower, int span, int wu, int wl, uint8 bit, uint8* out)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i factorUpper = _mm_set1_epi16(int16(wu));
    const __m128i factorLower = _mm_set1_epi16(int16(wl));
    const __m128i limit = _mm_set1_epi16(kDominantWeight);
    const __m128i bits = _mm_set1_epi8(char(bit));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 < span; i += 8)
    {
        // Eight weights widened to 16 bits, vertex i + 8 the last read.
        auto load = [zero](const uint8* at) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
        };
        const __m128i left = _mm_add_epi16(_mm_mullo_epi16(load(upper + i), factorUpper),
                                           _mm_mullo_epi16(load(lower + i), factorLower));
        const __m128i right = _mm_add_epi16(_mm_mullo_epi16(load(upper + i + 1), factorUpper),
                                            _mm_mullo_epi16(load(lower + i + 1), factorLower));
        const __m128i leftTimes3 = _mm_add_epi16(left, _mm_add_epi16(left, left));
        const __m128i rightTimes3 = _mm_add_epi16(right, _mm_add_epi16(right, right));
        const __m128i evenCells = _mm_cmpgt_epi16(_mm_add_epi16(leftTimes3, right), limit);
        const __m128i oddCells = _mm_cmpgt_epi16(_mm_add_epi16(left, rightTimes3), limit);
        // Bytes of the 16 cells 2i .. 2i + 15 in order: even, odd, even, ...
        const __m128i cells = _mm_unpacklo_epi8(_mm_packs_epi16(evenCells, evenCells), _mm_packs_epi16(oddCells, oddCells));
        __m128i* target = reinterpret_cast<__m128i*>(out + 2 * i);
        _mm_storeu_si128(target, _mm_or_si128(_mm_loadu_si128(target), _mm_and_si128(cells, bits)));
    }
#endif
    for (; i + 1 < span; ++i)
    {
        const int left = upper[i] * wu + lower[i] * wl;
        const int right = upper[i + 1] * wu + lower[i + 1] * wl;
        if (left * 3 + right > kDominantWeight)
            out[2 * i] |= bit;
        if (left + right * 3 > kDominantWeight)
            out[2 * i + 1] |= bit;
    }
}

// A cell's blended weight is 16 times a weighted mean of its four vertex
// weights, so it stays at or below 2048 (no bit) unless one of them is
// above 128: stretches of a row without such a weight are passed over.
constexpr int kStretchVertices = 64;
constexpr int kHalfWeight = 128;

// Whether a weight of vertices first .. last (both included) exceeds 128.
bool AnyAboveHalf(const uint8* row, int first, int last)
{
    int i = first;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi8(char(kHalfWeight));
    __m128i over = _mm_setzero_si128();
    for (; i + 16 <= last + 1; i += 16)
    {
        const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        over = _mm_or_si128(over, _mm_subs_epu8(weights, half));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF)
        return true;
#endif
    for (; i <= last; ++i)
        if (row[i] > kHalfWeight)
            return true;
    return false;
}

// out[x] = (out[x] & keep) | fresh[x] for `count` cells.
void MergeFlags(uint8* out, const uint8* fresh, int count, uint8 keep)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i kept = _mm_set1_epi8(char(keep));
    for (; x + 16 <= count; x += 16)
    {
        __m128i* target = reinterpret_cast<__m128i*>(out + x);
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fresh + x));
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(target), kept), source));
    }
#endif
    for (; x < count; ++x)
        out[x] = uint8((out[x] & keep) | fresh[x]);
}
} // namespace

void RefreshGroundFlags(GGroundFlagRefresh& refresh, GField<uint8>& flags, const GLayerWeightGrid& blend,
                        const int* layerFlags, int layerCount)
{
    if (flags.IsEmpty() || !refresh.Pending)
        return;
    refresh.Pending = false;
    const int w = flags.GetWidth();
    const int h = flags.GetHeight();
    const int x0 = refresh.X0 < 0 ? 0 : refresh.X0;
    const int z0 = refresh.Z0 < 0 ? 0 : refresh.Z0;
    const int x1 = refresh.X1 > w ? w : refresh.X1;
    const int z1 = refresh.Z1 > h ? h : refresh.Z1;
    if (x0 >= x1 || z0 >= z1)
        return;
    const uint8 mask = refresh.Mask;
    // Both grids must describe the same map (a cell reads the vertices at
    // its half-index and one further); otherwise the bits are only cleared.
    const bool sameMap = blend.GetWidth() * 2 - 2 == w && blend.GetHeight() * 2 - 2 == h;
    struct GDominantLayer
    {
        int K;
        uint8 Bit;
    };
    std::vector<GDominantLayer> dominant;
    const struct
    {
        uint8 Bit;
        int LayerFlag;
    } kinds[] = {{kGroundConcealing, 2}, {kGroundSecondProperty, 8}};
    for (const auto& kind : kinds)
    {
        if (!sameMap || (mask & kind.Bit) == 0)
            continue;
        for (int layer = 1; layer < layerCount && layer <= kWeightedLayers; ++layer)
            if (layerFlags[layer] & kind.LayerFlag)
                dominant.push_back({layer - 1, kind.Bit});
    }
    // Each flag cell is written once: the new bits of a vertex row pair are
    // gathered over all layers in two row buffers first, so the blend rows
    // are read while they are in the cache and the grid is not passed over
    // once to clear and once per layer. Which stretches of a vertex row hold
    // a weight over 128 is found once: a row pair's lower row is the next
    // pair's upper.
    const int i0 = x0 / 2;
    const int i1 = (x1 - 1) / 2 + 1;
    const int span = i1 - i0 + 1;
    const size_t cells = size_t(span);
    const size_t layers = dominant.size();
    const int stretches = span > 1 ? (span - 2) / kStretchVertices + 1 : 0;
    std::vector<uint8> heavy(2 * layers * size_t(stretches));
    std::vector<uint8> bits(4 * cells);
    uint8* evenBits = bits.data();
    uint8* oddBits = bits.data() + 2 * cells;
    const int vw = blend.GetWidth();
    auto rowOf = [&](size_t l, int j) {
        return blend.GetPlane(dominant[l].K) + size_t(j) * size_t(vw) + size_t(i0);
    };
    auto heavyOf = [&](size_t l, int j) {
        return heavy.data() + (2 * l + size_t(j % 2)) * size_t(stretches);
    };
    // Stretch s covers the cells of vertices 64 s .. 64 s + 63, which read
    // the weights of those vertices and of the next.
    auto findHeavy = [&](size_t l, int j) {
        const uint8* row = rowOf(l, j);
        uint8* out = heavyOf(l, j);
        for (int s = 0; s < stretches; ++s)
        {
            const int first = s * kStretchVertices;
            const int last = std::min(first + kStretchVertices, span - 1);
            out[s] = AnyAboveHalf(row, first, last) ? 1 : 0;
        }
    };
    const uint8 keep = uint8(~mask);
    for (int j = z0 / 2; 2 * j < z1; ++j)
    {
        const bool even = 2 * j >= z0;
        const bool odd = 2 * j + 1 < z1;
        std::fill(bits.begin(), bits.end(), uint8(0));
        for (size_t l = 0; l < layers; ++l)
        {
            if (j == z0 / 2)
                findHeavy(l, j);
            findHeavy(l, j + 1);
            const uint8* upper = rowOf(l, j);
            const uint8* lower = rowOf(l, j + 1);
            const uint8* upperHeavy = heavyOf(l, j);
            const uint8* lowerHeavy = heavyOf(l, j + 1);
            for (int s = 0; s < stretches; ++s)
            {
                if (!upperHeavy[s] && !lowerHeavy[s])
                    continue;
                const int first = s * kStretchVertices;
                const int length = std::min(first + kStretchVertices, span - 1) - first + 1;
                const uint8 bit = dominant[l].Bit;
                if (even)
                    OrDominantRow(upper + first, lower + first, length, 3, 1, bit, evenBits + 2 * first);
                if (odd)
                    OrDominantRow(upper + first, lower + first, length, 1, 3, bit, oddBits + 2 * first);
            }
        }
        if (even)
            MergeFlags(&flags(x0, 2 * j), evenBits + (x0 - 2 * i0), x1 - x0, keep);
        if (odd)
            MergeFlags(&flags(x0, 2 * j + 1), oddBits + (x0 - 2 * i0), x1 - x0, keep);
    }
}
} // namespace GHeights
