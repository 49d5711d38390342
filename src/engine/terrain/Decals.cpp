// Static decals: materials laid flat on whole cells, one of eight
// orientations and a stacking order. A change only marks the decal's cells
// dirty; the next Refresh lays them into the parcel blocks. With the fine
// grid shown (render flag 2) every decal keeps an outline in the scene.
// Positions come from maps: one beyond kPositionReach is refused with
// GError before anything changes (the rectangle's arithmetic would
// overflow).

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Far beyond any map, as for roads and junctions; small enough that the
// rectangle of the widest texture stays inside int.
constexpr int kPositionReach = 4 * kMaxTerrainCells;
constexpr uint32 kOutlineColour = 0xFF40FF;
constexpr uint32 kSelectedOutlineColour = 0xFFAAFF;

uint32 OutlineColour(const GDecalProp& decal)
{
    return decal.Selected != 0 ? kSelectedOutlineColour : kOutlineColour;
}
} // namespace

void CheckFeatureMaterial(uint32 material, const char* source, int line, const char* function)
{
    if (material != 0)
        return;
    GLogger::SetLocation(source, line, function);
    GLogger::Panic("Invalid material.");
}

void GTerrain::CheckDecal(int x, int z)
{
    if (x < -kPositionReach || x > kPositionReach || z < -kPositionReach || z > kPositionReach)
        throw GError::Formatted("Invalid decal (position %d, %d out of range).", x, z);
}

void GTerrain::ComputeDecalRect(GDecalProp& decal)
{
    int w = 0, h = 0;
    if (decal.Material != 0)
        Site.GetMaterialTextureSize(decal.Material, w, h);
    // A quarter turn swaps the sides. A texture narrower than 32 texels
    // gives an empty rectangle.
    const bool turned = (decal.Dir & 1) != 0;
    const int a = (turned ? h : w) / 32;
    const int b = (turned ? w : h) / 32;
    decal.X0 = decal.X - a / 2;
    decal.X1 = decal.X0 + a;
    decal.Z0 = decal.Z - b / 2;
    decal.Z1 = decal.Z0 + b;
    if ((RenderFlags & kRenderFineGrid) != 0)
    {
        if (decal.Outline < 0)
            decal.Outline = Site.AddDebugRect(OutlineColour(decal), decal.X0, decal.Z0, decal.X1, decal.Z1);
        else
            Site.MoveDebugRect(decal.Outline, decal.X0, decal.Z0, decal.X1, decal.Z1);
    }
    else if (decal.Outline >= 0)
    {
        Site.RemoveDebugRect(decal.Outline);
        decal.Outline = -1;
    }
}

void GTerrain::InvalidateDecal(const GDecalProp& decal)
{
    // Cells X0..X1-1 have the vertices X0..X1.
    InvalidateRect(decal.X0, decal.Z0, decal.X1 + 1, decal.Z1 + 1);
}

GDecalIndex GTerrain::CreateDecal(uint32 material, int x, int z, int order, int dir)
{
    CheckDecal(x, z);
    Refresh();
    const GDecalIndex index = Decals.Add();
    GDecalProp& decal = Decals[index];
    decal.Material = material;
    if (material != 0)
        Site.AddMaterialRef(material);
    decal.X = x;
    decal.Z = z;
    decal.Order = order;
    decal.Dir = dir;
    decal.Selected = 0;
    decal.Outline = -1;
    ComputeDecalRect(decal);
    InvalidateDecal(decal);
    return index;
}

void GTerrain::DestroyDecal(GDecalIndex index)
{
    if (!Decals.IsValidIndex(index))
        return;
    GDecalProp& decal = Decals[index];
    InvalidateDecal(decal);
    if (decal.Material != 0)
        Site.ReleaseMaterial(decal.Material);
    if (decal.Outline >= 0)
        Site.RemoveDebugRect(decal.Outline);
    Decals.Remove(index);
}

bool GTerrain::IsPointInDecal(GDecalIndex index, float x, float z) const
{
    if (!Decals.IsValidIndex(index))
        return false;
    const GDecalProp& decal = Decals[index];
    return float(decal.X0) <= x && x <= float(decal.X1) && float(decal.Z0) <= z && z <= float(decal.Z1);
}

void GTerrain::SetDecalSelected(GDecalIndex index, int selected)
{
    if (!Decals.IsValidIndex(index))
        return;
    GDecalProp& decal = Decals[index];
    if (decal.Selected == selected)
        return;
    decal.Selected = selected;
    if (decal.Outline >= 0)
        Site.SetDebugRectColour(decal.Outline, OutlineColour(decal));
    InvalidateDecal(decal);
}

void GTerrain::UpdateDecal(GDecalIndex index, int x, int order, int z, int dir)
{
    if (!Decals.IsValidIndex(index))
        return;
    CheckDecal(x, z);
    GDecalProp& decal = Decals[index];
    InvalidateDecal(decal);
    decal.X = x;
    decal.Order = order;
    decal.Z = z;
    decal.Dir = dir;
    ComputeDecalRect(decal);
    InvalidateDecal(decal);
}

void GTerrain::RebuildDecalOutlines()
{
    for (int i = Decals.FindNextUsed(-1); i >= 0; i = Decals.FindNextUsed(i))
        ComputeDecalRect(Decals[i]);
}

void GTerrain::ClearDecals()
{
    for (int i = Decals.FindNextUsed(-1); i >= 0; i = Decals.FindNextUsed(i))
    {
        GDecalProp& decal = Decals[i];
        if (decal.Outline >= 0)
            Site.RemoveDebugRect(decal.Outline);
        if (decal.Material != 0)
            Site.ReleaseMaterial(decal.Material);
    }
    Decals.Clear();
    InvalidateLodMap();
}

const GDecalProp* GTerrain::GetDecal(GDecalIndex index) const
{
    return Decals.IsValidIndex(index) ? &Decals[index] : nullptr;
}

void GTerrain::GetStaticDecals(std::vector<GParcelDecal>& decals)
{
    for (int i = Decals.FindNextUsed(-1); i >= 0; i = Decals.FindNextUsed(i))
    {
        const GDecalProp& decal = Decals[i];
        // An empty rectangle draws nothing and covers nothing.
        if (decal.X1 <= decal.X0 || decal.Z1 <= decal.Z0)
            continue;
        GParcelDecal out;
        out.Material = decal.Material;
        out.Opaque = Site.GetMaterialAlpha(decal.Material) == 0;
        out.Order = decal.Order;
        out.X0 = decal.X0;
        out.Z0 = decal.Z0;
        out.X1 = decal.X1;
        out.Z1 = decal.Z1;
        out.Dir = decal.Dir;
        out.Selected = uint8(decal.Selected != 0 ? 1 : 0);
        decals.push_back(out);
    }
}

void GTerrain::DestroySurfaceFeatures()
{
    // Static decals went first (ClearDecals); then tracks, dynamic decals
    // and strips, each material reference dropped.
    for (int i = Tracks.FindNextUsed(-1); i >= 0; i = Tracks.FindNextUsed(i))
        DestroyTrack(GTrackHandle(uint32(i)));
    for (int i = DynamicDecals.FindNextUsed(-1); i >= 0; i = DynamicDecals.FindNextUsed(i))
        DestroyDynamicDecal(GDynamicDecalHandle(uint32(i)));
    for (int i = DynamicStrips.FindNextUsed(-1); i >= 0; i = DynamicStrips.FindNextUsed(i))
        DestroyDynamicStrip(i);
}
