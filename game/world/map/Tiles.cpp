/*
 * Answers questions about the tiles, sectors and ground under a position, and carries sector
 * changes through to the tiles. A sector's flags are the source; RefreshTileSectorFlags copies
 * them into the tiles, marks the ground flags dirty and has the search graph updated. What is
 * shown on screen follows later, when ApplySectorChanges finds SectorsChanged raised. The sector
 * load and save, the unit marker decal and the terrain's layer materials are handled here as well.
 */
#include <cmath>
#include <string>

#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/world/base/ChunkReader.h"
#include "game/world/map/SectorObjects.h"
#include "game/world/base/World.h"
#include "game/world/base/WorldServices.h"

namespace
{
constexpr float kTileSize = 16.0f;
constexpr float kInverseTileSize = 1.0f / kTileSize;
constexpr uint8 kTileFlag8 = 8;
// Every search-graph kind refreshes after a sector change.
constexpr uint16 kAllGraphUpdates = 0xFFF;
constexpr uint8 kGroundFlagsOfSectors = 5;
} // namespace

bool GWorld::TileHasAnyFlag(float x, float z) const
{
    // A position without a tile answers false, the same as a tile with no flags, so callers cannot
    // tell the two apart.
    const GTile* tile = TileAt(x, z);
    return tile != nullptr && tile->Flags != 0;
}

bool GWorld::TileHasFlag8(float x, float z) const
{
    const GTile* tile = TileAt(x, z);
    return tile != nullptr && (tile->Flags & kTileFlag8) != 0;
}

// Turns the square into an inclusive range of tiles and fails on the first one that has no flags
// or, when strict, is a border tile or in a disabled sector. On a large enough map, centre (40,
// 20) with half size 10 spans 30 to 50 by 10 to 30, which is columns 1 to 3 and rows 0 to 1, six
// tiles. A square wholly beyond the last column or row tests no tile and returns true.
bool GWorld::IsAreaOnOpenTiles(const GVector2& centre, float halfSize, bool strict) const
{
    const float left = centre.x - halfSize;
    const float right = centre.x + halfSize;
    const float top = centre.y - halfSize;
    const float bottom = centre.y + halfSize;
    // A position that is not a number has no tile to test.
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom))
        return false;
    const int32 lastColumn = Tiles.GetWidth() - 1;
    const int32 lastRow = Tiles.GetHeight() - 1;
    const auto first = [](float low, int32 last) -> int32
    {
        const float start = low > 0.0f ? low : 0.0f;
        // A square that starts beyond the last tile covers none.
        return start * kInverseTileSize >= float(last + 1) ? last + 1 : int32(start * kInverseTileSize);
    };
    const int32 x0 = first(left, lastColumn);
    const int32 z0 = first(top, lastRow);
    // A world whose size is no whole number of tiles (a map may say so)
    // has cells past its last tile: the area ends at the last tile there.
    const auto last = [](float high, float size, int32 lastTile) -> int32
    {
        // Comparing with the size first also keeps very large values out of the integer
        // conversion, whose result would be undefined.
        const int32 tile = high >= size ? lastTile : int32(high * kInverseTileSize);
        return tile < lastTile ? tile : lastTile;
    };
    const int32 x1 = last(right, float(Width), lastColumn);
    const int32 z1 = last(bottom, float(Height), lastRow);
    const uint8 refused = strict ? uint8(kTileBorder | kTileDisabledSector) : uint8(0);
    for (int32 z = z0; z <= z1; ++z)
    {
        const GTile* row = &Tiles(0, z);
        for (int32 x = x0; x <= x1; ++x)
        {
            const uint8 flags = row[x].Flags;
            if (flags == 0 || (flags & refused) != 0)
                return false;
        }
    }
    return true;
}

bool GWorld::IsSectorFlag4Set(int32 sector) const
{
    // The bit tested is the disabled one, so true means the sector is switched off. An index that
    // names no sector gives false.
    return Sectors.IsValidIndex(sector) && (Sectors[sector].Flags & kSectorDisabled) != 0;
}

bool GWorld::IsSectorFlag8Set(int32 sector) const
{
    return Sectors.IsValidIndex(sector) && (Sectors[sector].Flags & kSectorFlag8) != 0;
}

