// The water draws of a pass: reflective lakes and rivers (each visible
// body first renders the reflection and refraction buffers), the simple
// path without buffers, and the positions-only draw of the distance
// buffer; and the two buffer passes with their mirrored camera.
//
// Mended: a reflective draw whose buffer target does not exist (-1, after
// a lost device or with the buffer options at 0) renders no buffer and
// binds no buffer texture instead of selecting a target that is not there.

#include <cmath>
#include <cstring>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/FrameSections.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/resources/WaterMaterial.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

// Draws the scene's lakes and rivers, each body culled by the terrain parcels it touches. The
// reflective draws take one body at a time: set its level, narrow the frustum to its visible
// rectangle, render refraction and then reflection from that volume, and draw the surface with the
// two textures. One pair of buffers serves all the bodies, so a body must be drawn before the next
// one renders its own. The simple and distance draws skip the buffers but share the same
// visibility tests and dynamic-buffer writers. The two statics below are refreshed by each
// refraction pass.
GPlane GScene::RefractionWaterPlane(0.0f, 1.0f, 0.0f, 0.0f);
float GScene::RefractionTime = 0.0f;

namespace
{
constexpr const char* kWaterRenderSource = "scene/WaterRender";
constexpr uint32 kStageRefraction = 0;
constexpr uint32 kStageReflection = 1;
// Engine option 33 gives the water its fade alpha and the refraction its
// tint; without it the surface is opaque black in its vertex colour.
constexpr uint32 kOpaqueBlack = 0xFF000000u;
// A material at least this opaque refracts nothing.
constexpr float kRefractiveOpacity = 0.99f;

void CheckDevice(Platform::GResult result, int line, const char* function, const char* call)
{
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kWaterRenderSource, line, function);
        GLogger::Panic("%s: %s", call, Platform::ResultName(result));
    }
}

// A plane through the eye and the edge (a, b): inside is where the water
// rectangle lies.
GPlane EdgePlane(const GVector3& eye, const GVector3& a, const GVector3& b)
{
    // The corner order used by BuildWaterClipVolume turns this normal away from the rectangle when
    // the eye is above the water, so points over the water get a negative value, which counts as
    // inside. The plane passes through the eye, hence d = -n·eye.
    GVector3 n = (a - eye).Cross(b - eye);
    const float lengthSquared = n.LengthSquared();
    // An eye in line with the edge spans no plane. The zero normal then gives the value 0
    // everywhere, which still counts as inside, so the degenerate edge culls nothing instead of
    // dividing by zero.
    if (lengthSquared > 1e-36f)
        n = n * (1.0f / std::sqrt(lengthSquared));
    else
        n = GVector3(0.0f, 0.0f, 0.0f);
    return GPlane(n.x, n.y, n.z, -n.Dot(eye));
}

// Clip plane 0 of the device: a world plane carried into the camera space
// of the view and then into clip space (the inverse transpose of the
// projection), enabled.
void SetClipPlane(Platform::GDevice& device, const GPlane& world, const GViewport& view)
{
    // The device keeps points where the plane value is 0 or more, the opposite of the culling
    // planes, so callers pass the negated plane. The view's matrices are read here, so they must
    // be final before the call, and the plane stays enabled until the caller clears
    // D3DRS_CLIPPLANEENABLE.
    GPlane camera;
    world.Transform(camera, view.GetViewMatrix());
    GMatrix4 inverse, inverseTranspose;
    view.GetProjectionMatrix().Inverse(inverse);
    inverse.Transpose(inverseTranspose);
    // With programmable vertex shaders Direct3D 9 tests user clip planes in clip space. Planes
    // transform by the inverse transpose of the matrix that carries the points, which keeps the
    // plane value of each point unchanged.
    const GVector4 clip = inverseTranspose.Transform(GVector4(camera.a, camera.b, camera.c, camera.d));
    const float plane[4] = {clip.x, clip.y, clip.z, clip.w};
    device.SetClipPlane(0, plane);
    device.SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
}
} // namespace

// ---------------------------------------------------------------------------
// Shared pieces.

namespace
{
struct GWaterDraw
{
    GWaterMaterial* Material = nullptr;
    GWaterSceneValues Values;
};
} // namespace

