#pragma once
// GIEngine: the interface through which every other subsystem reaches the
// one engine object: scenes, render targets, options and caps, display
// modes, and the resources (models, textures, fonts, materials, water
// materials, effect prototypes) shared by name under integer handles.
//
// The declaration order is the interface's slot order; keep it.

#include "core/dstruct/BaseObject.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GILayout;
class GIScene;
class GIRenderTarget;
class GImage;
class GStream;
class GMaterial;
class GPEffect;
struct GPModelPhysics;
struct GRTTITypeDesc;

// A display size as callers receive it.
struct GResolution
{
    int Width = 0;
    int Height = 0;
};

// One node of a resource-statistics tree: a path part, the bytes below it
// and its children. The caller owns the tree it receives.
struct GResourceStatNode
{
    GBaseString<char> Name;
    uint32 Size = 0;
    GArray<GResourceStatNode> Children;
};
G_RELOCATABLE(GResourceStatNode)

// The engine options by index. The numbers are the interface's (the game's
// graphics settings and its data store them); code names them here.
enum GEngineOption : int
{
    kShadowMethod = 0,           // 0 none, 3 depth texture, 4 colour target (PS1.4), 5 PS2.0
    kWaterBuffer1Width = 1,      // the scene's first water buffer (0: none)
    kWaterBuffer1Height = 2,
    kWaterBuffer2Width = 3,      // the scene's second water buffer (0: none)
    kWaterBuffer2Height = 4,
    kParticleDepthWidth = 5,     // the particle depth buffer (while kSoftParticles is on)
    kParticleDepthHeight = 6,
    kUnusedOption7 = 7,          // no reader
    kShadowBufferSize = 8,       // edge of the square shadow buffer
    kShowShadowBuffer = 9,       // debugging view of the shadow buffer
    kModelRenderOption10 = 10,   // read by the model renderer
    kTextureFiltering = 11,      // read with kAnisotropy
    kAnisotropy = 12,            // 0 off, 1-4: 2x-16x
    kTextureDetail = 13,         // 0: mip-mapped textures at half size
    kMipLevelColouring = 14,     // debugging view: levels below the top tinted
    kFillMode = 15,              // wireframe drawing
    kGammaCorrectRendering = 16, // sRGB texture reads and linear presentation
    kTerrainDetail = 17,
    kBumpMapping = 18,           // 0 none, 1 bump, 2 offset
    kSceneOption19 = 19,         // read by the scene
    kLazyShaderCompile = 20,     // 0: shaders compile as they are created
    kSoftParticles = 21,         // refused on the DX8 paths
    kPerPixelShading = 22,       // refused on the DX8 paths
    kOpaqueSortMode = 23,        // sort mode of opaque render blocks
    kUnusedOption24 = 24,        // 24-28: no reader in the engine
    kUnusedOption25 = 25,
    kUnusedOption26 = 26,
    kUnusedOption27 = 27,
    kUnusedOption28 = 28,
    kModelRenderOption29 = 29,   // read by the model renderer
    kWaterQuality = 30,          // 0-3; refused on the DX8 paths
    kCloudShadows = 31,          // refused on the DX8 paths
    kViewportSceneOption32 = 32, // read by the per-viewport scene render
    kMaterialOption33 = 33,      // read by materials, the scene and the terrain
    kParticleOption34 = 34,      // read by particle effects
    kEngineOptionCount = 35,
};

// The device caps by index, filled by the engine's start-up.
enum GEngineCap : int
{
    kCapShadowMethod = 0,     // 0 none, 3 depth-texture, 5 PS2.0-based shadow buffering
    kCapColourCursor = 1,     // colour hardware cursors
    kCapR32FTargets = 2,      // R32F render-target textures (DX9 path only)
    kCapProfilingAdapter = 3, // the profiling adapter is in use
    kCapRenderPath = 4,       // a GRenderPath
    kCapReserved5 = 5,        // always 0
    kEngineCapCount = 6,
};

// Values of kCapRenderPath.
enum GRenderPath : int
{
    kRenderPathDX9 = 0,
    kRenderPathDX8NVidia = 1,
    kRenderPathDX8ATI = 2,
};

class GIEngine : public virtual GIBaseObject
{
public:
    // 0, 1: two text queries; both answer an empty text.
    virtual GBaseString<char> GetName() = 0;
    virtual GBaseString<char> GetDescription() = 0;
    // 2: the 2D layout, with a reference added for the caller.
    virtual GILayout* GetLayout() = 0;
    // 3: a new scene; the caller owns one reference.
    virtual GIScene* CreateScene(bool withPhysics) = 0;

    // 4-8: the 35 engine options and the 6 device caps (GEngineOption,
    // GEngineCap).
    virtual void SetOption(int index, int value) = 0;
    virtual int GetOption(int index) = 0;
    virtual void BeginOptionUpdate() = 0;
    virtual bool EndOptionUpdate() = 0;
    virtual int GetCap(int index) = 0;

    // 9: the gamma ramp of the display.
    virtual void SetGamma(float gamma) = 0;

