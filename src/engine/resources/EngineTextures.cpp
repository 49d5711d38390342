// The texture domain: loading by name through the packed-asset cache with
// sharing, references, release rules and hot reload; creation from streams
// and images, registering device textures and stage binding.

#include <cstring>
#include <memory>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/resources/Texture.h"
#include "engine/cache/Cache.h"
#include "engine/resources/TextureTable.h"

using EngineResourcesDetail::kSource;
using EngineResourcesDetail::IsEmptyName;
using EngineResourcesDetail::FileExists;
using EngineResourcesDetail::LoadFailed;

namespace
{
// The first texture in use, from slot 1 upwards, whose name is exactly
// name (case matters); 0 for none. Unnamed textures never match.
int FindTexture(const GHandleHeap<GBaseTexture*, GHandleKind::Texture>& table, const char* name)
{
    // A slot can be in use and still hold null, which is what FreeTexture leaves behind, so the
    // pointer is checked before the name is read.
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
        if (table[i] != nullptr && !table[i]->Name.IsEmpty() && std::strcmp(table[i]->Name.CStr(), name) == 0)
            return i;
    return 0;
}

// Runs a creation; a read error thrown from it releases the half-made
// texture before it goes on to the caller.
template <typename Create> bool CreateGuarded(GBaseTexture* texture, Create create)
{
    // The handler catches every exception type and rethrows the same object, so a GError still
    // reaches the handler in LoadTexture or LoadCubeTexture. StoreTexture is not reached in that
    // case, which keeps the release to a single one.
    try
    {
        return create();
    }
    catch (...)
    {
        texture->Release();
        throw;
    }
}

// Puts a created texture under a new handle (free list first); a creation
// that failed releases the texture and gives 0.
uint32 StoreTexture(GHandleHeap<GBaseTexture*, GHandleKind::Texture>& table, uint32& handle,
                    GBaseTexture* texture, bool created)
{
    // Cleared before the check, so a failed creation leaves 0 both in the caller's variable and in
    // the return value.
    handle = 0;
    if (!created)
    {
        texture->Release();
        return 0;
    }
    // The slot is taken only after the creation succeeded, so a failure uses up no handle. No
    // AddRef is made: the reference the texture was created with passes to the handle, and
    // ReleaseTexture or FreeTexture gives it back.
    const int slot = table.Add();
    table[slot] = texture;
    handle = uint32(slot);
    return handle;
}
} // namespace

// --- Textures ----------------------------------------------------------------

GBaseTexture* GTextureTable::GetTextureObject(uint32 texture)
{
    // Null stands for two cases, an index not in use and a slot emptied by FreeTexture. The
    // methods below that ignore bad handles rely on this single check.
    return Textures.IsValidIndex(int(texture)) ? Textures[int(texture)] : nullptr;
}

// Tries the table first, then the source file, then its packed form. The name is stored as the
// last step, and from then on another load of the same file finds the texture instead of reading
// it again.
uint32 GTextureTable::LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    // A hit returns before the wrap flags are looked at, so the first load decides them. Loading a
    // file with wrapU true and again with wrapU false gives the same handle twice, and the texture
    // still wraps. Each of the two loads needs its own ReleaseTexture.
    if (const int found = FindTexture(Textures, fileName); found > 0)
    {
        Textures[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    GFileInfo info;
    // A missing file or a folder is only logged and gives 0, whereas a read error further down
    // ends in a panic. The same query fills info with the write time that is stored below.
    if (!GetFileSystem().GetFileInfo(fileName, info) || info.IsDirectory)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadTexture");
        GLogger::Message(1, "%s: Texture not found", fileName);
        return 0;
    }
    try
    {
        // The stream stays owned here and is closed on every way out, also when the creation
        // throws; CreateTextureFromStream only borrows the pointer.
        const std::unique_ptr<GStream> stream(OpenPackedOrStop(Engine, EntityTexture, fileName));
        if (stream == nullptr)
            return 0;
        // The true only permits level colouring. It takes effect when the engine option
        // kMipLevelColouring is nonzero as well.
        CreateTextureFromStream(handle, stream.get(), true);
    }
    catch (const GError& error)
    {
        // LoadFailed does not return, so the code after the handler runs only when no GError was
        // thrown.
        LoadFailed(__LINE__, "GEngine::LoadTexture", fileName, error);
    }
    // FindTexture and ReloadChangedTextures pass over textures without a name, so sharing and hot
    // reload both depend on the name set here. The time is the one read before the file was
    // opened: a change made during the load still differs from it and is picked up by the next
    // check.
    if (GBaseTexture* texture = GetTextureObject(handle))
    {
        texture->Name = fileName;
        texture->SourceTime = info.LastWriteTime;
        // The flags are only recorded on the object; ApplyTexture turns them into sampler states
        // when the texture is bound.
        texture->WrapX = wrapU;
        texture->WrapY = wrapV;
    }
    return handle;
}

