// The material domain: loading by name through the packed-asset cache with
// sharing, references, release rules and hot reload. The water materials
// have their own file (EngineWaterMaterials.cpp).

#include <cstring>
#include <memory>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/resources/Material.h"
#include "engine/resources/Texture.h"
#include "engine/cache/Cache.h"
#include "engine/resources/MaterialTable.h"

using EngineResourcesDetail::FileExists;
using EngineResourcesDetail::IsEmptyName;
using EngineResourcesDetail::kSource;
using EngineResourcesDetail::LoadFailed;
using EngineResourcesDetail::NewStatRoot;

// --- Materials ---------------------------------------------------------------

namespace
{
// Adds size along the path parts of name below root.
void AddStatPath(GResourceStatNode& root, const char* name, uint32 size)
{
    // Every node on the way takes size: with parts a and b.mat and size 10, the root, a and b.mat
    // each grow by 10.
    const GPath path(name);
    root.Size += size;
    GResourceStatNode* node = &root;
    for (int p = 0; p < path.Parts.GetCount(); ++p)
    {
        int found = -1;
        for (int c = 0; c < node->Children.GetCount() && found < 0; ++c)
            if (node->Children[c].Name == path.Parts[p])
                found = c;
        if (found < 0)
        {
            // Resize may move the children, so the child is kept as an index and its address is
            // taken afterwards.
            found = node->Children.GetCount();
            node->Children.Resize(found + 1);
            node->Children[found].Name = path.Parts[p];
        }
        node = &node->Children[found];
        node->Size += size;
    }
}
} // namespace

uint32 GMaterialTable::LoadMaterial(uint32& handle, const char* fileName)
{
    return EngineResourcesDetail::LoadShared<GMaterial>(Engine, Materials, handle, fileName, EntityMaterial,
                                                        OpenPackedOrWarn, __LINE__, "GEngine::LoadMaterial");
}

// The handle must be in use and its material named, since the name is what gets opened again.
// ReloadMaterials passes over empty slots and unnamed materials for this reason.
bool GMaterialTable::ReloadMaterial(uint32 handle)
{
    return EngineResourcesDetail::ReplaceFromCache<GMaterial>(
        Engine, Materials, handle, OpenPackedOrWarn(Engine, EntityMaterial, Materials[int(handle)]->Name.CStr()),
        __LINE__, "GEngine::ReloadMaterial");
}

void GMaterialTable::ReleaseMaterial(uint32 handle)
{
    EngineResourcesDetail::ReleaseCounted(Materials, handle);
}

uint32 GMaterialTable::AddMaterialRef(uint32& handle, uint32 material)
{
    if (GMaterial* object = GetMaterial(material))
        object->AddRef();
    handle = material;
    return material;
}

// Each call makes a new material, and no name is set here. ReloadMaterials and
// GetMaterialStatistics skip materials without a name.
uint32 GMaterialTable::CreateMaterialFromTexture(uint32& handle, uint32 texture)
{
    GMaterial* material = new GMaterial(Engine);
    material->CreateFromTexture(texture);
    const int slot = Materials.Add();
    Materials[slot] = material;
    handle = uint32(slot);
    return handle;
}

// A handle without a material gives 0 x 0, where the alpha and diffuse queries go to Panic
// instead.
void GMaterialTable::GetMaterialTextureSize(uint32 handle, int& width, int& height)
{
    width = 0;
    height = 0;
    if (const GMaterial* material = GetMaterial(handle))
        material->GetTextureSize(width, height);
}

GMaterial* GMaterialTable::GetMaterial(uint32 handle)
{
    return Materials.IsValidIndex(int(handle)) ? Materials[int(handle)] : nullptr;
}

// For queries that have no answer without a material; function is the calling method's name, so
// the log points at that call.
GMaterial& GMaterialTable::GetValidMaterial(uint32 handle, const char* function)
{
    GMaterial* material = GetMaterial(handle);
    if (material == nullptr)
    {
        G_LOG_LOCATION(kSource, function);
        GLogger::Panic("Invalid material index %d.", int(handle));
    }
    return *material;
}

uint32 GMaterialTable::GetMaterialAlpha(uint32 handle)
{
    return GetValidMaterial(handle, "GEngine::GetMaterialAlpha").GetTextureAlpha();
}

uint32 GMaterialTable::GetMaterialDiffuseTexture(uint32 handle)
{
    return GetValidMaterial(handle, "GEngine::GetMaterialDiffuseTexture").GetDiffuseTexture();
}

