// The scene's one terrain: creation, resizing and destruction with the
// per-parcel arrays of the static model index, and the terrain's share of
// frame preparation and of the passes.

#include <cmath>

#include "core/base/Logger.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"

#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Shader.h"
#include "engine/resources/Material.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kSceneTerrainSource = "scene/SceneTerrain";
} // namespace

// Sizes the arrays from ParcelsX and ParcelsZ, so both must already hold the new grid when this
// runs; CreateTerrain and ResizeTerrain set them just before the call.
void GScene::AllocateParcelArrays()
{
    const int32 parcels = ParcelsX * ParcelsZ;
    ParcelFirstModel.Clear(parcels);
    ParcelModelTop.Clear(parcels);
    // Empty chains until the index is built: never entry 0 of an empty
    // chain array.
    for (int32& first : ParcelFirstModel)
        first = -1;
    ParcelModelChain.Clear();
}

void GScene::FreeParcelArrays()
{
    ParcelFirstModel.Clear();
    ParcelModelTop.Clear();
}

// Panics if the scene already has a terrain. While the terrain's constructor runs it is handed
// this scene, but SceneTerrain is still null and the sizes and parcel arrays still hold their
// earlier values, so anything it calls back into must not rely on them.
GTerrain* GScene::CreateTerrain(int width, int height, int fineScale, const GTerrainGrids* grids)
{
    if (SceneTerrain != nullptr)
    {
        G_LOG_LOCATION(kSceneTerrainSource, "GScene::CreateTerrain");
        GLogger::Panic("Duplicate terrain creation.");
    }
    // The terrain refuses a size from a damaged map with a GError before
    // anything is made; the scene then stays without a terrain.
    GTerrain* terrain = new GTerrain(*this, width, height, fineScale, grids);
    TerrainWidth = width;
    TerrainHeight = height;
    // Integer division: cells beyond the last whole parcel belong to no parcel of the scene's
    // grid.
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
    SceneTerrain = terrain;
    AllocateParcelArrays();
    // The chains now hold nothing but -1, so the static model index has to be rebuilt before it
    // can list a model again.
    StaticModelIndexValid = 0;
    return SceneTerrain;
}

// Works without a terrain too: the scene's sizes and empty parcel arrays are still brought to the
// new grid. Models already indexed are dropped from the chains here and come back only with the
// next index build.
void GScene::ResizeTerrain(int offsetX, int offsetZ, int width, int height)
{
    if (SceneTerrain != nullptr)
    {
        SceneTerrain->Resize(offsetX, offsetZ, width, height);
        SceneTerrain->BuildEdgeKinds();
    }
    TerrainWidth = width;
    TerrainHeight = height;
    ParcelsX = width / kParcelCells;
    ParcelsZ = height / kParcelCells;
    FreeParcelArrays();
    AllocateParcelArrays();
    StaticModelIndexValid = 0;
}

// The effects are destroyed while SceneTerrain still points at a live terrain. The sizes and
// parcel counts keep their last values, so a null SceneTerrain, not a zero size, is the sign that
// there is no terrain.
void GScene::DestroyTerrain()
{
    FreeParcelArrays();
    DestroyAllEffects();
    delete SceneTerrain;
    SceneTerrain = nullptr;
}

void GScene::InvalidateTerrain()
{
    if (SceneTerrain != nullptr)
        SceneTerrain->InvalidateLodMap();
}

// Needs a terrain, as do the other plain forwards to SceneTerrain below; the caller checks for
// null first.
void GScene::UpdateAndCullTerrain(GViewport* viewport, const GArray<GPlane>& planes)
{
    SceneTerrain->Refresh();
    // The level-of-detail map rebuilds itself here, once per frame, when it
    // is due: before the culling, as its own render culls for its camera.
    SceneTerrain->Update();
    SceneTerrain->CullParcels(*viewport, planes);
}

// Culls only, without Refresh or Update, so an extra view such as the TV picture does not set off
// the per-frame work of UpdateAndCullTerrain.
void GScene::CullTerrain(GViewport* viewport, const GArray<GPlane>& planes)
{
    SceneTerrain->CullParcels(*viewport, planes);
}

float GScene::GetLowestVisibleParcelLevel()
{
    return SceneTerrain->GetLowestVisibleParcelLevel();
}

void GScene::RestoreParcelVisibility()
{
    SceneTerrain->RestoreParcelVisibility();
}

