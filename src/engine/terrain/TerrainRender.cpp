// The terrain's render passes: the normal pass through the parcel blocks
// (or the lit fallback), the plain patches of the shadow and distance
// passes, and the editor overlays. Every parcel goes through the engine's
// dynamic vertex buffer or its own static one with the patch index buffers
// uploaded at construction.

#include <cstring>

#include "core/base/Logger.h"
#include "engine/include/IEngine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/ShaderRecords.h"
#include "engine/render/Viewport.h"
#include "engine/terrain/Terrain.h"

namespace
{
// Draws the terrain parcel by parcel for the normal, shadow and distance passes, and lays decals,
// tracks and editor overlays over the ground. Render picks the pass by mode; IsParcelDrawn then
// filters the parcels and IsParcelCoarse chooses their detail. The draw helpers share one
// sequence: lock the dynamic vertex buffer, fill it, unlock, set an index buffer from Buffers,
// draw, then advance past the vertices used. CreatePatchBuffers must therefore have run before the
// first draw. Device state is applied by the caller before a helper runs, except in DrawParcelLit,
// which applies a block for each light.
constexpr const char* kTerrainRenderSource = "terrain/TerrainRender";
constexpr uint32 kFineGridColour = 0x8080FF80;
constexpr uint32 kOutlineColour = 0xFF80FF80;
constexpr uint32 kBorderColour = 0xFFFFFF40;
// Subtracted from the projection's depth scale so overlays win over the
// ground they lie on.
constexpr float kOverlayDepthBias = 6.1035156e-05f;

// Copies a list of 16-bit indices into a new index buffer. The handle belongs to the caller, who
// gives it back through DestroyPatchBuffers.
uint32 Upload(GBufferTable& buffers, const std::vector<uint16>& indices)
{
    uint32 handle = 0;
    buffers.CreateIndexBuffer(handle, uint32(indices.size()));
    uint16* data = buffers.LockIndexBuffer(handle, 0);
    std::memcpy(data, indices.data(), indices.size() * sizeof(uint16));
    buffers.UnlockIndexBuffer(handle);
    return handle;
}

[[noreturn]] void UnsupportedMode(int line, const char* function)
{
    GLogger::SetLocation(kTerrainRenderSource, line, function);
    GLogger::Panic("Unsupported render mode");
}
} // namespace

void GTerrain::CreatePatchBuffers()
{
    if (RenderSite == nullptr)
        return;
    GBufferTable& buffers = RenderSite->GetBufferTable();
    Buffers.Coarse = Upload(buffers, PatchIndices.Coarse);
    // The seam mask is itself the array index, so all 16 combinations of four bits get a buffer,
    // mask 0 included, although DrawPatch uses the coarse patch for that one.
    for (int mask = 0; mask < 16; ++mask)
        Buffers.Seam[mask] = Upload(buffers, PatchIndices.Seam[mask]);
    Buffers.Full = Upload(buffers, PatchIndices.Full);
    Buffers.FineGrid = Upload(buffers, PatchIndices.FineGrid);
    Buffers.Outline = Upload(buffers, PatchIndices.Outline);
    Buffers.Edge = Upload(buffers, PatchIndices.Edge);
}

void GTerrain::DestroyPatchBuffers()
{
    if (RenderSite == nullptr)
        return;
    GBufferTable& buffers = RenderSite->GetBufferTable();
    // Handles are zeroed after release, so calling this twice, or before creation, destroys
    // nothing twice.
    auto destroy = [&buffers](uint32& handle)
    {
        if (handle != 0)
            buffers.DestroyIndexBuffer(handle);
        handle = 0;
    };
    destroy(Buffers.Coarse);
    for (uint32& seam : Buffers.Seam)
        destroy(seam);
    destroy(Buffers.Full);
    destroy(Buffers.FineGrid);
    destroy(Buffers.Outline);
    destroy(Buffers.Edge);
}

