// Grid layers: buffer sharing and release, block copies clipped to both
// grids, resizing with offsets and fill, and the object variant's cell
// lifetimes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/ContainerTestSupport.h"
#include "core/templates/Array.h"
#include "core/templates/Field.h"

namespace
{
// A grid of the given size whose cell (x, y) holds 10 * y + x + 1, so a
// copied or moved cell shows where it came from (0 is "not written").
GField<int32> Numbered(int width, int height)
{
    GField<int32> grid;
    grid.Resize(width, height, 0, 0, true, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grid(x, y) = 10 * y + x + 1;
    return grid;
}

// The grid row by row, cells separated by spaces, rows by "|".
std::string Rows(const GField<int32>& grid)
{
    std::string text;
    for (int y = 0; y < grid.GetHeight(); ++y)
    {
        if (y > 0)
            text += "|";
        for (int x = 0; x < grid.GetWidth(); ++x)
            text += (x > 0 ? " " : "") + std::to_string(grid(x, y));
    }
    return text;
}

class ObjectFieldTest : public testing::Test
{
protected:
    void TearDown() override { EXPECT_EQ(GTracked::Live, 0) << "a cell was not destroyed exactly once"; }
};
} // namespace

TEST(FieldTest, SharedBufferSeesWritesAndLivesUntilItsLastHolder)
{
    GField<int32> empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetReferenceCount(), 0);
    EXPECT_EQ(empty.GetSize(), 0);

    std::optional<GField<int32>> a(std::in_place, Numbered(3, 2));
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(a->GetSize(), 6);
    GField<int32> b;
    b = *a;
    EXPECT_EQ(b.GetData(), a->GetData());
    EXPECT_EQ(b.GetReferenceCount(), 2);
    EXPECT_EQ(b.GetWidth(), 3);
    EXPECT_EQ(b.GetHeight(), 2);
    (*a)(2, 1) = 99;
    EXPECT_EQ(b(2, 1), 99);
    GField<int32> c(b);
    EXPECT_EQ(c.GetReferenceCount(), 3);
    a.reset();
    EXPECT_EQ(b.GetReferenceCount(), 2);
    EXPECT_EQ(Rows(b), "1 2 3|11 12 99");
    // Assigning a grid to itself or to a holder of the same buffer keeps
    // the count.
    b = c;
    c = *&c;
    EXPECT_EQ(c.GetReferenceCount(), 2);
    // A resize gives the resized holder a buffer of its own.
    c.Resize(3, 2, 1, 0, true, 0);
    EXPECT_EQ(b.GetReferenceCount(), 1);
    EXPECT_EQ(c.GetReferenceCount(), 1);
    EXPECT_EQ(Rows(b), "1 2 3|11 12 99");
    EXPECT_EQ(Rows(c), "0 1 2|0 11 12");
    // Assignment drops the old buffer.
    b = empty;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.GetWidth(), 0);
}

TEST(FieldTest, CopyRectCopiesOnlyWhatBothGridsHold)
{
    struct Case
    {
        const char* Name;
        int DstX, DstY, W, H, SrcX, SrcY;
        const char* Expected; // the 4 by 3 destination, zero-filled before
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, 0, 0, "0 0 0 0|0 1 2 0|0 11 12 0"},
        {"past the destination's right and bottom", 2, 1, 5, 5, 0, 0, "0 0 0 0|0 0 1 2|0 0 11 12"},
        {"past the source's right and bottom", 0, 0, 4, 3, 3, 2, "24 25 0 0|34 35 0 0|0 0 0 0"},
        {"source column past its width", 0, 0, 2, 2, 5, 0, "0 0 0 0|0 0 0 0|0 0 0 0"},
        {"negative destination start", -1, -1, 3, 3, 0, 0, "12 13 0 0|22 23 0 0|0 0 0 0"},
        {"negative source start", 1, 0, 3, 2, -2, -1, "0 0 0 0|0 0 0 1|0 0 0 0"},
        {"zero width", 0, 0, 0, 2, 0, 0, "0 0 0 0|0 0 0 0|0 0 0 0"},
        {"negative height", 0, 0, 2, -1, 0, 0, "0 0 0 0|0 0 0 0|0 0 0 0"},
    };
    const GField<int32> source = Numbered(5, 4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GField<int32> target;
        target.Resize(4, 3, 0, 0, true, 0);
        target.CopyRect(c.DstX, c.DstY, c.W, c.H, source, c.SrcX, c.SrcY);
        EXPECT_EQ(Rows(target), c.Expected);
    }
    // Nothing to copy from or into.
    GField<int32> empty;
    GField<int32> target = Numbered(2, 2);
    target.CopyRect(0, 0, 2, 2, empty, 0, 0);
    empty.CopyRect(0, 0, 2, 2, target, 0, 0);
    EXPECT_EQ(Rows(target), "1 2|11 12");
}

