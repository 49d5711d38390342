/*
 * Turns a map description into nested chunks on a stream, and makes two kinds of input for it: a
 * shaded preview picture and extra sections. Write checks the description first, then emits
 * terrain, players, entities and preview inside one outer chunk, with the added sections last or,
 * if so marked, inside the entities chunk. The terrain helpers index the grids without further
 * tests, so they depend on that check having passed. Grids left empty are allowed and are written
 * with default values.
 */
#include "game/world/map/MapWriter.h"

#include <cmath>

#include "core/base/Error.h"
#include "game/world/map/Locations.h"
#include "game/world/base/MapStream.h"

namespace
{
using namespace GMapStream;

void Check(const GMapDescription& map)
{
    // Sizes must be multiples of 16 because one tile covers 16 x 16 cells. This test comes first
    // so that the products below are made from positive, bounded sizes.
    if (map.Width <= 0 || map.Height <= 0 || map.Width % 16 != 0 || map.Height % 16 != 0 ||
        map.Width > kMaxTerrainCells || map.Height > kMaxTerrainCells)
        throw GError::Formatted("Map writer: invalid map size %d x %d", map.Width, map.Height);
    // Vertices lie on the cell corners, one more than the cells each way: a 64 x 32 map has 65 *
    // 33 = 2145 vertices and 4 * 2 = 8 tiles.
    const int vertices = (map.Width + 1) * (map.Height + 1);
    const int tiles = (map.Width / 16) * (map.Height / 16);
    if ((!map.Heights.IsEmpty() && map.Heights.GetCount() != vertices) ||
        (!map.Colours.IsEmpty() && map.Colours.GetCount() != vertices) ||
        (!map.Blend.IsEmpty() && map.Blend.GetCount() != vertices) ||
        (!map.Tiles.IsEmpty() && map.Tiles.GetCount() != tiles))
        throw GError("Map writer: a grid does not match the map size");
    if (map.Layers.GetCount() > kTileLayers)
        throw GError("Map writer: more than 20 tile layers");
    // An empty picture passes whatever its stored width and height, since WritePreview then writes
    // no chunk.
    if (!map.PreviewPixels.IsEmpty() && map.PreviewPixels.GetCount() != map.PreviewWidth * map.PreviewHeight)
        throw GError("Map writer: the preview does not match its size");
}

void WriteTerrain(GStream& out, const GMapDescription& map)
{
    const int vertices = (map.Width + 1) * (map.Height + 1);
    out.BeginWriteChunk(GStream::MakeTag("TERR"));
    WriteVersion(out, "v100");

    out.BeginWriteChunk(GStream::MakeTag("HMAP"));
    out.WriteU32(uint32(map.Width));
    out.WriteU32(uint32(map.Height));
    for (int i = 0; i < vertices; ++i)
        out.WriteFloat(map.Heights.IsEmpty() ? 0.0f : map.Heights[i]);
    out.EndWriteChunk();

    out.BeginWriteChunk(GStream::MakeTag("DIFF"));
    for (int i = 0; i < vertices; ++i)
        out.WriteU32(map.Colours.IsEmpty() ? 0x00FFFFFFu : map.Colours[i]);
    out.EndWriteChunk();

    out.BeginWriteChunk(GStream::MakeTag("TLAY"));
    // The weight planes further down carry no count of their own, so a reader gets their number
    // from this one.
    out.WriteU32(uint32(map.Layers.GetCount()));
    for (const GMapTileLayer& layer : map.Layers)
    {
        WriteString(out, layer.Material.CStr());
        out.WriteU32(layer.Flags);
        // The concealing layers carry one more string, which readers drop.
        if (layer.Flags & 2)
            WriteString(out, "");
    }
    out.EndWriteChunk();

    out.BeginWriteChunk(GStream::MakeTag("BLND"));
    GArray<uint8> plane;
    plane.Resize(vertices);
    // The first layer is the base and has no weights; layer n takes Weight[n - 1]. Three layers on
    // a 64 x 32 map therefore give two planes of 2145 bytes, one after the other.
    for (int layer = 1; layer < map.Layers.GetCount(); ++layer)
    {
        for (int v = 0; v < vertices; ++v)
            plane[v] = map.Blend.IsEmpty() ? 0 : map.Blend[v].Weight[layer - 1];
        out.Write(plane.GetData(), uint32(vertices));
    }
    out.EndWriteChunk();

    out.BeginWriteChunk(GStream::MakeTag("TMA2"));
    const int tiles = (map.Width / 16) * (map.Height / 16);
    for (int t = 0; t < tiles; ++t)
    {
        // A map without tiles still gets a full grid of them, each open and with the default value
        // of GTile.
        GTile tile;
        tile.Flags = kTileOpen;
        if (!map.Tiles.IsEmpty())
            tile = map.Tiles[t];
        const uint8 bytes[4] = {tile.BlockByte, tile.Variation, tile.Flags, tile.Unused};
        out.Write(bytes, 4);
        WriteI32(out, tile.Value);
    }
    out.EndWriteChunk();

    out.BeginWriteChunk(GStream::MakeTag("SECT"));
    // The header and slots follow the order GWorld::LoadSectors reads: slot count, free head, used
    // count, then the slots. The array has no holes, so both counts are equal and the free head is
    // -1.
    out.WriteU32(uint32(map.Sectors.GetCount()));
    WriteI32(out, -1);
    WriteI32(out, map.Sectors.GetCount());
    for (const GMapSector& sector : map.Sectors)
    {
        // The slot's state word, in the place where GWorld::SaveSectors writes the link. Here each
        // slot is written as a used one, followed by its data.
        WriteI32(out, 0x7FFFFFFF);
        WriteString(out, sector.Name.CStr());
        WriteI32(out, sector.Value);
        WriteI32(out, sector.Flags);
    }
    out.EndWriteChunk();

    out.EndWriteChunk();
}

void WritePlayers(GStream& out, const GMapDescription& map)
{
    out.BeginWriteChunk(GStream::MakeTag("PLY6"));
    for (const GMapPlayer& p : map.Players)
    {
        // The order in this list is the stored order: thirteen integers, then the income factor.
        // The chunk holds no player count, so adding a field changes the record size for its
        // readers.
        for (int32 value : {p.Colour, p.Race, p.ControllerType, p.Team, p.BehaviourLevel, p.InfantryLost,
                            p.VehiclesLost, p.InfantryKilled, p.VehiclesKilled, p.Money, p.TotalEarned,
                            p.TotalSpent, p.TotalGiven})
            WriteI32(out, value);
        out.WriteFloat(p.IncomeFactor);
    }
    out.EndWriteChunk();
}

void WriteEntities(GStream& out, const GMapDescription& map)
{
    out.BeginWriteChunk(GStream::MakeTag("ENTS"));
    WriteVersion(out, "v100");

    // The description nests corners in locations and points in paths, while the records want flat
    // heaps tied by indices. The temporary heaps are linked both ways: a vertex names its
    // location, and the location lists its vertices.
    GHeap<GWLocationVertex> vertices;
    GHeap<GWLocation> locations;
    for (const GMapLocation& source : map.Locations)
    {
        const int index = locations.Add();
        // The reference stays usable through the inner loop because only the vertex heap grows
        // there.
        GWLocation& location = locations[index];
        location.Name = source.Name;
        location.Colour = source.Colour;
        location.Kind = source.Kind;
        location.Flag = source.Flag;
        for (const GPoint2& corner : source.Corners)
        {
            const int v = vertices.Add();
            vertices[v].Location = index;
            vertices[v].X = corner.x;
            vertices[v].Z = corner.y;
            location.Vertices.Add(v);
        }
    }
    out.BeginWriteChunk(GStream::MakeTag("LOC3"));
    GLocationRecords::WriteLocations(out, vertices, locations);
    out.EndWriteChunk();

    GHeap<GWPathNode> nodes;
    GHeap<GWPath> paths;
    for (const GMapPath& source : map.Paths)
    {
        const int index = paths.Add();
        GWPath& path = paths[index];
        path.Name = source.Name;
        path.Colour = source.Colour;
        path.Kind = source.Kind;
        // The return leg computes indices from this value, so it relies on Add handing out
        // consecutive indices in a heap from which nothing was removed. With first = 10 and four
        // points the path lists 10, 11, 12, 13, 12, 11: six entries for four nodes.
        const int first = nodes.GetCount();
        for (const GPoint2& point : source.Points)
        {
            const int n = nodes.Add();
            nodes[n].Path = index;
            nodes[n].X = point.x;
            nodes[n].Z = point.y;
            path.Nodes.Add(n);
        }
        // There and back: 0 .. n-1, then n-2 .. 1.
        if (source.Kind == GWPath::kBackAndForth)
            for (int i = source.Points.GetCount() - 2; i >= 1; --i)
                path.Nodes.Add(first + i);
    }
    out.BeginWriteChunk(GStream::MakeTag("PAT3"));
    GLocationRecords::WritePaths(out, nodes, paths);
    out.EndWriteChunk();

    // Sections meant for the entities chunk are nested here; Write puts the others directly into
    // the outer chunk. Payloads are copied byte for byte.
    for (const GMapSection& section : map.Sections)
        if (section.InEntities)
        {
            out.BeginWriteChunk(section.Tag);
            if (!section.Payload.IsEmpty())
                out.Write(section.Payload.GetData(), uint32(section.Payload.GetCount()));
            out.EndWriteChunk();
        }
    out.EndWriteChunk();
}

void WritePreview(GStream& out, const GMapDescription& map)
{
    if (map.PreviewPixels.IsEmpty())
        return;
    out.BeginWriteChunk(GStream::MakeTag("MINI"));
    out.WriteU32(uint32(map.PreviewWidth));
    out.WriteU32(uint32(map.PreviewHeight));
    out.WriteU32(uint32(PF_A8R8G8B8));
    for (uint32 pixel : map.PreviewPixels)
        out.WriteU32(pixel);
    out.EndWriteChunk();
}
} // namespace