// Takes the scene's parcel number, px + pz * ParcelsX. With ParcelsX at 8, parcel 19 splits into
// px 3 and pz 2. Needs a terrain and a ParcelsX above zero.
bool GScene::IsTerrainParcelVisible(int32 parcel) const
{
    const int32 px = parcel % ParcelsX;
    const int32 pz = parcel / ParcelsX;
    // The terrain keeps its own parcel counts; this test keeps GetParcel within them should the
    // scene's grid be the larger one.
    if (px >= SceneTerrain->GetParcelsX() || pz >= SceneTerrain->GetParcelsZ())
        return false;
    return SceneTerrain->GetParcel(px, pz).Visible != 0 &&
           SceneTerrain->IsCellInDrawnParcel(px * kParcelCells, pz * kParcelCells);
}

// Without a terrain the ground lies at height 0.
float GScene::GroundHeight(float x, float z) const
{
    return SceneTerrain != nullptr ? SceneTerrain->GetFineHeight(x, z) : 0.0f;
}

bool GScene::IsEffectParcelVisible(const GVector3& position) const
{
    // Floor, not a cast: a position half a parcel below zero gives -1 and counts as outside, where
    // truncation would put it in parcel 0. The range is tested on the floats before the casts
    // below, because converting a value too large for an int32 is undefined, and the negated test
    // also sends a NaN position down the "outside" path.
    const float x = std::floor(position.x / float(kParcelCells));
    const float z = std::floor(position.z / float(kParcelCells));
    // Outside the parcel grid there is no parcel to ask: such effects are
    // drawn.
    if (!(x >= 0.0f && z >= 0.0f && x < float(ParcelsX) && z < float(ParcelsZ)))
        return true;
    return IsTerrainParcelVisible(int32(x) + int32(z) * ParcelsX);
}

// The tinted normal pass draws the ground as the normal one does.
void GScene::RenderTerrain(GViewport* viewport, int32 kind)
{
    SceneTerrain->Render(*viewport, kind == PASS_NORMAL_TINT ? int32(PASS_NORMAL) : kind);
}

void GScene::RenderTerrainLayer2(GViewport* viewport, int32 kind)
{
    SceneTerrain->RenderLayer2(*viewport, kind == PASS_NORMAL_TINT ? int32(PASS_NORMAL) : kind);
}

void GScene::RenderFlora(GViewport* viewport)
{
    SceneTerrain->RenderFlora(*viewport);
}

// ---------------------------------------------------------------------------
// GTerrainSite.

const float* GScene::GetParcelObjectTops()
{
    // The pointer leads into ParcelModelTop, which CreateTerrain and ResizeTerrain refill, so it
    // should be fetched again after either of them.
    return ParcelModelTop.IsEmpty() ? nullptr : ParcelModelTop.GetData();
}

uint32 GScene::LoadMaterial(const char* name)
{
    uint32 handle = 0;
    return Engine.LoadMaterial(handle, name);
}

void GScene::AddMaterialRef(uint32 material)
{
    uint32 handle = 0;
    Engine.AddMaterialRef(handle, material);
}

void GScene::ReleaseMaterial(uint32 material)
{
    Engine.ReleaseMaterial(material);
}

uint32 GScene::GetDefaultMaterial()
{
    uint32 handle = 0;
    // Adds a reference instead of handing out the bare fallback, so the caller can release it like
    // a material it loaded.
    return Engine.AddMaterialRef(handle, Engine.GetFallbackMaterial());
}

uint32 GScene::GetMaterialAlpha(uint32 material)
{
    return material != 0 ? Engine.GetMaterialAlpha(material) : 0;
}

bool GScene::ShowBlockCounts()
{
    // RenderTVToImage sets this option to 0 while it draws, so the answer is false during a TV
    // picture.
    return Engine.GetOption(kTerrainDetail) != 0;
}

uint32 GScene::LoadModel(const char* name, float loadArgument)
{
    uint32 handle = 0;
    return Engine.LoadModelPrototype(handle, name, loadArgument, nullptr, 0, false);
}

void GScene::ReleaseModel(uint32 model)
{
    Engine.ReleaseModelPrototype(model);
}

// ---------------------------------------------------------------------------
// GTerrainRenderSite.