void GTerrain::SetRenderFlags(uint32 flags)
{
    // Decal outlines are rebuilt after the new flags are stored. UpdateLodMap writes RenderFlags
    // directly, so its temporary change skips this rebuild.
    RenderFlags = flags;
    RebuildDecalOutlines();
}

void GTerrain::RebuildParcelBlocks(int px, int pz)
{
    // Parcels are numbered row by row: with 8 parcels along x, parcel (3, 2) has index 19.
    const size_t index = size_t(pz * ParcelsX + px);
    // The old blocks are destroyed before the new ones are built, so the two sets do not exist at
    // the same time.
    ParcelBlocks[index].reset();
    ParcelBlocks[index] = GParcelBlocks::Build(*this, px, pz);
    for (int l = 0; l < kWeightedLayers; ++l)
    {
        // Each parcel owns kWeightedLayers consecutive caches, one per layer.
        GFloraCache& cache = FloraCaches[index * kWeightedLayers + size_t(l)];
        // Marked as not built because the cached instances belong to the parcel's former state;
        // the vector is also asked to give its memory back.
        cache.Built = false;
        cache.Instances.clear();
        cache.Instances.shrink_to_fit();
    }
}

void GTerrain::ReleaseParcelData()
{
    // Last to first, as they were made.
    for (size_t i = ParcelBlocks.size(); i-- > 0;)
        ParcelBlocks[i].reset();
    ParcelBlocks.clear();
    FloraCaches.clear();
    // The slots come back empty but in full number, so indexing by parcel stays valid after the
    // release.
    ParcelBlocks.resize(size_t(ParcelCount));
    FloraCaches.resize(size_t(ParcelCount) * kWeightedLayers);
}

bool GTerrain::IsParcelDrawn(int px, int pz) const
{
    const GParcelInfo& parcel = Parcels(px, pz);
    // A hidden parcel is out in either mode. For the rest, the tile flags decide when the whole
    // map is drawn, and otherwise any edge kind but closed will do.
    if (parcel.Visible == 0)
        return false;
    return DrawWholeMap ? Tiles(px, pz).Flags != 0 : parcel.EdgeKind != kEdgeClosed;
}

bool GTerrain::IsParcelCoarse(int px, int pz) const
{
    // The far map can stand in only when it is switched on, no redraw is pending, it is not being
    // drawn right now, and the parcel is marked far.
    return (RenderFlags & kRenderFarLodMap) != 0 && LodStamp == 0.0 && !DrawingLodMap && Parcels(px, pz).Far != 0;
}

void GTerrain::Render(GViewport& viewport, int mode)
{
    switch (mode)
    {
    case 0:
        RenderNormal(viewport);
        break;
    case 1:
        RenderShadow(viewport);
        break;
    case 2:
        RenderDistance(viewport);
        break;
    // An unknown mode is a programming error and stops the program instead of drawing nothing.
    default:
        UnsupportedMode(__LINE__, "GTerrain::Render");
    }
}

void GTerrain::RenderLayer2(GViewport& viewport, int mode)
{
    // The shadow and distance passes have no second layer, so these modes return quietly, while
    // other unknown modes panic.
    if (mode == 1 || mode == 2)
        return;
    if (mode != 0)
        UnsupportedMode(__LINE__, "GTerrain::RenderLayer2");
    if (Features != nullptr)
    {
        Features->RenderDynamicDecals(viewport, 2);
        Features->RenderDynamicStrips(viewport);
    }
}

