#pragma once
// GBlockMapParcel: what every parcel shares for the cell-flag overlay, the
// index list of a parcel meshed at sub-cell resolution (N sub-cells per cell
// edge, two triangles per sub-cell). The terrain makes one at construction;
// while the overlay is on, the normal pass draws each drawn parcel with it,
// one translucent colour per flag kind, over the ground.
//
// Main thread only.

#include <vector>

#include "platform/Types.h"

class GBufferTable;
class GTerrain;

// Colours of the fine cell flags (0xAARRGGBB): bit 1 wins over bit 4.
constexpr uint32 kCellFlagColourOpen = 0x8040B000;
constexpr uint32 kCellFlagColourBlocked = 0x80C060FF;

class GBlockMapParcel
{
public:
    // The index list; uploaded into an index buffer when a buffer table is
    // given.
    GBlockMapParcel(GTerrain& terrain, int n, GBufferTable* buffers);
    virtual ~GBlockMapParcel();
    GBlockMapParcel(const GBlockMapParcel&) = delete;
    GBlockMapParcel& operator=(const GBlockMapParcel&) = delete;

    // Parcel vertices: position 0.005 above the triangle height and the
    // colour of the fine cell it starts (the first row and the last column
    // are colour 0). (x0, z0) is the parcel's first cell.
    struct Vertex
    {
        float X, Y, Z;
        uint32 Colour;
    };
    void BuildVertices(int x0, int z0, std::vector<Vertex>& out) const;
    // Writes the parcel's vertices into the dynamic buffer and draws them;
    // the caller sets the blending.
    void Draw(int x0, int z0);

    static uint32 ColourOf(uint8 flags);
    int GetN() const { return N; }
    int GetVertexCount() const { return VertexCount; }
    int GetTriangleCount() const { return TriangleCount; }
    const std::vector<uint16>& GetIndices() const { return Indices; }
    uint32 GetIndexBuffer() const { return IndexBuffer; }

private:
    GTerrain& Terrain;
    int N;
    int VertexCount;
    int TriangleCount;
    std::vector<uint16> Indices;
    GBufferTable* Buffers;
    uint32 IndexBuffer = 0;
};