namespace GMapWriter
{
void Write(GStream& out, const GMapDescription& map)
{
    Check(map);
    out.WriteSignature();
    out.BeginWriteChunk(GStream::MakeTag("MAPF"));
    WriteVersion(out, "v201");
    WriteTerrain(out, map);
    if (map.WritePlayers)
        WritePlayers(out, map);
    WriteEntities(out, map);
    WritePreview(out, map);
    for (const GMapSection& section : map.Sections)
        if (!section.InEntities)
        {
            out.BeginWriteChunk(section.Tag);
            if (!section.Payload.IsEmpty())
                out.Write(section.Payload.GetData(), uint32(section.Payload.GetCount()));
            out.EndWriteChunk();
        }
    out.EndWriteChunk();
}

void ShadePreview(GMapDescription& map, int32 side, float waterLevel)
{
    // The old preview is checked too, so a picture that does not match its stored size throws
    // before it is replaced. The check also guarantees that the heights, if there are any, cover
    // each vertex read below.
    Check(map);
    map.PreviewWidth = map.PreviewHeight = side;
    map.PreviewPixels.Resize(side * side);
    const int vw = map.Width + 1;
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < map.Heights.GetCount(); ++i)
    {
        // The first vertex seeds both bounds. Starting from 0 alone would give a map whose ground
        // lies between 50 and 80 a low of 0.
        low = i == 0 || map.Heights[i] < low ? map.Heights[i] : low;
        high = i == 0 || map.Heights[i] > high ? map.Heights[i] : high;
    }
    // A flat or empty map has no range, and 1 keeps the division below from being by zero.
    const float range = high > low ? high - low : 1.0f;
    auto height = [&](int x, int z) {
        // Clamping lets the slope ask for neighbours beyond the border; there it gets the edge
        // vertex again.
        x = x < 0 ? 0 : (x > map.Width ? map.Width : x);
        z = z < 0 ? 0 : (z > map.Height ? map.Height : z);
        return map.Heights.IsEmpty() ? 0.0f : map.Heights[z * vw + x];
    };
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px)
        {
            // Row 0 of the picture is the far edge of the map (z = H).
            const int x = px * map.Width / side;
            // With a height of 64 and side 32, row 0 samples z = 63 and row 31 samples z = 1.
            // Multiplying before dividing keeps the sampling even when side is larger than the
            // map.
            const int z = map.Height - 1 - py * map.Height / side;
            const float h = height(x, z);
            uint32 r, g, b;
            if (h < waterLevel)
            {
                r = 40;
                g = 80;
                b = 160;
            }
            else
            {
                // Lit from the west: slopes facing it brighter.
                const float slope = height(x + 1, z) - height(x - 1, z);
                float level = 0.35f + 0.5f * (h - low) / range - 0.08f * slope;
                // On level ground the value runs from 0.35 at the lowest point to 0.85 at the
                // highest, and only a slope can push it past these limits. The upper bound of 1
                // caps the colour at 150, 200, 110, so each channel fits its byte when packed.
                level = level < 0.1f ? 0.1f : (level > 1.0f ? 1.0f : level);
                r = uint32(level * 150.0f);
                g = uint32(level * 200.0f);
                b = uint32(level * 110.0f);
            }
            // The top byte makes the pixel opaque; the water colour, for instance, packs to
            // 0xFF2850A0.
            map.PreviewPixels[py * side + px] = 0xFF000000u | r << 16 | g << 8 | b;
        }
}

GMapSection MakeSection(uint32 tag, bool inEntities, GStreamBuffer& payload)
{
    GMapSection section;
    section.Tag = tag;
    section.InEntities = inEntities;
    section.Payload.Resize(int32(payload.GetSize()));
    // The caller has just written to the buffer, so its position is at the end, and reading must
    // start again from the front. The buffer is left read through.
    payload.Rewind();
    if (!section.Payload.IsEmpty())
        payload.Read(section.Payload.GetData(), uint32(section.Payload.GetCount()));
    return section;
}
} // namespace GMapWriter
