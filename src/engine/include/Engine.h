#pragma once
// GEngine: the one engine object of the process (reached through
// GEngine::GetCurrent), behind GIEngine (engine/include/IEngine.h: the
// interface the game calls, with the option and cap numbers). It owns the
// graphics device (through the platform's device interface), the 2D layout,
// the scenes, the render targets, the engine options and device caps, the
// world scales and the physics SDK, and is a facade over one object per
// domain, each made by the constructor and kept to the end:
//
//   textures                     GTextureTable   engine/resources/TextureTable.h
//   materials, water materials   GMaterialTable  engine/resources/MaterialTable.h
//   fonts and the cursor set     GFontTable      engine/resources/FontTable.h
//   model, animation prototypes  GModelTable     engine/model/ModelTable.h
//   buffers, rings, formats      GBufferTable    engine/render/BufferTable.h
//   render blocks, their queue   GRenderQueue    engine/render/RenderQueue.h
//   shader records, the table    GShaderRecords  engine/render/ShaderRecords.h
//   occlusion queries            GQueryTable     engine/render/Query.h
//   the packed-asset cache       GAssetCache     engine/cache/Cache.h
//
// Each of those headers holds its domain's contracts; the engine's methods
// that bear a domain's name answer through it in one line. The buffers have
// no such methods, so that their operations are declared once: callers take
// GetBufferTable(). Code that needs one domain takes that object
// (GetTextureTable() and the like), not the engine: the scene takes its
// domains at construction and hands them on to the terrain through
// GTerrainRenderSite (engine/terrain/TerrainRenderSite.h).
//
#include <functional>
#include <memory>
#include <string>

#include "core/dstruct/Handle.h"
#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "core/templates/Stack.h"
#include "engine/effect/PEffect.h"
#include "engine/include/IEngine.h"
#include "platform/Device.h"
#include "platform/Physics.h"

class GLayout;
class GScene;
class GViewport;
struct GLightToRender;
struct GMatrix3;
class GRenderTarget;
class GBaseTexture;
class GWaterMaterial;
class GPModel;
class GPAnimation;
class GFont;
struct GCursorInfo;
struct GRenderBlock;
struct GVertexBuffer;
struct GVertexFormat;
struct GShaderProp;
struct GShaderTable;
struct GQuery;
class GTextureTable;
class GMaterialTable;
class GFontTable;
class GModelTable;
class GBufferTable;
class GRenderQueue;
struct GRenderStateCache;
class GShaderRecords;
class GAssetCache;
class GQueryTable;
class GEngineEffectResources;

// A display mode of the adapter: its size and its refresh rates in Hz, in
// enumeration order.
struct GDisplayMode
{
    uint32 Width = 0;
    uint32 Height = 0;
    GArray<int> RefreshRates;
};
G_RELOCATABLE(GDisplayMode)

// Where the engine gets its graphics object and physics SDK. The game uses
// the defaults (OpenGL and Bullet); tests give the recording back end or a
// failing factory.
struct GEnginePlatform
{
    // Null (with `failure` set when known) when no graphics object can be made.
    std::function<std::unique_ptr<Platform::GGraphics>(std::string* failure)> CreateGraphics;
    std::function<std::unique_ptr<Platform::GPhysicsSDK>(uint32 version,
                                                         Platform::GPhysicsOutputStream* output)>
        CreatePhysicsSDK;

    static GEnginePlatform Default();
};

class GEngine : public GIEngine, public GBaseObject
{
public:
    static constexpr int OptionCount = kEngineOptionCount;
    static constexpr int CapCount = kEngineCapCount;
    // The adapter description that selects the profiling adapter.
    static constexpr const char* ProfilingAdapter = "NVIDIA NVPerfHUD";

    // Becomes the current engine ("Duplicate Engine creation" when there is
    // one) and loads "engine.ini". The handle kinds must be registered.
    GEngine();
    ~GEngine() override;

    // 0 on success, else the result code 1-7 (the log holds the reason).
    int Initialize(GWindowHandle window, uint32 multiSampleType, bool hardwareVertexProcessing,
                   bool hardwareDevice, const GRTTIUnits* units, bool disableDX9Path, bool onlyDX8ATIPath,
                   uint32& screenWidth, uint32& screenHeight);