// Updates the tiles at once but leaves the visible objects to ApplySectorChanges, so several
// sectors can be switched before that work is done once. An invalid index changes no sector, yet
// the refresh still runs.
void GWorld::SetSectorEnabled(int32 sector, bool enabled)
{
    if (Sectors.IsValidIndex(sector))
    {
        int32& flags = Sectors[sector].Flags;
        flags = enabled ? flags & ~kSectorDisabled : flags | kSectorDisabled;
    }
    RefreshTileSectorFlags();
    SectorsChanged = true;
}

// Unlike SetSectorEnabled this does not raise SectorsChanged, so it causes no pass over the shown
// objects.
void GWorld::SetSectorFlag8(int32 sector, bool on)
{
    if (Sectors.IsValidIndex(sector))
    {
        int32& flags = Sectors[sector].Flags;
        flags = on ? flags | kSectorFlag8 : flags & ~kSectorFlag8;
    }
    RefreshTileSectorFlags();
}

void GWorld::RefreshTileSectorFlags()
{
    GTile* tile = Tiles.GetData();
    for (int32 i = 0, count = Tiles.GetSize(); i < count; ++i, ++tile)
    {
        // Value is the tile's sector index, and new grids set it to -1 for no sector. Such tiles
        // keep the flags they have.
        if (!Sectors.IsValidIndex(tile->Value))
            continue;
        const int32 sectorFlags = Sectors[tile->Value].Flags;
        // Only the two bits derived from sectors are cleared and set again; the rest, such as open
        // and border, belong to the tile and must survive.
        uint8 flags = uint8(tile->Flags & ~(kTileDisabledSector | kTileFlag8));
        if (sectorFlags & kSectorDisabled)
            flags |= kTileDisabledSector;
        if (sectorFlags & kSectorFlag8)
            flags |= kTileFlag8;
        tile->Flags = flags;
    }
    if (Terrain != nullptr)
        Terrain->BuildEdgeKinds();
    if (TileVectorBlocks.GetCount() != Tiles.GetSize())
        TileVectorBlocks.Resize(Tiles.GetSize());
    // The ground flags have two cells per map unit each way, hence the doubled size. The mask 5
    // joins the bits 1 and 4 that Initialize also marks.
    MarkGroundFlagsDirty(0, 0, 2 * Width, 2 * Height, kGroundFlagsOfSectors);
    // The flags must be set before the call below, so that the refresh covers each graph kind.
    SetUpdateFlags(kAllGraphUpdates);
    GetWorldServices().UpdateSearchGraph(*this);
}

void GWorld::ApplySectorChanges()
{
    if (!SectorsChanged)
        return;
    ShowObjectsByParcel(*this);
    if (GIScene* scene = GetWorldScene())
        scene->RefreshWaterAlpha();
    GetWorldServices().CreateWeather();
    // Lowered only after the work is done; later calls return early until SetSectorEnabled raises
    // it again.
    SectorsChanged = false;
}

void GWorld::LoadSectors(GStream& stream)
{
    Sectors.Clear();
    ReadWithinChunk(stream,
                    [this](GStream& in)
                    {
                        // A slot is at least its state word.
                        const int32 slots = in.ReadArrayCount(4);
                        const int32 freeHead = int32(in.ReadU32());
                        const int32 used = int32(in.ReadU32());
                        Sectors.BeginLoad(slots);
                        for (int32 i = 0; i < slots; ++i)
                        {
                            // A free slot consists of its state word alone. LoadSlot returns null
                            // for it, and reading a name there would put the rest of the stream
                            // out of step.
                            GSector* sector = Sectors.LoadSlot(i, int32(in.ReadU32()));
                            if (sector == nullptr)
                                continue;
                            sector->Name.Load(in);
                            sector->Value = int32(in.ReadU32());
                            sector->Flags = int32(in.ReadU32());
                        }
                        Sectors.EndLoad(freeHead, used);
                    });
}

