#pragma once
// Shared by the fuzz targets that drive the terrain as a map does: the
// input read as little-endian numbers (zero once it runs out), a terrain
// site without an engine, and the world's grids filled from the input.

#include <cstring>

#include "FuzzSupport.h"
#include "core/dstruct/HandleMgr.h"
#include "engine/terrain/Terrain.h"

class GFuzzInput
{
public:
    GFuzzInput(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    uint8 U8() { return Position < Size ? Data[Position++] : 0; }
    int32 I32()
    {
        uint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32(U8()) << (8 * i);
        return int32(value);
    }
    float F32()
    {
        const uint32 bits = uint32(I32());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A small position around the map, sometimes a raw float.
    float Coordinate(int extent)
    {
        const uint8 kind = U8();
        if ((kind & 3) == 0)
            return F32();
        return float(int(kind) - 32) * float(extent) / 160.0f;
    }
    // A small value in [-range, range) in steps of range / 64, sometimes a
    // raw float.
    float Small(float range)
    {
        const uint8 kind = U8();
        if ((kind & 7) == 0)
            return F32();
        return float(int(kind) - 128) * range / 128.0f;
    }
    bool Empty() const { return Position >= Size; }

private:
    const uint8_t* Data;
    size_t Size;
    size_t Position = 0;
};

// Materials 1 to 4 have textures of these sizes in texels (a decal's
// rectangle and a road's section follow them); every other is unknown.
class GFuzzTerrainSite final : public GTerrainSite
{
public:
    // The terrain's handle heaps need the kinds the engine's start registers.
    GFuzzTerrainSite() { GRegisterHandleKinds(); }
    double GetTime() override { return 0.0; }
    Platform::GPhysicsScene* GetPhysicsScene() override { return Physics; }
    const float* GetParcelObjectTops() override { return nullptr; }
    uint32 LoadMaterial(const char*) override { return 0; }
    void AddMaterialRef(uint32) override {}
    void ReleaseMaterial(uint32) override {}
    uint32 GetDefaultMaterial() override { return 1; }
    uint32 GetMaterialAlpha(uint32 material) override { return material & 1; }
    void GetMaterialTextureSize(uint32 material, int& width, int& height) override
    {
        static const int sizes[4][2] = {{96, 64}, {16, 64}, {4096, 32}, {256, 4096}};
        width = height = 0;
        if (material >= 1 && material <= 4)
        {
            width = sizes[material - 1][0];
            height = sizes[material - 1][1];
        }
    }
    int AddDebugRect(uint32, int, int, int, int) override { return ++Rects; }
    Platform::GPhysicsScene* Physics = nullptr;
    int Rects = 0;
};

// The world's grids of a terrain, heights and water levels from the input.
struct GFuzzTerrainGrids
{
    GFuzzTerrainGrids(int width, int height, int fineScale)
    {
        Heights.Resize(width + 1, height + 1, 0, 0, true, 0);
        FineHeights.Resize(2 * width + 1, 2 * height + 1, 0, 0, true, 0);
        WaterLevels.Resize(width + 1, height + 1, 0, 0, true, 0);
        Colours.Resize(width + 1, height + 1, 0, 0, true, 0xFF);
        Layers.Resize(width + 1, height + 1, 0, 0, true, 0);
        Tiles.Resize(width / kParcelCells, height / kParcelCells, 0, 0, true, 0);
        FineCellFlags.Resize(width * fineScale, height * fineScale, 0, 0, true, 0);
    }
    // Rectangles of one height (raw floats now and then: NaN and infinities
    // too) and water levels.
    void Fill(GFuzzInput& in, int rectangles)
    {
        const int w = Heights.GetWidth(), h = Heights.GetHeight();
        for (int i = 0; i < rectangles; ++i)
        {
            const int x0 = in.U8() % w, z0 = in.U8() % h;
            const int x1 = x0 + in.U8() % 16, z1 = z0 + in.U8() % 16;
            const float height = in.Small(16.0f);
            const float water = in.Small(16.0f);
            for (int z = z0; z <= z1 && z < h; ++z)
                for (int x = x0; x <= x1 && x < w; ++x)
                {
                    Heights(x, z) = height;
                    WaterLevels(x, z) = water;
                }
        }
    }
    void GiveTo(GTerrain& terrain)
    {
        terrain.SetGrids(Heights, FineHeights, Colours, Layers, Tiles, WaterLevels, FineCellFlags);
        terrain.BuildEdgeKinds();
    }

    GField<float> Heights, FineHeights, WaterLevels;
    GField<uint32> Colours;
    GLayerWeightGrid Layers;
    GField<GTile> Tiles;
    GField<uint8> FineCellFlags;
};