    // --- GIEngine -----------------------------------------------------------
    GBaseString<char> GetName() override { return GBaseString<char>(); }
    GBaseString<char> GetDescription() override { return GBaseString<char>(); }
    GILayout* GetLayout() override;
    GIScene* CreateScene(bool withPhysics) override;

    void SetOption(int index, int value) override;
    int GetOption(int index) override;
    void BeginOptionUpdate() override;
    bool EndOptionUpdate() override;
    int GetCap(int index) override;

    void SetGamma(float gamma) override;

    bool GetNextDisplayMode(int& width, int& height) override;
    bool GetPreviousDisplayMode(int& width, int& height) override;
    int GetDisplayModes(GArray<GResolution>& modes) override;
    int GetRefreshRates(int width, int height, GArray<int>& rates) override;
    uint32 GetFullScreenMultiSampleTypes() override { return MultiSample32FullScreen; }
    uint32 GetWindowedMultiSampleTypes() override;

    uint32 LoadModelPrototype(uint32& handle, const char* fileName, float scale, const char* textureFolder,
                              int creationArgument, bool flag) override;
    void ReleaseModelPrototype(uint32 handle) override;
    int CleanupModelPrototypes() override;
    int FindModelNode(uint32 handle, const char* nodeName) override;
    int FindModelSequence(uint32 handle, const char* sequenceName) override;
    void GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names) override;
    void GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>& physics) override;
    GResourceStatNode* GetModelStatistics() override;

    GIRenderTarget* GetRenderTarget(int index) override;
    int CreateRenderTarget(GWindowHandle window, uint32 multiSampleType) override;
    void DestroyRenderTarget(int index) override;

    uint32 LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV) override;
    void ReleaseTexture(uint32 handle) override;
    void UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y) override;
    void GetTextureSize(uint32 handle, int& width, int& height) override;
    void ReloadTextures() override;

    uint32 LoadFont(uint32& handle, const char* fileName) override;
    uint32 CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight,
                           int columns, int glyphCount, int value1, int value2) override;
    uint32 CreateFontFromImage(uint32& handle, GImage* image) override;
    uint32 AddFontRef(uint32& handle, uint32 font) override;
    void ReleaseFont(uint32 handle) override;
    uint32 GetFontTexture(uint32 handle) override;
    int GetTextWidth(uint32 handle, const GWChar* text, int length) override;
    int GetFontHeight(uint32 handle) override;
    void BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth,
                       GBaseString<GWChar>& text) override;
    int GetFontLineHeight(uint32 handle) override;
    void GetGlyphSize(uint32 handle, int glyph, int& width, int& height) override;
    void LoadCursorSet(const char* fileName) override;
    void ReleaseCursorSet() override;

    uint32 LoadMaterial(uint32& handle, const char* fileName) override;
    void ReleaseMaterial(uint32 handle) override;
    void GetMaterialTextureSize(uint32 handle, int& width, int& height) override;
    GMaterial* GetMaterial(uint32 handle) override;
    GImage* CreateMaterialPreview(const char* fileName) override;
    GResourceStatNode* GetMaterialStatistics() override;
    uint32 LoadWaterMaterial(uint32& handle, const char* fileName) override;
    void ReleaseWaterMaterial(uint32 handle) override;

    uint32 LoadEffectPrototype(uint32& handle, const char* fileName) override;
    int ReleaseEffectPrototype(uint32 handle) override;
    uint32 CreateEffectPrototype(uint32& handle) override;
    bool SaveEffectPrototype(uint32 handle, GStream* stream) override;
    bool SaveEffectPrototypeToFile(uint32 handle, const char* fileName) override;
    bool LoadEffectPrototypeFromStream(GPEffect* prototype, GStream* stream) override;
    void GetEffectPrototypeRecord(uint32 handle, const GRTTITypeDesc*& record, GPEffect*& prototype) override;
    bool RefreshEffectPrototype(uint32 handle) override;
    // The prototype under a handle of kind 9, or null.
    GPEffect* GetEffectPrototype(uint32 handle) const;
    // Reads changed effect files again; live effects of such a prototype
    // start their running components afresh.
    void ReloadChangedEffectPrototypes();
    // At shutdown, whatever references remain.
    void DestroyEffectPrototypes();

    void ReloadModifiedResources() override;
    void SetCacheDirectory(const char* path) override;

    uint32 LoadCubeTexture(uint32& handle, const char* baseName) override;
    uint32 AddTextureRef(uint32& handle, uint32 texture) override;
    uint32 CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels) override;
    uint32 CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                  uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY) override;
    uint32 CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams) override;
    uint32 CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images, uint32 format,
                                       uint32 alphaKind, bool hasMipmaps) override;
    uint32 CreateDot3Texture(uint32& handle, GStream* stream) override;
    uint32 CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                      uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX,
                                      bool wrapY) override;
    uint32 CreateVolumeTexture(uint32& handle, GStream* stream) override;
    void ReloadChangedTextures() override;

    // --- Textures beyond the interface: GTextureTable's contracts --------------
    void ApplyTexture(uint32 stage, uint32 texture);
    uint32 GetTextureAlpha(uint32 texture);
    void SetTextureFilterMode(uint32 texture, uint32 mode);
    uint32 RegisterTexture(uint32& handle, uint32 wanted, Platform::GTextureHandle texture, int width,
                           int height, int alphaKind);
    void FreeTexture(uint32 texture);
    GBaseTexture* GetTextureObject(uint32 texture);

    // --- Materials beyond the interface: GMaterialTable's contracts -----------
    uint32 AddMaterialRef(uint32& handle, uint32 material);
    uint32 CreateMaterialFromTexture(uint32& handle, uint32 texture);
    uint32 GetMaterialAlpha(uint32 handle);
    uint32 GetMaterialDiffuseTexture(uint32 handle);
    void ReloadChangedMaterials();

    // --- Material passes (EngineMaterialPasses.cpp) ----------------------------
    // Fill a block for a material of a valid handle (others do nothing): the
    // lit ones with the per-pixel pass while option 22 is on, else the low
    // pass; the shadow ones with the shadow-map pass.
    void PrepareMaterial(GRenderBlock& block, uint32 handle, GViewport& viewport, const GScene& scene,
                         const GLightToRender& light, uint8 alphaBlend, uint8 vertexColour);
    void PrepareMaterialWithMatrix(GRenderBlock& block, uint32 handle, GViewport& viewport, const GScene& scene,
                                   const GLightToRender& light, uint8 alphaBlend, uint32 gradientMode,
                                   GMatrix3 matrix);
    void PrepareMaterialEx(GRenderBlock& block, uint32 handle, GViewport& viewport, const GScene& scene,
                           const GLightToRender& light, uint8 alphaBlend, uint32 gradientMode,
                           uint32 matrixCount, const GMatrix3* matrices);
    void PrepareMaterialShadowWithMatrix(GRenderBlock& block, uint32 handle, GViewport& viewport,
                                         const GScene& scene, GMatrix3 matrix);
    void PrepareMaterialShadowSkinned(GRenderBlock& block, uint32 handle, GViewport& viewport,
                                      const GScene& scene, uint32 matrixCount, const GMatrix3* matrices);

    // --- Water materials beyond the interface: GMaterialTable's contracts -----
    uint32 AddWaterMaterialRef(uint32& handle, uint32 material);
    GWaterMaterial* GetWaterMaterial(uint32 handle);
    void ReloadChangedWaterMaterials();

    // --- Model and animation prototypes beyond the interface: GModelTable's ---
    uint32 LoadAnimationPrototype(uint32& handle, const char* fileName);
    GPAnimation* GetAnimationPrototype(uint32 handle);
    void ReleaseAnimationPrototype(uint32 handle);
    int CleanupAnimationPrototypes();
    GPModel* GetModelPrototype(uint32 handle);
    int GetModelPrototypeNodeCount(uint32 handle);

    // --- The packed-asset cache beyond the interface: GAssetCache's ----------
    GStream* GetCachedEntity(int kind, const char* source);
    void PackEntity(int kind, GStream& out, const char* source);

    // --- Further engine operations -----------------------------------------
    // Frees a used slot of the scene heap (scenes call it when destroyed);
    // other indices are ignored.
    void RemoveScene(int index);
    int GetSceneCount() const { return Scenes.GetUsedCount(); }

    // Releases and rebuilds every default-pool resource around a reset of
    // the device with the primary target's parameters; true. A failed reset
    // is logged and answers false with the resources still released: the
    // reset stays outstanding, and the next reset, option update or frame
    // tries it again (frames draw nothing until one succeeds), so the
    // graphics start can fall back to other settings.
    bool ResetDevice();
    bool IsResetOutstanding() const { return ResetOutstanding; }
    void SetDefaultDeviceStates();
    int GetResetCount() const { return ResetCount; }

    // Writes an option word without its side effects: renders that switch
    // costly options off for their duration and put them back. An index
    // outside the table is fatal.
    void SetOptionWord(int index, int32 value);
    // The picture the shadow-buffer inspection view loads (0: none).
    uint32 GetShadowBufferDebugTexture() const { return ShadowBufferDebugTexture; }

    // The render flag: false (and a log line) while a render is running.
    bool StartRender();
    void EndRender() { RenderSemaphore = 0; }

    // An off-screen target (GRenderTarget's creation flags); its slot.
    int CreateOffscreenRenderTarget(uint32 width, uint32 height, uint32 colourFormat, uint32 flags);
    void SelectRenderTarget(int index);
    void UnselectRenderTarget();
    int GetCurrentRenderTarget() const { return CurrentRenderTarget; }
    GRenderTarget* GetRenderTargetObject(int index);

    // The index of the display mode of that size, else the first mode of
    // the smallest pixel count; -1 when no mode has refresh rates.
    int FindDisplayMode(int width, int height) const;
    const GArray<GDisplayMode>& GetDisplayModeList() const { return DisplayModes; }
    uint32 GetWindowedMultiSampleTypes16() const { return MultiSample16Windowed; }
    uint32 GetWindowedMultiSampleTypes32() const { return MultiSample32Windowed; }
    uint32 GetFullScreenMultiSampleTypes32() const { return MultiSample32FullScreen; }

    Platform::GGraphics* GetGraphics() { return Graphics.get(); }
    // The adapter the device runs on, as its driver describes it.
    const Platform::GAdapterIdentifier& GetAdapterIdentifier() const { return AdapterIdentifier; }
    // Whether an adapter description names one of the renderers that draw
    // on the processor (Mesa's llvmpipe, softpipe and swrast, SwiftShader).
    static bool IsProcessorRenderer(const char* description);
    // Whether the engine's adapter is one of them.
    bool DrawsOnProcessor() const { return IsProcessorRenderer(AdapterIdentifier.Description); }
    Platform::GDevice* GetDevice() { return Device.get(); }
    // Creates the engine's device for the primary render target's window
    // and presentation; false (logged) when it cannot be made. The engine
    // owns the device to its end.
    bool CreateDevice(GWindowHandle window, Platform::GPresentParameters& parameters);
    uint32 GetAdapter() const { return Adapter; }
    uint32 GetDeviceType() const { return DeviceType; }
    uint32 GetBehaviorFlags() const { return BehaviorFlags; }
    const Platform::GDeviceDisplayMode& GetAdapterDisplayMode() const { return DisplayMode; }
    uint32 GetBackBufferFormat() const { return BackBufferFormat; }
    void SetBackBufferFormat(uint32 format) { BackBufferFormat = format; }
    uint32 GetTextureStages() const { return TextureStages; }
    uint32 GetVertexShaderVersion() const { return VertexShaderVersion; }
    uint32 GetPixelShaderVersion() const { return PixelShaderVersion; }
    uint32 GetMaxAnisotropy() const { return MaxAnisotropy; }
    bool GetAnisotropicMagnification() const { return AnisotropicMagnification != 0; }
    const GRTTIUnits& GetUnits() const { return Units; }
    GLayout* GetLayoutObject() { return Layout; }
    Platform::GPhysicsSDK* GetPhysicsSDK() { return PhysicsSDK.get(); }
    const GBaseString<char>& GetCacheDirectory() const;
    uint32 GetFallbackMaterial() const;

    // --- Render blocks and their queue: GRenderQueue's contracts -------------
    GRenderBlock* AddRenderBlock();
    void DrawRenderBlock(GRenderBlock* block);
    void FlushOpaqueRenderBlocks();
    void FlushTransparentRenderBlocks();
    void FlushRenderBlocks();
    void AssertOnPendingRenderBlocks();
    int GetPendingRenderBlockCount() const;

    // Binding for render blocks: the shaders of the shader table (handle 0:
    // none); textures bind through ApplyTexture above.
    void SetVertexShader(uint32 shader);
    void SetPixelShader(uint32 shader);

    // --- Shader records and the shader table: GShaderRecords' contracts -------
    // handle must be 0 on entry; compiles at once only while option
    // kLazyShaderCompile is 0, else on the first Set.
    void CreateVertexShader(uint32& handle, const char* file, const char* defines);
    void CreatePixelShader(uint32& handle, const char* file, const char* defines);
    // Nothing for a compiled or failed record (or an invalid handle).
    void CompileVertexShader(uint32 handle);
    void CompilePixelShader(uint32 handle);
    // Records whose source time changed lose their object and failed flag;
    // the handles stay.
    void ReloadChangedVertexShaders();
    void ReloadChangedPixelShaders();
    void ReleaseVertexShaderObjects();
    void ReleasePixelShaderObjects();
    // The record of a handle in use, else null.
    const GShaderProp* GetShaderRecord(bool vertex, uint32 handle) const;
    // Null before Initialize's shader step and after shutdown.
    const GShaderTable* GetShaderTable() const;
    int GetVertexShaderCount() const;
    int GetPixelShaderCount() const;

    // --- Occlusion queries: GQueryTable's contracts ---------------------------
    // Handle 0 when the device has no occlusion queries.
    void CreateOcclusionQuery(uint32& handle, uint32 value1, uint32 value2, uint32 value3, uint32 value4);
    bool IsQueryValid(uint32 handle);
    void BeginQuery(uint32 handle);
    void EndQuery(uint32 handle);
    // Waits for the pixel count once; later calls answer the stored count.
    uint32 GetQueryResult(uint32 handle);
    void DestroyQuery(uint32 handle);
    void DestroyAllQueries();
    // The record of a handle in use, else null.
    const GQuery* GetQuery(uint32 handle) const;

    // --- The domain objects, for code that needs one domain -----------------
    GTextureTable& GetTextureTable() { return *TextureTable; }
    GMaterialTable& GetMaterialTable() { return *MaterialTable; }
    GFontTable& GetFontTable() { return *FontTable; }
    GModelTable& GetModelTable() { return *ModelTable; }
    GBufferTable& GetBufferTable() { return *BufferTable; }
    GRenderQueue& GetRenderQueue() { return *RenderQueue; }
    // What Apply last sent for each filtered state (kept by the queue).
    GRenderStateCache& GetRenderStateCache();
    GShaderRecords& GetShaderRecords() { return *ShaderRecords; }
    GAssetCache& GetAssetCache() { return *Cache; }
    GQueryTable& GetQueryTable() { return *QueryTable; }
    GEngineEffectResources& GetEngineEffectResources() { return *EffectResources; }

    // The engine of the process, or null.
    static GEngine* GetCurrent();

    // --- Fonts and cursors beyond the interface: GFontTable's contracts -------
    GFont* GetFont(uint32 handle);
    GCursorInfo* GetCursorInfo(int cursor);
    bool SetHardwareCursor(int cursor, uint32 tint);
    uint32 GetCursorSheet() const;

    // The back ends the next engine's Initialize uses.
    static void SetPlatform(const GEnginePlatform& platform);

