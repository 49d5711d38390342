// Frame preparation and the viewport pass: what the scene updates once per
// viewport (time, culling, models, effects, the shadow casters, the cloud
// drift, the distance buffer) and the fixed order in which one pass draws.

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/geometry/ConvexPoly.h"
#include "core/math/Elementary.h"
#include "engine/include/IEngine.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/ShaderRecords.h"
#include "platform/Device.h"
#include "engine/render/BufferTable.h"
#include "engine/resources/Material.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/FrameSections.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"
#include "engine/model/PModel.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDrawParameters.h"

namespace
{
// Engine options of the passes.
constexpr int kExtraModelPass = kViewportSceneOption32;
constexpr int kSoftParticlesOption = kSoftParticles;

// A parcel without static models: the float of four 0xFE bytes.
const float kNoModelTop = std::bit_cast<float>(0xFEFEFEFEu);

// Value initialisation zeroes the other fields of the vertex before the point is set.
GConvexPolyVertex PolyVertex(const GVector3& point)
{
    GConvexPolyVertex vertex{};
    vertex.Point = point;
    return vertex;
}

// The corners are indices into poly.Vertices. Their order matters: BuildCasterPlanes forms the
// face's plane from the first three, so reversing them turns its normal round.
void AddFace(GConvexPoly& poly, std::initializer_list<int32> corners)
{
    GConvexPolyFace& face = poly.Faces[poly.Faces.AddEmpty()];
    face.Count = int32(corners.size());
    int32 i = 0;
    for (int32 corner : corners)
        face.Vertices[i++] = corner;
}
} // namespace

// One instance shared by all callers, built on the first call; what RenderPass writes into it
// stays until it is overwritten.
GModelDrawParameters& GModelDrawParameters::Get()
{
    static GModelDrawParameters parameters;
    return parameters;
}

// ---------------------------------------------------------------------------
// Frame preparation.

void GScene::PrepareFrame(GViewport* viewport)
{
    // The difference has to be taken before PreparedSceneTime is overwritten. Scene time and clock
    // time are kept apart; the cloud drift below follows scene time.
    ElapsedSceneTime = SceneTime - PreparedSceneTime;
    PreparedSceneTime = SceneTime;
    const float now = float(Clock());
    ElapsedRealTime = now - RealTime;
    RealTime = now;

    // Must come before UpdateEffects, whose effects add their shake through AddEffectShakeOffset;
    // clearing later would lose it.
    viewport->ClearShakeOffset();
    viewport->GetFrustumPlanes(FrustumPlanes);
    if (SceneTerrain != nullptr)
        UpdateAndCullTerrain(viewport, FrustumPlanes);
    // Models go before effects: an attached effect that its model has already updated carries this
    // FrameCounter as its stamp, and UpdateEffects then passes over it.
    UpdateModels(viewport, true);
    UpdateEffects(viewport, FrameCounter);
    UpdateWeather(viewport, FrameCounter);

    if (SceneTerrain != nullptr)
    {
        LowestVisibleLevel = GetLowestVisibleParcelLevel();
        BuildCasterPlanes(viewport, LowestVisibleLevel);
        // Culls the parcels a second time, now against the volume of possible shadow casters
        // instead of the view.
        CullTerrain(viewport, CasterPlanes);
        // A shadow method of 0 or a lost device leaves no target: nothing
        // to draw into.
        if (ShadowTarget >= 0)
        {
            GFrameSectionScope section(GFrameSection::ShadowBuffer);
            GenerateShadowBuffer(viewport, CasterPlanes);
        }
        // Needed even when no shadow buffer was drawn, because the caster culling has run by then
        // and the viewport pass wants the parcels seen by the camera.
        RestoreParcelVisibility();
    }
    UpdateLightGizmos();

    if (GetOption(kCloudShadows) != 0 && CloudTexture != 0)
    {
        // 500000 units of scene time give t = 0.5.
        const float t = float(double(ElapsedSceneTime) * 1e-6);
        float* offset = Shading.CloudOffset;
        // fmod keeps the offset between -1 and 1, so it doesn't lose precision as time goes on. An
        // offset of 0.25 less a drift of 1.5 is -1.25 and becomes -0.25; a whole step makes no
        // difference to a repeating texture.
        offset[0] = std::fmod(offset[0] - Shading.CloudScale[0] * WindDirection[0] * WindSpeed * t, 1.0f);
        offset[1] = std::fmod(offset[1] - Shading.CloudScale[1] * WindDirection[1] * WindSpeed * t, 1.0f);
    }

    if (GetOption(kSoftParticlesOption) != 0)
    {
        // Raised before and after, so the distance buffer has a pass number of its own, as
        // RenderPass does for each pass.
        ++PassCounter;
        if (DistanceTarget >= 0)
        {
            GFrameSectionScope section(GFrameSection::DistanceBuffer);
            GenerateDistanceBuffer(viewport);
        }
        ++PassCounter;
    }
}

