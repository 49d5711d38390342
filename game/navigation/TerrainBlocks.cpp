/*
 * Turns terrain, water and tile-layer data into blocking polygons, cell by cell, and draws the
 * stored blocks as overlay lines. A rebuild removes a cell's earlier world-made blocks of its
 * type, fills the shared patch and hands it to the builder, which traces directed segments, joins
 * them into rings by key, thins them and files those with more than two points. Closed tiles skip
 * the patch and are filed as plain squares. The world creates the builder and the block store on
 * first use and keeps them, so patch and polylines carry over between cells and must be refilled
 * or cleared.
 */
#include "game/navigation/TerrainBlocks.h"

#include "engine/scene/IScene.h"
#include "game/navigation/Obstacles.h"
#include "game/world/base/World.h"

namespace
{
// Seventeen vertices bound sixteen squares, so loops over squares stop at kSide - 1 while loops
// over vertices run to kSide.
constexpr int32 kSide = kBlockPatchSide;

// Keys: a vertex, the edge from a vertex along +x, the edge along +z.
int32 VertexKey(int32 col, int32 row)
{
    // The factor 3 leaves room for three keys per vertex, so a vertex and its two edges never
    // collide with another's. At column 2, row 1 the vertex is (17 + 2) * 3 = 57, its x edge 58
    // and its z edge 59.
    return (row * kSide + col) * 3;
}
int32 EdgeXKey(int32 col, int32 row)
{
    return (row * kSide + col) * 3 + 1;
}
int32 EdgeZKey(int32 col, int32 row)
{
    return (row * kSide + col) * 3 + 2;
}

bool Inside(uint8 value)
{
    return value > 127;
}

// Where the values of the edge's two ends cross 128, measured from its
// lower end, so that both squares sharing the edge get the same point.
float Crossing(uint8 low, uint8 high)
{
    // Needs one end inside and the other outside, which also keeps the divisor from being 0. The
    // result then lies in 0 to 1: ends 0 and 255 give 128 / 255, about 0.502, and ends 255 and 0
    // give -127 / -255, about 0.498.
    return float(128 - int32(low)) / float(int32(high) - int32(low));
}

// Where a contour cuts a square's side, with the key of that grid edge.
struct GPatchPoint
{
    GVector2 Point;
    int32 Key;
};
} // namespace

// Segments are directed, so a new one may only follow a line's end or precede a line's start. It
// extends the first line that fits and stops there; if it also touches a second line, the two stay
// apart until MergeBlockPolylines joins them.
void GTerrainBlockBuilder::AddBlockEdge(const GVector2& from, int32 fromKey, const GVector2& to, int32 toKey)
{
    for (GBlockPolyline& line : Polylines)
    {
        if (line.EndKey == fromKey)
        {
            line.Points.Add(to);
            line.EndKey = toKey;
            return;
        }
        if (line.StartKey == toKey)
        {
            // Insert opens a slot at the front, which the next line fills with the new start
            // point.
            line.Points.Insert(0);
            line.Points[0] = from;
            line.StartKey = fromKey;
            return;
        }
    }
    // No line touches the segment yet, so it starts one of its own, with the array cleared before
    // use.
    GBlockPolyline& line = Polylines[Polylines.AddEmpty()];
    line.Points.Clear();
    line.Points.Add(from);
    line.Points.Add(to);
    line.StartKey = fromKey;
    line.EndKey = toKey;
}

