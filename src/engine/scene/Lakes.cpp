// Lakes: the breadth-first flood of the terrain's vertex grid from a seed,
// the per-parcel triangle lists the water passes draw, the water fade
// alpha shared with the rivers, and the model test of the flood.
//
// Mended faults of the flood as first designed:
// - Its queue grows with the lake instead of stopping the program at 2048
//   waiting vertices: a large lake is valid map content.
// - A seed whose rounded position lies outside the vertex grid gives an
//   empty lake; nothing is written outside the grid.
// - A lake whose water material did not load (handle 0, or a handle that
//   names no material) is skipped with a warning and CreateLake answers -1:
//   a map is outside data and must not stop the program.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/base/Logger.h"
#include "engine/resources/MaterialTable.h"
#include "engine/scene/LakeShape.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kLakesSource = "scene/Lakes";

// The fade alpha of a point against a parcel's water plane, as a diffuse
// colour (alpha only).
uint32 FadeColour(const float plane[4], float x, float y, float z)
{
    uint32 alpha = 255;
    const float d = plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
    if (d < 0.0f)
        alpha = 0;
    else if (d <= 1.0f)
        alpha = uint32(d * 255.0f);
    return alpha << 24;
}
constexpr uint32 kOpaque = 255u << 24;
} // namespace

uint32 GScene::GetWaterFadeColour(float x, float y, float z) const
{
    float plane[4];
    if (SceneTerrain != nullptr && SceneTerrain->GetEdgeFadePlane(plane, GVector3(x, y, z), false))
        return FadeColour(plane, x, y, z);
    return kOpaque;
}

bool GScene::IsVertexDisplaced(int32 x, int32 z, float level)
{
    if (x < 0 || z < 0 || x >= ParcelsX * kParcelCells || z >= ParcelsZ * kParcelCells)
        return false;
    const int32 parcel = x / kParcelCells + z / kParcelCells * ParcelsX;
    const GVector3 point(float(x), level, float(z));
    for (int32 entry = ParcelFirstModel[parcel]; entry >= 0; entry = ParcelModelChain[entry].Next)
    {
        GModel* model = StaticModels[ParcelModelChain[entry].Model];
        // The collision hull decides: a model without one displaces nothing.
        if ((model->GetFlags() & GModel::FlagWaterDisplacement) != 0 && model->ContainsPoint(point))
            return true;
    }
    return false;
}