// Builds the planes that bound whatever can throw a shadow into the view. The view pyramid is cut
// at the lowest visible level; then faces on one side of the sun vector are kept and the outline
// is extended along that vector. The volume is thus open in the sun's direction, and a model
// outside the view can still count as a caster.
void GScene::BuildCasterPlanes(GViewport* viewport, float lowestLevel)
{
    CasterPlanes.Clear();
    const GMatrix3& inverse = viewport->GetViewInverse();
    const GMatrix4& projection = viewport->GetProjectionMatrix();
    const GVector3 camera = inverse.GetTranslation();
    const GVector3 r0 = inverse.GetXAxis();
    const GVector3 r1 = inverse.GetYAxis();
    const GVector3 r2 = inverse.GetZAxis();
    const float f = viewport->GetFarPlane();
    // Half the width, and with b half the height, of the view at the far plane: a far plane of
    // 1000 and a projection scale of 2 give 500.
    const float a = f / projection.m[0][0];
    const float b = f / projection.m[1][1];

    // Vertex 0 is the camera; 1 to 4 are the far corners in the order (+,+), (-,+), (+,-), (-,-)
    // along the first two axes.
    GConvexPoly pyramid;
    pyramid.Vertices.Add(PolyVertex(camera));
    pyramid.Vertices.Add(PolyVertex(camera + r0 * a + r1 * b + r2 * f));
    pyramid.Vertices.Add(PolyVertex(camera - r0 * a + r1 * b + r2 * f));
    pyramid.Vertices.Add(PolyVertex(camera + r0 * a - r1 * b + r2 * f));
    pyramid.Vertices.Add(PolyVertex(camera - r0 * a - r1 * b + r2 * f));
    AddFace(pyramid, {0, 2, 1});
    AddFace(pyramid, {0, 1, 3});
    AddFace(pyramid, {0, 3, 4});
    AddFace(pyramid, {0, 4, 2});
    // The far face goes 1, 2, 4, 3 to follow the rectangle's rim; 1, 2, 3, 4 would cross over
    // itself.
    AddFace(pyramid, {1, 2, 4, 3});
    // Needs all faces in place. The outline search below relies on the two faces recorded for each
    // edge.
    pyramid.FillEdges();
    // Below the lowest visible terrain nothing can be seen.
    if (!pyramid.Intersect(GPlane(0.0f, -1.0f, 0.0f, lowestLevel)))
        return;

    const float az = Shading.SunAzimuth;
    const float el = Shading.SunElevation;
    // A vector of length one: azimuth 0 and elevation 0 give (0, 0, 1), and an elevation of a
    // right angle gives (0, 1, 0).
    const GVector3 sun(GMath::Sin(az) * GMath::Cos(el), GMath::Sin(el), GMath::Cos(az) * GMath::Cos(el));
    GArray<float> facing;
    // Has an entry for every face, deleted ones included, so that an edge's face numbers can index
    // it directly.
    facing.Clear(pyramid.Faces.GetCount());
    for (int i = 0; i < pyramid.Faces.GetCount(); ++i)
    {
        const GConvexPolyFace& face = pyramid.Faces[i];
        if (face.Deleted != 0)
            continue;
        GPlane plane;
        plane.FromPoints(pyramid.Vertices[face.Vertices[0]].Point, pyramid.Vertices[face.Vertices[1]].Point,
                         pyramid.Vertices[face.Vertices[2]].Point);
        facing[i] = plane.GetNormal().Dot(sun);
        if (facing[i] >= 0.0f)
            CasterPlanes.Add(plane);
    }
    // The silhouette seen from the sun, extruded along the sun vector.
    for (const GConvexPolyEdge& edge : pyramid.Edges)
    {
        if (edge.Deleted != 0 || edge.Face0 < 0 || edge.Face1 < 0)
            continue;
        const float s0 = facing[edge.Face0];
        // Only opposite signs make an outline edge: 0.3 and -0.5 give -0.15 and go on, 0.3 and 0.2
        // are skipped. A value of 0 is skipped too, since that face is itself parallel to the sun
        // vector and its plane was already added above.
        if (s0 * facing[edge.Face1] >= 0.0f)
            continue;
        const GVector3& start = pyramid.Vertices[edge.Start].Point;
        const GVector3& end = pyramid.Vertices[edge.End].Point;
        GPlane plane;
        // Either third point gives a plane that holds the edge and runs along the sun vector. The
        // sign chooses which way the normal points, so it comes out consistently whether Face0 or
        // Face1 is the kept face.
        plane.FromPoints(start, end, s0 > 0.0f ? start + sun : start - sun);
        CasterPlanes.Add(plane);
    }
}

