// Flora: per weighted layer, model instances wherever the layer's weight
// passes one half, placed with the terrain's jitter table, cached per parcel
// and drawn back to front for the view quadrant.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "core/io/FileSystem.h"
#include "engine/include/IEngine.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/ModelTable.h"
#include "engine/model/PModel.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"
#include "engine/resources/MaterialTable.h"
#include "engine/terrain/ParcelBlocks.h"
#include "engine/terrain/Terrain.h"
#include "platform/Format.h"

namespace
{
// Turns radians into eighths of a full turn: half a turn, 3.14159 radians, gives 4.
constexpr float kQuarterTurnsPerRadian = 4.0f / 3.14159265f;
constexpr float kDiagonal = 0.70710677f;
} // namespace

float FloraFadeAt(float distance)
{
    // Full size up to 70 units, nothing from 100 on and linear between: at 85 units the share is
    // 15 / 30 = 0.5.
    return std::clamp((kFloraReach - distance) / (kFloraReach - kFloraFadeStart), 0.0f, 1.0f);
}

void ShrinkFloraInstance(GFloraInstance& instance, float scale)
{
    // About the instance's own origin, where it meets the ground.
    for (auto& row : instance.Row)
        for (int k = 0; k < 3; ++k)
            row[k] *= scale;
}

// Gives back the models and resets each kind. A ModelCount of 0 makes RenderFlora pass over the
// layer, whatever its caches still hold.
void GTerrain::ReleaseFloraModels()
{
    for (GFloraKind& kind : FloraKinds)
    {
        if (kind.ModelCount != 0 && kind.Model != 0)
            Site.ReleaseModel(kind.Model);
        kind = GFloraKind();
    }
}

// Replaces the layer's model. A layer out of range throws before anything changes; a null or empty
// name just clears the layer. The kind is filled in only after a model has loaded, so a failed
// search leaves the layer without flora.
void GTerrain::SetFloraModel(int layer, const char* name, float loadArgument)
{
    if (layer < 0 || layer >= kWeightedLayers)
        throw GError::Formatted("Terrain layer out of range (%d)", layer);
    GFloraKind& kind = FloraKinds[layer];
    if (kind.ModelCount != 0 && kind.Model != 0)
        Site.ReleaseModel(kind.Model);
    kind = GFloraKind();
    if (name == nullptr || name[0] == '\0')
        return;
    // The number in the file name is the count of instances per vertex. For "fern" the files
    // fern_1.4dp, fern_2.4dp and fern_4.4dp are tried in this order, and the first that exists and
    // loads ends the search.
    for (int n : {1, 2, 4})
    {
        char file[512];
        GFormat(file, int(sizeof file), "%s_%d.4dp", name, n);
        if (file[0] == '\0' || !GetFileSystem().FileExists(file))
            continue;
        const uint32 model = Site.LoadModel(file, loadArgument);
        if (model == 0)
            continue;
        kind.ModelCount = 1;
        kind.Model = model;
        kind.PerVertex = n;
        // The first mesh node's transform, then the fixed axis transform;
        // the uniform model scale follows in BuildFloraCache.
        GMatrix3& base = FloraBase[layer];
        // Set to identity first, so that nothing of the layer's previous model remains when there
        // is no render site or prototype to read from.
        base.SetIdentity();
        if (GPModel* prototype =
                RenderSite != nullptr ? RenderSite->GetModelTable().GetModelPrototype(model) : nullptr)
        {
            for (const GPNodeProp& node : prototype->Nodes)
                if (!node.Groups.IsEmpty())
                {
                    base = node.Local;
                    break;
                }
            base.MultiplyInPlace(GetModelAxisMatrix(prototype->NegateZ));
        }
        return;
    }
}

int GTerrain::FloraQuadrantOf(float yaw)
{
    // Rounds to eighths of a turn, then pairs them: eighths 1 and 2 give quadrant 1, eighths 3 and
    // 4 give quadrant 2. A yaw of minus a quarter turn gives r = -2, then -1 after the shift, and
    // the mask makes that 3.
    const int r = int(std::lround(yaw * kQuarterTurnsPerRadian));
    return ((r + 1) >> 1) & 3;
}

