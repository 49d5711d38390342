#pragma once
// The units that can spot or hear others, bucketed by where they stand for
// one fog-of-war pass, so that a unit's sight and hearing tests visit only
// the perceivers whose reach could cover it instead of the whole unit heap.
// A search answers a superset in world-heap order; the fog's own tests
// decide, so the marks and the order of the spotting events are those of a
// walk over the heap. The grid is a cache of the pass, never game state:
// anything that may have changed the world (a script answering a sighting)
// makes the caller drop it and build it again.

#include <vector>

#include "platform/Types.h"

class GPerceiverGrid
{
public:
    // How far a perceiver can reach in each sense, in ground distance; a
    // building's vision points are included in Sight.
    static constexpr int32 kSightClasses = 5;
    struct GReach
    {
        float Sight = 0.0f;
        float Hearing = 0.0f;
        float Radar = 0.0f;
    };

    // Starts an empty grid over a map of the given size.
    void Begin(int32 worldWidth, int32 worldHeight);
    // Perceivers are added in world-heap order with their sight range for
    // each of the five target classes. One standing off the map's numbers
    // or reaching very far is offered to every search instead.
    void Add(int32 index, int32 player, float x, float z, const GReach& reach,
             const float (&sightRanges)[kSightClasses]);
    // Sorts the added perceivers into their cells; the grid answers from
    // now on.
    void Finish();
    void Invalidate() { Built = false; }
    bool IsBuilt() const { return Built; }
    // The largest reach of each sense among the bucketed perceivers.
    const GReach& GetMaxReach() const { return MaxReach; }
    // Appends every perceiver standing within radius of (x, z) on the ground
    // (and every one offered to all searches), sorted by world index.
    void Collect(float x, float z, float radius, std::vector<int32>& out) const;
    // What a bucketed perceiver was added with, so that a search's caller
    // can pass over it without reading the unit.
    struct GPerceiver
    {
        float X = 0.0f;
        float Z = 0.0f;
        int32 Player = -1;
        float SightReach = 0.0f;
        float SightRanges[kSightClasses] = {};
    };
    // Null for one offered to every search and for any other index.
    const GPerceiver* Find(int32 index) const;

private:
    int32 CellOf(float at, int32 cells) const;

    struct GEntry
    {
        int32 Index;
        int32 Cell;
    };
    int32 Columns = 0;
    int32 Rows = 0;
    bool Built = false;
    GReach MaxReach;
    std::vector<GEntry> Added;
    std::vector<int32> CellStarts;
    std::vector<int32> CellUnits;
    std::vector<int32> Everywhere;
    // By world index; Player is -1 where no perceiver was bucketed.
    std::vector<GPerceiver> Bucketed;
    // One bit a world index, all clear between searches: a search's cells
    // are marked and read back in index order, cheaper than sorting them.
    mutable std::vector<uint64> Marks;
};