private:
    // Unselects the current render target and selects index.
    void MakeRenderTargetCurrent(int index);

    // Initialize, step by step.
    int CheckCaps(const Platform::GDeviceCaps& caps);
    void EnumerateDisplayModes();
    void LogDeviceInformation(const Platform::GDeviceCaps& caps);
    // Says which option effects the device cannot give.
    void LogUnhonouredOptions(const Platform::GDeviceCaps& caps);
    int ChooseRenderPath(bool disableDX9Path, bool onlyDX8ATIPath);
    int Fail(int line, int code, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // Side effects of options.
    void OptionChanged(int index, int oldValue);
    void RequestReset();

    // --- Graphics device -----------------------------------------------------
    uint32 Adapter = 0;
    Platform::GAdapterIdentifier AdapterIdentifier;
    uint32 BehaviorFlags = 0;
    uint32 DeviceType = D3DDEVTYPE_HAL;
    Platform::GDeviceDisplayMode DisplayMode;
    uint32 BackBufferFormat = D3DFMT_UNKNOWN;
    std::unique_ptr<Platform::GGraphics> Graphics;
    std::unique_ptr<Platform::GDevice> Device;

    // Device figures.
    uint32 TextureStages = 0;
    uint32 VertexShaderVersion = 0;
    uint32 PixelShaderVersion = 0;
    uint32 MaxAnisotropy = 16;
    uint8 AnisotropicMagnification = 0;

    GRTTIUnits Units;
    GLayout* Layout = nullptr;
    GHeap<GScene*> Scenes;

    int32 Options[OptionCount] = {};
    int32 Caps[CapCount] = {};
    uint32 ShadowBufferDebugTexture = 0;
    // "engine.ini" could not be used: it is kept aside before the save.
    bool KeepEngineOptionsFile = false;
    uint8 OptionUpdateInProgress = 0;
    uint8 ResetPending = 0;
    // The last device reset failed: the default-pool resources are
    // released and wait for a reset that succeeds.
    bool ResetOutstanding = false;
    int ResetCount = 0;

    GArray<GDisplayMode> DisplayModes;
    uint32 MultiSample16Windowed = 0;
    uint32 MultiSample32Windowed = 0;
    uint32 MultiSample32FullScreen = 0;

    // One object per domain, each made by the constructor and kept to the
    // end; the methods above delegate to them.
    std::unique_ptr<GTextureTable> TextureTable;
    std::unique_ptr<GMaterialTable> MaterialTable;
    std::unique_ptr<GFontTable> FontTable;
    std::unique_ptr<GModelTable> ModelTable;
    std::unique_ptr<GBufferTable> BufferTable;
    std::unique_ptr<GRenderQueue> RenderQueue;
    std::unique_ptr<GShaderRecords> ShaderRecords;
    std::unique_ptr<GAssetCache> Cache;
    GHandleHeap<GPEffect*, GHandleKind::EffectPrototype> Effects;
    std::unique_ptr<GQueryTable> QueryTable;
    // What effect prototypes load through (installed while the engine lives).
    std::unique_ptr<GEngineEffectResources> EffectResources;

    GHeap<GRenderTarget*> RenderTargets;
    GStack<int> RenderTargetStack;
    int CurrentRenderTarget = -1;

    uint8 RenderSemaphore = 0;

    std::unique_ptr<Platform::GPhysicsSDK> PhysicsSDK;

    // --- Scales and counts the scene, the models and the renderers read
    // (EngineServices.cpp). The km/h and metre factors are the units
    // table's (GetUnits). A scale that is not a positive finite number is
    // fatal: every reader divides by it or multiplies lengths with it.
public:
    // Lengths of the world's physics and presentation: gravity is -9.8
    // times it; fading, skinning and capsule distances scale with it; 1 by
    // default.
    float GetWorldScale() const { return WorldScale; }
    void SetWorldScale(float scale);
    // Rigid-body density scales with its cube; 1 by default.
    float GetPhysicsScale() const { return PhysicsScale; }
    void SetPhysicsScale(float scale);
    // The uniform scale of model nodes drawn straight from a prototype
    // (flora, model particles); 0.01 by default.
    float GetModelScale() const { return ModelScale; }
    void SetModelScale(float scale);
    // Physics shapes in use across every scene (the limit is PhysxMaxShapes
    // of the engine options): models add theirs and take them away again;
    // a count that would go below zero is fatal.
    int GetPhysicsShapeCount() const { return PhysicsShapeCount; }
    void AddPhysicsShapes(int count);

private:
    float WorldScale = 1.0f;
    float PhysicsScale = 1.0f;
    float ModelScale = 0.01f;
    int PhysicsShapeCount = 0;
};