// Lists each parcel once, as px + pz * ParcelsX. The camera's parcel must lie on the grid;
// RenderFlora clamps it.
void GTerrain::GetFloraParcelOrder(int quadrant, int cx, int cz, std::vector<int>& order) const
{
    order.clear();
    // Back to front along the view; within a line from both ends toward the
    // camera's parcel.
    auto line = [&](int count, int camera, auto&& add)
    {
        // With 5 parcels and the camera in parcel 2 the line runs 0, 1, 4, 3, 2, so the camera's
        // own parcel comes last.
        for (int i = 0; i < camera; ++i)
            add(i);
        for (int i = count - 1; i >= camera; --i)
            add(i);
    };
    // Quadrants 0 and 2 step through rows of z, 1 and 3 through columns of x. The order of
    // vertices at the end of BuildFloraCache follows the same directions and has to change
    // together with this one.
    switch (quadrant & 3)
    {
    case 0:
        for (int pz = ParcelsZ - 1; pz >= 0; --pz)
            line(ParcelsX, cx, [&](int px) { order.push_back(px + pz * ParcelsX); });
        break;
    case 1:
        for (int px = ParcelsX - 1; px >= 0; --px)
            line(ParcelsZ, cz, [&](int pz) { order.push_back(px + pz * ParcelsX); });
        break;
    case 2:
        for (int pz = 0; pz < ParcelsZ; ++pz)
            line(ParcelsX, cx, [&](int px) { order.push_back(px + pz * ParcelsX); });
        break;
    default:
        for (int px = 0; px < ParcelsX; ++px)
            line(ParcelsZ, cz, [&](int pz) { order.push_back(px + pz * ParcelsX); });
        break;
    }
}