void GTerrain::DrawPatch(int x0, int z0, bool useColours, uint32 colour, float uScale, float vScale, bool coarse,
                         uint32 seamMask)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    // A coarse patch without seams takes every fourth vertex, 5 x 5 in all. With a seam it needs
    // the full 17 x 17 vertices, because its indices address the fine grid.
    const bool fan = coarse && seamMask == 0;
    const int step = fan ? 4 : 1;
    const int side = fan ? 5 : 17;
    const int count = side * side;
    uint32 indices;
    uint32 triangles;
    if (!coarse)
    {
        indices = Buffers.Full;
        // 16 x 16 cells with two triangles each; the coarse patch has 4 x 4 cells and so 32
        // triangles.
        triangles = 512;
    }
    else if (seamMask == 0)
    {
        indices = Buffers.Coarse;
        triangles = 32;
    }
    else
    {
        indices = Buffers.Seam[seamMask & 15];
        triangles = uint32(PatchIndices.GetSeamTriangles(seamMask));
    }
    // The lock format and the vertex struct must match, since the buffer is written through a
    // plain cast.
    auto* v = static_cast<GVertexPNDT*>(buffers.LockDynamicVB(buffers.FormatPNDT, uint32(count)));
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i, ++v)
        {
            // The last row and column are also the first ones of the next parcel, so neighbouring
            // patches meet without a gap.
            const int x = x0 + i * step, z = z0 + j * step;
            const GVector3& n = Normals(x, z);
            *v = GVertexPNDT{float(x),  Heights(x, z), float(z), n.x, n.y, n.z,
                             useColours ? Colours(x, z) | 0xFF000000u : colour,
                             float(x) * uScale, 1.0f - float(z) * vScale};
        }
    buffers.UnlockDynamicVB();
    buffers.SetIndexSource(indices);
    buffers.DrawIndexedDynamicVB(D3DPT_TRIANGLELIST, 0, uint32(count), 0, triangles);
    // Advancing comes after the draw, which still refers to the vertices just written.
    buffers.AdvanceDynamicVB(uint32(count));
}

void GTerrain::RenderShadow(GViewport& viewport)
{
    if (RenderSite == nullptr)
        return;
    GRenderBlock block;
    RenderSite->PrepareTerrainShadow(block, viewport);
    // One block serves all parcels: nothing in it depends on the parcel, so it is applied once
    // before the loop.
    block.Apply();
    for (int pz = 0; pz < ParcelsZ; ++pz)
        for (int px = 0; px < ParcelsX; ++px)
            if (IsParcelDrawn(px, pz))
                DrawPatch(px * kParcelCells, pz * kParcelCells, false, 0xFF000000u, 1.0f / float(Width),
                          1.0f / float(Height), IsParcelCoarse(px, pz), Parcels(px, pz).SeamMask);
}

void GTerrain::RenderDistance(GViewport& viewport)
{
    if (RenderSite == nullptr)
        return;
    GRenderBlock block;
    GMatrix3 identity;
    // Patch vertices are already in terrain coordinates, so the world matrix is the identity.
    identity.SetIdentity();
    viewport.SetWorldViewProjConstants(identity, block);
    block.AddVSConstants(4);
    // Without a shader table the block keeps the shaders it was constructed with.
    if (const GShaderTable* table = RenderSite->GetShaderRecords().GetShaderTable())
    {
        block.VertexShader = table->DistanceVS[0];
        block.PixelShader = table->DistancePS;
    }
    // Fog is off for this pass; the block's own fog colour is passed back unchanged.
    block.SetFogMode(GRenderBlock::FogOff, block.FogColor);
    block.Apply();
    for (int pz = 0; pz < ParcelsZ; ++pz)
        for (int px = 0; px < ParcelsX; ++px)
            if (IsParcelDrawn(px, pz))
                DrawPatch(px * kParcelCells, pz * kParcelCells, false, 0xFF000000u, 1.0f / float(Width),
                          1.0f / float(Height), IsParcelCoarse(px, pz), Parcels(px, pz).SeamMask);
}

