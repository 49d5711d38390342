// Dynamic decals: textured squares projected onto the vertex grid, the
// water surface or (placed on platforms) the half-cell fine heights anew in
// every frame. Decals of one material and lighting share a batch, drawn
// through the engine's dynamic buffers when it fills or at the end.

#include <algorithm>
#include <cmath>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kDynamicDecalsSource = "terrain/DynamicDecals";
// Decals fainter than this are left out of the frame by CollectDynamicDecals.
constexpr float kMinAlpha = 0.000001f;
constexpr float kDepthBias = 6.103515625e-05f;
// A batch is drawn once it holds more than this many vertices or at least
// this many indices.
constexpr size_t kBatchVertices = 14563;
constexpr size_t kBatchIndices = 16384;
// What one decal may add to a batch that is just under the limits without
// leaving the 16-bit indices or the dynamic index buffer: a larger decal
// (a huge size from outside) is not drawn.
constexpr size_t kDecalVertices = 65536 - kBatchVertices;
// An open batch holds at most 14563 vertices and 16383 indices. The vertex share of 50973 brings
// it to exactly 65536 vertices, and this share brings it to exactly the buffer's capacity.
constexpr size_t kDecalIndices = GBufferTable::DynamicIBCapacity - (kBatchIndices - 1);
// Grid ranges beyond this are refused before any int conversion.
constexpr float kMaxCoordinate = 1.0e6f;

// Packs the clamped alpha above the 24 colour bits, dropping any alpha in Colour itself. The
// product is truncated, so alpha 0.5 gives 127, or 0x7F in the top byte.
uint32 DecalColour(const GDynamicDecalProp& decal)
{
    const float alpha = decal.Alpha < 0.0f ? 0.0f : decal.Alpha > 1.0f ? 1.0f : decal.Alpha;
    return uint32(alpha * 255.0f) << 24 | (decal.Colour & 0xFFFFFFu);
}
} // namespace

// Takes a reference on the material, which DestroyDynamicDecal or a change of material releases.
// The handle is the heap index itself.
GDynamicDecalHandle GTerrain::CreateDynamicDecal(uint32 material, float x, float z, const GDynamicDecalDesc& desc)
{
    CheckFeatureMaterial(material, kDynamicDecalsSource, __LINE__, "GTerrain::CreateDynamicDecal");
    const int index = DynamicDecals.Add();
    GDynamicDecalProp& decal = DynamicDecals[index];
    Site.AddMaterialRef(material);
    // The cast assigns only the description part of the entry; the remaining fields are set one by
    // one below, with alpha starting at full.
    static_cast<GDynamicDecalDesc&>(decal) = desc;
    decal.Material = material;
    decal.X = x;
    decal.Z = z;
    decal.Alpha = 1.0f;
    return GDynamicDecalHandle(uint32(index));
}

namespace
{
// Zero is refused before the heap is asked, so a zero handle makes the setters do nothing.
template <typename Heap> bool IsUsedHandle(const Heap& heap, uint32 handle)
{
    return handle != 0 && heap.IsValidIndex(int(handle));
}
} // namespace

void GTerrain::DestroyDynamicDecal(GDynamicDecalHandle handle)
{
    if (!IsUsedHandle(DynamicDecals, handle))
        return;
    Site.ReleaseMaterial(DynamicDecals[int(handle.Value)].Material);
    DynamicDecals.Remove(int(handle.Value));
}

void GTerrain::SetDynamicDecalPosition(GDynamicDecalHandle handle, float x, float z)
{
    if (!IsUsedHandle(DynamicDecals, handle))
        return;
    DynamicDecals[int(handle.Value)].X = x;
    DynamicDecals[int(handle.Value)].Z = z;
}

void GTerrain::SetDynamicDecalAngle(GDynamicDecalHandle handle, float angle)
{
    if (IsUsedHandle(DynamicDecals, handle))
        DynamicDecals[int(handle.Value)].Angle = angle;
}

// Unlike creation, this accepts material 0: the decal stays in the heap but is not collected until
// it gets a material again.
void GTerrain::SetDynamicDecalMaterial(GDynamicDecalHandle handle, uint32 material)
{
    if (!IsUsedHandle(DynamicDecals, handle))
        return;
    GDynamicDecalProp& decal = DynamicDecals[int(handle.Value)];
    // The new reference first: the same material again must survive.
    if (material != 0)
        Site.AddMaterialRef(material);
    if (decal.Material != 0)
        Site.ReleaseMaterial(decal.Material);
    decal.Material = material;
}