// ---------------------------------------------------------------------------
// The viewport pass.

void GScene::RenderViewport(GViewport* viewport)
{
    // Fog is on only if its end lies beyond its start; equal values switch it off.
    GRenderBlock::SetSceneFog(Shading.FogEnd > Shading.FogStart ? 1 : 0, FogColorPacked);
    GMaterial::RenderState.CloudTexture = GetOption(kCloudShadows) != 0 ? CloudTexture : 0;
    // A loaded sky box is the background of a perspective view too, not
    // only of the water's reflection: the fog-coloured clear shows only
    // where there is no sky.
    uint32 flags = PASS_ORTHOGRAPHIC;
    // A field of view of 0 marks an orthographic view, which keeps the initial flags and gets no
    // sky box.
    if (viewport->GetFov() != 0.0f)
        flags = SkyBoxLoaded != 0 ? PASS_VIEWPORT | PASS_SKY_BOX : PASS_VIEWPORT;
    RenderPass(viewport, PASS_NORMAL, FrustumPlanes, flags);
    if (GetOption(kExtraModelPass) != 0 && CinematicMode == 0)
    {
        // Fog is turned off for the extra pass, so the flat tints aren't mixed with the fog
        // colour. The next RenderViewport sets it again.
        GRenderBlock::SetSceneFog(0, FogColorPacked);
        RenderFlaggedModels(viewport, FrustumPlanes);
    }
    if (GetOption(kShadowMethod) > 3 && GetOption(kShowShadowBuffer) != 0)
        RenderShadowOverlay(viewport);
    // Advanced only at the end, so the updates in PrepareFrame and the drawing that follows share
    // one frame number. PassCounter starts over for the next frame.
    ++FrameCounter;
    PassCounter = 1;
}