// Gives back one reference and ignores a handle that is not in use. The handle stays valid for the
// other holders until the count reaches 0.
void GTextureTable::ReleaseTexture(uint32 handle)
{
    if (!Textures.IsValidIndex(int(handle)))
        return;
    GBaseTexture* texture = Textures[int(handle)];
    // The null test comes first, so an emptied slot is removed without a call on its object.
    // Unlike ReleaseCounted, nothing here deletes the texture; only its slot is given up.
    if (texture == nullptr || texture->Release() == 0)
        Textures.Remove(int(handle));
}

// Empties a slot but keeps it in use, so that RegisterTexture can later put another texture under
// the same handle. The caller must hold the last reference; a bad handle, an empty slot or a
// remaining reference stops the program.
void GTextureTable::FreeTexture(uint32 handle)
{
    if (!Textures.IsValidIndex(int(handle)) || Textures[int(handle)] == nullptr)
    {
        G_LOG_LOCATION(kSource, "GEngine::FreeTexture");
        GLogger::Panic("Invalid handle");
    }
    if (Textures[int(handle)]->Release() != 0)
    {
        G_LOG_LOCATION(kSource, "GEngine::FreeTexture");
        GLogger::Panic("Cannot free texture that has references");
    }
    // Remove is not called, because an index given back to the table would fail the IsValidIndex
    // test in RegisterTexture and could be handed out to another texture.
    Textures[int(handle)] = nullptr;
}

// Wraps an existing device texture in a table entry, with size and alpha kind taken from the
// caller and no name, so neither name lookup nor hot reload considers it.
uint32 GTextureTable::RegisterTexture(uint32& handle, uint32 wanted, Platform::GTextureHandle texture, int width,
                                int height, int alphaKind)
{
    int slot;
    // A wanted index that is in use must have been emptied by FreeTexture and is filled again:
    // after FreeTexture(7), wanted 7 gives handle 7. An index not in use is no error, but the new
    // slot need not have the wanted number, so callers must go on with the returned handle.
    if (Textures.IsValidIndex(int(wanted)))
    {
        // Writing over a live object would lose the only pointer the table has to it, along with
        // its references.
        if (Textures[int(wanted)] != nullptr)
        {
            G_LOG_LOCATION(kSource, "GEngine::RegisterTexture");
            GLogger::Panic("Existing texture should be freed first");
        }
        slot = int(wanted);
    }
    else
        slot = Textures.Add();
    GTexture* object = new GTexture(Engine);
    object->Texture = texture;
    // The entry takes a device reference of its own, so the caller keeps the one it had and still
    // has to release it. A texture of 0 is accepted and gives an entry without a device texture.
    if (texture != 0)
        Engine.GetDevice()->AddRef(texture);
    object->Width = width;
    object->Height = height;
    object->AlphaKind = alphaKind;
    object->SetFilterMode(kFilterFromOptions);
    Textures[slot] = object;
    handle = uint32(slot);
    return handle;
}

uint32 GTextureTable::GetTextureAlpha(uint32 texture)
{
    const GBaseTexture* object = GetTextureObject(texture);
    // The result 0 does not tell an invalid handle from a texture whose AlphaKind is 0.
    return object != nullptr ? uint32(object->AlphaKind) : 0;
}

void GTextureTable::SetTextureFilterMode(uint32 texture, uint32 mode)
{
    if (GBaseTexture* object = GetTextureObject(texture))
        object->SetFilterMode(mode);
}

