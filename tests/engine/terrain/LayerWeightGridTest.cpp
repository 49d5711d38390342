#include <gtest/gtest.h>

#include <cstring>

#include "core/templates/Field.h"
#include "engine/terrain/LayerWeightGrid.h"

namespace
{
// Weights that differ per vertex and per layer, none 0 inside the grid.
uint8 Weight(int x, int z, int k)
{
    return uint8(1 + (x * 7 + z * 31 + k * 57) % 250);
}

bool SameRecord(const GLayerWeights& a, const GLayerWeights& b)
{
    return std::memcmp(a.Weight, b.Weight, sizeof a.Weight) == 0;
}
} // namespace

// A resized grid against a grid of whole records resized the same way: each
// layer's weights move with the offset inside their own plane, and the
// vertices new to the grid weigh the fill byte (or 0) in every layer. A copy
// crossing a plane's edge would put one layer's weights into the next.
TEST(LayerWeightGridTest, ResizeMovesEveryLayerAsAGridOfRecordsDoes)
{
    const struct
    {
        int W, H, NewW, NewH, OffsetX, OffsetZ;
        bool Fill;
        uint8 FillByte;
    } cases[] = {
        {5, 4, 9, 7, 2, 3, true, 0},     // grown, moved into the middle
        {9, 7, 5, 4, -2, -1, true, 0},   // shrunk, cut on every side
        {6, 6, 6, 6, 0, 2, true, 0},     // the same size moved down: rows leave through the far edge
        {6, 6, 6, 6, -3, 0, true, 0},    // moved left
        {4, 5, 7, 9, 0, 0, true, 0x5A},  // grown with a fill byte
        {4, 5, 7, 9, 1, 1, false, 0},    // grown without fill
        {5, 5, 3, 3, 10, 10, true, 0},   // moved off the grid entirely
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " to " << c.NewW << " x " << c.NewH << " by "
                                        << c.OffsetX << ", " << c.OffsetZ);
        GLayerWeightGrid grid;
        GField<GLayerWeights> records;
        grid.Resize(c.W, c.H, 0, 0, true, 0);
        records.Resize(c.W, c.H, 0, 0, true, 0);
        for (int z = 0; z < c.H; ++z)
            for (int x = 0; x < c.W; ++x)
                for (int k = 0; k < kWeightedLayers; ++k)
                    grid.At(x, z, k) = records(x, z).Weight[k] = Weight(x, z, k);
        grid.Resize(c.NewW, c.NewH, c.OffsetX, c.OffsetZ, c.Fill, c.FillByte);
        records.Resize(c.NewW, c.NewH, c.OffsetX, c.OffsetZ, c.Fill, c.FillByte);
        ASSERT_EQ(grid.GetWidth(), c.NewW);
        ASSERT_EQ(grid.GetHeight(), c.NewH);
        ASSERT_EQ(grid.GetSize(), c.NewW * c.NewH);
        for (int z = 0; z < c.NewH; ++z)
            for (int x = 0; x < c.NewW; ++x)
            {
                const GLayerWeights gathered = grid(x, z);
                ASSERT_TRUE(SameRecord(gathered, records(x, z))) << x << ", " << z;
                for (int k = 0; k < kWeightedLayers; ++k)
                    ASSERT_EQ(grid.GetPlane(k)[z * c.NewW + x], gathered.Weight[k]) << x << ", " << z << ", " << k;
            }
    }
}

// The three ways in write the same bytes, a copy shares them, and a size of
// 0 empties the grid without touching the copy.
TEST(LayerWeightGridTest, RecordsLayersAndPlanesAreOneStore)
{
    GLayerWeightGrid grid;
    EXPECT_TRUE(grid.IsEmpty());
    grid.Resize(7, 3, 0, 0, true, 0);
    const GLayerWeightGrid copy = grid;
    GLayerWeights record{};
    for (int k = 0; k < kWeightedLayers; ++k)
        record.Weight[k] = uint8(10 + k);
    grid.Set(6, 2, record);
    grid.At(0, 1, 18) = 99;
    grid.GetPlane(4)[7 * 2 + 3] = 42;
    EXPECT_TRUE(SameRecord(copy(6, 2), record));
    EXPECT_EQ(copy.At(0, 1, 18), 99);
    EXPECT_EQ(copy(3, 2).Weight[4], 42);
    EXPECT_EQ(copy(3, 2).Weight[3], 0);
    EXPECT_EQ(copy(3, 2).Weight[5], 0);
    EXPECT_EQ(copy.GetData(), grid.GetData());

    grid.Resize(0, 3, 0, 0, true, 0);
    EXPECT_TRUE(grid.IsEmpty());
    EXPECT_EQ(grid.GetSize(), 0);
    EXPECT_FALSE(copy.IsEmpty());
    EXPECT_EQ(copy.At(0, 1, 18), 99);
}