void GTerrain::DrawParcelLit(GViewport& viewport, int px, int pz, bool useColours, uint32 colour, float uScale,
                             float vScale)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    const GParcelInfo& parcel = Parcels(px, pz);
    const int x0 = px * kParcelCells, z0 = pz * kParcelCells;
    // Lights are gathered for the parcel's box, bounded by its lowest and highest ground. The
    // count is also the number of draws below, so a count of zero draws nothing.
    const int lights = RenderSite->GatherLights(
        GBox3(float(x0), float(x0 + 16), parcel.MinHeight, parcel.MaxHeight, float(z0), float(z0 + 16)));
    auto* v = static_cast<GVertexPNDT*>(buffers.LockDynamicVB(buffers.FormatPNDT, 289));
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i, ++v)
        {
            const int x = x0 + i, z = z0 + j;
            // Stored vertex colours get their alpha forced to 0xFF. The sketch offsets are added
            // in grid units before scaling, so they shift the picture by whole texels.
            const GVector3& n = Normals(x, z);
            *v = GVertexPNDT{float(x),  Heights(x, z), float(z), n.x, n.y, n.z,
                             useColours ? Colours(x, z) | 0xFF000000u : colour,
                             float(SketchOffsetX + x) * uScale,
                             1.0f - float(z) * vScale - float(SketchOffsetZ) * vScale};
        }
    buffers.UnlockDynamicVB();
    buffers.SetIndexSource(Buffers.Full);
    const bool sketch = (RenderFlags & kRenderSketch) != 0;
    // Zero in sketch mode, where the sketch texture is used instead; it also tells the end of the
    // function that there is no material to release.
    const uint32 fallback = sketch ? 0 : Site.GetDefaultMaterial();
    // The vertices are written once and drawn again for each light, so the buffer is advanced only
    // after the last of these draws.
    for (int light = 0; light < lights; ++light)
    {
        GRenderBlock block;
        if (sketch)
            RenderSite->PrepareSketch(block, SketchTexture, viewport, light);
        else
            RenderSite->PrepareMaterial(block, fallback, viewport, light, false);
        block.Apply();
        buffers.DrawIndexedDynamicVB(D3DPT_TRIANGLELIST, 0, 289, 0, 512);
    }
    if (fallback != 0)
        Site.ReleaseMaterial(fallback);
    buffers.AdvanceDynamicVB(289);
}

void GTerrain::OverlayBlock(GViewport& viewport)
{
    // Called once ahead of each group of overlay draws, not per parcel; the block can be local
    // because its state is applied before it goes away.
    GRenderBlock block;
    RenderSite->PrepareOverlay(block, viewport, kOverlayDepthBias);
    block.Apply();
}