// Draws one pass of the given kind; flags select the optional parts. Water has two places: the
// reflective kind is drawn before the terrain, the simple kind after the ground decals, and
// kWaterQuality decides between them.
void GScene::RenderPass(GViewport* viewport, int32 kind, const GArray<GPlane>& planes, uint32 flags)
{
    const int32 waterArgument = (flags & PASS_WATER_ARGUMENT) != 0 ? 1 : 0;
    const bool reflectiveWater = GetOption(kWaterQuality) != 0;
    GModelDrawParameters& draw = GModelDrawParameters::Get();
    ++PassCounter;
    draw.TintEnable = 0;
    if (kind == PASS_NORMAL && reflectiveWater && (flags & PASS_WATER) != 0)
    {
        GFrameSectionScope section(GFrameSection::WaterSurface);
        RenderLakes(viewport, waterArgument);
        RenderRivers(viewport, waterArgument);
    }
    else if (kind == PASS_DISTANCE)
    {
        RenderLakesDistance(viewport);
        RenderRiversDistance(viewport);
    }
    PrepareLights(viewport);
    if (SceneTerrain != nullptr)
    {
        GFrameSectionScope section(GFrameSection::Terrain);
        RenderTerrain(viewport, kind);
    }
    {
        // Models are queued, then drawn by the flush.
        GFrameSectionScope section(GFrameSection::Models);
        if ((flags & (PASS_STATIC_MODELS | PASS_DYNAMIC_MODELS)) != 0)
            RenderModels(viewport, kind, planes, flags);
        // Cleared between queuing and flushing, so values left by the last queued model don't
        // carry over into the flush.
        draw.ModelFlag11 = 0;
        draw.WaterPlaneFound = 0;
        // A normal pass draws only the opaque blocks here. The transparent ones wait until sky,
        // flora and wires are done, since they must blend over these; other kinds have no later
        // flush and empty the queue now.
        if (kind == PASS_NORMAL)
            FlushOpaque();
        else
            FlushAll();
    }
    // The reflection and refraction passes go without decals and ground rectangles.
    if (SceneTerrain != nullptr && !InReflectionPass && !InRefractionPass)
    {
        GFrameSectionScope section(GFrameSection::GroundDecals);
        RenderTerrainLayer2(viewport, kind);
        if (kind == PASS_NORMAL)
            RenderGroundRects(viewport);
    }
    if (!reflectiveWater && (flags & PASS_WATER) != 0)
    {
        GFrameSectionScope section(GFrameSection::WaterSurface);
        RenderLakesSimple(viewport, waterArgument);
        RenderRiversSimple(viewport, waterArgument);
    }
    if (kind == PASS_NORMAL)
    {
        // A reflection draws the sky without asking for the flag or the terrain. Otherwise the
        // flag is tested first, so the terrain test runs only when a sky box is wanted.
        if (InReflectionPass || ((flags & PASS_SKY_BOX) != 0 && !IsSkyHiddenByTerrain(viewport)))
        {
            GFrameSectionScope section(GFrameSection::Sky);
            RenderSkyBox(viewport);
        }
        if (DrawLineGroups != 0)
            RenderLineGroups(viewport);
        if (SceneTerrain != nullptr && (flags & PASS_FLORA) != 0)
        {
            GFrameSectionScope section(GFrameSection::Flora);
            RenderFlora(viewport);
        }
    }
    RenderWires(viewport, kind);
    if (kind == PASS_NORMAL)
    {
        GFrameSectionScope section(GFrameSection::Transparent);
        // Draws the transparent blocks queued by the steps before, so they come ahead of effects
        // and weather.
        FlushTransparent();
        if ((flags & PASS_EFFECTS_AND_WEATHER) != 0)
        {
            RenderEffects(viewport, &planes);
            RenderWeather(viewport);
        }
        // Draws what effects and weather have queued since the flush above.
        FlushTransparent();
    }
    ++PassCounter;
}

void GScene::RenderModels(GViewport* viewport, int32 kind, const GArray<GPlane>& planes, uint32 flags)
{
    // The queue has to be empty on entry, or blocks of an earlier pass would be drawn with this
    // one.
    Queue.AssertOnPendingRenderBlocks();
    auto draw = [&](GModel* model)
    {
        // A static model with sequences skips the frustum test and is drawn whenever its parcel is
        // visible; the others must also pass against the planes.
        if (model->IsVisible() && (model->GetSequenceCount() != 0 || model->IsInFrustum(planes)))
            model->Render(viewport, kind);
    };
    if (SceneTerrain != nullptr && (flags & PASS_STATIC_MODELS) != 0)
    {
        // A pass before the first model update of a changed scene draws
        // from a current index.
        if (StaticModelIndexValid == 0)
            BuildStaticModelIndex();
        const int32 parcels = ParcelsX * ParcelsZ;
        for (int32 parcel = 0; parcel < parcels; ++parcel)
        {
            if (!IsTerrainParcelVisible(parcel))
                continue;
            // Follows the parcel's linked list: ParcelFirstModel holds the first entry, Next the
            // following one, and -1 ends the list.
            for (int32 entry = ParcelFirstModel[parcel]; entry >= 0; entry = ParcelModelChain[entry].Next)
                draw(StaticModels[ParcelModelChain[entry].Model]);
        }
    }
    if ((flags & PASS_DYNAMIC_MODELS) != 0)
        for (int i = DynamicModels.FindNextUsed(-1); i >= 0; i = DynamicModels.FindNextUsed(i))
        {
            GModel* model = DynamicModels[i];
            if (!model->IsVisible() || !model->IsInFrustum(planes))
                continue;
            if (InRefractionPass && (model->GetFlags() & GModel::FlagNoRefraction) != 0)
                continue;
            model->Render(viewport, kind);
        }
    // In the kinds other than normal and shadow, drawing a model must leave nothing in the queue.
    if (kind != PASS_NORMAL && kind != PASS_SHADOW)
        Queue.AssertOnPendingRenderBlocks();
}

