/*
 * Builds and draws the coloured overlay that shows a parcel's fine cell flags on the ground. The
 * constructor makes one index list that fits any parcel, since it depends only on N. Draw then has
 * BuildVertices compute positions and colours for the parcel asked for, copies them into the
 * dynamic vertex buffer and draws them with the shared indices. Index order and vertex colours
 * depend on each other, so change them together. A TriangleCount of 0 means there is no overlay.
 */
#include "engine/terrain/BlockMapParcel.h"

#include <cstring>

#include "core/base/Logger.h"
#include "engine/render/BufferTable.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Keeps the overlay from lying in the same plane as the ground it is drawn over.
constexpr float kLift = 0.005f;

// The height on the drawn triangles of the vertex grid (split from
// (x + 1, z) to (x, z + 1)); the last row and column count as inside, where
// the terrain's query answers 0.
float TriangleHeight(const GField<float>& h, float x, float z)
{
    // On the last row or column the cell index steps back by one and the fraction becomes 1: with
    // a width of 65, x = 64 gives ix = 63 and fx = 1.
    int ix = int(x), iz = int(z);
    ix = ix >= h.GetWidth() - 1 ? h.GetWidth() - 2 : ix;
    iz = iz >= h.GetHeight() - 1 ? h.GetHeight() - 2 : iz;
    const float fx = x - float(ix), fz = z - float(iz);
    const float h00 = h(ix, iz), h10 = h(ix + 1, iz), h01 = h(ix, iz + 1), h11 = h(ix + 1, iz + 1);
    // Below the diagonal the plane through h00 is used, otherwise the one through h11. With h10 =
    // 2, h01 = 4 and fx = fz = 0.5, the second gives h11 + (2 - h11) / 2 + (4 - h11) / 2 = 3, the
    // diagonal's mean.
    if (fx + fz < 1.0f)
        return h00 + (h01 - h00) * fz + (h10 - h00) * fx;
    return h11 + (h10 - h11) * (1.0f - fz) + (h01 - h11) * (1.0f - fx);
}
// 16-bit indices reach 65536 vertices.
constexpr int kMaxVertices = 65536;
} // namespace

// N = 2 gives 33 * 33 = 1089 vertices and 2048 triangles. N = 15 still fits with 58081 vertices,
// while N = 16 needs 66049 and gets no overlay.
GBlockMapParcel::GBlockMapParcel(GTerrain& terrain, int n, GBufferTable* buffers)
    : Terrain(terrain), N(n), VertexCount((16 * n + 1) * (16 * n + 1)), TriangleCount(512 * n * n),
      Buffers(buffers)
{
    // A finer grid than 16-bit indices can address has no overlay (the
    // terrain accepts fine scales up to 16).
    if (VertexCount > kMaxVertices)
    {
        GLogger::Warning("Cell-flag overlay left out: fine scale %d exceeds 16-bit indices", n);
        TriangleCount = 0;
        return;
    }
    const int r = 16 * N + 1;
    Indices.reserve(size_t(3 * TriangleCount));
    for (int row = 0; row < 16 * N; ++row)
        for (int c = 0; c < 16 * N; ++c)
        {
            const int a = row * r + c;
            // Both triangles begin with a + r, the vertex to which BuildVertices gives this
            // sub-cell's colour; under flat shading Direct3D colours a triangle from its first
            // vertex. They split along a + 1 to a + r, as TriangleHeight does. For N = 2 the first
            // sub-cell gives 33, 0, 1 and 33, 1, 34.
            for (int i : {a + r, a, a + 1, a + r, a + 1, a + r + 1})
                Indices.push_back(uint16(i));
        }
    if (Buffers != nullptr)
    {
        Buffers->CreateIndexBuffer(IndexBuffer, uint32(Indices.size()));
        uint16* data = Buffers->LockIndexBuffer(IndexBuffer, 0);
        std::memcpy(data, Indices.data(), Indices.size() * sizeof(uint16));
        Buffers->UnlockIndexBuffer(IndexBuffer);
    }
}

GBlockMapParcel::~GBlockMapParcel()
{
    if (Buffers != nullptr && IndexBuffer != 0)
        Buffers->DestroyIndexBuffer(IndexBuffer);
}

// Other bits alone give 0, which has zero alpha as well as no colour.
uint32 GBlockMapParcel::ColourOf(uint8 flags)
{
    if ((flags & 1) != 0)
        return kCellFlagColourOpen;
    if ((flags & 4) != 0)
        return kCellFlagColourBlocked;
    return 0;
}

void GBlockMapParcel::BuildVertices(int x0, int z0, std::vector<Vertex>& out) const
{
    out.resize(TriangleCount > 0 ? size_t(VertexCount) : 0);
    if (TriangleCount == 0)
        return;
    const int side = 16 * N;
    const GField<uint8>& flags = Terrain.GetFineCellFlags();
    const GField<float>& heights = Terrain.GetHeights();
    const int fx0 = x0 * N;
    const int fz0 = z0 * N;
    const float step = 1.0f / float(N);
    Vertex* v = out.data();
    // Row by row along x, the order in which the constructor numbered the vertices.
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i, ++v)
        {
            v->X = float(x0) + float(i) * step;
            v->Z = float(z0) + float(j) * step;
            if (N == 2)
            {
                // Straight from the vertex heights: an edge point is its
                // edge's mean, a cell centre the mean of the split diagonal
                // from (x + 1, z) to (x, z + 1).
                const int cx = x0 + i / 2;
                const int cz = z0 + j / 2;
                // The neighbours at cx + 1 and cz + 1 are read only for odd i or j. The last
                // index, 32, is even, so nothing beyond the parcel's closing vertices is read.
                const bool halfX = (i & 1) != 0;
                const bool halfZ = (j & 1) != 0;
                float h;
                if (!halfX && !halfZ)
                    h = heights(cx, cz);
                else if (halfX && !halfZ)
                    h = (heights(cx, cz) + heights(cx + 1, cz)) * 0.5f;
                else if (!halfX && halfZ)
                    h = (heights(cx, cz) + heights(cx, cz + 1)) * 0.5f;
                else
                    h = (heights(cx + 1, cz) + heights(cx, cz + 1)) * 0.5f;
                v->Y = h + kLift;
            }
            else
                v->Y = TriangleHeight(heights, v->X, v->Z) + kLift;
            uint32 colour = 0;
            // Vertex (i, j) carries the colour of sub-cell (i, j - 1), whose two triangles start
            // with it. Row 0 and the last column start no triangle, and skipping them keeps the
            // flag lookup inside the parcel.
            if (j >= 1 && i < side && !flags.IsEmpty())
                colour = ColourOf(flags(fx0 + i, fz0 + j - 1));
            v->Colour = colour;
        }
}

void GBlockMapParcel::Draw(int x0, int z0)
{
    if (Buffers == nullptr || TriangleCount == 0)
        return;
    // Vertices are computed anew on each draw, so changed heights or flags need no separate
    // update.
    std::vector<Vertex> vertices;
    BuildVertices(x0, z0, vertices);
    Buffers->SetIndexSource(IndexBuffer);
    void* data = Buffers->LockDynamicVB(Buffers->FormatPD, uint32(VertexCount));
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
    Buffers->UnlockDynamicVB();
    Buffers->DrawIndexedDynamicVB(D3DPT_TRIANGLELIST, 0, uint32(VertexCount), 0, uint32(TriangleCount));
    Buffers->AdvanceDynamicVB(uint32(VertexCount));
}