int32 GScene::CreateLake(uint32 waterMaterial, const GVector3* seed)
{
    if (waterMaterial == 0 || Materials.GetWaterMaterial(waterMaterial) == nullptr)
    {
        G_LOG_LOCATION(kLakesSource, "GScene::CreateLake");
        GLogger::Warning("Lake skipped: its water material (handle %u) is not loaded", waterMaterial);
        return -1;
    }
    const int32 index = Lakes.Add();
    GLake& lake = Lakes[index];
    uint32 handle = 0;
    lake.WaterMaterial = Materials.AddWaterMaterialRef(handle, waterMaterial);
    lake.Level = seed->y;
    if (SceneTerrain == nullptr)
        return index;
    if (StaticModelIndexValid == 0)
        BuildStaticModelIndex();

    const int32 width = TerrainWidth;
    const int32 height = TerrainHeight;
    const float level = lake.Level;
    // Only parcels with static models can hold a displacing one.
    const bool anyModels = !ParcelModelChain.IsEmpty();
    const GLakeShape::GFlood flood =
        GLakeShape::Flood(SceneTerrain->GetHeights(), width, height, seed->x, seed->z, level,
                          [&](int32 x, int32 z) {
                              return SceneTerrain->IsVertexOnMap(x, z) && !(anyModels && IsVertexDisplaced(x, z, level));
                          });
    if (flood.Flags.empty())
        return index;
    if (flood.InnerMaxX >= flood.InnerMinX)
    {
        lake.Bounds.Extend(float(flood.InnerMinX), float(flood.InnerMinZ));
        lake.Bounds.Extend(float(flood.InnerMaxX), float(flood.InnerMaxZ));
    }
    const int32 minX = flood.MinX, maxX = flood.MaxX, minZ = flood.MinZ, maxZ = flood.MaxZ;

    // One piece per parcel with water: only parcels whose cells touch a
    // flagged vertex can have any.
    const int32 firstPX = std::max(minX - 1, 0) / kParcelCells,
                lastPX = std::min(maxX / kParcelCells, ParcelsX - 1);
    const int32 firstPZ = std::max(minZ - 1, 0) / kParcelCells,
                lastPZ = std::min(maxZ / kParcelCells, ParcelsZ - 1);
    for (int32 pz = firstPZ; pz <= lastPZ; ++pz)
        for (int32 px = firstPX; px <= lastPX; ++px)
        {
            const int32 p = px + pz * ParcelsX;
            const int32 x0 = px * kParcelCells;
            const int32 z0 = pz * kParcelCells;
            bool wet[kParcelCells][kParcelCells];
            int32 wetCells = 0;
            for (int32 cz = 0; cz < kParcelCells; ++cz)
                for (int32 cx = 0; cx < kParcelCells; ++cx)
                {
                    const int32 x = x0 + cx, z = z0 + cz;
                    wet[cz][cx] = flood.IsWetCell(x, z);
                    wetCells += wet[cz][cx] ? 1 : 0;
                }
            if (wetCells == 0)
                continue;
            constexpr int32 kSide = kParcelCells + 1;
            int32 number[kSide][kSide];
            int32 vertexCount = 0;
            for (int32 vz = 0; vz < kSide; ++vz)
                for (int32 vx = 0; vx < kSide; ++vx)
                {
                    auto cellWet = [&](int32 cx, int32 cz)
                    { return cx >= 0 && cz >= 0 && cx < kParcelCells && cz < kParcelCells && wet[cz][cx]; };
                    const bool used = cellWet(vx, vz) || cellWet(vx - 1, vz) || cellWet(vx, vz - 1) ||
                                      cellWet(vx - 1, vz - 1);
                    number[vz][vx] = used ? vertexCount++ : -1;
                }
            GLakePiece& piece = lake.Pieces[lake.Pieces.AddEmpty()];
            piece.Parcel = p;
            piece.Vertices.Resize(vertexCount);
            piece.Indices.Resize(6 * wetCells);
            // The parcel's own water plane serves every vertex but those on
            // its far edges, which lie in the next parcels.
            float plane[4];
            const bool faded =
                SceneTerrain->GetEdgeFadePlane(plane, GVector3(float(x0), level, float(z0)), false);
            GVertexPDT* vertex = piece.Vertices.GetData();
            for (int32 vz = 0; vz < kSide; ++vz)
                for (int32 vx = 0; vx < kSide; ++vx)
                {
                    if (number[vz][vx] < 0)
                        continue;
                    const int32 x = x0 + vx, z = z0 + vz;
                    SceneTerrain->SetWaterHeight(x, z, level);
                    const float fx = float(x), fz = float(z);
                    const uint32 colour = vx == kParcelCells || vz == kParcelCells
                                              ? GetWaterFadeColour(fx, level, fz)
                                          : faded ? FadeColour(plane, fx, level, fz)
                                                  : kOpaque;
                    *vertex++ = GVertexPDT{GVector3(fx, level, fz), colour, 0.0f, 0.0f};
                }
            uint16* index = piece.Indices.GetData();
            for (int32 cz = 0; cz < kParcelCells; ++cz)
                for (int32 cx = 0; cx < kParcelCells; ++cx)
                {
                    if (!wet[cz][cx])
                        continue;
                    const uint16 a = uint16(number[cz][cx]), b = uint16(number[cz][cx + 1]);
                    const uint16 c = uint16(number[cz + 1][cx]), d = uint16(number[cz + 1][cx + 1]);
                    index[0] = c, index[1] = a, index[2] = b, index[3] = c, index[4] = b, index[5] = d;
                    index += 6;
                }
        }
    return index;
}

void GScene::DestroyLake(int32 lake)
{
    if (!Lakes.IsValidIndex(lake))
        return;
    Materials.ReleaseWaterMaterial(Lakes[lake].WaterMaterial);
    Lakes.Remove(lake);
}

bool GScene::GetLakeBounds(int32 lake, float* out)
{
    if (!Lakes.IsValidIndex(lake))
        return false;
    Lakes[lake].Bounds.CopyTo(out);
    return true;
}

void GScene::RefreshWaterAlpha()
{
    for (int i = Rivers.FindNextUsed(-1); i >= 0; i = Rivers.FindNextUsed(i))
        for (GRiverSection& section : Rivers[i].Sections)
            for (GRiverVertex& v : section.Vertices)
                v.Colour = GetWaterFadeColour(v.X, v.Y, v.Z);
    for (int i = Lakes.FindNextUsed(-1); i >= 0; i = Lakes.FindNextUsed(i))
        for (GLakePiece& piece : Lakes[i].Pieces)
            for (GVertexPDT& v : piece.Vertices)
                v.Color = GetWaterFadeColour(v.Position.x, v.Position.y, v.Position.z);
}