// Appends a line to the one whose end key equals its start key, until no pair is left. A ring has
// equal keys at both ends but is never joined to itself, because j == i is skipped. Every join
// removes one polyline, so the loop ends.
void GTerrainBlockBuilder::MergeBlockPolylines()
{
    bool joined = true;
    while (joined)
    {
        joined = false;
        for (int32 i = 0; i < Polylines.GetCount() && !joined; ++i)
            for (int32 j = 0; j < Polylines.GetCount(); ++j)
            {
                if (j == i || Polylines[i].EndKey != Polylines[j].StartKey)
                    continue;
                GBlockPolyline& first = Polylines[i];
                const GBlockPolyline& second = Polylines[j];
                // Equal keys mean the same point, so the last point of the first line is dropped
                // before the second line brings it again.
                first.Points.Remove(first.Points.GetCount() - 1);
                for (const GVector2& point : second.Points)
                    first.Points.Add(point);
                // The end key must be read before Remove, which may move the elements that first
                // and second refer to. For the same reason the scan starts over after each join.
                first.EndKey = second.EndKey;
                Polylines.Remove(j);
                joined = true;
                break;
            }
    }
}

// Drops points that hardly bend the line. The first and last points are never candidates, so a
// ring stays closed and keeps its starting vertex.
void GTerrainBlockBuilder::SimplifyBlockPolylines()
{
    for (GBlockPolyline& line : Polylines)
    {
        GArray<GVector2>& p = line.Points;
        bool removed = true;
        // A removal changes the neighbours of points already passed, so passes repeat until one
        // removes nothing.
        while (removed)
        {
            removed = false;
            for (int32 i = 1; i < p.GetCount() - 1;)
            {
                // The cross product of the vectors to both neighbours is twice the area of their
                // triangle. Points (0, 0), (1, 0.1), (2, 0) give 0.2 and lose the middle one; with
                // 0.2 as the middle height the value is 0.4 and it stays. A tiny ring can shrink
                // to two points this way.
                const float cross =
                    (p[i + 1].y - p[i].y) * (p[i - 1].x - p[i].x) - (p[i + 1].x - p[i].x) * (p[i - 1].y - p[i].y);
                if (cross < 0.3f && cross > -0.3f)
                {
                    // i stays put, since the next point has moved into this place.
                    p.Remove(i);
                    removed = true;
                }
                else
                    ++i;
            }
        }
    }
}

// Adds the contour segments inside the patch. Border stretches are left to TraceBorder, so a
// region that reaches the cell's side is still open after this step.
void GTerrainBlockBuilder::TraceSquares(int32 cellX, int32 cellZ)
{
    for (int32 row = 0; row < kSide - 1; ++row)
        for (int32 col = 0; col < kSide - 1; ++col)
        {
            // Corners counter-clockwise from (col, row); edge k joins corner
            // k and corner k + 1.
            const uint8 v[4] = {Patch[row * kSide + col], Patch[row * kSide + col + 1],
                                Patch[(row + 1) * kSide + col + 1], Patch[(row + 1) * kSide + col]};
            const bool in[4] = {Inside(v[0]), Inside(v[1]), Inside(v[2]), Inside(v[3])};
            // One bit per inside corner: 0 is wholly outside and 15 wholly inside, and neither has
            // a contour. With corner 0 alone inside, kind is 1 and the segment runs from edge 0 to
            // edge 3.
            const int32 kind = (in[0] ? 1 : 0) + (in[1] ? 2 : 0) + (in[2] ? 4 : 0) + (in[3] ? 8 : 0);
            if (kind == 0 || kind == 15)
                continue;
            // Only entries whose edge has one end inside and one outside are filled; the code
            // below must read no others.
            GPatchPoint cross[4];
            const float x0 = float(cellX + col), z0 = float(cellZ + row);
            // The right and upper edges take the key of their own lower vertex, (col + 1, row) and
            // (col, row + 1). The neighbouring square computes the same key for the shared edge.
            if (in[0] != in[1])
                cross[0] = {GVector2(x0 + Crossing(v[0], v[1]), z0), EdgeXKey(col, row)};
            if (in[1] != in[2])
                cross[1] = {GVector2(x0 + 1.0f, z0 + Crossing(v[1], v[2])), EdgeZKey(col + 1, row)};
            if (in[2] != in[3])
                cross[2] = {GVector2(x0 + Crossing(v[3], v[2]), z0 + 1.0f), EdgeXKey(col, row + 1)};
            if (in[3] != in[0])
                cross[3] = {GVector2(x0, z0 + Crossing(v[0], v[3])), EdgeZKey(col, row)};
            // A segment runs from the edge where the walk round the square
            // leaves the inside to the edge where it comes back in, so the
            // inside lies on its left. The saddles pair each leaving edge
            // with the edge before it, keeping the inside corners apart.
            if (kind == 5 || kind == 10)
            {
                // Kinds 5 and 10 have two opposite corners inside, so all four crossings are
                // filled. For kind 5 the segments run from edge 0 to edge 3 and from edge 2 to
                // edge 1.
                for (int32 k = 0; k < 4; ++k)
                    if (in[k] && !in[(k + 1) % 4])
                    {
                        const GPatchPoint& back = cross[(k + 3) % 4];
                        AddBlockEdge(cross[k].Point, cross[k].Key, back.Point, back.Key);
                    }
                continue;
            }
            // Outside the saddles the walk leaves and enters the inside exactly once, so both
            // indices are set by the loop.
            int32 leaving = 0, entering = 0;
            for (int32 k = 0; k < 4; ++k)
            {
                if (in[k] && !in[(k + 1) % 4])
                    leaving = k;
                if (!in[k] && in[(k + 1) % 4])
                    entering = k;
            }
            AddBlockEdge(cross[leaving].Point, cross[leaving].Key, cross[entering].Point, cross[entering].Key);
        }
}