void GTerrain::RenderNormal(GViewport& viewport)
{
    if (RenderSite == nullptr)
        return;
    static const float kNoPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // This flag governs only the ground. Decals, tracks and overlays below are drawn even when it
    // is off.
    if ((RenderFlags & kRenderDraw) != 0)
    {
        if ((RenderFlags & kRenderParcelBlocks) == 0)
        {
            const bool sketch = (RenderFlags & kRenderSketch) != 0;
            // A sketch maps one texel to one grid unit: with SketchWidth 512, x = 128 gives u =
            // 0.25. Otherwise the texture is stretched once over the whole terrain. The size tests
            // prevent a division by zero before a sketch is loaded.
            const float uScale = sketch && SketchWidth > 0 ? 1.0f / float(SketchWidth) : 1.0f / float(Width);
            const float vScale = sketch && SketchHeight > 0 ? 1.0f / float(SketchHeight) : 1.0f / float(Height);
            for (int pz = 0; pz < ParcelsZ; ++pz)
                for (int px = 0; px < ParcelsX; ++px)
                {
                    if (!IsParcelDrawn(px, pz))
                        continue;
                    // Vertex colours are used only without a sketch; the sketch is drawn with
                    // plain white vertices so that they do not tint it.
                    DrawParcelLit(viewport, px, pz, !sketch, 0xFFFFFFFFu, uScale, vScale);
                    if (sketch)
                        if (GParcelBlocks* blocks = GetParcelBlocks(px, pz))
                            blocks->DrawOverlays(viewport);
                }
        }
        else
            for (int pz = 0; pz < ParcelsZ; ++pz)
                for (int px = 0; px < ParcelsX; ++px)
                {
                    if (!IsParcelDrawn(px, pz))
                        continue;
                    // A parcel may have no blocks, in which case it is left out.
                    GParcelBlocks* blocks = GetParcelBlocks(px, pz);
                    if (blocks == nullptr)
                        continue;
                    const GParcelInfo& parcel = Parcels(px, pz);
                    // The fade is set for each parcel right before its draw, and switched off for
                    // open ones, so that a neighbour's plane does not carry over.
                    RenderSite->SetEdgeFade(parcel.EdgeKind != kEdgeOpen, parcel.EdgeFadePlane);
                    blocks->Draw(viewport, IsParcelCoarse(px, pz), parcel.SeamMask);
                }
    }
    // Clears the plane left by the last parcel, which would otherwise apply to the decals, tracks
    // and overlays that follow.
    RenderSite->SetEdgeFade(false, kNoPlane);
    if (Features != nullptr)
    {
        // Number 0 is drawn here, over the ground; number 2 waits for RenderLayer2.
        Features->RenderDynamicDecals(viewport, 0);
        Features->RenderTracks(viewport);
    }
    // Hands the callback the parcel's first vertex, not its parcel index: parcel (2, 1) arrives as
    // (32, 16).
    auto eachDrawn = [this](auto&& draw)
    {
        for (int pz = 0; pz < ParcelsZ; ++pz)
            for (int px = 0; px < ParcelsX; ++px)
                if (IsParcelDrawn(px, pz))
                    draw(px * kParcelCells, pz * kParcelCells);
    };
    // Overlays follow the ground and lie in the order of these blocks. This one also needs the
    // flag grid, which a world may lack.
    if (CellFlagOverlayOn && !FineCellFlags.IsEmpty())
    {
        OverlayBlock(viewport);
        eachDrawn([this](int x0, int z0) { CellFlagOverlay->Draw(x0, z0); });
    }
    if (OverlayGrid != nullptr)
    {
        OverlayBlock(viewport);
        eachDrawn([this](int x0, int z0) { DrawOverlayPatch(x0, z0); });
    }
    if ((RenderFlags & kRenderFineGrid) != 0)
    {
        OverlayBlock(viewport);
        eachDrawn([this](int x0, int z0) { DrawFineGrid(x0, z0, kFineGridColour); });
    }
    if ((RenderFlags & kRenderOutlines) != 0)
    {
        OverlayBlock(viewport);
        eachDrawn([this](int x0, int z0) { DrawParcelOutline(x0, z0, kOutlineColour); });
    }
    // Border lines need both switches clear. The far map sets the flag so that the lines are not
    // baked into its picture.
    if ((RenderFlags & kRenderNoBorderLines) == 0 &&
        RenderSite->GetOptions().GetOption(kMaterialOption33) == 0)
    {
        OverlayBlock(viewport);
        for (int pz = 0; pz < ParcelsZ; ++pz)
            for (int px = 0; px < ParcelsX; ++px)
            {
                const GParcelInfo& parcel = Parcels(px, pz);
                // The test differs from IsParcelDrawn: the edge kind counts here even when the
                // whole map is drawn.
                if (parcel.Visible == 0 || parcel.EdgeKind == kEdgeClosed)
                    continue;
                const int x0 = px * kParcelCells, z0 = pz * kParcelCells;
                // On the closed side of the border: an open parcel has none
                // of these bits.
                if (parcel.EdgeKind == kEdgeOpen)
                    continue;
                // The sides are separate bits, so a corner parcel draws two lines.
                if ((parcel.EdgeKind & kEdgeLeft) != 0)
                    DrawEdgeLine(x0, z0, 0, kBorderColour);
                if ((parcel.EdgeKind & kEdgeRight) != 0)
                    DrawEdgeLine(x0, z0, 1, kBorderColour);
                if ((parcel.EdgeKind & kEdgeFar) != 0)
                    DrawEdgeLine(x0, z0, 2, kBorderColour);
                if ((parcel.EdgeKind & kEdgeNear) != 0)
                    DrawEdgeLine(x0, z0, 3, kBorderColour);
            }
    }
}