void GWorld::SaveSectors(GStream& stream) const
{
    stream.WriteU32(uint32(Sectors.GetCount()));
    stream.WriteU32(uint32(Sectors.GetFreeHead()));
    stream.WriteU32(uint32(Sectors.GetUsedCount()));
    // Free slots are written too, because tiles refer to sectors by index: packing the used ones
    // together would make tiles point at the wrong sector.
    for (int32 i = 0; i < Sectors.GetCount(); ++i)
    {
        const int32 link = Sectors.GetLink(i);
        stream.WriteU32(uint32(link));
        if (link != GHeap<GSector>::UsedLink)
            continue;
        const GSector& sector = Sectors[i];
        sector.Name.Save(stream);
        stream.WriteU32(uint32(sector.Value));
        stream.WriteU32(uint32(sector.Flags));
    }
}

bool GWorld::IsConcealingGroundAt(float x, float z) const
{
    const float cx = x * 2.0f;
    const float cz = z * 2.0f;
    // Written as a negated test so that a coordinate that is not a number also lands here.
    // Positions off the grid count as concealing.
    if (!(cx >= 0.0f && cz >= 0.0f && cx < float(GroundFlags.GetWidth()) &&
          cz < float(GroundFlags.GetHeight())))
        return true;
    return (GroundFlags(int32(cx), int32(cz)) & 1) != 0;
}

void GWorld::SetUnitMarkerDecal(int32 unitIndex, float size)
{
    // The old marker goes before anything can fail, so a call for a unit without a placement
    // simply removes it.
    if (Terrain != nullptr && !UnitMarkerDecal.IsNone())
        Terrain->DestroyDynamicDecal(UnitMarkerDecal);
    UnitMarkerDecal = GDynamicDecalHandle();
    GVector2 position;
    float heading = 0.0f;
    // Without the marker's material (missing from the data) there is no
    // marker to show.
    const uint32 material = DecalMaterials[kDecalDirectSelection];
    if (Terrain == nullptr || material == 0 ||
        !GetWorldServices().GetUnitPlacement(unitIndex, position, heading))
        return;
    constexpr float kPi = 3.14159265f;
    // The decal is turned a quarter from the unit's heading, and one step brings the sum back into
    // range for headings within -pi to pi. A heading of 3.0 gives 4.571, which becomes about
    // -1.712.
    float angle = heading + kPi * 0.5f;
    if (angle > kPi)
        angle -= 2.0f * kPi;
    else if (angle < -kPi)
        angle += 2.0f * kPi;
    GDynamicDecalDesc desc;
    desc.Angle = angle;
    desc.Size = size * 0.3f;
    UnitMarkerDecal = Terrain->CreateDynamicDecal(material, position.x, position.y, desc);
}

int32 GWorld::GetBuildingAt(float x, float z) const
{
    return GetWorldServices().GetBuildingAt(x, z);
}

void GWorld::ApplyTileLayers(bool refreshAll)
{
    if (Terrain == nullptr)
        return;
    constexpr float kFloraScale = 1.0f / 150.0f;
    // Runs over the full number of layers, not just those the map has, so materials and flora left
    // from a map with more layers are taken away.
    for (int32 i = 0; i < kTileLayers; ++i)
    {
        if (i < TileLayers.GetCount())
        {
            // A null CStr is replaced by an empty text, since std::string must not be built from a
            // null pointer.
            const std::string name = TileLayers[i].MaterialName.CStr() != nullptr ? TileLayers[i].MaterialName.CStr() : "";
            Terrain->SetLayerMaterial(i, ("tiles/" + name).c_str());
            if (i > 0)
            {
                // The base layer has neither flora nor flags here, so layer n uses slot n - 1, as
                // with the blend weights.
                Terrain->SetFloraModel(i - 1, ("flora/" + name).c_str(), kFloraScale);
                Terrain->SetLayerFlags(i - 1, TileLayers[i].Flags);
            }
            if (refreshAll)
                Terrain->InvalidateRect(0, 0, Width, Height);
        }
        else
        {
            Terrain->SetLayerMaterial(i, nullptr);
            if (i > 0)
            {
                Terrain->SetFloraModel(i - 1, nullptr, kFloraScale);
                Terrain->SetLayerFlags(i - 1, 0);
            }
        }
    }
}

void GWorld::SetMarkerResources(uint32 sheet, int32 image0, int32 image1, int32 image2, int32 image3, int32 image4)
{
    MarkerSheet = sheet;
    const int32 images[5] = {image0, image1, image2, image3, image4};
    for (int i = 0; i < 5; ++i)
        MarkerImages[i] = images[i];
}