// Draws a 64 x 64 picture of a material file without entering it in the table. Null means an empty
// name or a missing file; a plain grey image means the packed form could not be opened or holds no
// texture. The caller owns the image returned.
GImage* GMaterialTable::CreateMaterialPreview(const char* fileName)
{
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return nullptr;
    constexpr int32 kSide = 64;
    GImage* preview = new GImage();
    preview->Create(PF_A8R8G8B8, kSide, kSide);
    preview->FillRaw32(0xFF808080u);
    // Held by unique_ptr so the stream is destroyed on each way out, exceptions included.
    const std::unique_ptr<GStream> stream(OpenPackedOrWarn(Engine, EntityMaterial, fileName));
    if (stream == nullptr)
        return preview;
    try
    {
        // The stream is read in order, so the dependencies and properties must be consumed to
        // reach the texture, though the preview does not use them.
        GArray<GFileDependency> dependencies;
        ReadDependencyList(*stream, dependencies);
        GMaterialProperties properties;
        properties.ReadChunk(*stream);
        stream->ReadMarker();
        // Zero here means no texture data follows, and the preview stays grey.
        if (stream->ReadU32() != 0)
        {
            uint32 header[7];
            for (uint32& field : header)
                field = stream->ReadU32();
            const uint32 width = header[2], height = header[3];
            const GPixelFormat format = GPixelFormat(header[4]);
            // Our own file, but checked before anything is allocated from it.
            if (width == 0 || height == 0 || width > GImage::MaxSide || height > GImage::MaxSide ||
                !IsPixelFormatSized(format))
                throw GError::Formatted("Invalid texture header (%u x %u, format %u)", width, height,
                                        uint32(format));
            GImage top;
            // The fields are set by hand, not through Create, so that the data size can be
            // compared with the bytes left before memory is taken. A short file fails before the
            // allocation.
            top.Format = format;
            top.Width = int32(width);
            top.Height = int32(height);
            top.UpdatePixelSize();
            if (uint64(top.GetDataSize()) > stream->GetBytesLeft())
                throw GError("Texture data is missing");
            top.Allocate();
            stream->Read(top.Data, uint32(top.GetDataSize()));
            GImage image;
            image.CreateFrom(PF_A8R8G8B8, top);
            // Each step halves the image until both sides fit: 256 x 128 becomes 128 x 64, then 64
            // x 32. Smaller textures keep their size.
            while (image.Width > kSide || image.Height > kSide)
                image.GenerateNextMipLevel(header[5] != 0, header[6] != 0);
            GImage framed;
            // Centres the texture on an opaque magenta square: a 64 x 32 image is placed at (0,
            // 16), and the rows above and below keep the fill.
            framed.Create(PF_A8R8G8B8, kSide, kSide);
            framed.FillRaw32(0xFFFF00FFu);
            framed.Blit((kSide - image.Width) / 2, (kSide - image.Height) / 2, image.Width, image.Height,
                        image, 0, 0);
            preview->Blend(framed);
        }
    }
    catch (const GError& error)
    {
        // preview is a plain pointer and must be freed by hand. This comes before LoadFailed,
        // which is counted on not to return: the return below would hand out the deleted image.
        delete preview;
        LoadFailed(__LINE__, "GEngine::CreateMaterialPreview", fileName, error);
    }
    return preview;
}

// The size added is 0, so the tree lists the named materials by path and adds up no sizes.
GResourceStatNode* GMaterialTable::GetMaterialStatistics()
{
    GResourceStatNode* root = NewStatRoot("materials");
    for (int i = Materials.FindNextUsed(0); i >= 0; i = Materials.FindNextUsed(i))
        if (Materials[i] != nullptr && !Materials[i]->Name.IsEmpty())
            AddStatPath(*root, Materials[i]->Name.CStr(), 0);
    return root;
}

// Reloads each named material whether or not its file changed; ReloadChangedMaterials leaves that
// choice to ReloadChanged.
void GMaterialTable::ReloadMaterials()
{
    for (int i = Materials.FindNextUsed(0); i >= 0; i = Materials.FindNextUsed(i))
        if (Materials[i] != nullptr && !Materials[i]->Name.IsEmpty())
            ReloadMaterial(uint32(i));
}

void GMaterialTable::ReloadChangedMaterials()
{
    EngineResourcesDetail::ReloadChanged(Materials, [this](uint32 handle) { return ReloadMaterial(handle); });
}

void GMaterialTable::LoadFallbackMaterial()
{
    LoadMaterial(FallbackMaterial, "editor/missing2.mat");
}

void GMaterialTable::ReleaseFallbackMaterial()
{
    // The handle is cleared afterwards so that a later call does not release a slot that another
    // material may have taken by then.
    ReleaseMaterial(FallbackMaterial);
    FallbackMaterial = 0;
}

// --- The engine's material interface ---------------------------------------------

uint32 GEngine::LoadMaterial(uint32& handle, const char* fileName) { return MaterialTable->LoadMaterial(handle, fileName); }
// These members forward to MaterialTable, which must exist before they are called.
void GEngine::ReleaseMaterial(uint32 handle) { MaterialTable->ReleaseMaterial(handle); }
uint32 GEngine::AddMaterialRef(uint32& handle, uint32 material) { return MaterialTable->AddMaterialRef(handle, material); }
uint32 GEngine::CreateMaterialFromTexture(uint32& handle, uint32 texture)
{
    return MaterialTable->CreateMaterialFromTexture(handle, texture);
}
void GEngine::GetMaterialTextureSize(uint32 handle, int& width, int& height)
{
    MaterialTable->GetMaterialTextureSize(handle, width, height);
}
GMaterial* GEngine::GetMaterial(uint32 handle) { return MaterialTable->GetMaterial(handle); }
uint32 GEngine::GetMaterialAlpha(uint32 handle) { return MaterialTable->GetMaterialAlpha(handle); }
uint32 GEngine::GetMaterialDiffuseTexture(uint32 handle) { return MaterialTable->GetMaterialDiffuseTexture(handle); }
GImage* GEngine::CreateMaterialPreview(const char* fileName) { return MaterialTable->CreateMaterialPreview(fileName); }
GResourceStatNode* GEngine::GetMaterialStatistics() { return MaterialTable->GetMaterialStatistics(); }
void GEngine::ReloadChangedMaterials() { MaterialTable->ReloadChangedMaterials(); }
uint32 GEngine::GetFallbackMaterial() const { return MaterialTable->GetFallbackMaterial(); }
