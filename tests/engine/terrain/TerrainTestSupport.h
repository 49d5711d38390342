/*
 * Answers a terrain's questions about its scene from plain public maps, vectors and flags, which a
 * test fills beforehand and reads back afterwards. Lookups with no entry fall back to a fixed
 * answer instead of failing, so a test sets up just what it cares about. A second type sizes a
 * matching set of grids from one width and height and passes them to the terrain in a single call.
 * The height filler then gives such a grid repeatable contents.
 */
#pragma once
// A stand-in for the scene that owns a terrain: a settable clock, an
// optional physics scene, per-parcel object tops and a material table
// that counts references, so tests see every reference the terrain takes
// and drops.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/dstruct/HandleMgr.h"
#include "engine/terrain/Terrain.h"
#include "platform/PhysicsScene.h"
#include "platform/Rand.h"

// Construct this before the terrain, since the constructor registers the handle kinds that the
// terrain's heaps need. Physics and Render are plain pointers that are never deleted here, so the
// test keeps ownership of both.
class TestTerrainSite final : public GTerrainSite
{
public:
    // The terrain's handle heaps need the kinds the engine's start registers.
    TestTerrainSite() { GRegisterHandleKinds(); }
    double GetTime() override { return Time; }
    Platform::GPhysicsScene* GetPhysicsScene() override { return Physics; }
    // The pointer leads into the vector's own storage, so growing ObjectTops later can leave a
    // pointer fetched earlier dangling.
    const float* GetParcelObjectTops() override { return ObjectTops.empty() ? nullptr : ObjectTops.data(); }
    uint32 LoadMaterial(const char* name) override
    {
        // Logged before the lookup, so failed and repeated loads show up in Loads too. With
        // Available["grass"] = 5, the first load raises References[5] from 0 to 1 and returns 5;
        // an unknown name returns 0 and counts nothing.
        Loads.push_back(name);
        auto found = Available.find(name);
        if (found == Available.end())
            return 0;
        ++References[found->second];
        return found->second;
    }
    void AddMaterialRef(uint32 material) override { ++References[material]; }
    void ReleaseMaterial(uint32 material) override
    {
        // Indexing creates a zero count for an unknown id, so releasing a material that was never
        // taken fails here as well. EXPECT lets the test run on, and the count then drops to -1,
        // which also lowers the HeldReferences sum.
        EXPECT_GT(References[material], 0) << "material " << material << " released once too often";
        --References[material];
    }
    uint32 GetDefaultMaterial() override
    {
        // Handing out the default counts as a taken reference, so it needs a matching release just
        // as a loaded material does.
        ++References[kDefaultMaterial];
        return kDefaultMaterial;
    }

    uint32 GetMaterialAlpha(uint32 material) override
    {
        auto found = Alpha.find(material);
        return found == Alpha.end() ? 0 : found->second;
    }
    bool ShowBlockCounts() override { return BlockCounts; }
    uint32 LoadModel(const char* name, float) override
    {
        ModelLoads.push_back(name);
        // Every load gets a new id, even for a repeated name. Counting up from 0 before returning
        // makes the first id 1.
        return ++LastModel;
    }
    void ReleaseModel(uint32 model) override { ReleasedModels.push_back(model); }

    // --- surface features ---
    void GetMaterialTextureSize(uint32 material, int& width, int& height) override
    {
        auto found = TextureSizes.find(material);
        width = found == TextureSizes.end() ? 0 : found->second.first;
        height = found == TextureSizes.end() ? 0 : found->second.second;
    }
    int64 GetSceneMicroseconds() override { return SceneMicroseconds; }
    int AddDebugRect(uint32 colour, int x0, int z0, int x1, int z1) override
    {
        // Ids start at 0 and are not reused after a removal, so a stale id cannot match a newer
        // rectangle.
        const int rect = NextRect++;
        Rects[rect] = DebugRect{colour, x0, z0, x1, z1};
        return rect;
    }
    void RemoveDebugRect(int rect) override
    {
        EXPECT_EQ(Rects.erase(rect), 1u) << "debug rectangle " << rect << " removed but not there";
    }
    void SetDebugRectColour(int rect, uint32 colour) override
    {
        // ASSERT leaves the function on failure; without it, the indexing below would quietly
        // create a rectangle under an unknown id.
        ASSERT_TRUE(Rects.count(rect) != 0);
        Rects[rect].Colour = colour;
    }
    void MoveDebugRect(int rect, int x0, int z0, int x1, int z1) override
    {
        ASSERT_TRUE(Rects.count(rect) != 0);
        Rects[rect] = DebugRect{Rects[rect].Colour, x0, z0, x1, z1};
    }
    float GetModelFade(GIModel* model) override
    {
        auto found = Fades.find(model);
        return found == Fades.end() ? 1.0f : found->second;
    }
    bool IsDrawingWaterBuffer() override { return DrawingWaterBuffer; }
    GTerrainRenderSite* GetRenderSite() override { return Render; }