static GWaterSceneValues SceneValues(const GSceneShading& shading, const GColor& sun, const GVector3& sunDirection,
                                     int64 time, uint32 environment)
{
    GWaterSceneValues v;
    const GColor& ambient = shading.AmbientColor;
    const float a[4] = {ambient.r, ambient.g, ambient.b, ambient.a};
    const float s[4] = {sun.r, sun.g, sun.b, sun.a};
    std::memcpy(v.AmbientColor, a, sizeof a);
    std::memcpy(v.SunColor, s, sizeof s);
    v.SunDirection = sunDirection;
    v.SunAzimuth = shading.SunAzimuth;
    v.SunElevation = shading.SunElevation;
    v.FogStart = shading.FogStart;
    v.FogEnd = shading.FogEnd;
    v.FogStartValue = shading.FogStartVal;
    v.FogEndValue = shading.FogEndVal;
    v.FogScale = shading.FogScale;
    // The counter is unsigned; a negative time would wrap to a huge value, so it is held at 0.
    v.TimeCounter = uint64(time < 0 ? 0 : time);
    for (int i = 0; i < 2; ++i)
    {
        v.CloudScale[i] = shading.CloudScale[i];
        v.CloudOffset[i] = shading.CloudOffset[i];
        v.CloudShadowValues[i] = shading.CloudShadowValues[i];
    }
    v.EnvironmentTexture = environment;
    v.ShadowTexture = shading.ShadowTexture;
    v.ShadowTextureMatrix = shading.LightMatrix;
    return v;
}

bool GScene::IsLakePieceVisible(const GLakePiece& piece) const
{
    // The range test comes before the lookup because a piece stores its parcel number by itself,
    // and that number may lie outside the current terrain grid.
    return SceneTerrain != nullptr && piece.Parcel < ParcelsX * ParcelsZ && IsTerrainParcelVisible(piece.Parcel);
}

bool GScene::IsRiverSectionVisible(const GRiverSection& section) const
{
    // Empty sections must stop here: DrawRiverSection subtracts 2 from an unsigned index count,
    // which would wrap at 0.
    if (SceneTerrain == nullptr || section.Indices.IsEmpty() || section.Parcels.IsEmpty())
        return false;
    // One parcel is enough, but it has to be inside the grid, visible, and have a tile with
    // nonzero Flags. The parcel number splits into column and row: with ParcelsX = 4, parcel 7 is
    // tile (3, 1).
    for (uint16 parcel : section.Parcels)
        if (int32(parcel) < ParcelsX * ParcelsZ && IsTerrainParcelVisible(parcel) &&
            SceneTerrain->GetTiles()(parcel % ParcelsX, parcel / ParcelsX).Flags != 0)
            return true;
    return false;
}

void GScene::BuildWaterClipVolume(GViewport* viewport, const GWaterBounds& r, float h, GArray<GPlane>& planes) const
{
    // Starts from the current frustum, replacing whatever the array held, so the volume can only
    // be narrower than the camera's view.
    planes = FrustumPlanes;
    const GVector3 eye = viewport->GetPosition();
    const GVector3 corners[4] = {GVector3(r.MinX, h, r.MinZ), GVector3(r.MinX, h, r.MaxZ), GVector3(r.MaxX, h, r.MaxZ),
                                 GVector3(r.MaxX, h, r.MinZ)};
    // The corners run around the rectangle and the modulo closes the loop, the last edge joining
    // corner 3 to corner 0. Reversing the order would flip every edge plane and keep the outside.
    for (int i = 0; i < 4; ++i)
        planes.Add(EdgePlane(eye, corners[i], corners[(i + 1) % 4]));
}

// Runs once per body before its buffers and its draw, since the level it stores is shared scene
// state that the next body overwrites. A null result means the material was not found and the
// callers skip the body; the level has been changed even then.
GWaterMaterial* GScene::PrepareWaterBody(uint32 material, float level)
{
    GWaterMaterial* water = Engine.GetWaterMaterial(material);
    WaterSurfaceHeight = level;
    GetWaterConstants().WaterLevel = level;
    if (water != nullptr)
        water->SetFogConstants(WaterValues(false));
    return water;
}