// Closes contours along the cell's sides. Walking counter-clockwise keeps the inside on the left,
// as in TraceSquares, so the ends of both kinds of segment fit together.
void GTerrainBlockBuilder::TraceBorder(int32 cellX, int32 cellZ)
{
    // The border counter-clockwise: along +x at row 0, +z at column 16, -x
    // at row 16, -z at column 0. Each step goes from vertex (c1, r1) to
    // the next vertex (c2, r2) over the grid edge of the given key.
    auto step = [&](int32 c1, int32 r1, int32 c2, int32 r2, int32 edgeKey)
    {
        const uint8 a = Patch[r1 * kSide + c1], b = Patch[r2 * kSide + c2];
        if (!Inside(a) && !Inside(b))
            return;
        const GVector2 pa(float(cellX + c1), float(cellZ + r1)), pb(float(cellX + c2), float(cellZ + r2));
        const int32 ka = VertexKey(c1, r1), kb = VertexKey(c2, r2);
        if (Inside(a) && Inside(b))
        {
            // Both ends inside: the whole grid step belongs to the outline, and its vertex keys
            // link it to the steps before and after.
            AddBlockEdge(pa, ka, pb, kb);
            return;
        }
        // The crossing measured from the edge's lower end, as the squares do.
        const bool forward = c2 > c1 || r2 > r1;
        // On the sides walked backwards, b is the lower end. Measuring from there yields the very
        // point and key that TraceSquares gave this edge.
        const float t = forward ? Crossing(a, b) : Crossing(b, a);
        const GVector2& low = forward ? pa : pb;
        const GVector2 crossing(c1 != c2 ? low.x + t : low.x, c1 != c2 ? low.y : low.y + t);
        // Only the inside part of the step is added: from the vertex to the crossing when leaving,
        // from the crossing to the vertex when entering.
        if (Inside(a))
            AddBlockEdge(pa, ka, crossing, edgeKey);
        else
            AddBlockEdge(crossing, edgeKey, pb, kb);
    };
    const int32 last = kSide - 1;
    for (int32 c = 0; c < last; ++c)
        step(c, 0, c + 1, 0, EdgeXKey(c, 0));
    for (int32 r = 0; r < last; ++r)
        step(last, r, last, r + 1, EdgeZKey(last, r));
    // These steps run downwards, so the edge belongs to the vertex being reached, c - 1 here and r
    // - 1 below.
    for (int32 c = last; c > 0; --c)
        step(c, last, c - 1, last, EdgeXKey(c - 1, last));
    for (int32 r = last; r > 0; --r)
        step(0, r, 0, r - 1, EdgeZKey(0, r - 1));
}