    // 10-15: display modes of the adapter in 32-bit colour.
    virtual bool GetNextDisplayMode(int& width, int& height) = 0;
    virtual bool GetPreviousDisplayMode(int& width, int& height) = 0;
    virtual int GetDisplayModes(GArray<GResolution>& modes) = 0;
    virtual int GetRefreshRates(int width, int height, GArray<int>& rates) = 0;
    virtual uint32 GetFullScreenMultiSampleTypes() = 0;
    virtual uint32 GetWindowedMultiSampleTypes() = 0;

    // 16-23: model prototypes.
    virtual uint32 LoadModelPrototype(uint32& handle, const char* fileName, float scale,
                                      const char* textureFolder, int creationArgument, bool flag) = 0;
    virtual void ReleaseModelPrototype(uint32 handle) = 0;
    virtual int CleanupModelPrototypes() = 0;
    virtual int FindModelNode(uint32 handle, const char* nodeName) = 0;
    virtual int FindModelSequence(uint32 handle, const char* sequenceName) = 0;
    virtual void GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names) = 0;
    virtual void GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>& physics) = 0;
    virtual GResourceStatNode* GetModelStatistics() = 0;

    // 24-26: render targets (0 is the window of the game).
    virtual GIRenderTarget* GetRenderTarget(int index) = 0;
    virtual int CreateRenderTarget(GWindowHandle window, uint32 multiSampleType) = 0;
    virtual void DestroyRenderTarget(int index) = 0;

    // 27-31: textures.
    virtual uint32 LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV) = 0;
    virtual void ReleaseTexture(uint32 handle) = 0;
    virtual void UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y) = 0;
    virtual void GetTextureSize(uint32 handle, int& width, int& height) = 0;
    virtual void ReloadTextures() = 0;

    // 32-44: fonts and cursor sets.
    virtual uint32 LoadFont(uint32& handle, const char* fileName) = 0;
    virtual uint32 CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight,
                                   int columns, int glyphCount, int value1, int value2) = 0;
    virtual uint32 CreateFontFromImage(uint32& handle, GImage* image) = 0;
    virtual uint32 AddFontRef(uint32& handle, uint32 font) = 0;
    virtual void ReleaseFont(uint32 handle) = 0;
    virtual uint32 GetFontTexture(uint32 handle) = 0;
    virtual int GetTextWidth(uint32 handle, const GWChar* text, int length) = 0;
    virtual int GetFontHeight(uint32 handle) = 0;
    virtual void BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth,
                               GBaseString<GWChar>& text) = 0;
    virtual int GetFontLineHeight(uint32 handle) = 0;
    virtual void GetGlyphSize(uint32 handle, int glyph, int& width, int& height) = 0;
    virtual void LoadCursorSet(const char* fileName) = 0;
    virtual void ReleaseCursorSet() = 0;

    // 45-52: materials and water materials.
    virtual uint32 LoadMaterial(uint32& handle, const char* fileName) = 0;
    virtual void ReleaseMaterial(uint32 handle) = 0;
    virtual void GetMaterialTextureSize(uint32 handle, int& width, int& height) = 0;
    virtual GMaterial* GetMaterial(uint32 handle) = 0;
    virtual GImage* CreateMaterialPreview(const char* fileName) = 0;
    virtual GResourceStatNode* GetMaterialStatistics() = 0;
    virtual uint32 LoadWaterMaterial(uint32& handle, const char* fileName) = 0;
    virtual void ReleaseWaterMaterial(uint32 handle) = 0;

    // 53-60: effect prototypes.
    virtual uint32 LoadEffectPrototype(uint32& handle, const char* fileName) = 0;
    virtual int ReleaseEffectPrototype(uint32 handle) = 0;
    virtual uint32 CreateEffectPrototype(uint32& handle) = 0;
    virtual bool SaveEffectPrototype(uint32 handle, GStream* stream) = 0;
    virtual bool SaveEffectPrototypeToFile(uint32 handle, const char* fileName) = 0;
    virtual bool LoadEffectPrototypeFromStream(GPEffect* prototype, GStream* stream) = 0;
    virtual void GetEffectPrototypeRecord(uint32 handle, const GRTTITypeDesc*& record,
                                          GPEffect*& prototype) = 0;
    virtual bool RefreshEffectPrototype(uint32 handle) = 0;

    // 61, 62: hot reload of changed sources; the packed-asset cache folder.
    virtual void ReloadModifiedResources() = 0;
    virtual void SetCacheDirectory(const char* path) = 0;

    // 63-72: further textures.
    virtual uint32 LoadCubeTexture(uint32& handle, const char* baseName) = 0;
    virtual uint32 AddTextureRef(uint32& handle, uint32 texture) = 0;
    virtual uint32 CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels) = 0;
    virtual uint32 CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                          uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY) = 0;
    virtual uint32 CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams) = 0;
    virtual uint32 CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images,
                                               uint32 format, uint32 alphaKind, bool hasMipmaps) = 0;
    virtual uint32 CreateDot3Texture(uint32& handle, GStream* stream) = 0;
    virtual uint32 CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                              uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX,
                                              bool wrapY) = 0;
    virtual uint32 CreateVolumeTexture(uint32& handle, GStream* stream) = 0;
    virtual void ReloadChangedTextures() = 0;

protected:
    ~GIEngine() = default;
};