// Binds a texture and sends only those sampler states that differ from what the stage was last
// given. This works as long as the StageSamplingMode, StageWrapU and StageWrapV records match the
// device, so code that sets these states elsewhere has to keep the records in step.
void GTextureTable::ApplyTexture(uint32 stage, uint32 texture)
{
    // The stage indexes the three record arrays below, so it has to be below MaxStages before
    // anything else happens.
    if (stage >= uint32(GTextureTable::MaxStages))
    {
        G_LOG_LOCATION(kSource, "GEngine::ApplyTexture");
        GLogger::Panic("Invalid stage %u", stage);
    }
    GBaseTexture* object = GetTextureObject(texture);
    if (object == nullptr)
    {
        // Unbinding changes no sampler state, so the stage's records remain as they are and still
        // hold for the next texture.
        Engine.GetDevice()->SetTexture(stage, 0);
        return;
    }
    object->BindToStage(stage);
    if (object->FilterMode != StageSamplingMode[stage])
    {
        const uint32 mode = object->FilterMode;
        StageSamplingMode[stage] = mode;
        // The mode has two independent parts: the masked bits choose the minifying and magnifying
        // filter here, and the mip bit is handled after the switch.
        switch (mode & kFilterMask)
        {
        case kFilterPoint:
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            // Set back to 1 because the stage may have been anisotropic before and would otherwise
            // keep that higher value.
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 1);
            break;
        case kFilterLinear:
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 1);
            break;
        case kFilterAnisotropic:
            // Anisotropic magnification is a separate engine setting; without it only minification
            // is anisotropic and magnification stays linear.
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MAGFILTER,
                                    Engine.GetAnisotropicMagnification() ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
            Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, Engine.GetMaxAnisotropy());
            break;
        // An unlisted filter value leaves the stage's minifying and magnifying filters as they
        // were; the mip filter is still set below.
        default:
            break;
        }
        // Linear blends between two neighbouring mip levels, point takes the nearest one.
        Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_MIPFILTER, (mode & kFilterMipLinear) != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    }
    // The two axes are recorded apart, so one can change without the other. With records of U 1
    // and V 0, a texture that wraps both ways sends only the V address mode.
    if (uint8(object->WrapX) != StageWrapU[stage])
    {
        StageWrapU[stage] = uint8(object->WrapX);
        Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_ADDRESSU, object->WrapX ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    }
    if (uint8(object->WrapY) != StageWrapV[stage])
    {
        StageWrapV[stage] = uint8(object->WrapY);
        Engine.GetDevice()->SetSamplerState(stage, D3DSAMP_ADDRESSV, object->WrapY ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    }
}

void GTextureTable::UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y)
{
    // The cast gives null for an invalid handle and also for a texture that is not a GTexture, so
    // both end in the same panic, as does a null image.
    GTexture* texture = dynamic_cast<GTexture*>(GetTextureObject(handle));
    if (texture == nullptr || image == nullptr)
    {
        G_LOG_LOCATION(kSource, "GEngine::UpdateTextureFromImage");
        GLogger::Panic("Invalid texture index %d.", int(handle));
    }
    texture->UpdateFromImage(*image, x, y);
}

void GTextureTable::GetTextureSize(uint32 handle, int& width, int& height)
{
    // Both sizes are set first, so an invalid handle gives 0 by 0 instead of leaving the caller's
    // variables untouched.
    width = 0;
    height = 0;
    if (GBaseTexture* texture = GetTextureObject(handle))
        texture->GetSize(width, height);
}

// Reloads without comparing write times, unlike ReloadChangedTextures, and leaves SourceTime
// alone. Textures without a name or without mipmaps are passed over.
void GTextureTable::ReloadTextures()
{
    for (int i = Textures.FindNextUsed(0); i >= 0; i = Textures.FindNextUsed(i))
    {
        GBaseTexture* texture = Textures[i];
        if (texture != nullptr && !texture->Name.IsEmpty() && texture->HasMipmaps)
            texture->Reload();
    }
}

void GTextureTable::RefreshTextureFilters()
{
    // Only a mode carrying the kFilterFromOptions bit is set again, so a filter chosen explicitly
    // survives a change of the options.
    for (int i = Textures.FindNextUsed(0); i >= 0; i = Textures.FindNextUsed(i))
        if (Textures[i] != nullptr && (Textures[i]->FilterMode & kFilterFromOptions) != 0)
            Textures[i]->SetFilterMode(kFilterFromOptions);
}