void GTerrain::SetDynamicDecalAlpha(GDynamicDecalHandle handle, float alpha)
{
    if (IsUsedHandle(DynamicDecals, handle))
        DynamicDecals[int(handle.Value)].Alpha = alpha;
}

void GTerrain::SetDynamicDecalColor(GDynamicDecalHandle handle, uint32 colour)
{
    if (IsUsedHandle(DynamicDecals, handle))
        DynamicDecals[int(handle.Value)].Colour = colour;
}

void GTerrain::SetDynamicDecalSize(GDynamicDecalHandle handle, float size)
{
    if (IsUsedHandle(DynamicDecals, handle))
        DynamicDecals[int(handle.Value)].Size = size;
}

const GDynamicDecalProp* GTerrain::GetDynamicDecal(GDynamicDecalHandle handle) const
{
    return IsUsedHandle(DynamicDecals, handle) ? &DynamicDecals[int(handle.Value)] : nullptr;
}

// Appends one decal to the batch as a grid mesh covering its rotated square, with the texture
// mapped by position. All refusals come before the first vertex is pushed, so a false return
// leaves the batch as it was.
bool GTerrain::AddDynamicDecalToBatch(GDynamicDecalProp& decal, bool layer2, float t, GDynamicDecalBatch& batch)
{
    int w = 0, h = 0;
    Site.GetMaterialTextureSize(decal.Material, w, h);
    const float scale = layer2 ? 2.0f : 1.0f;
    // 32 texels span one cell at Size 1, and the fine grid has two steps per cell. A 64 by 32
    // texture is thus 2 by 1 grid steps on the ground and 4 by 2 on the fine heights.
    const float sw = decal.Size * (float(w) / 32.0f) * scale;
    const float sh = decal.Size * (float(h) / 32.0f) * scale;
    // No texture, or no size: nothing to map (and no division by zero).
    if (!(sw > 0.0f) || !(sh > 0.0f))
        return false;
    // The sway is a sine of time around the set angle. The two offsets below run at slightly
    // different rates, so x and z drift out of step.
    const float a = decal.Angle + decal.WaterRotation * GMath::Sin(decal.WaterRotationSpeed * t);
    const float ox = decal.WaterOffset * GMath::Sin(1.07f * decal.WaterOffsetSpeed * t);
    const float oz = decal.WaterOffset * GMath::Sin(0.93f * decal.WaterOffsetSpeed * t);
    const float ca = GMath::Cos(a), sa = GMath::Sin(a);
    float ex, ez;
    if (a == 0.0f)
    {
        ex = sw / 2.0f;
        ez = sh / 2.0f;
    }
    else
    {
        // Half extents of the box around the turned rectangle. A 2 by 1 decal at a quarter turn
        // gets ex = 0.5 and ez = 1.
        ex = (std::fabs(ca) * sw + std::fabs(sa) * sh) / 2.0f;
        ez = (std::fabs(sa) * sw + std::fabs(ca) * sh) / 2.0f;
    }
    const float cx = decal.X * scale, cz = decal.Z * scale;
    const float lo[2] = {cx - ex, cz - ez}, hi[2] = {cx + ex, cz + ez};
    // Written as a negated "less than" so that NaN is refused too; converting NaN or a huge float
    // to int is undefined.
    for (int i = 0; i < 2; ++i)
        if (!(std::fabs(lo[i]) < kMaxCoordinate && std::fabs(hi[i]) < kMaxCoordinate))
            return false;
    // Widens the range to whole grid steps: 9.5 to 11.5 becomes x0 = 9 and x1 = 12, which is four
    // vertices and three cells per row.
    const int x0 = int(lo[0]), x1 = int(hi[0]) + 1, z0 = int(lo[1]), z1 = int(hi[1]) + 1;
    const size_t row = size_t(x1 - x0 + 1);
    const size_t vertices = row * size_t(z1 - z0 + 1);
    const size_t indices = 6 * size_t(x1 - x0) * size_t(z1 - z0);
    if (vertices > kDecalVertices || indices > kDecalIndices)
        return false;

    // Drawn only when the centre or a corner of its range lies on a
    // visible parcel.
    const float toCells = 1.0f / scale;
    // The range is in grid steps, but visibility is asked in cells: on the fine grid a corner at
    // 40 is tested at 20.
    if (!IsParcelVisibleAt(decal.X, decal.Z) && !IsParcelVisibleAt(float(x0) * toCells, float(z0) * toCells) &&
        !IsParcelVisibleAt(float(x1) * toCells, float(z0) * toCells) &&
        !IsParcelVisibleAt(float(x0) * toCells, float(z1) * toCells) &&
        !IsParcelVisibleAt(float(x1) * toCells, float(z1) * toCells))
        return false;

    // Clearing the flag on the decal itself keeps the warning from coming back in each frame, and
    // is why the decal is passed as non-const.
    if (layer2 && decal.Water)
    {
        G_LOG_LOCATION(kDynamicDecalsSource, "GTerrain::RenderDynamicDecals");
        GLogger::Warning("Layer2 decals can not be placed on water!");
        decal.Water = false;
    }
    const uint32 colour = DecalColour(decal);
    const bool water = decal.Water;
    // Taken before this decal's vertices are added; its indices count from here because the batch
    // may already hold other decals.
    const uint32 first = uint32(batch.Vertices.size());
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            // Starts at height 0 with the normal straight up. Vertices outside the map keep both,
            // and water and fine-height vertices keep the normal.
            GVertexPNDT v{float(x), 0.0f, float(z), 0.0f, 1.0f, 0.0f, colour, 0.0f, 0.0f};
            float mx = float(x), mz = float(z);
            if (layer2)
            {
                // Fine grid steps go back to cells for the position, so x = 5 lies at 2.5, while
                // the height is looked up by the step itself.
                v.X = float(x) / 2.0f;
                v.Z = float(z) / 2.0f;
                if (x >= 0 && x <= 2 * Width && z >= 0 && z <= 2 * Height)
                    v.Y = FineHeights(x, z);
            }
            else if (x >= 0 && x <= Width && z >= 0 && z <= Height)
            {
                if (water)
                    v.Y = WaterLevels(x, z);
                else
                {
                    v.Y = Heights(x, z);
                    const GVector3& n = Normals(x, z);
                    v.NX = n.x, v.NY = n.y, v.NZ = n.z;
                }
            }
            // The wave moves only the point used for texture mapping. The vertex stays on the
            // water surface while the image ripples over it.
            if (water)
            {
                const float k = decal.WaterWaveSpeed * t;
                mx = float(x) + decal.WaterWave * GMath::Sin((k + float(z)) * decal.WaterWaveFrequency * 0.97f);
                mz = float(z) + decal.WaterWave * GMath::Sin((k + float(x)) * decal.WaterWaveFrequency * 1.03f);
            }
            const float px = mx - cx + ox, pz = mz - cz + oz;
            // Turns the offset from the centre into the decal's own axes and scales it so that the
            // centre maps to 0.5, 0.5. At angle 0 with sw = 2, one step right of the centre gives
            // U = 1. V falls as z grows. The mesh reaches past the square, so outer vertices get
            // coordinates outside 0 to 1.
            v.U = (px * ca - pz * sa) / sw + 0.5f;
            v.V = 0.5f - (px * sa + pz * ca) / sh;
            batch.Vertices.push_back(v);
            // RenderDynamicDecals gathers the lights of a lit batch by these bounds.
            batch.Bounds.Extend(GVector3(v.X, v.Y, v.Z));
        }
    for (int z = 0; z < z1 - z0; ++z)
        for (int x = 0; x < x1 - x0; ++x)
        {
            // With first = 100 and four vertices per row, cell (2, 1) has b = 106 and gives 106,
            // 107, 110 and 110, 107, 111. The size check above keeps these values within 16 bits.
            const uint32 b = first + uint32(z) * uint32(row) + uint32(x), r = uint32(row);
            for (uint32 index : {b, b + 1, b + r, b + r, b + 1, b + r + 1})
                batch.Indices.push_back(uint16(index));
        }
    return true;
}