    struct DebugRect
    {
        uint32 Colour;
        int X0, Z0, X1, Z1;
    };
    std::map<uint32, std::pair<int, int>> TextureSizes;
    int64 SceneMicroseconds = 0;
    std::map<int, DebugRect> Rects;
    int NextRect = 0;
    std::map<GIModel*, float> Fades;
    bool DrawingWaterBuffer = false;
    GTerrainRenderSite* Render = nullptr; // none: the terrain never draws

    // References still held, over all materials.
    int HeldReferences() const
    {
        // Includes the default material. The sum returns to 0 once every reference taken has been
        // released.
        int held = 0;
        for (const auto& entry : References)
            held += entry.second;
        return held;
    }

    // Keep ids in Available different from this one, or both materials would share one count.
    static constexpr uint32 kDefaultMaterial = 900;
    double Time = 0.0;
    Platform::GPhysicsScene* Physics = nullptr;
    std::vector<float> ObjectTops;
    std::map<std::string, uint32> Available;
    std::map<uint32, int> References;
    std::vector<std::string> Loads;
    std::map<uint32, uint32> Alpha;
    bool BlockCounts = false;
    uint32 LastModel = 0;
    std::vector<std::string> ModelLoads;
    std::vector<uint32> ReleasedModels;
};

// The world's seven grids at the size a terrain expects.
struct TestTerrainGrids
{
    // Width and height are in cells, and corner grids need one more entry each way. For 32 by 16,
    // Heights is 33 by 17, FineHeights 65 by 33, Tiles 2 by 1 and FineCellFlags 64 by 32. Use
    // multiples of 16, as the tile division drops any remainder. fineScale affects FineCellFlags
    // alone.
    TestTerrainGrids(int width, int height, int fineScale = 2)
    {
        Heights.Resize(width + 1, height + 1, 0, 0, true, 0);
        FineHeights.Resize(2 * width + 1, 2 * height + 1, 0, 0, true, 0);
        Colours.Resize(width + 1, height + 1, 0, 0, true, 0xFF);
        Layers.Resize(width + 1, height + 1, 0, 0, true, 0);
        Tiles.Resize(width / 16, height / 16, 0, 0, true, 0);
        WaterLevels.Resize(width + 1, height + 1, 0, 0, true, 0);
        FineCellFlags.Resize(width * fineScale, height * fineScale, 0, 0, true, 0);
    }
    void GiveTo(GTerrain& terrain)
    {
        terrain.SetGrids(Heights, FineHeights, Colours, Layers, Tiles, WaterLevels, FineCellFlags);
    }
    // Every tile open, or every tile given these flags.
    void SetAllTiles(uint8 flags)
    {
        // Overwrites Flags alone; the tiles' other contents stay as they were.
        for (int z = 0; z < Tiles.GetHeight(); ++z)
            for (int x = 0; x < Tiles.GetWidth(); ++x)
                Tiles(x, z).Flags = flags;
    }

    GField<float> Heights;
    GField<float> FineHeights;
    GField<uint32> Colours;
    GLayerWeightGrid Layers;
    GField<GTile> Tiles;
    GField<float> WaterLevels;
    GField<uint8> FineCellFlags;
};

// Fills a grid with heights from the game's own generator, in [-range, range].
inline void FillRandomHeights(GField<float>& heights, uint32 seed, float range)
{
    // Reseeding makes the same seed and grid size give the same heights, and also restarts the
    // sequence for any later GRand caller. With range 10, a draw of 0 gives -10 and 32767 gives
    // 10.
    GSRand(seed);
    for (int z = 0; z < heights.GetHeight(); ++z)
        for (int x = 0; x < heights.GetWidth(); ++x)
            heights(x, z) = (float(GRand()) / 32767.0f * 2.0f - 1.0f) * range;
}