uint32 GTextureTable::LoadCubeTexture(uint32& handle, const char* baseName)
{
    handle = 0;
    if (IsEmptyName(baseName))
        return 0;
    if (const int found = FindTexture(Textures, baseName); found > 0)
    {
        Textures[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    // The position in this list is the position in the stream array, so the order is part of the
    // contract with CreateCubeTextureFromStreams. Reordering it would put images on the wrong
    // faces.
    static const char* const faces[] = {"right", "left", "top", "bottom", "front", "back"};
    try
    {
        // The first array keeps all six streams open until the cube has been read; the second only
        // lends them out as plain pointers.
        std::unique_ptr<GStream> owned[6];
        GStream* streams[6] = {};
        for (int face = 0; face < 6; ++face)
        {
            // A base name of "sky" asks for "sky_right.tga", "sky_left.tga" and so on.
            const GBaseString<char> name = GBaseString<char>(baseName) + "_" + faces[face] + ".tga";
            if (FileExists(name.CStr()))
                owned[face].reset(OpenPackedOrStop(Engine, EntityTexture, name.CStr()));
            // Catches a missing file as well as one that gave no stream. One absent face gives up
            // the whole cube without a message, and the streams opened so far close themselves.
            if (owned[face] == nullptr)
                return 0;
            streams[face] = owned[face].get();
        }
        CreateCubeTextureFromStreams(handle, streams);
    }
    catch (const GError& error)
    {
        LoadFailed(__LINE__, "GEngine::LoadCubeTexture", baseName, error);
    }
    if (GBaseTexture* texture = GetTextureObject(handle))
        texture->SourceTime = 0;
    return handle;
}

// Hands out the same number again, not a new slot, so the count is what keeps the two holders
// apart and each must release once. An invalid handle is passed back unchanged with nothing
// counted.
uint32 GTextureTable::AddTextureRef(uint32& handle, uint32 texture)
{
    if (GBaseTexture* object = GetTextureObject(texture))
        object->AddRef();
    handle = texture;
    return texture;
}

// The creators from here on share two steps: CreateGuarded deals with an exception and
// StoreTexture with a false result, so a failed texture is released by exactly one of them. The
// stream remains the caller's.
uint32 GTextureTable::CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels)
{
    GTexture* texture = new GTexture(Engine);
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromStream(*stream, colourLevels && Engine.GetOption(kMipLevelColouring) != 0);
    });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GTextureTable::CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                       uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY)
{
    GTexture* texture = new GTexture(Engine);
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromImage(name, *image, GPixelFormat(format), int32(alphaKind), hasMipmaps, wrapX,
                                        wrapY);
    });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GTextureTable::CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams)
{
    GCubeTexture* texture = new GCubeTexture(Engine);
    const bool created = CreateGuarded(texture, [&] { return texture->CreateFromStreams(streams); });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GTextureTable::CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images, uint32 format,
                                            uint32 alphaKind, bool hasMipmaps)
{
    GCubeTexture* texture = new GCubeTexture(Engine);
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromImages(name, images, GPixelFormat(format), int32(alphaKind), hasMipmaps);
    });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GTextureTable::CreateDot3Texture(uint32& handle, GStream* stream)
{
    GDot3Texture* texture = new GDot3Texture(Engine);
    // The second argument is where CreateTextureFromStream passes its level colouring choice; here
    // it is fixed, whatever the engine option says.
    const bool created = CreateGuarded(texture, [&] { return texture->CreateFromStream(*stream, false); });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GTextureTable::CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                           uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX,
                                           bool wrapY)
{
    GDot3Texture* texture = new GDot3Texture(Engine);
    // CreateFromImage does not receive the scale as an argument, so it has to be on the object
    // before the creation runs.
    texture->BumpScale = bumpScale;
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromImage(name, *image, GPixelFormat(format), int32(alphaKind), hasMipmaps, wrapX,
                                        wrapY);
    });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GTextureTable::CreateVolumeTexture(uint32& handle, GStream* stream)
{
    GVolumeTexture* texture = new GVolumeTexture(Engine);
    const bool created = CreateGuarded(texture, [&] { return texture->CreateFromStream(*stream, false); });
    return StoreTexture(Textures, handle, texture, created);
}