int GScene::GatherLights(const GBox3& box)
{
    // TerrainLights is shared state: the light numbers given to IsBaseLight, PrepareMaterial,
    // PrepareSketch and PrepareFlora index the list left by the latest gathering call. A further
    // gathering makes earlier numbers meaningless.
    GArray<GLightToRender>& lights = TerrainLights;
    GScene::GatherLights(lights, box);
    return lights.GetCount();
}

bool GScene::IsBaseLight(int light)
{
    return light >= 0 && light < TerrainLights.GetCount() && TerrainLights[light].BasePass != 0;
}

void GScene::PrepareMaterial(GRenderBlock& block, uint32 material, GViewport& viewport, int light, bool blended)
{
    // A number outside the gathered list leaves the block untouched.
    if (light < 0 || light >= TerrainLights.GetCount())
        return;
    Engine.PrepareMaterial(block, material, viewport, *this, TerrainLights[light], blended ? 1 : 0, 1);
}

void GScene::PrepareSketch(GRenderBlock& block, uint32 texture, GViewport& viewport, int light)
{
    if (light < 0 || light >= TerrainLights.GetCount())
        return;
    GMaterial::PrepareSketch(block, texture, viewport, *this, TerrainLights[light]);
}

void GScene::PrepareTerrainShadow(GRenderBlock& block, GViewport& viewport)
{
    GMaterial::PrepareTerrainShadow(block, viewport, *this);
}

void GScene::PrepareOverlay(GRenderBlock& block, GViewport& viewport, float depthBias)
{
    GMatrix3 identity;
    identity.SetIdentity();
    viewport.SetWorldViewProjConstantsBiased(identity, block, depthBias);
    const GShaderTable* table = Engine.GetShaderTable();
    const bool fog = Shading.FogEnd > Shading.FogStart;
    if (fog)
    {
        viewport.SetWorldViewConstants(identity, block);
        const float f = Shading.FogScale;
        float* reg = block.VSConstants[12];
        reg[0] = -f;
        // The first two values are the slope and offset of the line (FogEnd - d) * f. With FogEnd
        // 300 and f 0.005 they are -0.005 and 1.5, which gives 1 at distance 100 and 0 at 300.
        reg[1] = Shading.FogEnd * f;
        reg[2] = 1.0f - Shading.FogEndVal;
        reg[3] = Shading.FogEndVal - Shading.FogStartVal;
        // The count is one past the highest register used: the fog values sit in register 12,
        // hence 13. Without fog only the first 4 are counted.
        block.AddVSConstants(13);
        block.SetFogMode(GRenderBlock::FogScene, block.FogColor);
    }
    else
    {
        block.AddVSConstants(4);
        block.SetFogMode(GRenderBlock::FogOff, block.FogColor);
    }
    // Without a shader table the block keeps the shaders it came with, whereas PrepareUnlitDecal
    // sets them to 0.
    if (table != nullptr)
    {
        block.VertexShader = fog ? table->UnlitFogVS : table->UnlitVS;
        block.PixelShader = table->UnlitPS;
    }
    block.SetAlphaMode(GRenderBlock::AlphaBlend, 128);
}

void GScene::PrepareFlora(GRenderBlock& block, GViewport& viewport, int light, uint32 texture, bool low)
{
    if (light < 0 || light >= TerrainLights.GetCount())
        return;
    GMaterial::PrepareFlora(block, texture, viewport, *this, TerrainLights[light], low);
}

// The state is static in GMaterial, so it stays in force until the next call. The plane is copied
// even when the fade is switched off, so it must point at four floats either way.
void GScene::SetEdgeFade(bool on, const float plane[4])
{
    GMaterial::RenderState.ParcelFadeSwitch = on ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        GMaterial::RenderState.ParcelFadePlane[i] = plane[i];
}

void GScene::SetSceneFog(bool on)
{
    GRenderBlock::SetSceneFog(on ? 1 : 0, FogColorPacked);
}

Platform::GDevice& GScene::GetDevice()
{
    return *GetEngineDevice();
}

GIEngine& GScene::GetOptions()
{
    return Engine;
}

float GScene::GetModelScale()
{
    return Engine.GetModelScale();
}