GWaterSceneValues GScene::WaterValues(bool reflectionBound) const
{
    GColor sun(0.0f, 0.0f, 0.0f, 1.0f);
    // Without a sun light the colour stays black with alpha 1, so the light list is never indexed
    // with a negative number.
    if (Shading.SunLight >= 0)
        sun = Shading.GetLight(Shading.SunLight).Color;
    GWaterSceneValues values = SceneValues(Shading, sun, SunDirection, SceneTime, EnvironmentTexture);
    // The water shaders' vector: the environment's share in the low path's
    // colour, and whether the reflection buffer is bound.
    values.WaterVector[0] = values.WaterVector[1] = values.WaterVector[2] = 0.3f;
    values.WaterVector[3] = reflectionBound ? 1.0f : 0.0f;
    return values;
}

// Must run while a scene is open on the device, and leaves one open again. The planes are the
// body's clip volume in world space; each buffer pass derives its own culling set from them.
void GScene::RenderWaterBuffers(GViewport* viewport, float level, const GArray<GPlane>& planes, bool refraction,
                                const char* function)
{
    GFrameSectionScope section(GFrameSection::WaterBuffers);
    // Direct3D scenes cannot nest, and each buffer pass opens and closes its own, so the
    // surrounding scene is closed first and reopened at the end.
    CheckDevice(Engine.GetDevice()->EndScene(), __LINE__, function, "EndScene");
    // Both passes cull the parcels again for their own volumes. Without the save and restore, the
    // surface draw that follows would test its pieces against the mirror's visibility instead of
    // the camera's.
    SceneTerrain->SaveParcelVisibility();
    if (refraction)
        GenerateRefractionBuffer(viewport, level, &planes);
    GenerateReflectionBuffer(viewport, level, &planes);
    SceneTerrain->RestoreParcelVisibility();
    CheckDevice(Engine.GetDevice()->BeginScene(), __LINE__, function, "BeginScene");
}

// Writes each visible piece to the dynamic buffers and draws it with whatever block the caller
// applied last. With colour the vertices are GVertexPDT; without it they are bare positions, three
// floats each, for the distance buffer.
void GScene::DrawLakePieces(const GLake& lake, bool withColour)
{
    const bool fade = GetOption(kMaterialOption33) != 0;
    for (const GLakePiece& piece : lake.Pieces)
    {
        if (!IsLakePieceVisible(piece))
            continue;
        const uint32 indexCount = uint32(piece.Indices.GetCount());
        const uint32 vertexCount = uint32(piece.Vertices.GetCount());
        uint16* indices = Buffers.LockDynamicIB(indexCount);
        std::memcpy(indices, piece.Indices.GetData(), indexCount * sizeof(uint16));
        Buffers.UnlockDynamicIB();
        if (withColour)
        {
            auto* out = static_cast<GVertexPDT*>(
                Buffers.LockDynamicVB(Buffers.FormatPDT, vertexCount));
            for (uint32 i = 0; i < vertexCount; ++i)
            {
                const GVertexPDT& v = piece.Vertices[int32(i)];
                // The first texture coordinate carries the terrain height under the vertex, not a
                // texture position. With the water level known, a shader can get the depth from
                // it: level 12 over ground at 9 is 3.
                out[i] = GVertexPDT{v.Position, fade ? v.Color : kOpaqueBlack,
                                    SceneTerrain->GetHeight(v.Position.x, v.Position.z), 0.0f};
            }
        }
        else
        {
            auto* out =
                static_cast<float*>(Buffers.LockDynamicVB(Buffers.FormatP, vertexCount));
            for (uint32 i = 0; i < vertexCount; ++i)
            {
                const GVector3& p = piece.Vertices[int32(i)].Position;
                out[3 * i] = p.x, out[3 * i + 1] = p.y, out[3 * i + 2] = p.z;
            }
        }
        // Both buffers have to be unlocked before the draw reads them, and the positions advance
        // only after it, by exactly the counts written, so that the next piece goes behind this
        // one.
        Buffers.UnlockDynamicVB();
        Buffers.DrawDynamicVBIB(D3DPT_TRIANGLELIST, vertexCount, uint32(piece.GetTriangleCount()));
        Buffers.AdvanceDynamicVB(vertexCount);
        Buffers.AdvanceDynamicIB(indexCount);
    }
}