void GTextureTable::ReloadChangedTextures()
{
    for (int i = Textures.FindNextUsed(0); i >= 0; i = Textures.FindNextUsed(i))
    {
        GBaseTexture* texture = Textures[i];
        // Textures made without mipmaps are left out even if they have a name and their file
        // changes.
        if (texture == nullptr || texture->Name.IsEmpty() || !texture->HasMipmaps)
            continue;
        GFileInfo info;
        // The times are compared for difference, not for newer: with 100 stored, a file put back
        // with time 90 is reloaded too. A file that has vanished keeps its texture.
        if (!GetFileSystem().GetFileInfo(texture->Name.CStr(), info) || info.LastWriteTime == texture->SourceTime)
            continue;
        texture->Reload();
        // The new time is taken without looking at how the reload went, so the same file state is
        // not tried again on the next call.
        texture->SourceTime = info.LastWriteTime;
    }
}

void GTextureTable::ForgetStageStates(uint32 stage)
{
    // Only the records change; nothing is sent to the device. A wrap record of 0 equals that of a
    // clamping texture, so ApplyTexture next sends an address mode only for a wrapping one.
    StageSamplingMode[stage] = 0;
    StageWrapU[stage] = 0;
    StageWrapV[stage] = 0;
}

// --- The engine's texture interface ----------------------------------------------

GBaseTexture* GEngine::GetTextureObject(uint32 texture) { return TextureTable->GetTextureObject(texture); }
// The engine methods from here on pass their arguments straight to TextureTable, which must exist
// by then, since the pointer is not checked. The log locations in the table's methods carry these
// GEngine names.
uint32 GEngine::LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV)
{
    return TextureTable->LoadTexture(handle, fileName, wrapU, wrapV);
}
void GEngine::ReleaseTexture(uint32 handle) { TextureTable->ReleaseTexture(handle); }
void GEngine::FreeTexture(uint32 handle) { TextureTable->FreeTexture(handle); }
uint32 GEngine::RegisterTexture(uint32& handle, uint32 wanted, Platform::GTextureHandle texture, int width,
                                int height, int alphaKind)
{
    return TextureTable->RegisterTexture(handle, wanted, texture, width, height, alphaKind);
}
uint32 GEngine::GetTextureAlpha(uint32 texture) { return TextureTable->GetTextureAlpha(texture); }
void GEngine::SetTextureFilterMode(uint32 texture, uint32 mode) { TextureTable->SetTextureFilterMode(texture, mode); }
void GEngine::ApplyTexture(uint32 stage, uint32 texture) { TextureTable->ApplyTexture(stage, texture); }
void GEngine::UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y)
{
    TextureTable->UpdateTextureFromImage(handle, image, x, y);
}
void GEngine::GetTextureSize(uint32 handle, int& width, int& height)
{
    TextureTable->GetTextureSize(handle, width, height);
}
void GEngine::ReloadTextures() { TextureTable->ReloadTextures(); }
uint32 GEngine::LoadCubeTexture(uint32& handle, const char* baseName)
{
    return TextureTable->LoadCubeTexture(handle, baseName);
}
uint32 GEngine::AddTextureRef(uint32& handle, uint32 texture) { return TextureTable->AddTextureRef(handle, texture); }
uint32 GEngine::CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels)
{
    return TextureTable->CreateTextureFromStream(handle, stream, colourLevels);
}
uint32 GEngine::CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                       uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY)
{
    return TextureTable->CreateTextureFromImage(handle, name, image, format, alphaKind, hasMipmaps, wrapX, wrapY);
}
uint32 GEngine::CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams)
{
    return TextureTable->CreateCubeTextureFromStreams(handle, streams);
}
uint32 GEngine::CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images, uint32 format,
                                            uint32 alphaKind, bool hasMipmaps)
{
    return TextureTable->CreateCubeTextureFromImages(handle, name, images, format, alphaKind, hasMipmaps);
}
uint32 GEngine::CreateDot3Texture(uint32& handle, GStream* stream)
{
    return TextureTable->CreateDot3Texture(handle, stream);
}
uint32 GEngine::CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                           uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX,
                                           bool wrapY)
{
    return TextureTable->CreateDot3TextureFromImage(handle, name, image, format, alphaKind, bumpScale, hasMipmaps,
                                                    wrapX, wrapY);
}
uint32 GEngine::CreateVolumeTexture(uint32& handle, GStream* stream)
{
    return TextureTable->CreateVolumeTexture(handle, stream);
}
void GEngine::ReloadChangedTextures() { TextureTable->ReloadChangedTextures(); }