void GTerrain::DrawOverlayPatch(int x0, int z0)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    auto* v = static_cast<GVertexPD*>(buffers.LockDynamicVB(buffers.FormatPD, 289));
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i, ++v)
        {
            const int x = x0 + i, z = z0 + j;
            // The grid value, expected in 0 to 255, sets the opacity at half strength: 255 gives
            // alpha 127 and 0 gives 0. Inverted, 0 gives 127 and 255 gives 0, with another base
            // colour.
            const uint32 w = OverlayGrid[z * VerticesPerRow + x];
            const uint32 colour =
                OverlayInverted ? ((255u - w) / 2u) << 24 | 0x802040u : (w / 2u) << 24 | 0x2828FFu;
            *v = GVertexPD{float(x), Heights(x, z), float(z), colour};
        }
    buffers.UnlockDynamicVB();
    buffers.SetIndexSource(Buffers.Full);
    buffers.DrawIndexedDynamicVB(D3DPT_TRIANGLELIST, 0, 289, 0, 512);
    buffers.AdvanceDynamicVB(289);
}

void GTerrain::DrawFineGrid(int x0, int z0, uint32 colour)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    // The fine grid has two steps per cell plus the closing vertex. With Width 64 the stride is
    // 129, so for origin (16, 0), j = 1 and i = 2 the index is 129 + 32 + 2 = 163, at position
    // (17, 0.5).
    const int stride = 2 * Width + 1;
    auto* v = static_cast<GVertexPD*>(buffers.LockDynamicVB(buffers.FormatPD, 33 * 33));
    for (int j = 0; j < 33; ++j)
        for (int i = 0; i < 33; ++i, ++v)
        {
            const float h = FineHeights.GetData()[(2 * z0 + j) * stride + 2 * x0 + i];
            *v = GVertexPD{float(x0) + float(i) * 0.5f, h, float(z0) + float(j) * 0.5f, colour};
        }
    buffers.UnlockDynamicVB();
    buffers.SetIndexSource(Buffers.FineGrid);
    buffers.DrawIndexedDynamicVB(D3DPT_LINELIST, 0, 33 * 33, 0, 2048);
    buffers.AdvanceDynamicVB(33 * 33);
}

void GTerrain::DrawParcelOutline(int x0, int z0, uint32 colour)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    // The full 17 x 17 patch is written although only its outline is drawn, because the outline
    // indices address that layout.
    auto* v = static_cast<GVertexPD*>(buffers.LockDynamicVB(buffers.FormatPD, 289));
    for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i, ++v)
            *v = GVertexPD{float(x0 + i), Heights(x0 + i, z0 + j), float(z0 + j), colour};
    buffers.UnlockDynamicVB();
    buffers.SetIndexSource(Buffers.Outline);
    buffers.DrawIndexedDynamicVB(D3DPT_LINELIST, 0, 289, 0, 32);
    buffers.AdvanceDynamicVB(289);
}

void GTerrain::DrawEdgeLine(int x0, int z0, int side, uint32 colour)
{
    GBufferTable& buffers = RenderSite->GetBufferTable();
    auto* v = static_cast<GVertexPD*>(buffers.LockDynamicVB(buffers.FormatPD, 17));
    // Vertices run along the side in order, so one index buffer of 16 segments serves all four
    // sides.
    for (int k = 0; k < 17; ++k, ++v)
    {
        int x, z;
        // The line follows the ground by taking each vertex's height. Any side other than 0, 1 or
        // 2 is drawn as the near one.
        switch (side)
        {
        case 0: x = x0, z = z0 + k; break;      // left
        case 1: x = x0 + 16, z = z0 + k; break; // right
        case 2: x = x0 + k, z = z0 + 16; break; // far
        default: x = x0 + k, z = z0; break;     // near
        }
        *v = GVertexPD{float(x), Heights(x, z), float(z), colour};
    }
    buffers.UnlockDynamicVB();
    buffers.SetIndexSource(Buffers.Edge);
    buffers.DrawIndexedDynamicVB(D3DPT_LINELIST, 0, 17, 0, 16);
    buffers.AdvanceDynamicVB(17);
}