// The extra pass shows what other geometry hides of the flagged models
// (units behind houses), flat in each model's tint, through the inverted
// depth test of the unit pass; the normal pass marked their own pixels in
// the stencil buffer, so a model's far parts never cover its near ones.
// Drawn as a lit pass instead, it covered every flagged model with its tint
// times the light: soldiers, whose tint is black, came out as black
// silhouettes.
void GScene::RenderFlaggedModels(GViewport* viewport, const GArray<GPlane>& planes)
{
    GMaterialRenderState& state = GMaterial::RenderState;
    // Switch and colour are shared state. The colour is rewritten for each model and the switch is
    // off again before FlushAll, so a queued block has to take both at Render time; by the flush
    // the colour would be the last model's.
    state.UnitPassSwitch = 1;
    for (int i = DynamicModels.FindNextUsed(-1); i >= 0; i = DynamicModels.FindNextUsed(i))
    {
        GModel* model = DynamicModels[i];
        if (model->IsVisible() && model->IsInFrustum(planes) && (model->GetFlags() & GModel::FlagTintPass) != 0)
        {
            const GColor& tint = model->GetTint();
            state.UnitPassColor[0] = tint.r;
            state.UnitPassColor[1] = tint.g;
            state.UnitPassColor[2] = tint.b;
            state.UnitPassColor[3] = tint.a;
            model->Render(viewport, PASS_NORMAL_TINT);
        }
    }
    state.UnitPassSwitch = 0;
    FlushAll();
}

// ---------------------------------------------------------------------------
// The model update and the per-parcel index of static models.

void GScene::UpdateModels(GIViewport* viewport, bool includeDynamic)
{
    // Static models are updated only with a terrain, since their index is kept by terrain parcel.
    // Attached models are skipped in both loops.
    if (SceneTerrain != nullptr)
    {
        for (int i = StaticModels.FindNextUsed(-1); i >= 0; i = StaticModels.FindNextUsed(i))
            if (!StaticModels[i]->IsAttached())
                StaticModels[i]->Update(viewport, FrameCounter, nullptr);
        // Built after the updates, so the index uses the bounds they leave behind.
        if (StaticModelIndexValid == 0)
            BuildStaticModelIndex();
    }
    if (includeDynamic)
        for (int i = DynamicModels.FindNextUsed(-1); i >= 0; i = DynamicModels.FindNextUsed(i))
            if (!DynamicModels[i]->IsAttached())
                DynamicModels[i]->Update(viewport, FrameCounter, nullptr);
}

