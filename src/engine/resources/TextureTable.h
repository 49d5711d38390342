#pragma once
// The texture domain: every texture by handle, loading by name through the
// packed-asset cache with sharing and hot reload, creation from streams and
// images, device textures registered from elsewhere, and stage binding with
// the sampler states the device was last given for each stage (the texture
// itself is filtered by the device). Owned by the engine, which answers the
// texture operations of its interface through it.

#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/DeviceTypes.h"
#include "platform/Types.h"

class GEngine;
class GImage;
class GStream;
class GBaseTexture;
G_TYPE_NAME(GBaseTexture, "class GBaseTexture")

class GTextureTable
{
public:
    static constexpr int MaxStages = 8;

    explicit GTextureTable(GEngine& engine) : Engine(engine) {}
    GTextureTable(const GTextureTable&) = delete;
    GTextureTable& operator=(const GTextureTable&) = delete;

    // The interface's texture operations (GIEngine).
    uint32 LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV);
    void ReleaseTexture(uint32 handle);
    void UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y);
    void GetTextureSize(uint32 handle, int& width, int& height);
    // Every named mip-mapped texture reloads (the detail options changed).
    void ReloadTextures();
    uint32 LoadCubeTexture(uint32& handle, const char* baseName);
    uint32 AddTextureRef(uint32& handle, uint32 texture);
    uint32 CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels);
    uint32 CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                  uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY);
    uint32 CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams);
    uint32 CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images, uint32 format,
                                       uint32 alphaKind, bool hasMipmaps);
    uint32 CreateDot3Texture(uint32& handle, GStream* stream);
    uint32 CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                      uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX, bool wrapY);
    uint32 CreateVolumeTexture(uint32& handle, GStream* stream);
    void ReloadChangedTextures();

    // Binding for render blocks: the texture of the handle (none for an
    // invalid handle) to a stage, with its filters and wrap modes through
    // the per-stage cache; a stage past MaxStages is fatal.
    void ApplyTexture(uint32 stage, uint32 texture);
    // The alpha kind (0 for an invalid handle).
    uint32 GetTextureAlpha(uint32 texture);
    // Passes the sampling mode to the texture; nothing for an invalid handle.
    void SetTextureFilterMode(uint32 texture, uint32 mode);
    // Wraps a device texture made elsewhere (render targets, video frames)
    // under `wanted` when that handle was emptied by FreeTexture, else under
    // a new handle; a wanted handle that still holds a texture is fatal.
    uint32 RegisterTexture(uint32& handle, uint32 wanted, Platform::GTextureHandle texture, int width,
                           int height, int alphaKind);
    // Drops the only reference and keeps the handle in use, empty, for
    // RegisterTexture; an invalid handle or one with more references is fatal.
    void FreeTexture(uint32 texture);
    // The texture object of a handle, or null.
    GBaseTexture* GetTextureObject(uint32 texture);
    // Textures that follow the engine options take their filters again.
    void RefreshTextureFilters();
    // Forgets what the stages were given (the device's states were reset).
    void ForgetStageStates(uint32 stage);

    GHandleHeap<GBaseTexture*, GHandleKind::Texture> Textures;

private:
    GEngine& Engine;
    uint32 StageSamplingMode[MaxStages] = {};
    uint8 StageWrapU[MaxStages] = {};
    uint8 StageWrapV[MaxStages] = {};
};
