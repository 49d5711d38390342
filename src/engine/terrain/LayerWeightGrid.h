#pragma once
// GLayerWeightGrid: the weights 0..255 of the weighted tile layers at each
// vertex of a width x height vertex grid, kept as one plane per layer: plane
// k holds the weights of tile layer k + 1, a byte a vertex in row order,
// which is how a map file stores them. A map uses a few of the 19 layers:
// the planes of the others are never written, so their memory (zero pages
// from the system) is never faulted in, and a load reads each stored plane
// straight into its place.
//
// Shared by reference like a GField: a copy sees the other's writes.
// Main thread only.

#include <climits>
#include <cstddef>
#include <cstring>

#include "core/base/Logger.h"
#include "core/templates/Field.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"
#include "platform/ZeroedMemory.h"

class GLayerWeightGrid
{
public:
    // A new size, the old weights moved by the offset as GField::Resize
    // moves its cells (old vertex (x, z) lands on (x + offsetX, z +
    // offsetZ)); the new vertices hold the fill byte in every layer with
    // fill, else 0. A width or height of 0 empties the grid.
    void Resize(int width, int height, int offsetX, int offsetZ, bool fill, uint8 fillByte)
    {
        if (width == Width && height == Height && offsetX == 0 && offsetZ == 0)
            return;
        GField<uint8> fresh;
        if (width > 0 && height > 0)
        {
            fresh.Resize(width, PlaneRows(width, height), 0, 0, fill, fill ? fillByte : 0);
            // Only the rows and columns both grids hold are copied, plane by
            // plane: a block crossing a plane's edge must not spill into the
            // next plane.
            const int x0 = offsetX > 0 ? offsetX : 0;
            const int x1 = Width + offsetX < width ? Width + offsetX : width;
            const int z0 = offsetZ > 0 ? offsetZ : 0;
            const int z1 = Height + offsetZ < height ? Height + offsetZ : height;
            if (!Planes.IsEmpty() && x0 < x1 && z0 < z1)
                for (int k = 0; k < kWeightedLayers; ++k)
                    for (int z = z0; z < z1; ++z)
                        std::memcpy(&fresh(x0, k * height + z), &Planes(x0 - offsetX, k * Height + z - offsetZ),
                                    size_t(x1 - x0));
        }
        Planes = fresh;
        Width = Planes.IsEmpty() ? 0 : width;
        Height = Planes.IsEmpty() ? 0 : height;
        Size = Width * Height;
    }

    // A new size whose weights hold no defined value until written or
    // cleared (GField::ResizeForOverwrite); the same size keeps them.
    void ResizeForOverwrite(int width, int height)
    {
        if (width == Width && height == Height)
            return;
        if (width <= 0 || height <= 0)
        {
            Resize(0, 0, 0, 0, false, 0);
            return;
        }
        Planes.ResizeForOverwrite(width, PlaneRows(width, height));
        Width = width;
        Height = height;
        Size = Width * Height;
    }

    // Sets the weights of planes first .. end - 1 to 0. Pages not in memory
    // are only given back: a plane never written costs nothing.
    void ClearPlanes(int first, int end)
    {
        first = first < 0 ? 0 : first;
        end = end > kWeightedLayers ? kWeightedLayers : end;
        if (first < end && !Planes.IsEmpty())
            Platform::ZeroRange(GetPlane(first), size_t(end - first) * size_t(Size));
    }

    // The vertex's weights of every layer.
    GLayerWeights operator()(int x, int z) const
    {
        GLayerWeights weights;
        const uint8* first = Planes.GetData() + z * Width + x;
        for (int k = 0; k < kWeightedLayers; ++k)
            weights.Weight[k] = first[size_t(k) * size_t(Size)];
        return weights;
    }
    void Set(int x, int z, const GLayerWeights& weights)
    {
        uint8* first = Planes.GetData() + z * Width + x;
        for (int k = 0; k < kWeightedLayers; ++k)
            first[size_t(k) * size_t(Size)] = weights.Weight[k];
    }
    // The weight of tile layer k + 1 at the vertex.
    uint8& At(int x, int z, int k) { return GetPlane(k)[z * Width + x]; }
    uint8 At(int x, int z, int k) const { return GetPlane(k)[z * Width + x]; }

    // Plane k: GetSize() bytes, the weights of tile layer k + 1.
    uint8* GetPlane(int k) { return Planes.GetData() + size_t(k) * size_t(Size); }
    const uint8* GetPlane(int k) const { return Planes.GetData() + size_t(k) * size_t(Size); }

    int32 GetWidth() const { return Width; }
    int32 GetHeight() const { return Height; }
    // Vertices: the bytes of one plane.
    int32 GetSize() const { return Size; }
    bool IsEmpty() const { return Planes.IsEmpty(); }
    // The planes' buffer, the same for every grid sharing it.
    const uint8* GetData() const { return Planes.GetData(); }

private:
    // The rows of the one field that holds every plane of a grid this size.
    static int PlaneRows(int width, int height)
    {
        if (int64(height) * kWeightedLayers > INT32_MAX)
            GLogger::Panic("invalid layer weight grid size (%d x %d)", width, height);
        return height * kWeightedLayers;
    }

    GField<uint8> Planes;
    int32 Width = 0;
    int32 Height = 0;
    int32 Size = 0;
};