// Builds one linked list of static models for each parcel, all lists sharing the array
// ParcelModelChain, and records the highest model top in each parcel. RenderModels reaches static
// models only through these lists.
void GScene::BuildStaticModelIndex()
{
    for (int32& first : ParcelFirstModel)
        first = -1;
    // The start value is about -1.7e38, so the first model's top replaces it.
    for (float& top : ParcelModelTop)
        top = kNoModelTop;
    ParcelModelChain.Clear();
    // A parcel range of a box: the columns it touches, kept inside the
    // parcel grid (cells beyond the last whole parcel have none).
    auto range = [](float low, float high, int32 parcels, int32& first, int32& end)
    {
        // The end is exclusive. If a parcel had 16 cells, a box from 10 to 40 would give first 0
        // and end 3, thus parcels 0, 1 and 2. A box wholly outside the grid gets first equal to
        // end and enters no parcel.
        first = low < 0.0f ? 0 : int32(std::min(std::floor(low / float(kParcelCells)), float(parcels)));
        end = int32(std::min(std::max(std::ceil(high / float(kParcelCells)), 0.0f), float(parcels)));
    };
    for (int i = StaticModels.FindNextUsed(-1); i >= 0; i = StaticModels.FindNextUsed(i))
    {
        GModel* model = StaticModels[i];
        // Hidden models are left out, so one that becomes visible later is not drawn until
        // StaticModelIndexValid is set to 0 and the index is rebuilt.
        if (!model->IsVisible())
            continue;
        GBox3 box;
        model->GetBounds(box);
        if (box.x0 > box.x1)
            continue; // no mesh: nothing to index
        int32 x0 = 0, x1 = 0, z0 = 0, z1 = 0;
        range(box.x0, box.x1, ParcelsX, x0, x1);
        range(box.z0, box.z1, ParcelsZ, z0, z1);
        for (int32 pz = z0; pz < z1; ++pz)
            for (int32 px = x0; px < x1; ++px)
            {
                // Parcels are numbered row by row: with ParcelsX = 10, px = 3 and pz = 2 give 23.
                const int32 parcel = px + pz * ParcelsX;
                // Puts the model at the head of the list: the old head is read as Next before the
                // new entry's index replaces it. Adding 4 and then 7 gives 7, 4, end. A model gets
                // an entry in each parcel its box touches.
                ParcelFirstModel[parcel] = ParcelModelChain.Add(GModelHashChain{i, ParcelFirstModel[parcel]});
                if (box.y1 > ParcelModelTop[parcel])
                    ParcelModelTop[parcel] = box.y1;
            }
    }
    StaticModelIndexValid = 1;
}

void GScene::FlushOpaque()
{
    Queue.FlushOpaqueRenderBlocks();
}

void GScene::FlushTransparent()
{
    Queue.FlushTransparentRenderBlocks();
}

void GScene::FlushAll()
{
    Queue.FlushRenderBlocks();
}

// Shows the shadow texture in a corner of the screen. It draws directly and not through the render
// queue, which is why it sets all the state it needs itself.
void GScene::RenderShadowOverlay(GViewport*)
{
    Platform::GDevice* device = GetEngineDevice();
    if (device == nullptr)
        return;
    GRenderBlock block;
    block.SetStencilEnable(0);
    block.SetTexture(0, ShadowTexture);
    block.SetAlphaMode(GRenderBlock::AlphaNone, 128);
    block.SetFogMode(2, 0);
    const GShaderTable* shaders = Shaders.GetShaderTable();
    // Without a shader table the block gets pixel shader 0, meaning none.
    block.PixelShader = shaders != nullptr ? shaders->UnlitTexturePS : 0;
    block.Apply();
    // DrawPrimitiveUP reads its vertices from memory and leaves Direct3D's stream 0 unset, so the
    // buffer table must not go on counting on a bound source.
    Buffers.UnsetVertexSource();
    Buffers.SetVertexFormat(Buffers.FormatScreenDT);
    // Pre-transformed: x, y, z, rhw, colour, u, v; the top-left 256 pixels.
    struct ScreenVertex
    {
        float X, Y, Z, Rhw;
        uint32 Colour;
        float U, V;
    };
    constexpr uint32 kWhiteNoAlpha = 0x00FFFFFFu;
    // The corners run top left, bottom left, top right, bottom right, as a strip of two triangles
    // needs. From -0.5 to 255.5 is 256 pixels; the half-pixel shift lines up texels with pixel
    // centres.
    const ScreenVertex strip[4] = {{-0.5f, -0.5f, 0.0f, 1.0f, kWhiteNoAlpha, 0.0f, 0.0f},
                                   {-0.5f, 255.5f, 0.0f, 1.0f, kWhiteNoAlpha, 0.0f, 1.0f},
                                   {255.5f, -0.5f, 0.0f, 1.0f, kWhiteNoAlpha, 1.0f, 0.0f},
                                   {255.5f, 255.5f, 0.0f, 1.0f, kWhiteNoAlpha, 1.0f, 1.0f}};
    const bool wireframe = GetOption(kFillMode) != 0;
    // In wireframe mode the square is filled solid for this one call and the mode is put back
    // afterwards, so later drawing still follows the option.
    if (wireframe)
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]);
    if (wireframe)
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
}