void GTerrain::BuildFloraCache(int px, int pz, int layer, int quadrant)
{
    // The same numbering as in RenderFlora: parcel number times kWeightedLayers plus the layer.
    GFloraCache& cache = FloraCaches[size_t((pz * ParcelsX + px) * kWeightedLayers + layer)];
    cache.Instances.clear();
    const GFloraKind& kind = FloraKinds[layer];
    const float modelScale = RenderSite != nullptr ? RenderSite->GetModelScale() : 0.01f;
    // The table repeats every 128 vertices both ways. As the entry depends only on the vertex, a
    // rebuild for another quadrant puts the same instances in the same places, merely in another
    // order.
    auto jitter = [this](int x, int z) -> const FloraJitterEntry&
    { return FloraJitter[size_t((x & 127) + 128 * (z & 127))]; };
    const GMatrix3& base = FloraBase[layer];
    bool hasAlpha[kTileLayers] = {};
    GetLayerAlphaKinds(*this, px, pz, hasAlpha);
    // Appends one instance at (gx, gz). The factor f carries the layer's weight into the size, so
    // flora gets smaller toward the edge of its layer.
    auto place = [&](const FloraJitterEntry& j, float gx, float gz, float f)
    {
        const float s = modelScale * j.Scale * f;
        const float c = float(GMath::Cos(double(j.Angle))) * s;
        const float n = float(GMath::Sin(double(j.Angle))) * s;
        // Base, then the uniform scale and the turn about the vertical axis
        // (row vectors: p' = p M).
        GMatrix3 turn;
        turn.SetIdentity();
        turn.m[0] = c, turn.m[2] = -n;
        turn.m[4] = s;
        turn.m[6] = n, turn.m[8] = c;
        GMatrix3 world;
        // The turn and scale apply to the base's translation as well, so a model whose node sits
        // off its origin keeps that offset in proportion.
        base.Multiply(world, turn);
        world.m[9] += gx;
        world.m[11] += gz;
        // The height is taken where the instance really ends up, so x and z have to be final
        // before this line.
        world.m[10] += GetHeight(world.m[9], world.m[11]);
        // Transposed: row r holds column r of the 4 x 3 transform.
        GFloraInstance instance;
        for (int r = 0; r < 3; ++r)
        {
            for (int k = 0; k < 3; ++k)
                instance.Row[r][k] = world.m[k * 3 + r];
            instance.Row[r][3] = world.m[9 + r];
        }
        cache.Instances.push_back(instance);
    };
    auto visit = [&](int i, int j)
    {
        const int x = px * kParcelCells + i, z = pz * kParcelCells + j;
        // The layer's weight as far as it shows: a layer painted over it
        // (snow over grass) takes the same share of its flora.
        GLayerShares shares;
        GetLayerShares(*this, px, pz, x, z, hasAlpha, shares);
        // Shares are numbered by tile layer and flora by weighted layer, which is one less.
        const int w = int(std::lround(shares.V[layer + 1] * 255.0f));
        if (w <= 127)
            return;
        // Size grows from 0 at weight 128 to 1 at 255; a weight of 191 gives 63 / 127, about 0.5.
        const float f = float(w - 128) / 127.0f;
        const FloraJitterEntry& a = jitter(x, z);
        if (kind.PerVertex == 4)
        {
            // The other instances of a vertex take table entries 16 steps away, so their jitter is
            // not that of the first. Their places start half a cell apart, which spreads the four
            // evenly over the cell.
            const FloraJitterEntry& b = jitter(x + 16, z);
            const FloraJitterEntry& c = jitter(x, z + 16);
            const FloraJitterEntry& d = jitter(x + 16, z + 16);
            place(a, float(x) + a.Dx / 2.0f, float(z) + a.Dz / 2.0f, f);
            place(b, float(x) + (b.Dx + 1.0f) / 2.0f, float(z) + b.Dz / 2.0f, f);
            place(c, float(x) + c.Dx / 2.0f, float(z) + (c.Dz + 1.0f) / 2.0f, f);
            place(d, float(x) + (d.Dx + 1.0f) / 2.0f, float(z) + (d.Dz + 1.0f) / 2.0f, f);
        }
        else if (kind.PerVertex == 2)
        {
            // Two per vertex stand on a grid turned by 45 degrees: without jitter the first is on
            // the vertex and the second about 0.71 further in both x and z.
            const FloraJitterEntry& b = jitter(x + 16, z);
            place(a, float(x) + (a.Dx + a.Dz) * kDiagonal, float(z) + (a.Dx - a.Dz) * kDiagonal, f);
            place(b, float(x) + (b.Dx + b.Dz + 1.0f) * kDiagonal, float(z) + (b.Dx - b.Dz + 1.0f) * kDiagonal, f);
        }
        else
            place(a, float(x) + a.Dx, float(z) + a.Dz, f);
    };
    // Covers vertices 0 to 15 each way. Vertex 16 belongs to the next parcel, so flora on a shared
    // edge is not planted twice.
    for (int outer = 0; outer < 16; ++outer)
        for (int inner = 0; inner < 16; ++inner)
            switch (quadrant & 3)
            {
            case 0: visit(inner, 15 - outer); break;
            case 1: visit(15 - outer, inner); break;
            case 2: visit(inner, outer); break;
            default: visit(outer, inner); break;
            }
    cache.Instances.shrink_to_fit();
    // Set for an empty result too, so a parcel without this flora is not searched again in each
    // frame.
    cache.Built = true;
}

