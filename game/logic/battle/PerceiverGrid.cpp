// The fog of war's grid of perceivers: a counting sort of the perceivers
// into 16-unit cells, each cell in world-heap order.

#include "game/logic/frame/PerceiverGrid.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kPerceiverCellSize = 16.0f;
// A reach beyond this would widen every search to most of the map: such a
// perceiver (a spotter plane, a radar) is offered to every search instead.
constexpr float kPerceiverFarReach = 160.0f;

bool IsNearReach(float reach) { return reach >= 0.0f && reach <= kPerceiverFarReach; }
} // namespace

void GPerceiverGrid::Begin(int32 worldWidth, int32 worldHeight)
{
    Columns = std::max<int32>(1, int32(std::ceil(float(std::max<int32>(worldWidth, 1)) / kPerceiverCellSize)));
    Rows = std::max<int32>(1, int32(std::ceil(float(std::max<int32>(worldHeight, 1)) / kPerceiverCellSize)));
    Built = false;
    MaxReach = GReach();
    Added.clear();
    Everywhere.clear();
}

int32 GPerceiverGrid::CellOf(float at, int32 cells) const
{
    // Clamped, so that a point off the map falls into the edge cell and a
    // search's range, clamped alike, still covers it.
    if (!(at >= 0.0f))
        return 0;
    const float cell = at / kPerceiverCellSize;
    return cell >= float(cells - 1) ? cells - 1 : int32(cell);
}

void GPerceiverGrid::Add(int32 index, float x, float z, const GReach& reach)
{
    // Reaches that are not numbers never spot anything; they are offered
    // everywhere all the same, which costs nothing in a sound game.
    if (!std::isfinite(x) || !std::isfinite(z) || !IsNearReach(reach.Sight) || !IsNearReach(reach.Hearing) ||
        !IsNearReach(reach.Radar))
    {
        Everywhere.push_back(index);
        return;
    }
    Added.push_back(GEntry{index, CellOf(z, Rows) * Columns + CellOf(x, Columns)});
    MaxReach.Sight = std::max(MaxReach.Sight, reach.Sight);
    MaxReach.Hearing = std::max(MaxReach.Hearing, reach.Hearing);
    MaxReach.Radar = std::max(MaxReach.Radar, reach.Radar);
}

void GPerceiverGrid::Finish()
{
    const int32 cells = Columns * Rows;
    CellStarts.assign(size_t(cells) + 1, 0);
    for (const GEntry& entry : Added)
        ++CellStarts[size_t(entry.Cell) + 1];
    for (int32 c = 0; c < cells; ++c)
        CellStarts[size_t(c) + 1] += CellStarts[size_t(c)];
    CellUnits.resize(Added.size());
    // Stable: each cell keeps the heap order the perceivers were added in.
    std::vector<int32> next(CellStarts.begin(), CellStarts.end() - 1);
    for (const GEntry& entry : Added)
        CellUnits[size_t(next[size_t(entry.Cell)]++)] = entry.Index;
    Built = true;
}

void GPerceiverGrid::Collect(float x, float z, float radius, std::vector<int32>& out) const
{
    const size_t first = out.size();
    out.insert(out.end(), Everywhere.begin(), Everywhere.end());
    // A little more than asked: the callers' distance tests round
    // differently from this range.
    const float reach = radius * 1.001f + 1.0f;
    if (!(reach < kPerceiverFarReach * 64.0f))
    {
        out.insert(out.end(), CellUnits.begin(), CellUnits.end());
        std::sort(out.begin() + ptrdiff_t(first), out.end());
        return;
    }
    const int32 column0 = CellOf(x - reach, Columns);
    const int32 column1 = CellOf(x + reach, Columns);
    const int32 row0 = CellOf(z - reach, Rows);
    const int32 row1 = CellOf(z + reach, Rows);
    for (int32 row = row0; row <= row1; ++row)
    {
        const int32 from = CellStarts[size_t(row * Columns + column0)];
        const int32 to = CellStarts[size_t(row * Columns + column1) + 1];
        out.insert(out.end(), CellUnits.begin() + from, CellUnits.begin() + to);
    }
    std::sort(out.begin() + ptrdiff_t(first), out.end());
}