// The order matters: the border closes what the squares leave open, merging needs all segments,
// and thinning works on whole lines. A patch that is inside throughout gets no segments from the
// squares; its border becomes one ring of five points, the first repeated, and so one block with
// four edges.
int32 GTerrainBlockBuilder::BuildBlocksFromPatch(GObstacleBlocks& blocks, int32 cellX, int32 cellZ, uint16 type)
{
    Polylines.Clear();
    TraceSquares(cellX, cellZ);
    TraceBorder(cellX, cellZ);
    MergeBlockPolylines();
    SimplifyBlockPolylines();
    int32 made = 0;
    const int32 column = cellX / kParcelCells, row = cellZ / kParcelCells;
    for (const GBlockPolyline& line : Polylines)
    {
        // Two points or fewer enclose no area; this is what remains of a very small ring after
        // thinning.
        if (line.Points.GetCount() <= 2)
            continue;
        Edges.Clear();
        for (int32 i = 0; i + 1 < line.Points.GetCount(); ++i)
            Edges.Add(GLineSection(line.Points[i], line.Points[i + 1]));
        blocks.AddToCell(kBlockOwnerWorld, -1, type, Edges, column, row);
        ++made;
    }
    return made;
}

// --- the world's rebuilds --------------------------------------------------

namespace
{
// Serves as a function-pointer deleter, so the smart pointer's type does not depend on a complete
// GObstacleBlocks.
void DeleteObstacleBlocks(GObstacleBlocks* blocks)
{
    delete blocks;
}

// Frees the cell's world-made blocks of exactly this type, last first.
void ClearCellBlocks(GObstacleBlocks& blocks, int32 column, int32 row, uint16 type)
{
    // The list is a reference into the block store. Going backwards keeps the positions still to
    // be visited valid while Remove takes entries out.
    const GArray<int32>& list = blocks.GetCell(column, row);
    for (int32 i = list.GetCount() - 1; i >= 0; --i)
    {
        const GVectorBlock& block = blocks.GetBlocks()[list[i]];
        // The type is compared as a whole, not as a mask, and blocks of other owners in the cell
        // stay.
        if (block.OwnerKind == kBlockOwnerWorld && block.Type == type)
            blocks.Remove(list[i]);
    }
}

// Every cell of the world, rows outer; fill makes the cell's patch (false:
// nothing to make there).
template <typename Fill> void RebuildContours(GWorld& world, uint16 type, Fill fill)
{
    GObstacleBlocks& blocks = world.GetObstacleBlocks();
    GTerrainBlockBuilder& builder = world.GetTerrainBlockBuilder();
    for (int32 z = 0; z < world.GetHeight(); z += kParcelCells)
        for (int32 x = 0; x < world.GetWidth(); x += kParcelCells)
        {
            // Clearing comes before fill, so a cell for which fill answers false still loses its
            // old blocks.
            ClearCellBlocks(blocks, x / kParcelCells, z / kParcelCells, type);
            // The patch is shared by all cells: a fill that returns true must have written all 17
            // x 17 values. Neighbouring cells both sample their common border, x = 16 for the
            // first two columns.
            if (fill(builder.Patch, x, z))
                builder.BuildBlocksFromPatch(blocks, x, z, type);
        }
}

// The blend weight of tile layer (1 and up) at a vertex.
uint8 LayerWeight(const GWorld& world, int32 layer, int32 x, int32 z)
{
    // A patch reaches one vertex past its cell, so the far cells may ask beyond the blend data;
    // such vertices weigh 0.
    if (world.Blends.IsEmpty() || x >= world.Blends.GetWidth() || z >= world.Blends.GetHeight())
        return 0;
    // Layer 0 has no stored weight, hence the shift by one.
    return world.Blends.At(x, z, layer - 1);
}

// Blocks the ground where a layer carrying the flag is painted. The layer list is gathered once,
// before the walk over the cells.
void RebuildLayerKind(GWorld& world, uint16 type, int32 layerFlag)
{
    GArray<int32> layers;
    for (int32 i = 1; i < world.TileLayers.GetCount() && i < kTileLayers; ++i)
        if (world.TileLayers[i].Flags & layerFlag)
            layers.Add(i);
    RebuildContours(world, type,
                    [&](uint8* patch, int32 x0, int32 z0)
                    {
                        if (layers.IsEmpty())
                            return false;
                        for (int32 row = 0; row < kSide; ++row)
                            for (int32 col = 0; col < kSide; ++col)
                            {
                                uint8 value = 0;
                                for (int32 layer : layers)
                                {
                                    const uint8 weight = LayerWeight(world, layer, x0 + col, z0 + row);
                                    // The strongest layer counts, not the sum: weights 100 and 100
                                    // stay at 100 and outside, while 40 and 200 give 200 and
                                    // inside.
                                    value = weight > value ? weight : value;
                                }
                                patch[row * kSide + col] = value;
                            }
                        return true;
                    });
}
} // namespace