TEST(FieldTest, CopyRectWithinOneBufferReadsTheSourceAsItWas)
{
    struct Case
    {
        int DstX, DstY, SrcX, SrcY;
        const char* Expected;
    };
    const Case cases[] = {
        {1, 1, 0, 0, "1 2 3|11 1 2|21 11 12"}, // down and right over itself
        {0, 0, 1, 1, "12 13 3|22 23 13|21 22 23"},
    };
    for (const Case& c : cases)
    {
        GField<int32> grid = Numbered(3, 3);
        GField<int32> sharer = grid;
        grid.CopyRect(c.DstX, c.DstY, 2, 2, sharer, c.SrcX, c.SrcY);
        EXPECT_EQ(Rows(sharer), c.Expected) << c.DstX << "," << c.DstY;
    }
}

TEST(FieldTest, ResizeMovesTheOldCellsByTheOffsetAndFillsAroundThem)
{
    struct Case
    {
        const char* Name;
        int Width, Height, OffsetX, OffsetY;
        bool Fill;
        uint8 FillByte;
        const char* Expected; // from a 4 by 4 numbered grid
    };
    const Case cases[] = {
        {"grow with offset (1, 1)", 6, 6, 1, 1, true, 0,
         "0 0 0 0 0 0|0 1 2 3 4 0|0 11 12 13 14 0|0 21 22 23 24 0|0 31 32 33 34 0|0 0 0 0 0 0"},
        {"same size, no offset", 4, 4, 0, 0, true, 7, "1 2 3 4|11 12 13 14|21 22 23 24|31 32 33 34"},
        {"one column left", 4, 4, -1, 0, true, 1,
         "2 3 4 16843009|12 13 14 16843009|22 23 24 16843009|32 33 34 16843009"},
        {"shrink from the top left", 2, 3, -2, -1, true, 0, "13 14|23 24|33 34"},
        {"grow, no fill, old cells cover it", 4, 2, 0, 0, false, 0, "1 2 3 4|11 12 13 14"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GField<int32> grid = Numbered(4, 4);
        grid.Resize(c.Width, c.Height, c.OffsetX, c.OffsetY, c.Fill, c.FillByte);
        EXPECT_EQ(grid.GetWidth(), c.Width);
        EXPECT_EQ(grid.GetHeight(), c.Height);
        EXPECT_EQ(grid.GetSize(), c.Width * c.Height);
        EXPECT_EQ(Rows(grid), c.Expected);
        // The spare row and cell read as zero.
        for (int i = grid.GetSize(); i < (c.Height + 1) * c.Width + 1; ++i)
            EXPECT_EQ(grid.GetData()[i], 0) << "spare cell " << i;
    }
}

// Small grids come from the heap, large ones (past a megabyte) as fresh
// pages from the system: both read as the fill gave them, with zero spare
// cells, keep their old cells through a resize and survive their sharers.
TEST(FieldTest, SmallAndLargeGridsHoldTheirFillAndOldCells)
{
    struct Case
    {
        const char* Name;
        int Side;
        bool Fill;
        uint8 FillByte;
        uint32 Expected;
    };
    const Case cases[] = {
        {"small, zero fill", 8, true, 0, 0u},         {"small, byte fill", 8, true, 0xAB, 0xABABABABu},
        {"small, no fill", 8, false, 0, 0u},          {"large, zero fill", 700, true, 0, 0u},
        {"large, byte fill", 700, true, 0xFF, ~0u},   {"large, no fill", 700, false, 0x11, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GField<uint32> grid;
        grid.Resize(c.Side, c.Side, 0, 0, c.Fill, c.FillByte);
        const uint32* data = grid.GetData();
        int wrong = 0;
        for (int i = 0; i < grid.GetSize(); ++i)
            wrong += data[i] != c.Expected ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "cells not holding the fill";
        for (int i = grid.GetSize(); i < (c.Side + 1) * c.Side + 1; ++i)
            ASSERT_EQ(data[i], 0u) << "spare cell " << i;
        grid(c.Side - 1, c.Side - 1) = 77u;
        GField<uint32> sharer = grid;
        // Grown by one on every side: the old cells move by (1, 1) and the
        // new ring holds the fill.
        grid.Resize(c.Side + 2, c.Side + 2, 1, 1, c.Fill, c.FillByte);
        EXPECT_EQ(grid(c.Side, c.Side), 77u);
        EXPECT_EQ(grid(0, 0), c.Expected);
        EXPECT_EQ(grid(c.Side + 1, c.Side + 1), c.Expected);
        EXPECT_EQ(grid.GetData()[grid.GetSize()], 0u);
        // The old buffer lives on in its other holder alone.
        EXPECT_EQ(sharer.GetReferenceCount(), 1);
        EXPECT_EQ(sharer(c.Side - 1, c.Side - 1), 77u);
    }
}

// A grid for overwrite may take the buffer a grid of its size just gave
// back, every byte of it written: its size is right, its spare cells are
// zero again, the grids it shared with keep theirs, and the same size keeps
// its buffer and cells.
TEST(FieldTest, GridsForOverwriteHaveZeroSpareCellsEvenInAReusedBuffer)
{
    for (int side : {8, 700})
    {
        SCOPED_TRACE(side);
        const int cells = (side + 1) * side + 1;
        {
            GField<uint32> dirty;
            dirty.Resize(side, side, 0, 0, true, 0xFF);
            std::memset(static_cast<void*>(dirty.GetData()), 0xFF, size_t(cells) * 4);
        }
        GField<uint32> other;
        other.Resize(4, 4, 0, 0, true, 0x22);
        GField<uint32> grid = other;
        grid.ResizeForOverwrite(side, side);
        ASSERT_FALSE(grid.IsEmpty());
        EXPECT_EQ(grid.GetWidth(), side);
        EXPECT_EQ(grid.GetHeight(), side);
        EXPECT_EQ(grid.GetSize(), side * side);
        EXPECT_EQ(grid.GetReferenceCount(), 1);
        EXPECT_EQ(other.GetReferenceCount(), 1);
        EXPECT_EQ(other(3, 3), 0x22222222u);
        for (int i = grid.GetSize(); i < cells; ++i)
            ASSERT_EQ(grid.GetData()[i], 0u) << "spare cell " << i;
        for (int i = 0; i < grid.GetSize(); ++i)
            grid.GetData()[i] = uint32(i);
        const uint32* buffer = grid.GetData();
        grid.ResizeForOverwrite(side, side);
        EXPECT_EQ(grid.GetData(), buffer);
        EXPECT_EQ(grid(side - 1, side - 1), uint32(side * side - 1));
    }
}

TEST(FieldTest, ResizeToNoCellsEmptiesTheGrid)
{
    for (const auto& size : {std::pair{0, 5}, std::pair{5, 0}})
    {
        GField<int32> grid = Numbered(4, 4);
        GField<int32> other = grid;
        grid.Resize(size.first, size.second, 0, 0, true, 0);
        EXPECT_TRUE(grid.IsEmpty());
        EXPECT_EQ(grid.GetWidth(), 0);
        EXPECT_EQ(grid.GetHeight(), 0);
        EXPECT_EQ(grid.GetSize(), 0);
        EXPECT_EQ(other.GetReferenceCount(), 1);
        EXPECT_EQ(other(3, 3), 34);
    }
}

TEST(FieldTest, ByteArrayCellsFillEveryByte)
{
    GField<unsigned char[19]> blend;
    blend.Resize(2, 2, 0, 0, true, 0xAB);
    blend(1, 1)[18] = 5;
    blend.Resize(3, 2, 1, 0, true, 0);
    EXPECT_EQ(blend(0, 0)[0], 0);
    EXPECT_EQ(blend(1, 0)[0], 0xAB);
    EXPECT_EQ(blend(2, 1)[18], 5);
}

TEST(FieldDeathTest, NegativeOrOversizedResizeStops)
{
    GField<int32> grid;
    EXPECT_EXIT(grid.Resize(-1, 4, 0, 0, true, 0), testing::ExitedWithCode(1), "invalid size");
    EXPECT_EXIT(grid.Resize(65536, 65536, 0, 0, true, 0), testing::ExitedWithCode(1), "invalid size");
}

TEST_F(ObjectFieldTest, CellsAreConstructedCopiedDeepAndDestroyedWithTheLastHolder)
{
    {
        GObjectField<GTracked> grid;
        grid.Resize(3, 2, 0, 0, true, 0xFF);
        // Every cell of the buffer, the spare ones too, is a constructed,
        // empty cell; the fill byte does not reach them.
        EXPECT_EQ(GTracked::Live, (2 + 1) * 3 + 1);
        EXPECT_EQ(grid(2, 1).Value(), 0);
        grid(0, 0) = GTracked(5);
        grid(2, 1) = GTracked(7);

        GObjectField<GTracked> sharer;
        sharer = grid;
        EXPECT_EQ(sharer.GetReferenceCount(), 2);
        EXPECT_EQ(GTracked::Live, 10);

        // The resized copy owns its own cells: changing it leaves the old
        // buffer's cells alone, and the old buffer lives on in the sharer.
        grid.Resize(4, 2, 1, 0, true, 0);
        EXPECT_EQ(GTracked::Live, 10 + (2 + 1) * 4 + 1);
        EXPECT_EQ(grid(1, 0).Value(), 5);
        EXPECT_EQ(grid(0, 0).Value(), 0);
        EXPECT_EQ(grid(3, 1).Value(), 7);
        EXPECT_NE(grid(1, 0).Owned, sharer(0, 0).Owned);
        grid(1, 0) = GTracked(6);
        EXPECT_EQ(sharer(0, 0).Value(), 5);

        // Dropping the last holder of the old buffer destroys its cells.
        sharer = GObjectField<GTracked>();
        EXPECT_EQ(GTracked::Live, 13);

        GObjectField<GTracked> other;
        other.Resize(2, 2, 0, 0, true, 0);
        other.CopyRect(0, 0, 2, 2, grid, 1, 0);
        EXPECT_EQ(other(0, 0).Value(), 6);
        EXPECT_NE(other(0, 0).Owned, grid(1, 0).Owned);
        grid.Resize(0, 0, 0, 0, false, 0);
        EXPECT_EQ(GTracked::Live, (2 + 1) * 2 + 1);
        EXPECT_EQ(other(0, 0).Value(), 6);
    }
    EXPECT_EQ(GTracked::Live, 0);
}

TEST_F(ObjectFieldTest, ListCellsCopyTheirIndicesNotTheirStorage)
{
    GObjectField<GArray<int32>> units;
    units.Resize(2, 2, 0, 0, true, 0);
    units(1, 1).Add(4);
    units(1, 1).Add(9);
    GObjectField<GArray<int32>> moved;
    moved = units;
    moved.Resize(3, 3, 1, 1, true, 0);
    ASSERT_EQ(moved(2, 2).GetCount(), 2);
    EXPECT_EQ(moved(2, 2)[1], 9);
    EXPECT_NE(moved(2, 2).GetData(), units(1, 1).GetData());
    EXPECT_TRUE(moved(0, 0).IsEmpty());
    moved(2, 2).Add(1);
    EXPECT_EQ(units(1, 1).GetCount(), 2);
}