// The section must have passed IsRiverSectionVisible, which rules out an empty index list. With
// surface false only the positions matter.
void GScene::DrawRiverSection(const GRiver& river, const GRiverSection& section, bool surface)
{
    const bool fade = GetOption(kMaterialOption33) != 0;
    // Multiplied in double because a float cannot hold a large time count exactly. For example,
    // SceneTime 2000000 with FlowSpeed 0.5 gives s = 1, which moves the first layer by (-1.3,
    // -0.3) and the second by (-0.8, +0.3).
    const float s = river.FlowSpeed * float(double(SceneTime) * 1e-6);
    const uint32 vertexCount = uint32(section.Vertices.GetCount());
    const uint32 indexCount = uint32(section.Indices.GetCount());
    auto* out =
        static_cast<GRiverVertex*>(Buffers.LockDynamicVB(Buffers.FormatPDT3, vertexCount));
    for (uint32 i = 0; i < vertexCount; ++i)
    {
        const GRiverVertex& v = section.Vertices[int32(i)];
        if (!surface)
        {
            // The distance draw keeps the full river vertex layout, so the other fields are
            // cleared rather than left with old buffer contents.
            out[i] = GRiverVertex{};
            out[i].X = v.X, out[i].Y = v.Y, out[i].Z = v.Z;
            continue;
        }
        out[i] = v;
        out[i].Colour = fade ? v.Colour : kOpaqueBlack;
        // Two layers scrolling at different speeds in opposite directions.
        out[i].U0 = v.U0 - 1.3f * s, out[i].V0 = v.V0 - 0.3f * s;
        out[i].U1 = v.U1 - 0.8f * s, out[i].V1 = v.V1 + 0.3f * s;
    }
    Buffers.UnlockDynamicVB();
    uint16* indices = Buffers.LockDynamicIB(indexCount);
    std::memcpy(indices, section.Indices.GetData(), indexCount * sizeof(uint16));
    Buffers.UnlockDynamicIB();
    // A triangle strip has two triangles fewer than indices: 10 indices make 8 triangles.
    Buffers.DrawDynamicVBIB(D3DPT_TRIANGLESTRIP, vertexCount, indexCount - 2);
    Buffers.AdvanceDynamicVB(vertexCount);
    Buffers.AdvanceDynamicIB(indexCount);
}

// ---------------------------------------------------------------------------
// Reflective water.

void GScene::RenderLakes(GViewport* viewport, int32 passFlag)
{
    for (int i = Lakes.FindNextUsed(-1); i >= 0; i = Lakes.FindNextUsed(i))
    {
        const GLake& lake = Lakes[i];
        GWaterBounds visible;
        for (const GLakePiece& piece : lake.Pieces)
            if (IsLakePieceVisible(piece))
            {
                // The rectangle is gathered from whole parcels, not from the piece's own vertices,
                // so it may reach past the shore but never cuts off visible water. The parcel's
                // column and row are scaled by its edge length to get its near corner, and the far
                // corner is one edge further.
                const float x = float((piece.Parcel % ParcelsX) * kParcelCells);
                const float z = float((piece.Parcel / ParcelsX) * kParcelCells);
                visible.Extend(x, z);
                visible.Extend(x + float(kParcelCells), z + float(kParcelCells));
            }
        if (visible.IsEmpty())
            continue;
        GWaterMaterial* water = PrepareWaterBody(lake.WaterMaterial, lake.Level);
        if (water == nullptr)
            continue;
        GArray<GPlane> planes;
        BuildWaterClipVolume(viewport, visible, lake.Level, planes);
        // Nearly opaque water hides what lies below, so the refraction pass is saved. The same
        // flag decides the texture binding below, which keeps an unrendered buffer from being
        // bound for this lake.
        const bool refraction = water->Properties.Opacity <= kRefractiveOpacity && RefractionTarget >= 0;
        RenderWaterBuffers(viewport, lake.Level, planes, refraction, "GScene::RenderLakes");
        // The block is built after the buffer passes because they apply blocks of their own and
        // set the texture handles at their end.
        GRenderBlock block;
        if (refraction)
            block.SetTexture(kStageRefraction, RefractionTexture);
        if (ReflectionTarget >= 0)
            block.SetTexture(kStageReflection, ReflectionTexture);
        water->Prepare(block, *viewport, WaterValues(ReflectionTarget >= 0), false, passFlag != 0);
        block.Apply();
        DrawLakePieces(lake, true);
    }
}

