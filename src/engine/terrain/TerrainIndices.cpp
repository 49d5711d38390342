/*
 * Generates the triangle and line index lists for a terrain patch by walking its cells and
 * appending vertex numbers computed from row and column. Build fills the lists in one go, calling
 * BuildSeam for each of the 16 side masks, and Get keeps the single result for the whole program.
 * Triangles in all lists wind the same way.
 */
#include "engine/terrain/TerrainIndices.h"

#include <initializer_list>

namespace
{
constexpr int kRow = 17;

// Narrowing to 16 bits is lossless here: the largest index is 33 * 33 - 1 = 1088.
void Add(std::vector<uint16>& list, std::initializer_list<int> indices)
{
    for (int i : indices)
        list.push_back(uint16(i));
}

void BuildSeam(std::vector<uint16>& list, uint32 mask)
{
    for (int row = 0; row < 16; row += 4)
        for (int column = 0; column < 16; column += 4)
        {
            const int b = row * kRow + column;
            // The fan's centre, two rows and two columns in (2 * 17 + 2). Likewise b + 68 and b +
            // 72 are the corners four rows on.
            const int c = b + 36;
            // Only fans on the patch border may split. With mask 1 and b = 0, triangle 0, 36, 68
            // becomes four, using edge vertices 0, 17, 34, 51 and 68.
            if (column == 0 && (mask & 1) != 0)
                for (int k = 0; k < 4; ++k)
                    Add(list, {b + kRow * k, c, b + kRow * k + kRow});
            else
                Add(list, {b, c, b + 68});
            if (column == 12 && (mask & 2) != 0)
                for (int k = 0; k < 4; ++k)
                    Add(list, {c, b + 4 + kRow * k, b + 4 + kRow * k + kRow});
            else
                Add(list, {c, b + 4, b + 72});
            if (row == 0 && (mask & 4) != 0)
                for (int k = 0; k < 4; ++k)
                    Add(list, {b + k, b + k + 1, c});
            else
                Add(list, {b, b + 4, c});
            if (row == 12 && (mask & 8) != 0)
                for (int k = 0; k < 4; ++k)
                    Add(list, {b + 68 + k, c, b + 68 + k + 1});
            else
                Add(list, {b + 68, c, b + 72});
        }
}

GTerrainPatchIndices Build()
{
    GTerrainPatchIndices indices;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const int b = 5 * r + c;
            Add(indices.Coarse, {b, b + 1, b + 5, b + 5, b + 1, b + 6});
        }
    for (uint32 mask = 0; mask < 16; ++mask)
        BuildSeam(indices.Seam[mask], mask);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
        {
            const int v = r * kRow + c;
            Add(indices.Full, {v, v + 1, v + kRow, v + kRow, v + 1, v + kRow + 1});
        }
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
        {
            const int v = r * 33 + c;
            // Each cell adds only its top and left line, so shared lines are not doubled and the
            // last row and column stay open.
            Add(indices.FineGrid, {v, v + 1, v, v + 33});
        }
    for (int i = 0; i < 16; ++i)
        Add(indices.Outline, {i, i + 1});
    for (int i = 0; i < 16 * kRow; i += kRow)
        Add(indices.Outline, {i, i + kRow});
    for (int i = 0; i < 16; ++i)
        Add(indices.Edge, {i, i + 1});
    return indices;
}
} // namespace

const GTerrainPatchIndices& GTerrainPatchIndices::Get()
{
    // Built on the first call, then shared read-only by reference.
    static const GTerrainPatchIndices indices = Build();
    return indices;
}