// Draws a square picture for the terrain through the callbacks of the pass: Aim sets the camera,
// Prepare runs with the target selected but before the render starts, Draw fills the target and
// Read fetches the result.
void GScene::RenderOffscreen(uint32 side, const GTerrainOffscreenPass& pass)
{
    const int target = Engine.CreateOffscreenRenderTarget(side, side, D3DFMT_A8R8G8B8, 0);
    const int mipColouring = Engine.GetOption(kMipLevelColouring);
    // Switched off so that the mip colouring does not tint the picture that is read back; the
    // saved value returns after Read.
    Engine.SetOption(kMipLevelColouring, 0);
    GRenderTarget* renderTarget = Engine.GetRenderTargetObject(target);
    auto* viewport = static_cast<GViewport*>(renderTarget->GetViewport(0));
    pass.Aim(*viewport);
    Engine.SelectRenderTarget(target);
    pass.Prepare();
    if (Engine.StartRender())
    {
        SetSceneFog(false);
        const int fillMode = Engine.GetOption(kFillMode);
        const int shadowMethod = Engine.GetOption(kShadowMethod);
        Engine.SetOption(kFillMode, 0);
        Engine.SetOption(kShadowMethod, 0);
        pass.Draw(*viewport);
        Engine.SetOption(kFillMode, fillMode);
        Engine.SetOption(kShadowMethod, shadowMethod);
        SetSceneFog(true);
        Engine.EndRender();
    }
    Engine.UnselectRenderTarget();
    // Read comes after the target is unselected and before it is destroyed, since renderTarget is
    // good only until DestroyRenderTarget.
    pass.Read(*renderTarget);
    Engine.SetOption(kMipLevelColouring, mipColouring);
    Engine.DestroyRenderTarget(target);
}

// ---------------------------------------------------------------------------
// The terrain's surface features.

void GScene::GetMaterialTextureSize(uint32 material, int& width, int& height)
{
    // Zeroed first, so material 0 answers a size of 0 by 0.
    width = height = 0;
    if (material != 0)
        Engine.GetMaterialTextureSize(material, width, height);
}

int GScene::AddDebugRect(uint32 colour, int x0, int z0, int x1, int z1)
{
    return AddGroundRect(colour, x0, z0, x1, z1);
}

void GScene::RemoveDebugRect(int rect)
{
    RemoveGroundRect(rect);
}

void GScene::SetDebugRectColour(int rect, uint32 colour)
{
    SetGroundRectColor(rect, colour);
}

void GScene::MoveDebugRect(int rect, int x0, int z0, int x1, int z1)
{
    SetGroundRectBounds(rect, x0, z0, x1, z1);
}

float GScene::GetModelFade(GIModel* model)
{
    // No model counts as fully opaque.
    return model != nullptr ? model->GetAlpha() : 1.0f;
}

int GScene::GatherSunLight()
{
    // Replaces the gathered list by one entry, so afterwards 0 is the only valid light number.
    TerrainLights.Clear(1);
    GetSunLight(TerrainLights[0]);
    return 1;
}

int GScene::GatherAllLights()
{
    GScene::GatherAllLights(TerrainLights);
    return TerrainLights.GetCount();
}

void GScene::PrepareUnlitDecal(GRenderBlock& block, uint32 material, GViewport& viewport, float depthBias)
{
    GMatrix3 identity;
    identity.SetIdentity();
    viewport.SetWorldViewProjConstantsBiased(identity, block, depthBias);
    // Material 0 draws with texture 0, which also decides the blend mode further down.
    const uint32 texture = material != 0 ? Engine.GetMaterialDiffuseTexture(material) : 0;
    block.SetTexture(0, texture);
    const GShaderTable* table = Engine.GetShaderTable();
    block.PixelShader = table != nullptr ? table->UnlitTexturePS : 0;
    if (Shading.FogEnd > Shading.FogStart)
    {
        block.VertexShader = table != nullptr ? table->UnlitTextureFogVS : 0;
        block.SetFogMode(GRenderBlock::FogScene, 0);
        viewport.SetWorldViewConstants(identity, block);
        WriteFogConstants(block, 8);
        // The fog constants start at register 8 here, not 12 as in PrepareOverlay, so the count is
        // 9; the register and the count must change together.
        block.AddVSConstants(9);
    }
    else
    {
        block.VertexShader = table != nullptr ? table->UnlitTextureVS : 0;
        block.SetFogMode(GRenderBlock::FogOff, 0);
        block.AddVSConstants(4);
    }
    // The blend of the texture's alpha kind, alpha mode 2 with reference 128.
    block.SetBlendMode(0, texture);
    block.SetAlphaMode(GRenderBlock::AlphaBlend, 128);
}