void GScene::RenderRivers(GViewport* viewport, int32 passFlag)
{
    for (int i = Rivers.FindNextUsed(-1); i >= 0; i = Rivers.FindNextUsed(i))
    {
        // A changed river is rebuilt before its sections are read, so the visibility test, the
        // bounds and the draw all see the same geometry.
        if (Rivers[i].Dirty != 0)
            UpdateRiver(i);
        const GRiver& river = Rivers[i];
        GWaterBounds visible;
        for (const GRiverSection& section : river.Sections)
            if (IsRiverSectionVisible(section))
                visible.Extend(section.Bounds);
        if (visible.IsEmpty())
            continue;
        GWaterMaterial* water = PrepareWaterBody(river.WaterMaterial, river.Altitude);
        if (water == nullptr)
            continue;
        GArray<GPlane> planes;
        BuildWaterClipVolume(viewport, visible, river.Altitude, planes);
        // Unlike a lake, a river takes its refraction whatever the material's opacity; only a
        // missing target turns it off.
        RenderWaterBuffers(viewport, river.Altitude, planes, RefractionTarget >= 0, "GScene::RenderRivers");
        GRenderBlock block;
        if (RefractionTarget >= 0)
            block.SetTexture(kStageRefraction, RefractionTexture);
        if (ReflectionTarget >= 0)
            block.SetTexture(kStageReflection, ReflectionTexture);
        water->Prepare(block, *viewport, WaterValues(ReflectionTarget >= 0), true, passFlag != 0);
        block.Apply();
        for (const GRiverSection& section : river.Sections)
            if (IsRiverSectionVisible(section))
                DrawRiverSection(river, section, true);
    }
}

// ---------------------------------------------------------------------------
// Simple water.

void GScene::RenderLakesSimple(GViewport* viewport, int32 passFlag)
{
    // Any render path other than DX9 takes the DX8 preparation, which gets no passFlag.
    const bool low = Engine.GetCap(kCapRenderPath) != kRenderPathDX9;
    for (int i = Lakes.FindNextUsed(-1); i >= 0; i = Lakes.FindNextUsed(i))
    {
        const GLake& lake = Lakes[i];
        bool any = false;
        // The short circuit stops testing pieces once a visible one is found; DrawLakePieces tests
        // them individually again.
        for (const GLakePiece& piece : lake.Pieces)
            any = any || IsLakePieceVisible(piece);
        if (!any)
            continue;
        GWaterMaterial* water = PrepareWaterBody(lake.WaterMaterial, lake.Level);
        if (water == nullptr)
            continue;
        GRenderBlock block;
        if (low)
            water->PrepareDX8(block, *viewport, WaterValues(false), false, false);
        else
            water->PrepareSimple(block, *viewport, WaterValues(false), false, passFlag != 0);
        block.Apply();
        DrawLakePieces(lake, true);
    }
}

void GScene::RenderRiversSimple(GViewport* viewport, int32 passFlag)
{
    const bool low = Engine.GetCap(kCapRenderPath) != kRenderPathDX9;
    for (int i = Rivers.FindNextUsed(-1); i >= 0; i = Rivers.FindNextUsed(i))
    {
        if (Rivers[i].Dirty != 0)
            UpdateRiver(i);
        const GRiver& river = Rivers[i];
        GWaterMaterial* water = nullptr;
        GRenderBlock water0, foam;
        bool prepared = false;
        for (const GRiverSection& section : river.Sections)
        {
            if (!IsRiverSectionVisible(section))
                continue;
            // Preparation waits for the first visible section, so a river out of view costs no
            // material work and does not change the shared water level.
            if (!prepared)
            {
                prepared = true;
                water = PrepareWaterBody(river.WaterMaterial, river.Altitude);
                // Leaves only the section loop; the next river is still drawn.
                if (water == nullptr)
                    break;
                if (low)
                {
                    water->PrepareDX8(water0, *viewport, WaterValues(false), true, false);
                    water->PrepareDX8(foam, *viewport, WaterValues(false), true, true);
                }
                else
                {
                    water->PrepareSimple(water0, *viewport, WaterValues(false), true, passFlag != 0);
                    water0.Apply();
                }
            }
            if (low)
            {
                // The low path draws a waterfall twice, water and then foam over the same
                // geometry. The foam block would still be active for the next section, so the
                // water block is applied again each time, whereas the DX9 path needs it once per
                // river.
                water0.Apply();
                DrawRiverSection(river, section, true);
                if (section.IsWaterfall != 0)
                {
                    foam.Apply();
                    DrawRiverSection(river, section, true);
                }
            }
            else
                DrawRiverSection(river, section, true);
        }
    }
}

