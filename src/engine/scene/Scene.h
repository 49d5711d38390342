#pragma once
// GScene: the 3D scene of one loaded map, behind GIScene. It owns the one
// terrain, the lights, effects, line groups, the off-screen buffers of its
// special passes and the scene-wide settings, lists the model instances,
// prepares every frame and draws every viewport.
//
// Built: construction and destruction, time, fog, cinematic mode, the
// terrain and the model lists with the per-parcel index of static models,
// the off-screen buffers around a device reset, frame preparation and the
// viewport pass, lights, line groups and their drawing, the sky box,
// clouds, ground rectangles, light gizmos, wires, weather, lakes, rivers
// and their water draws with the reflection and refraction buffers, the
// effect table, the physics scene (ScenePhysics.cpp), the shadow and
// distance buffers and the TV, minimap and view images (ShadowBuffer.cpp,
// DistanceBuffer.cpp, SceneTV.cpp, Minimap.cpp).

#include <functional>
#include <memory>

#include "core/dstruct/BaseObject.h"
#include "core/geometry/Bounds.h"
#include "core/math/Color.h"
#include "core/templates/Array.h"
#include "core/dstruct/Handle.h"
#include "core/templates/Heap.h"
#include "core/templates/TypeName.h"
#include "engine/scene/SceneShading.h"
#include "engine/scene/IScene.h"
#include "engine/effect/EffectSite.h"
#include "engine/effect/ParticleDrawSite.h"
#include "engine/scene/LineGroups.h"
#include "engine/terrain/TerrainRenderSite.h"
#include "engine/scene/SceneOverlayTypes.h"
#include "engine/scene/WaterTypes.h"
#include "engine/resources/WaterScene.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

class GEngine;
struct GRTTIUnits;
class GBufferTable;
class GMaterialTable;
class GModelTable;
class GRenderQueue;
class GShaderRecords;
class GTextureTable;
struct GRenderBlock;
class GViewport;
class GModel;
class GEffect;
class GBSPTree;
class GPModel;
class GContactReport;
class GWaterMaterial;

// Which light a material pass draws: the sun's entry is the base pass.
struct GLightToRender
{
    // 1 in the sun's entry: the materials add the ambient light and the
    // lightning flash in that pass only.
    uint8 BasePass = 0;
    // The sun's entry: bit 0 of the shadow method option.
    uint8 Shadows = 0;
    int32 LightIndex = 0;
};
G_RELOCATABLE(GLightToRender)
G_TYPE_NAME(GLightToRender, "struct GLightToRender")

// A chain entry of the per-parcel index of static models.
struct GModelHashChain
{
    int32 Model; // slot in the static model heap
    int32 Next;  // next entry of the same parcel, -1 ends
};
G_RELOCATABLE(GModelHashChain)
G_TYPE_NAME(GModelHashChain, "struct GModelHashChain")

// Pass kinds of RenderPass, the terrain and the models.
enum GPassKind : int32
{
    PASS_NORMAL = 0,
    PASS_SHADOW = 1,
    PASS_DISTANCE = 2,
    PASS_NORMAL_TINT = 3,
};

// Flags of a scene pass.
enum GPassFlags : uint32
{
    PASS_EFFECTS_AND_WEATHER = 0x01,
    PASS_WATER = 0x02,
    PASS_FLORA = 0x04,
    PASS_SKY_BOX = 0x08,
    PASS_STATIC_MODELS = 0x10,
    PASS_DYNAMIC_MODELS = 0x20,
    PASS_WATER_ARGUMENT = 0x40,
    // A perspective viewport draws every part, the sky box only when one
    // is loaded; an orthographic one only water and static models; the
    // shadow and distance buffers only models.
    PASS_VIEWPORT = 0x77,
    PASS_ORTHOGRAPHIC = 0x12,
    PASS_BUFFER = 0x30,
};