// Layer 0 takes the decals on the ground and water, any other layer those placed on platforms.
// Done first marks the decals to leave out, then those already handled.
void GTerrain::CollectDynamicDecals(int layer, std::vector<GDynamicDecalBatch>& batches)
{
    const bool layer2 = layer != 0;
    const float t = float(Site.GetTime());
    const bool skipAll = layer2 && Site.IsDrawingWaterBuffer();
    for (int i = DynamicDecals.FindNextUsed(-1); i >= 0; i = DynamicDecals.FindNextUsed(i))
    {
        GDynamicDecalProp& decal = DynamicDecals[i];
        // The negated comparison also drops a decal whose alpha is NaN.
        decal.Done = skipAll || decal.PlaceOnPlatform != layer2 || !(decal.Alpha >= kMinAlpha) || decal.Material == 0;
    }
    // The first decal not yet done sets the material and lighting, and the inner loop gathers the
    // rest that match. Batches therefore follow the order of their first decals, not strict heap
    // order.
    for (int i = DynamicDecals.FindNextUsed(-1); i >= 0; i = DynamicDecals.FindNextUsed(i))
    {
        if (DynamicDecals[i].Done)
            continue;
        const uint32 material = DynamicDecals[i].Material;
        const bool unlit = DynamicDecals[i].Unlit;
        auto open = [&]() -> GDynamicDecalBatch&
        {
            GDynamicDecalBatch& batch = batches.emplace_back();
            batch.Material = material;
            batch.Unlit = unlit;
            return batch;
        };
        // The batch is kept by index because opening another may reallocate the vector and leave
        // references dangling.
        size_t current = batches.size();
        open();
        for (int j = i; j >= 0; j = DynamicDecals.FindNextUsed(j))
        {
            GDynamicDecalProp& decal = DynamicDecals[j];
            if (decal.Done || decal.Material != material || decal.Unlit != unlit)
                continue;
            // Set before the attempt, so a refused decal is not tried again as the start of
            // another group.
            decal.Done = true;
            if (!AddDynamicDecalToBatch(decal, layer2, t, batches[current]))
                continue;
            const GDynamicDecalBatch& batch = batches[current];
            // Checked after adding, so a batch may end above the limits: 14560 vertices plus a
            // decal of 16 make 14576, and the next decal goes into a new batch. If none follows,
            // that batch stays empty and is erased below.
            if (batch.Vertices.size() > kBatchVertices || batch.Indices.size() >= kBatchIndices)
            {
                current = batches.size();
                open();
            }
        }
    }
    // Batches left without vertices are not drawn.
    std::erase_if(batches, [](const GDynamicDecalBatch& batch) { return batch.Vertices.empty(); });
}