// ---------------------------------------------------------------------------
// The distance buffer: positions only.

void GScene::ApplyWaterDistanceBlock(GViewport* viewport)
{
    GRenderBlock block;
    block.CopyState(GRenderBlock::DefaultBlock);
    block.AddVSConstants(4);
    // Lake and river vertices are already in world space, so the world matrix is the identity.
    GMatrix3 identity;
    identity.SetIdentity();
    viewport->SetWorldViewProjConstants(identity, block);
    // Without a shader table the block keeps the shaders of the default block.
    if (const GShaderTable* shaders = Engine.GetShaderTable())
    {
        block.VertexShader = shaders->DistanceVS[0];
        block.PixelShader = shaders->DistancePS;
    }
    block.SetFogMode(2, 0);
    block.Apply();
}

void GScene::RenderLakesDistance(GViewport* viewport)
{
    for (int i = Lakes.FindNextUsed(-1); i >= 0; i = Lakes.FindNextUsed(i))
    {
        bool any = false;
        for (const GLakePiece& piece : Lakes[i].Pieces)
            any = any || IsLakePieceVisible(piece);
        if (!any)
            continue;
        ApplyWaterDistanceBlock(viewport);
        DrawLakePieces(Lakes[i], false);
    }
}

void GScene::RenderRiversDistance(GViewport* viewport)
{
    for (int i = Rivers.FindNextUsed(-1); i >= 0; i = Rivers.FindNextUsed(i))
    {
        if (Rivers[i].Dirty != 0)
            UpdateRiver(i);
        bool applied = false;
        for (const GRiverSection& section : Rivers[i].Sections)
        {
            if (!IsRiverSectionVisible(section))
                continue;
            // One block serves all the sections of a river, as nothing between the section draws
            // replaces it.
            if (!applied)
                ApplyWaterDistanceBlock(viewport);
            applied = true;
            DrawRiverSection(Rivers[i], section, false);
        }
    }
}

// ---------------------------------------------------------------------------
// The buffer passes.

void GScene::GenerateReflectionBuffer(GViewport* viewport, float h, const GArray<GPlane>* planes)
{
    // Both early returns leave before any device state or option is touched, so there is nothing
    // to undo, and the texture handle keeps its previous value.
    if (ReflectionTarget < 0)
        return;
    GRenderTarget* target = Engine.GetRenderTargetObject(ReflectionTarget);
    if (target == nullptr)
        return;
    // The distance buffer belongs to the camera's own view: nothing drawn
    // into the mirror may sample it. Set aside without the option's side
    // effects (a device reset).
    const int32 softParticles = GetOption(kSoftParticles);
    // The saved value is written back in the last statement; an exit added in between would leave
    // soft particles off for the camera's view too.
    Engine.SetOptionWord(kSoftParticles, 0);
    Engine.SelectRenderTarget(ReflectionTarget);
    auto* view = static_cast<GViewport*>(target->GetViewport(0));
    view->CopyCameraWithAspect(*viewport);

    // The camera mirrored at y = h: rows of three, the translation last.
    GMatrix3 mirrored = viewport->GetViewMatrix();
    for (int c = 0; c < 3; ++c)
    {
        // Replacing y by 2h - y in the view transform negates the y row and adds 2h times the old
        // row to the translation. The translation must therefore be updated first, while the row
        // still has its original sign.
        mirrored.m[9 + c] += 2.0f * h * mirrored.m[3 + c];
        mirrored.m[3 + c] = -mirrored.m[3 + c];
    }
    GMatrix4 projection = view->GetProjectionMatrix();
    // Mirroring the view reverses the winding of all triangles on screen. Flipping the
    // projection's y reverses it back, so backface culling still works, and the image is stored
    // upside down.
    projection.m[1][1] = -projection.m[1][1];
    view->SetViewMatrix(mirrored);
    view->SetProjectionMatrix(projection);

    const float s = Engine.GetWorldScale();
    GArray<GPlane> culling;
    // The planes are mirrored to select the real geometry that the mirror shows. With h = 10, the
    // plane y - 30 (inside below 30) becomes -y - 10, inside above -10, which is the same distance
    // on the other side of the water.
    for (const GPlane& p : *planes)
        culling.Add(GPlane(p.a, -p.b, p.c, p.d + 2.0f * p.b * h));
    // Drops what lies more than s below the surface, which would otherwise show up in the mirror.
    // The culling works on whole objects, so the clip plane below repeats the limit y >= h - s per
    // pixel, with the opposite sign.
    culling.Add(GPlane(0.0f, -1.0f, 0.0f, h - s));
    SceneTerrain->CullParcels(*viewport, culling);
    Platform::GDevice& device = *Engine.GetDevice();
    SetClipPlane(device, GPlane(0.0f, 1.0f, 0.0f, s - h), *view);

    view->Clear(FogColorPacked, 1.0f, 0);
    CheckDevice(device.BeginScene(), __LINE__, "GScene::GenerateReflectionBuffer", "BeginScene");
    InReflectionPass = true;
    uint32 flags = 0;
    // The levels add up: below 2 no model or effect flags are set, 2 adds the models, and 3 also
    // adds effects and weather.
    if (GetOption(kWaterQuality) >= 2)
        flags |= PASS_STATIC_MODELS | PASS_DYNAMIC_MODELS;
    if (GetOption(kWaterQuality) >= 3)
        flags |= PASS_EFFECTS_AND_WEATHER;
    RenderPass(view, PASS_NORMAL, culling, flags);
    InReflectionPass = false;
    CheckDevice(device.EndScene(), __LINE__, "GScene::GenerateReflectionBuffer", "EndScene");
    device.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    Engine.UnselectRenderTarget();
    // RenderLakes and RenderRivers read this handle after RenderWaterBuffers returns, so it has to
    // be set before then.
    ReflectionTexture = target->GetColourTextureHandle();
    Engine.SetOptionWord(kSoftParticles, softParticles);
}