// Creates the store on first use, even through a const world, and resets it when its grid no
// longer fits the map size. Column and row counts round up: a width of 100 needs (100 + 15) / 16 =
// 7 columns.
GObstacleBlocks& GWorld::GetObstacleBlocks() const
{
    if (ObstacleBlocks == nullptr)
    {
        ObstacleBlocks = std::unique_ptr<GObstacleBlocks, void (*)(GObstacleBlocks*)>(new GObstacleBlocks(),
                                                                                        DeleteObstacleBlocks);
        ObstacleBlocks->Reset(Width, Height);
    }
    else if (ObstacleBlocks->GetColumns() != (Width + 15) / 16 || ObstacleBlocks->GetRows() != (Height + 15) / 16)
        ObstacleBlocks->Reset(Width, Height);
    return *ObstacleBlocks;
}

// One builder serves all contour rebuilds of this world, which lets its arrays be reused.
GTerrainBlockBuilder& GWorld::GetTerrainBlockBuilder()
{
    if (TerrainBlockBuilder == nullptr)
        TerrainBlockBuilder = std::unique_ptr<GTerrainBlockBuilder, void (*)(GTerrainBlockBuilder*)>(
            new GTerrainBlockBuilder(), [](GTerrainBlockBuilder* builder) { delete builder; });
    return *TerrainBlockBuilder;
}

void GWorld::RebuildTileBlocks()
{
    GObstacleBlocks& blocks = GetObstacleBlocks();
    GArray<GLineSection> square;
    for (int32 z = 0; z < Height; z += kParcelCells)
        for (int32 x = 0; x < Width; x += kParcelCells)
        {
            const int32 column = x / kParcelCells, row = z / kParcelCells;
            // Cleared before the flag test, so a tile that is no longer closed loses its square.
            ClearCellBlocks(blocks, column, row, kObstacleClosedTile);
            if (column >= Tiles.GetWidth() || row >= Tiles.GetHeight() ||
                (Tiles(column, row).Flags & (kTileBorder | kTileDisabledSector)) == 0)
                continue;
            const float x0 = float(x), z0 = float(z), x1 = x0 + 16.0f, z1 = z0 + 16.0f;
            square.Clear();
            // The four sides run counter-clockwise, the same direction as the traced contours.
            square.Add(GLineSection(x0, z0, x1, z0));
            square.Add(GLineSection(x1, z0, x1, z1));
            square.Add(GLineSection(x1, z1, x0, z1));
            square.Add(GLineSection(x0, z1, x0, z0));
            blocks.AddToCell(kBlockOwnerWorld, -1, kObstacleClosedTile, square, column, row);
        }
}

void GWorld::RebuildLayerBlocks()
{
    RebuildLayerKind(*this, kObstacleLayer, 1);
}

void GWorld::RebuildLayerBlocks16()
{
    RebuildLayerKind(*this, kObstacleLayer16, 16);
}