class GScene : public GIScene, public GBaseObject, public GTerrainSite, public GTerrainRenderSite,
               public GIEffectSite, public GIParticleDrawSite
{
public:
    // index: the scene's slot in the engine's scene table.
    GScene(GEngine& engine, int index, bool withPhysics);
    // Removes the scene from the engine's table. Deletes neither the terrain
    // nor a model: the world destroys them first.
    ~GScene() override;

    // --- GIScene -----------------------------------------------------------------
    int64 GetSceneTime() override { return SceneTime; }
    float GetRealTime() override { return RealTime; }
    GImage* RenderMinimapImage(const GVector2& centre, float scale, int width, int height) override;
    GImage* RenderMinimapToImage(int width, int height) override;
    GImage* RenderMinimapToImageEx(int width, int height, float nearPlane, float farPlane,
                                   float cameraHeight) override;
    GImage* RenderTVToImage(const GVector3& position, float yaw, float pitch, float roll, float fov, float nearPlane,
                            float farPlane) override;
    GImage* RenderViewToImage(int width, int height, const GVector3& position, float yaw, float pitch, float fov,
                              float nearPlane, float farPlane) override;
    void SaveViewToTGA(int width, int height, GIViewport* viewport, const char* fileName) override;
    void AdvanceSceneTime(uint64 microseconds) override { SceneTime += int64(microseconds); }
    void SetCameraParam(float value) override { CameraParam = value; }
    uint8 IsCinematicMode() override { return CinematicMode; }
    uint8 AreEffectsSuppressed() override { return EffectsSuppressed; }
    void SetCinematicMode(uint8 cinematic, uint8 suppressEffects) override;
    int32 AddDirectionalLight(float r, float g, float b, float a, float dx, float dy, float dz) override;
    int32 CreateLight(float r, float g, float b, float a, float x, float y, float z, float range, float k) override;
    void SetLightPosition(int32 index, float x, float y, float z) override;
    void DestroyLight(int32 index) override;
    void SetAmbientColor(const GColor& colour) override { Shading.AmbientColor = colour; }
    void SetSun(const GColor* colour, float azimuth, float elevation) override;
    void SetFog(float r, float g, float b, float start, float end, float startVal, float endVal,
                float skyBox) override;
    void SetWind(const float* direction, float speed, float gust) override;
    GVector3* GetWind(GVector3* out) override;
    GVector3* GetWindAt(GVector3* out, const GVector3* point) override;
    void SetWeatherParams(float rain, float thunder, float snow, float sandstorm, float sandstormSize) override;
    void SetWeatherScale(float scale) override { WeatherScale = scale; }
    float GetWeatherScale() override { return WeatherScale; }
    float GetNightVisionFactor() override { return NightVisionFactor; }
    void LoadSkyBox(const char* baseName, float size) override;
    void ReleaseSkyBox() override;
    void SetCloudTexture(const char* fileName, float scale) override;
    void ReleaseCloudTexture() override;
    void SetCloudColor(float r, float g, float b) override;
    void SetEnvironmentTexture(const char* fileName) override;
    void ReleaseEnvironmentTexture() override;
    GIModel* CreateModelByName(const char* fileName, float loadParam, uint8 dynamic, uint32 loadFlags) override;
    GIModel* CreateModel(uint32 prototype, uint32 lowDetail, uint8 dynamic) override;
    GIModel* CreateModel(uint32 prototype, uint8 dynamic) override;
    void ReplaceModelByName(GIModel* model, const char* fileName, float loadParam, uint32 loadFlags) override;
    void ReplaceModel(GIModel* model, uint32 prototype) override;
    GTerrain* CreateTerrain(int width, int height, int fineScale, const GTerrainGrids* grids = nullptr) override;
    void DestroyTerrain() override;
    void ResizeTerrain(int offsetX, int offsetZ, int width, int height) override;
    void SetSceneColor(const GColor& colour) override { SceneColor = colour; }
    const GColor* GetSceneColor() override { return &SceneColor; }
    int32 AddGroundRect(uint32 colour, int32 x0, int32 z0, int32 x1, int32 z1) override;
    void RemoveGroundRect(int32 index) override;
    void SetGroundRectColor(int32 index, uint32 colour) override;
    void SetGroundRectBounds(int32 index, int32 x0, int32 z0, int32 x1, int32 z1) override;
    int32 CreateLake(uint32 waterMaterial, const GVector3* seed) override;
    void DestroyLake(int32 lake) override;
    bool GetLakeBounds(int32 lake, float* out) override;
    GVector2* GetRiverBankPoint(GVector2* out, const GVector2* point, const GVector2* direction,
                                float level) override;
    int32 CreateRiver(uint32 waterMaterial, const GArray<GRiverNode>* nodes, float altitude, float flowSpeed,
                      const float* texOffset, uint8 waterfall) override;
    void DestroyRiver(int32 river) override;
    float GetRiverLength(int32 river) override;
    int32 GetRiverSectionCount(int32 river) override;
    bool GetRiverSectionBounds(int32 river, int32 section, float* out) override;
    bool GetRiverBounds(int32 river, float* out) override;
    void GetRiverTessNodes(int32 river, GArray<GRiverTessNode>* out) override;
    void RefreshWaterAlpha() override;
    int32 CreateWireFromPoints(const GArray<GVector3>& points, float sag, float width) override;
    int32 CreateWire(const GVector3& a, const GVector3& b, float sag, float width) override;
    void UpdateWire(int32 index, const GArray<GVector3>& points) override;
    void DestroyWire(int32 index) override;
    void DestroyAllWires() override;
    uint32* CreateLineGroup(uint32* handle, uint8 followGround) override;
    void DestroyLineGroup(uint32 handle) override;
    void ClearLineGroup(uint32 handle) override;
    void SetLineGroupEnabled(uint32 handle, uint8 enabled) override;
    uint8 IsLineGroupEnabled(uint32 handle) override;
    void AddCross(uint32 handle, const GVector3& p, uint32 colour) override;
    void AddLineEx(uint32 handle, const GVector3& p0, uint32 colour0, const GVector3& p1, uint32 colour1) override;
    void AddLine(uint32 handle, const GVector3& p0, const GVector3& p1, uint32 colour) override;
    void AddCircle(uint32 handle, float x, float z, float radius, uint32 colour, float y) override;
    void AddRectLines(uint32 handle, const GOrientedRect& rect, uint32 colour, float y) override;
    void AddGroundCircle(uint32 handle, float x, float z, float radius, uint32 colour) override;
    void AddArrow(uint32 handle, const GVector3& p, float heading, uint32 colour) override;
    void SetDrawLineGroups(uint8 draw) override { DrawLineGroups = draw; }
    void StartEffectAndForget(uint32 prototype, const GVector3& position, const GVector3& direction,
                              float value) override;
    void StartAttachedEffectAndForget(uint32 prototype, GIModel* model, int32 node) override;
    GIEffect* StartEffect(uint32 prototype, const GVector3& position, const GVector3& direction,
                          float value) override;
    GIEffect* StartAttachedEffect(uint32 prototype, GIModel* model, int32 node) override;
    void StopAllEffects() override;
    void StopUnreferencedEffects() override;
    uint32 GetUserValue() override { return UserValue; }
    void SetUserValue(uint32 value) override { UserValue = value; }
    void StepPhysics(int64 microseconds) override;
    void DumpPhysics(const char* fileName) override;
    void ReservedOperation(int32, int32) override {}
    void ReservedOperation() override {}
    uint8 IsPhysicsHardware() override { return PhysicsScene != nullptr ? PhysicsHardware : 0; }
    void AddAxisLines(uint32 handle, const GMatrix3& matrix, float length) override;

    // --- GTerrainSite: what the terrain asks of its scene -----------------------
    double GetTime() override { return Clock(); }
    Platform::GPhysicsScene* GetPhysicsScene() override { return PhysicsScene.get(); }
    const float* GetParcelObjectTops() override;
    uint32 LoadMaterial(const char* name) override;
    void AddMaterialRef(uint32 material) override;
    void ReleaseMaterial(uint32 material) override;
    uint32 GetDefaultMaterial() override;
    GTerrainRenderSite* GetRenderSite() override { return this; }
    uint32 GetMaterialAlpha(uint32 material) override;
    bool ShowBlockCounts() override;
    uint32 LoadModel(const char* name, float loadArgument) override;
    void ReleaseModel(uint32 model) override;
    void GetMaterialTextureSize(uint32 material, int& width, int& height) override;
    int64 GetSceneMicroseconds() override { return SceneTime; }
    int AddDebugRect(uint32 colour, int x0, int z0, int x1, int z1) override;
    void RemoveDebugRect(int rect) override;
    void SetDebugRectColour(int rect, uint32 colour) override;
    void MoveDebugRect(int rect, int x0, int z0, int x1, int z1) override;
    float GetModelFade(GIModel* model) override;
    bool IsDrawingWaterBuffer() override { return InReflectionPass || InRefractionPass; }

    // --- GTerrainRenderSite: the terrain's drawing -------------------------------
    GBufferTable& GetBufferTable() override { return Buffers; }
    GMaterialTable& GetMaterialTable() override { return Materials; }
    GTextureTable& GetTextureTable() override { return Textures; }
    GModelTable& GetModelTable() override { return Models; }
    GShaderRecords& GetShaderRecords() override { return Shaders; }
    GRenderQueue& GetRenderQueue() override { return Queue; }
    Platform::GDevice& GetDevice() override;
    GIEngine& GetOptions() override;
    float GetModelScale() override;
    void RenderOffscreen(uint32 side, const GTerrainOffscreenPass& pass) override;
    int GatherLights(const GBox3& box) override;
    bool IsBaseLight(int light) override;
    void PrepareMaterial(GRenderBlock& block, uint32 material, GViewport& viewport, int light,
                         bool blended) override;
    void PrepareSketch(GRenderBlock& block, uint32 texture, GViewport& viewport, int light) override;
    void PrepareTerrainShadow(GRenderBlock& block, GViewport& viewport) override;
    void PrepareOverlay(GRenderBlock& block, GViewport& viewport, float depthBias) override;
    void PrepareFlora(GRenderBlock& block, GViewport& viewport, int light, uint32 texture, bool low) override;
    void SetEdgeFade(bool on, const float plane[4]) override;
    void SetSceneFog(bool on) override;
    int GatherSunLight() override;
    int GatherAllLights() override;
    void PrepareUnlitDecal(GRenderBlock& block, uint32 material, GViewport& viewport, float depthBias) override;

    // --- Engine-side operations ------------------------------------------------
    // The off-screen buffers the engine options ask for; around a device
    // reset the engine releases them first and creates them again after.
    void CreateRenderBuffers();
    void ReleaseDynamicResources();
    // The terrain rebuilds its level-of-detail map.
    void InvalidateTerrain();
    void InvalidateStaticModelIndex() { StaticModelIndexValid = 0; }
    // A model's destructor leaves its heap; out-of-range or free slots are
    // ignored.
    void RemoveDynamicModel(int32 slot);
    void RemoveStaticModel(int32 slot);

    // Frame preparation and the passes.
    void PrepareFrame(GViewport* viewport);
    void RenderViewport(GViewport* viewport);
    void RenderPass(GViewport* viewport, int32 kind, const GArray<GPlane>& planes, uint32 flags);
    void RenderModels(GViewport* viewport, int32 kind, const GArray<GPlane>& planes, uint32 flags);
    void RenderFlaggedModels(GViewport* viewport, const GArray<GPlane>& planes);
    // Clears the viewport with the fog colour, depth 1 and stencil 0.
    void ClearViewport(GViewport* viewport);
    uint32 GetClearColor() const { return FogColorPacked; }

    // The static models: their per-frame update (free static models with a
    // terrain, then free dynamic ones when asked) and the per-parcel index.
    void UpdateModels(GIViewport* viewport, bool includeDynamic);
    void BuildStaticModelIndex();
    // The camera pyramid cut at the lowest visible terrain level: its
    // faces that face the sun and its silhouette edges extruded along the
    // sun vector (into GetCasterPlanes).
    void BuildCasterPlanes(GViewport* viewport, float lowestLevel);

    // Lights beyond the interface (light effects and the renderers).
    int32 AddLight(float r, float g, float b, float a, float x, float y, float z, int32 attenuationType,
                   float minRange, float maxRange);
    int32 AddPointLight(float r, float g, float b, float a, float x, float y, float z, float dx, float dy,
                        float dz, int32 attenuationType, float minRange, float maxRange, float theta, float phi);
    int32 AddSpotLight(float r, float g, float b, float a, float x, float y, float z, float dx, float dy, float dz,
                       int32 attenuationType, float minRange, float maxRange, float theta, const char* textureName);
    void SetLightDirection(int32 index, float x, float y, float z);
    void SetLightUpVector(int32 index, float x, float y, float z);
    void SetLightColor(int32 index, float r, float g, float b, float a);
    void GatherLights(GArray<GLightToRender>& list, const GBox3& volume) const;
    void GatherAllLights(GArray<GLightToRender>& list) const;
    void GetSunLight(GLightToRender& entry) const;
    void PrepareLights(GViewport* viewport);

    // Effects beyond the interface.
    void UpdateEffects(GIViewport* viewport, uint32 frameStamp);
    // Layer by layer; the pass's planes go to every effect's render.
    virtual void RenderEffects(GIViewport* viewport, const GArray<GPlane>* planes);
    void DestroyAllEffects();
    // A scene nobody draws (a runner with no window) never updates its
    // effects, so none would ever end: while undrawn it starts none, and
    // the callers get what they get when a prototype fails to start.
    void SetEffectsDrawn(bool drawn) { EffectsDrawn = drawn; }
    bool AreEffectsDrawn() override { return EffectsDrawn; }
    // Every live effect, in slot order (the engine's hot reload).
    template <typename F> void ForEachEffect(F f)
    {
        for (int i = Effects.FindNextUsed(-1); i >= 0; i = Effects.FindNextUsed(i))
            f(*Effects[i]);
    }

    // GIEffectSite: what live effects ask of their scene (SceneEffects.cpp).
    uint32 GetEffectFrame() override { return FrameCounter; }
    float GetEffectFrameSeconds() override { return float(double(ElapsedSceneTime) * 1e-6); }
    GPEffect* GetEffectPrototype(uint32 handle) override;
    GMatrix3 GetEffectNodeMatrix(GModel* model, int32 node) override;
    const GBSPTree* GetEffectNodeVolume(GModel* model, int32 node, GBox3& box, GMatrix3& world) override;
    GVector3 GetEffectWind(const GVector3& at) override;
    // Without gusts the wind field has no term that depends on the point.
    bool IsEffectWindUniform() override { return WindGust == 0.0f; }
    float GetEffectRain() override { return WeatherParams[3]; }
    bool GetEffectWaterOption() override;
    bool IsDrawingEffectWaterImage() override { return InReflectionPass || InRefractionPass; }
    bool HasEffectTerrain() override { return SceneTerrain != nullptr; }
    float GetEffectGroundHeight(float x, float z) override;
    float GetEffectFineGroundHeight(float x, float z) override;
    float GetEffectWaterHeight(float x, float z) override;
    GVector3 GetEffectGroundNormal(float x, float z) override;
    bool TestEffectCellFlags(float x, float z, uint8 mask) override;
    GIParticleDrawSite* GetParticleDrawSite() override { return this; }

    // GIParticleDrawSite: the particle renderers' draws (SceneParticles.cpp).
    GColor GetParticleLight() override;
    void DrawParticles(GIViewport* viewport, const GParticleDraw& draw, const GVertexVolumetricParticle* vertices,
                       uint32 count) override;
    // Beside the models' own drawing (ModelRender.cpp).
    bool DrawParticleModels(GIViewport* viewport, uint32 model, const GBox3& bounds,
                            const GParticleModelInstance* instances, int32 count) override;
    uint32 CreateFlareQuery() override;
    uint32 ReadFlareQuery(uint32 query) override;
    void DestroyFlareQuery(uint32 query) override;
    void DrawFlare(GIViewport* viewport, const GFlareDraw& draw, const GFlareVertex* quad, uint32 query) override;
    // The light, decal and camera services (SceneEffectServices.cpp).
    float GetEffectMetreScale() override;
    float GetEffectRealFrameSeconds() override { return ElapsedRealTime; }
    int32 AddEffectOmniLight(const GColor& colour, const GVector3& position, int32 attenuation, float minRange,
                             float maxRange) override;
    int32 AddEffectSpotLight(const GColor& colour, const GVector3& position, const GVector3& direction,
                             int32 attenuation, float minRange, float maxRange, float theta, float phi) override;
    int32 AddEffectProjectedSpotLight(const GColor& colour, const GVector3& position, const GVector3& direction,
                                      int32 attenuation, float minRange, float maxRange, float theta,
                                      const char* texture) override;
    void SetEffectLightColor(int32 light, const GColor& colour) override;
    void SetEffectLightPosition(int32 light, const GVector3& position) override;
    void SetEffectLightDirection(int32 light, const GVector3& direction) override;
    void SetEffectLightUpVector(int32 light, const GVector3& up) override;
    void DestroyEffectLight(int32 light) override;
    uint32 CreateEffectDecal(uint32 material, float x, float z, const GEffectDecalDesc& desc) override;
    void DestroyEffectDecal(uint32 decal) override;
    void SetEffectDecalPosition(uint32 decal, float x, float z) override;
    void SetEffectDecalAlpha(uint32 decal, float alpha) override;
    void SetEffectDecalSize(uint32 decal, float size) override;
    GVector3 GetEffectCameraPosition(GIViewport* viewport) override;
    void AddEffectShakeOffset(GIViewport* viewport, const GVector3& offset) override;

    // What scene code reads of the engine beyond its domain objects: the
    // device (null before it is made), the world scale and the units table.
    Platform::GDevice* GetEngineDevice() const;
    float GetWorldScale() const;
    const GRTTIUnits& GetUnits() const;

    // The engine reads the scene's members through these.
    GEngine& GetEngine() const { return Engine; }
    int GetIndex() const { return Index; }
    bool HasPhysics() const { return WithPhysics; }
    uint32 GetFrameCounter() const { return FrameCounter; }
    // Real seconds between the last two frame preparations (the units' frame
    // time).
    float GetElapsedRealTime() const { return ElapsedRealTime; }
    uint32 GetPassCounter() const { return PassCounter; }
    GTerrain* GetTerrain() const { return SceneTerrain; }
    int32 GetParcelsX() const { return ParcelsX; }
    int32 GetParcelsZ() const { return ParcelsZ; }
    bool IsStaticModelIndexValid() const { return StaticModelIndexValid != 0; }
    const GArray<GPlane>& GetFrustumPlanes() const { return FrustumPlanes; }
    const GArray<GPlane>& GetCasterPlanes() const { return CasterPlanes; }
    const GHeap<GModel*>& GetStaticModels() const { return StaticModels; }
    const GHeap<GModel*>& GetDynamicModels() const { return DynamicModels; }
    const GHandleHeap<GLineGroupProp, GHandleKind::LineGroup>& GetLineGroups() const { return LineGroups; }
    const GHandleHeap<GEffect*, GHandleKind::Effect>& GetEffects() const { return Effects; }
    int32 GetParcelFirstModel(int32 parcel) const { return ParcelFirstModel[parcel]; }
    float GetParcelModelTop(int32 parcel) const { return ParcelModelTop[parcel]; }
    const GArray<GModelHashChain>& GetParcelModelChain() const { return ParcelModelChain; }
    const float* GetCloudOffset() const { return Shading.CloudOffset; }
    const GVector3& GetSunDirection() const { return SunDirection; }
    int32 GetSunLightIndex() const { return Shading.SunLight; }
    const GLight& GetLight(int32 index) const { return Shading.GetLight(index); }
    uint32 GetSceneLineGroup() const { return SceneLineGroup; }
    uint32 GetPhysicsDebugGroup() const { return PhysicsDebugGroup; }
    GContactReport* GetContactReport() const { return ContactReport.get(); }
    uint32 GetCloudTexture() const { return CloudTexture; }
    bool IsSkyBoxLoaded() const { return SkyBoxLoaded != 0; }
    uint32 GetSkyTexture(int face) const { return SkyTextures[face]; }

    // Sky, ground rectangles, wires and weather (SceneSky.cpp, Wires.cpp,
    // Weather.cpp).
    const GHeap<GRectProp>& GetGroundRects() const { return GroundRects; }
    uint32 GetLightGizmoGroup() const { return LightGizmoGroup; }
    const GHeap<GWire>& GetWires() const { return Wires; }
    const GHeap<GSnowflake>& GetSnowflakes() const { return Snowflakes; }
    const GHeap<GRaindrop>& GetRaindrops() const { return Raindrops; }
    const GBox3& GetSnowBounds() const { return SnowBounds; }
    const GBox3& GetRainBounds() const { return RainBounds; }
    // The sandstorm's record of a parcel (column, row); null without one.
    GWeatherParcel* GetWeatherParcel(int32 column, int32 row);
    const GWeatherSoundState& GetWeatherState() const { return WeatherState; }
    float GetLightningFlash() const { return Shading.AmbientIntensity; }
    // The sound system the weather plays through: the engine's at
    // construction; a test may hand its own (null: silent). The rain and
    // thunder prototypes are loaded again from it.
    void AttachSoundSystem(GISoundSys* sound);

    // Off-screen targets (-1: none) and textures (0: none).
    int32 GetShadowTarget() const { return ShadowTarget; }
    int32 GetRefractionTarget() const { return RefractionTarget; }
    int32 GetReflectionTarget() const { return ReflectionTarget; }
    int32 GetDistanceTarget() const { return DistanceTarget; }
    int32 GetTVTarget() const { return TVTarget; }
    int32 GetMinimapTarget() const { return MinimapTarget; }

    // The special renders: complete off-screen frames into the selected
    // target's viewport. False, with nothing drawn, when the device is lost
    // or a render is already running.
    bool RenderSceneForTV(GViewport* viewport);
    bool RenderSceneForMinimap(GViewport* viewport);

    // What the last shadow buffer left for the materials: its mode (2 once
    // drawn), world -> buffer projection, camera view -> texture matrix
    // (the materials' light matrix) and the texture sampled.
    int32 GetShadowMode() const { return ShadowMode; }
    const GMatrix4& GetShadowProjection() const { return ShadowProjection; }
    const GMatrix4& GetShadowTextureMatrix() const { return Shading.LightMatrix; }
    uint32 GetShadowTexture() const { return ShadowTexture; }
    uint32 GetDistanceTexture() const { return DistanceTexture; }

    // Where the real time of frame preparation comes from (seconds); the
    // process clock unless a test gives its own.
    void SetClock(std::function<double()> clock) { Clock = std::move(clock); }

    // The lights and per-pass terms the material passes read.
    GSceneShading Shading;

    // Pass-wide water flags (set while the water buffers are drawn).
    static bool InReflectionPass;
    static bool InRefractionPass;
    // The water level of the water being drawn (the reflection mirrors the
    // camera at it).
    static float WaterSurfaceHeight;

    // Lakes and rivers (Lakes.cpp, Rivers.cpp) and their drawing
    // (WaterRender.cpp).
    bool IsVertexDisplaced(int32 x, int32 z, float level);
    // The water fade colour of a water vertex: alpha << 24.
    uint32 GetWaterFadeColour(float x, float y, float z) const;
    void UpdateRiver(int32 river);
    // Throws GError with the reason for river data a map must not hold
    // (CreateRiver runs it before storing anything).
    void CheckRiver(const GArray<GRiverNode>& nodes, float altitude) const;
    const GHeap<GLake>& GetLakes() const { return Lakes; }
    const GHeap<GRiver>& GetRivers() const { return Rivers; }
    void GenerateReflectionBuffer(GViewport* viewport, float h, const GArray<GPlane>* planes);
    void GenerateRefractionBuffer(GViewport* viewport, float h, const GArray<GPlane>* planes);
    uint32 GetReflectionTexture() const { return ReflectionTexture; }
    uint32 GetRefractionTexture() const { return RefractionTexture; }
    // The rest of the water pass state, published while water is drawn.
    static GPlane RefractionWaterPlane;
    static float RefractionTime;

protected:
    // The steps of a pass whose drawing belongs to the terrain, the water,
    // the sky, the wires, the weather and the buffers. Virtual so that a
    // test can watch the order of a pass by wrapping them.
    virtual void RenderTerrain(GViewport* viewport, int32 kind);
    virtual void RenderTerrainLayer2(GViewport* viewport, int32 kind);
    virtual void RenderFlora(GViewport* viewport);
    virtual void RenderLakes(GViewport* viewport, int32 argument);
    virtual void RenderRivers(GViewport* viewport, int32 argument);
    virtual void RenderLakesDistance(GViewport* viewport);
    virtual void RenderRiversDistance(GViewport* viewport);
    virtual void RenderLakesSimple(GViewport* viewport, int32 argument);
    virtual void RenderRiversSimple(GViewport* viewport, int32 argument);
    virtual void RenderGroundRects(GViewport* viewport);
    virtual void RenderSkyBox(GViewport* viewport);
    virtual void RenderLineGroups(GViewport* viewport);
    virtual void RenderWires(GViewport* viewport, int32 kind);
    virtual void RenderWeather(GViewport* viewport);
    virtual void UpdateWeather(GIViewport* viewport, uint32 frameStamp);
    virtual void GenerateShadowBuffer(GViewport* viewport, const GArray<GPlane>& casterPlanes);
    virtual void GenerateDistanceBuffer(GViewport* viewport);
    // The shadow buffer in the top-left 256 x 256 pixels (a debugging view).
    virtual void RenderShadowOverlay(GViewport* viewport);
    virtual void FlushOpaque();
    virtual void FlushTransparent();
    virtual void FlushAll();

private:
    GIModel* AddModel(GPModel& prototype, GPModel* lowDetail, bool dynamic);
    // A live model-prototype handle's prototype, else the stop with
    // "Invalid prototype index" at the function.
    GPModel& ValidPrototype(uint32 prototype, const char* function);
    GEffect* NewEffect(uint32 prototype);
    // The terrain's share of frame preparation and of the passes.
    void UpdateAndCullTerrain(GViewport* viewport, const GArray<GPlane>& planes);
    void CullTerrain(GViewport* viewport, const GArray<GPlane>& planes);
    float GetLowestVisibleParcelLevel();
    // Whether the ground fills the whole perspective view, so that the sky
    // box behind it cannot show (see SceneSky.cpp).
    bool IsSkyHiddenByTerrain(GViewport* viewport) const;
    void RestoreParcelVisibility();
    bool IsTerrainParcelVisible(int32 parcel) const;
    void AllocateParcelArrays();
    void FreeParcelArrays();
    int32 NewLight(int32 type, float r, float g, float b, float a);
    GLight& CheckedLight(int32 index, uint32 kindMask);
    GLineGroupProp& Group(uint32 handle) { return LineGroups[int(handle)]; }
    void AppendLine(GLineGroupProp& group, const GVector3& p0, uint32 c0, const GVector3& p1, uint32 c1);
    void ReleaseTexture(uint32& texture);
    // The terrain's fine height at the point, 0 without a terrain.
    float GroundHeight(float x, float z) const;
    // The terrain parcel under the point is drawn this frame (effects).
    bool IsEffectParcelVisible(const GVector3& position) const;
    int32 GetOption(int index) const;
    // The physics scene with its settings, contact report and debug group
    // (ScenePhysics.cpp); its release.
    void CreatePhysics();
    void ReleasePhysics();
    // A failed begin-scene or end-scene stops the program ("%s: %s").
    static void CheckDeviceCall(int32 result, int line, const char* function, const char* call);
    // The device state before an off-screen frame (StartRender taken on
    // true): a lost device gives up, one that is not reset is reset.
    bool BeginOffscreenFrame(const char* function);
    // The colour surface of a target read back into a new image.
    GImage* ReadTargetImage(int32 target, int32 pixelFormat);
    // A first viewport of a target, or null for a target that is not there.
    GViewport* FirstViewport(int32 target);
    // Before an image operation takes a target: a device that is not reset
    // is reset (it recreates the scene's targets); a lost one is logged and
    // answers false.
    bool PrepareImageDevice(const char* function);
    // A size of at least one pixel each way, else logged and false.
    static bool CheckImageSize(int width, int height, const char* function);
    // A terrain to scale the whole-map views by, else logged and false.
    bool HasMinimapTerrain(const char* function);
    // A minimap image in a target of its own centred on (x, z).
    GImage* RenderFixedMinimap(float x, float z, float scaleX, float scaleY, int width, int height,
                               const char* function);
    // Sky, gizmos and overlay helpers (SceneSky.cpp).
    // The linear fog of the unlit overlay shaders in one vertex register:
    // (-scale, end x scale, 1 - end value, end value - start value).
    void WriteFogConstants(GRenderBlock& block, int reg) const;
    void UpdateLightGizmos();
    void PrepareLineBlock(GViewport* viewport);
    // Wires (Wires.cpp).
    void LoadWireTextures();
    GWire& CheckedWire(int32 index, const char* function);
    void BuildCatenary(GWire& wire);
public:
    // Rebuilds the catenary of a straight wire; an index that names no
    // wire stops the program.
    void UpdateWire(int32 index);

private:
    // Weather (Weather.cpp).
    void ReleaseWeatherSounds();
    void ResizeWeatherField();
    bool ClampWeatherVolume(GViewport* viewport, float depth, GBox3& box);
    void UpdateSnowflakes(const GBox3& volume, float dt);
    void UpdateRaindrops(const GBox3& volume, float dt);
    void SpawnParticles(const GBox3& volume, const GBox3& covered, bool snow);
    void UpdateSandstorm(uint32 stamp, float dt, float inverseDt);
    void UpdateThunder(float dt);
    void UpdateRainSounds();
    void RenderSandstorm(GViewport* viewport, GRenderBlock& block);
    // The water draws' shared steps (WaterRender.cpp).
    bool IsLakePieceVisible(const GLakePiece& piece) const;
    bool IsRiverSectionVisible(const GRiverSection& section) const;
    void BuildWaterClipVolume(GViewport* viewport, const GWaterBounds& r, float h, GArray<GPlane>& planes) const;
    // Publishes the surface height and the material's fog; null when the
    // handle names no material.
    GWaterMaterial* PrepareWaterBody(uint32 material, float level);
    GWaterSceneValues WaterValues(bool reflectionBound) const;
    void RenderWaterBuffers(GViewport* viewport, float level, const GArray<GPlane>& planes, bool refraction,
                            const char* function);
    void DrawLakePieces(const GLake& lake, bool withColour);
    void DrawRiverSection(const GRiver& river, const GRiverSection& section, bool surface);
    void ApplyWaterDistanceBlock(GViewport* viewport);

    GEngine& Engine;
    // The engine's domain objects, taken at construction: code that needs
    // one domain uses these rather than the engine.
    GBufferTable& Buffers;
    GMaterialTable& Materials;
    GTextureTable& Textures;
    GModelTable& Models;
    GShaderRecords& Shaders;
    GRenderQueue& Queue;
    int Index;
    bool WithPhysics;
    std::function<double()> Clock;

    int32 TVTarget = -1;
    int32 MinimapTargetWidth = -1;
    int32 MinimapTargetHeight = -1;
    int32 MinimapTarget = -1;
    int32 ShadowTarget = -1;
    uint32 ShadowTexture = 0;
    int32 ShadowMode = 0;
    GMatrix4 ShadowProjection{};
    float CameraParam = 0.0f;
    int32 RefractionTarget = -1;
    uint32 RefractionTexture = 0;
    int32 ReflectionTarget = -1;
    uint32 ReflectionTexture = 0;
    int32 DistanceTarget = -1;
    uint32 DistanceTexture = 0;
    uint32 FrameCounter = 1;
    uint32 PassCounter = 1;
    int64 SceneTime = 0;
    int64 PreparedSceneTime = 0;
    int64 ElapsedSceneTime = 0;
    float RealTime = 0.0f;
    float ElapsedRealTime = 0.0f;
    uint8 CinematicMode = 0;
    uint8 EffectsSuppressed = 0;
    bool EffectsDrawn = true;
    uint32 LightGizmoGroup = 0;
    GColor SunColor{0.0f, 0.0f, 0.0f, 1.0f};
    GVector3 SunDirection{0.0f, 0.0f, 0.0f};
    float FogColor[3] = {0.0f, 0.0f, 0.0f};
    uint32 FogColorPacked = 0;
    float FogSkyBox = 0.0f;
    GColor SceneColor{0.0f, 0.0f, 0.0f, 1.0f};
    float WindDirection[2] = {0.0f, 0.0f};
    float WindSpeed = 0.0f;
    float WindGust = 0.0f;
    // Sandstorm, sandstorm size, thunder, rain, snow.
    float WeatherParams[5] = {0.0f, 10.0f, 0.0f, 0.0f, 0.0f};
    float WeatherScale = 1.0f;
    // Full sight: none of our maps or scene settings dims it.
    float NightVisionFactor = 1.0f;
    uint32 SandstormTexture = 0;
    uint32 SnowflakeTexture = 0;
    uint32 RaindropTexture = 0;
    uint32 CloudTexture = 0;
    uint8 SkyBoxLoaded = 0;
    uint32 SkyTextures[6] = {};
    float SkyBoxSize = 0.0f;
    float CloudColor[3] = {kDefaultCloudValues[0], kDefaultCloudValues[1], kDefaultCloudValues[2]};
    uint32 EnvironmentTexture = 0;
    uint32 SceneLineGroup = 0;
    GArray<GPlane> FrustumPlanes;
    GArray<GPlane> CasterPlanes;
    // The lowest ground of the parcels in view, found by the frame's
    // preparation.
    float LowestVisibleLevel = 0.0f;
    GHeap<GModel*> StaticModels;
    GHeap<GModel*> DynamicModels;
    uint8 StaticModelIndexValid = 0;
    GArray<int32> ParcelFirstModel;
    GArray<float> ParcelModelTop;
    GArray<GModelHashChain> ParcelModelChain;
    int32 TerrainWidth = 0;
    int32 TerrainHeight = 0;
    int32 ParcelsX = 0;
    int32 ParcelsZ = 0;
    GTerrain* SceneTerrain = nullptr;
    GHandleHeap<GLineGroupProp, GHandleKind::LineGroup> LineGroups;
    uint8 DrawLineGroups = 1;
    GHandleHeap<GEffect*, GHandleKind::Effect> Effects;
    uint32 UserValue = 0;
    uint32 PhysicsDebugGroup = 0;
    std::unique_ptr<Platform::GPhysicsScene> PhysicsScene;
    std::unique_ptr<GContactReport> ContactReport;
    uint8 PhysicsHardware = 0;
    // The lights of the terrain's last GatherLights.
    GArray<GLightToRender> TerrainLights;

    // Ground rectangles and wires.
    GHeap<GRectProp> GroundRects;
    GHeap<GWire> Wires;
    uint32 WireTexture = 0;
    uint32 WireShadowTexture = 0;
    // Weather.
    GISoundSys* Sound = nullptr;
    GSoundPrototypeHandle RainSounds[3];
    GSoundPrototypeHandle ThunderSounds[6];
    GWeatherSoundState WeatherState;
    uint32 WeatherStamp = 0;
    int32 WeatherViewport = -1;
    GBox3 SnowBounds;
    GBox3 SnowCovered;
    GHeap<GSnowflake> Snowflakes;
    GBox3 RainBounds;
    GBox3 RainCovered;
    GHeap<GRaindrop> Raindrops;
    std::unique_ptr<GWeatherParcel[]> WeatherField;
    int32 WeatherFieldX = 0;
    int32 WeatherFieldZ = 0;
    GHeap<GLake> Lakes;
    GHeap<GRiver> Rivers;
};
G_TYPE_NAME(GScene, "class GScene")
