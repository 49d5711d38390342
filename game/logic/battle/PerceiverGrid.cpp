// The fog of war's grid of perceivers: a counting sort of the perceivers
// into 16-unit cells, each cell in world-heap order; a search marks its
// cells' perceivers in a bit set by world index and reads them back in order.

#include "game/logic/frame/PerceiverGrid.h"

#include <algorithm>
#include <bit>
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
    Bucketed.clear();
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

void GPerceiverGrid::Add(int32 index, int32 player, float x, float z, const GReach& reach,
                         const float (&sightRanges)[kSightClasses])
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
    if (Bucketed.size() <= size_t(index))
        Bucketed.resize(size_t(index) + 1);
    GPerceiver& perceiver = Bucketed[size_t(index)];
    perceiver.X = x;
    perceiver.Z = z;
    perceiver.Player = player;
    perceiver.SightReach = reach.Sight;
    std::copy(std::begin(sightRanges), std::end(sightRanges), std::begin(perceiver.SightRanges));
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
    int32 last = -1;
    for (const GEntry& entry : Added)
        last = std::max(last, entry.Index);
    for (int32 index : Everywhere)
        last = std::max(last, index);
    Marks.assign(size_t(last + 64) / 64, 0);
    Built = true;
}

const GPerceiverGrid::GPerceiver* GPerceiverGrid::Find(int32 index) const
{
    if (index < 0 || size_t(index) >= Bucketed.size() || Bucketed[size_t(index)].Player < 0)
        return nullptr;
    return &Bucketed[size_t(index)];
}

void GPerceiverGrid::Collect(float x, float z, float radius, std::vector<int32>& out) const
{
    // Perceivers are world indices (never negative), each in one cell or in
    // the list offered everywhere, so every bit is set at most once.
    size_t lowWord = Marks.size();
    size_t highWord = 0;
    auto mark = [&](const int32* from, const int32* to) {
        for (const int32* index = from; index != to; ++index)
        {
            const size_t word = size_t(*index) >> 6;
            Marks[word] |= uint64(1) << (uint32(*index) & 63u);
            lowWord = std::min(lowWord, word);
            highWord = std::max(highWord, word);
        }
    };
    mark(Everywhere.data(), Everywhere.data() + Everywhere.size());
    // A little more than asked: the callers' distance tests round
    // differently from this range.
    const float reach = radius * 1.001f + 1.0f;
    if (!(reach < kPerceiverFarReach * 64.0f))
        mark(CellUnits.data(), CellUnits.data() + CellUnits.size());
    else
    {
        const int32 column0 = CellOf(x - reach, Columns);
        const int32 column1 = CellOf(x + reach, Columns);
        const int32 row0 = CellOf(z - reach, Rows);
        const int32 row1 = CellOf(z + reach, Rows);
        for (int32 row = row0; row <= row1; ++row)
        {
            const int32 from = CellStarts[size_t(row * Columns + column0)];
            const int32 to = CellStarts[size_t(row * Columns + column1) + 1];
            mark(CellUnits.data() + from, CellUnits.data() + to);
        }
    }
    for (size_t word = lowWord; word <= highWord && word < Marks.size(); ++word)
    {
        for (uint64 bits = Marks[word]; bits != 0; bits &= bits - 1)
            out.push_back(int32(word * 64 + size_t(std::countr_zero(bits))));
        Marks[word] = 0;
    }
}