void GWorld::RebuildShoreBlocks()
{
    // Inside means dry. The value falls from 255 at half a unit above the water to 0 at half a
    // unit below, which puts the contour close to the waterline: a depth of 0 gives 127, just
    // outside, and -0.1 gives 153.
    RebuildContours(*this, kObstacleDryLand,
                    [&](uint8* patch, int32 x0, int32 z0)
                    {
                        for (int32 row = 0; row < kSide; ++row)
                            for (int32 col = 0; col < kSide; ++col)
                            {
                                const float x = float(x0 + col), z = float(z0 + row);
                                const float depth = GetWaterHeight(x, z) - GetTerrainHeight(x, z);
                                uint8 value = 0;
                                if (depth <= -0.5f)
                                    value = 255;
                                else if (depth <= 0.5f)
                                    value = uint8(int32((0.5f - depth) * 255.0f));
                                patch[row * kSide + col] = value;
                            }
                        return true;
                    });
}

void GWorld::RebuildWaterBlocks()
{
    GArray<int32> fords;
    for (int32 i = 1; i < TileLayers.GetCount() && i < kTileLayers; ++i)
        if (TileLayers[i].Flags & 4)
            fords.Add(i);
    RebuildContours(*this, kObstacleWater,
                    [&](uint8* patch, int32 x0, int32 z0)
                    {
                        for (int32 row = 0; row < kSide; ++row)
                            for (int32 col = 0; col < kSide; ++col)
                            {
                                const int32 x = x0 + col, z = z0 + row;
                                // The fine ground grid at the vertex; the far
                                // borders count as height 0.
                                float ground = 0.0f;
                                // The ground grid holds two samples per world unit, hence the
                                // doubled indices.
                                if (x < Width && z < Height && !GroundHeights.IsEmpty() &&
                                    2 * x < GroundHeights.GetWidth() && 2 * z < GroundHeights.GetHeight())
                                    ground = GroundHeights(2 * x, 2 * z);
                                const float depth = GetWaterHeight(float(x), float(z)) - ground;
                                int32 value = 0;
                                // Value 128 is reached at a depth of just over 0.5, so shallower
                                // water stays open: 0.5 gives 127 and 0.6 gives 153.
                                if (depth > 1.0f)
                                    value = 255;
                                else if (depth > 0.0f)
                                    value = int32(depth * 255.0f);
                                // Fords make water passable where they are painted.
                                for (int32 layer : fords)
                                {
                                    // The smallest value wins, so a ford weight of 128 or more
                                    // opens the vertex at any depth: weight 200 caps it at 55.
                                    const int32 open = 255 - int32(LayerWeight(*this, layer, x, z));
                                    value = value < open ? value : open;
                                }
                                patch[row * kSide + col] = uint8(value);
                            }
                        return true;
                    });
}

void GWorld::DrawVectorBlocks()
{
    GIScene* scene = GetWorldScene();
    if (scene == nullptr || OverlayLineGroup == 0)
        return;
    // The old lines go before the switch is tested, so turning the display off also erases them.
    scene->ClearLineGroup(OverlayLineGroup);
    if (!ShowVectorBlocks)
        return;
    const GHeap<GVectorBlock>& blocks = GetObstacleBlocks().GetBlocks();
    for (int32 i = blocks.FindNextUsed(-1); i >= 0; i = blocks.FindNextUsed(i))
    {
        const GVectorBlock& block = blocks[i];
        if (block.Type == kObstacleDryLand)
            continue;
        const uint32 colour = VectorBlockColour(block.Type);
        // An edge's y is the world's z. Both ends are raised 0.05 above the ground height at their
        // own spot; the line between them is straight.
        for (const GLineSection& edge : block.Polygon.Edges)
            scene->AddLine(OverlayLineGroup, GVector3(edge.x1, GetGroundHeight(edge.x1, edge.y1) + 0.05f, edge.y1),
                           GVector3(edge.x2, GetGroundHeight(edge.x2, edge.y2) + 0.05f, edge.y2), colour);
    }
}