// Draws layer by layer, each over the parcels in back-to-front order. Missing or outdated caches
// are built on the way, for drawn parcels only; the actual drawing needs a render site and a
// loaded prototype.
void GTerrain::RenderFlora(GViewport& viewport)
{
    GVector3 camera;
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    viewport.GetCamera(camera, yaw, pitch, roll);
    const int quadrant = FloraQuadrantOf(yaw);
    const bool quadrantChanged = quadrant != FloraQuadrant;
    FloraQuadrant = quadrant;
    // Parcels are 16 units wide, so x = 40 lies in parcel 2. A camera outside the map takes the
    // nearest edge parcel.
    const int cx = std::clamp(int(std::floor(camera.x / 16.0f)), 0, ParcelsX - 1);
    const int cz = std::clamp(int(std::floor(camera.z / 16.0f)), 0, ParcelsZ - 1);
    std::vector<int> order;
    GetFloraParcelOrder(quadrant, cx, cz, order);
    // A cache passed over by this pass (a parcel not drawn now) would keep
    // the old quadrant's order: it is marked for a rebuild when next drawn.
    if (quadrantChanged)
        for (GFloraCache& cache : FloraCaches)
            cache.Built = false;
    static const float kNoPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GModelTable* models = RenderSite != nullptr ? &RenderSite->GetModelTable() : nullptr;
    for (int layer = 0; layer < kWeightedLayers; ++layer)
    {
        const GFloraKind& kind = FloraKinds[layer];
        if (kind.ModelCount == 0)
            continue;
        GPModel* model = models != nullptr ? models->GetModelPrototype(kind.Model) : nullptr;
        for (int number : order)
        {
            const int px = number % ParcelsX, pz = number / ParcelsX;
            if (!IsParcelDrawn(px, pz))
                continue;
            GFloraCache& cache = FloraCaches[size_t(number * kWeightedLayers + layer)];
            if (!cache.Built)
                BuildFloraCache(px, pz, layer, quadrant);
            if (cache.Instances.empty() || models == nullptr || model == nullptr)
                continue;
            // A copy for this frame: the shrinking below depends on the camera and must not reach
            // the cached instances.
            std::vector<GFloraInstance> near;
            for (const GFloraInstance& instance : cache.Instances)
            {
                const float dx = instance.X() - camera.x, dy = instance.Y() - camera.y,
                            dz = instance.Z() - camera.z;
                const float squared = dx * dx + dy * dy + dz * dz;
                if (squared > kFloraDrawDistanceSquared)
                    continue;
                near.push_back(instance);
                // The square root is taken only for instances in the fading band; nearer ones keep
                // their full size.
                if (squared > kFloraFadeStartSquared)
                    ShrinkFloraInstance(near.back(), FloraFadeAt(std::sqrt(squared)));
            }
            if (near.empty())
                continue;
            const GParcelInfo& parcel = Parcels(px, pz);
            const int lights = RenderSite->GatherLights(GBox3(float(px * 16), float(px * 16 + 16), parcel.MinHeight,
                                                              parcel.MaxHeight, float(pz * 16), float(pz * 16 + 16)));
            // The fade plane is state of the render site and differs by parcel, so it is set
            // before each parcel's draw and switched off after the loops, or later draws would
            // inherit it.
            RenderSite->SetEdgeFade(parcel.EdgeKind != kEdgeOpen, parcel.EdgeFadePlane);
            DrawFloraInstances(viewport, *model, near, lights);
        }
    }
    if (RenderSite != nullptr)
        RenderSite->SetEdgeFade(false, kNoPlane);
}

// Draws all the given instances once for each mesh group and light. It uses RenderSite unchecked,
// so the caller must have one.
void GTerrain::DrawFloraInstances(GViewport& viewport, GPModel& model, const std::vector<GFloraInstance>& near,
                                  int lights)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    const bool low = RenderSite->GetOptions().GetOption(kPerPixelShading) == 0;
    for (const GPNodeProp& node : model.Nodes)
        for (const GPMeshGroup& group : node.Groups)
        {
            // Groups that name a buffer the model does not have, or that hold no primitives, are
            // passed over before the buffer tables are indexed.
            if (group.VertexBuffer >= uint32(model.VertexBuffers.GetCount()) ||
                group.IndexBuffer >= uint32(model.IndexBuffers.GetCount()) || group.PrimitiveCount == 0)
                continue;
            const uint32 texture =
                group.Material != 0
                    ? RenderSite->GetMaterialTable().GetMaterialDiffuseTexture(uint32(group.Material))
                    : 0;
            for (int light = 0; light < lights; ++light)
            {
                // The instance matrices go into the ring for each light: the
                // ring moves on after every draw.
                auto* data = static_cast<GFloraInstance*>(
                    buffers.LockDynamicVB(buffers.FormatInstanceData, uint32(near.size())));
                std::copy(near.begin(), near.end(), data);
                buffers.UnlockDynamicVB();
                GRenderBlock block;
                RenderSite->PrepareFlora(block, viewport, light, texture, low);
                block.Apply();
                // The mesh comes from the model's own buffers and the matrices from the ring at
                // its current position, so the ring advances after the draw and not before.
                buffers.SetVertexSource(uint32(model.VertexBuffers[int(group.VertexBuffer)]), 0);
                buffers.SetIndexSource(uint32(model.IndexBuffers[int(group.IndexBuffer)]));
                buffers.DrawIndexedDynamicInstanceVB(group.PrimitiveType, group.FirstVertex,
                                                     group.VertexCount, group.FirstIndex,
                                                     group.PrimitiveCount, uint32(near.size()));
                buffers.AdvanceDynamicVB(uint32(near.size()));
            }
        }
}