void GScene::GenerateRefractionBuffer(GViewport* viewport, float h, const GArray<GPlane>* planes)
{
    if (RefractionTarget < 0)
        return;
    GRenderTarget* target = Engine.GetRenderTargetObject(RefractionTarget);
    if (target == nullptr)
        return;
    Engine.SelectRenderTarget(RefractionTarget);
    auto* view = static_cast<GViewport*>(target->GetViewport(0));
    view->CopyCameraWithAspect(*viewport);
    const float s = Engine.GetWorldScale();
    GArray<GPlane> culling = *planes;
    // Keeps what is below the surface and a strip of 1.2 s above it: with h = 10 and s = 1
    // everything up to 11.2 stays. The clip plane makes the same cut inside objects that cross the
    // limit.
    culling.Add(GPlane(0.0f, 1.0f, 0.0f, -(h + 1.2f * s)));
    SceneTerrain->CullParcels(*viewport, culling);
    Platform::GDevice& device = *Engine.GetDevice();
    SetClipPlane(device, GPlane(0.0f, -1.0f, 0.0f, h + 1.2f * s), *view);

    view->Clear(GetOption(kMaterialOption33) != 0 ? SceneColor.ToARGB() : 0u, 1.0f, 0);
    CheckDevice(device.BeginScene(), __LINE__, "GScene::GenerateRefractionBuffer", "BeginScene");
    InRefractionPass = true;
    // Scene fog is off for the whole pass and comes back afterwards only if the fog range is not
    // empty, as the fog state is shared by all blocks.
    GRenderBlock::SetSceneFog(0, 0);
    GPlane surface(0.0f, 1.0f, 0.0f, -h);
    // The plane is moved into camera space, where its value is still the signed height over the
    // water: with h = 12 a point at y = 9 gives -3. It has to be ready before RenderPass, as does
    // the time below.
    surface.Transform(RefractionWaterPlane, view->GetViewMatrix());
    RefractionTime = float(double(SceneTime) * 1e-6);
    RenderPass(view, PASS_NORMAL, culling, PASS_STATIC_MODELS | PASS_DYNAMIC_MODELS);
    if (Shading.FogEnd > Shading.FogStart)
        GRenderBlock::SetSceneFog(1, FogColorPacked);
    InRefractionPass = false;
    CheckDevice(device.EndScene(), __LINE__, "GScene::GenerateRefractionBuffer", "EndScene");
    device.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    Engine.UnselectRenderTarget();
    RefractionTexture = target->GetColourTextureHandle();
}