void GTerrain::RenderDynamicDecals(GViewport& viewport, int layer)
{
    if (DynamicDecals.GetUsedCount() == 0)
        return;
    std::vector<GDynamicDecalBatch> batches;
    CollectDynamicDecals(layer, batches);
    // Collecting has already run by now, so the decals' Done and Water flags are updated even when
    // there is nothing to draw with.
    if (RenderSite == nullptr)
        return;
    GBufferTable& buffers = RenderSite->GetBufferTable();
    for (const GDynamicDecalBatch& batch : batches)
    {
        const uint32 vertexCount = uint32(batch.Vertices.size());
        const uint32 indexCount = uint32(batch.Indices.size());
        auto* v = static_cast<GVertexPNDT*>(buffers.LockDynamicVB(buffers.FormatPNDT, vertexCount));
        std::copy(batch.Vertices.begin(), batch.Vertices.end(), v);
        buffers.UnlockDynamicVB();
        uint16* i = buffers.LockDynamicIB(indexCount);
        std::copy(batch.Indices.begin(), batch.Indices.end(), i);
        buffers.UnlockDynamicIB();
        if (batch.Unlit)
        {
            GRenderBlock block;
            RenderSite->PrepareUnlitDecal(block, batch.Material, viewport, kDepthBias);
            block.Apply();
            buffers.DrawDynamicVBIB(D3DPT_TRIANGLELIST, vertexCount, indexCount / 3);
        }
        else
        {
            // A lit batch is drawn once for each gathered light, and not at all when there are
            // none.
            const int lights = RenderSite->GatherLights(batch.Bounds);
            for (int light = 0; light < lights; ++light)
            {
                GRenderBlock block;
                RenderSite->PrepareMaterial(block, batch.Material, viewport, light, false);
                block.Apply();
                buffers.DrawDynamicVBIB(D3DPT_TRIANGLELIST, vertexCount, indexCount / 3);
            }
        }
        // Advanced only after the last pass, because the passes for all lights draw the same
        // vertices and indices.
        buffers.AdvanceDynamicVB(vertexCount);
        buffers.AdvanceDynamicIB(indexCount);
    }
}
