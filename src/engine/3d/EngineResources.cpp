// The resource slots of the engine: models, textures, fonts and cursor
// sets, materials, water materials and effect prototypes.
//
// The tables exist and every handle query answers as its empty table
// does; the objects they hold (textures, materials, water materials, model
// and animation prototypes, fonts, effect prototypes) and the packed-asset
// cache that feeds them are not built yet. A load follows its rules up to
// the point where the object would be made (a missing file still gives
// handle 0) and then stops the program with "... is not available yet".

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/3d/Engine.h"

namespace
{
constexpr const char* kSource = "3d/Engine";

[[noreturn]] void NotAvailable(int line, const char* function)
{
    GLogger::NotAvailable(kSource, line, function);
}

bool IsEmptyName(const char* name)
{
    return name == nullptr || name[0] == 0;
}

bool FileExists(const char* name)
{
    return GetFileSystem().FileExists(name);
}

// A walk over a table that cannot hold entries yet: nothing to do while it
// is empty.
template <typename Table> void RequireEmpty(const Table& table, int line, const char* function)
{
    if (table.GetUsedCount() > 0)
        NotAvailable(line, function);
}

GResourceStatNode* NewStatRoot(const char* name)
{
    GResourceStatNode* root = new GResourceStatNode();
    root->Name = name;
    return root;
}
} // namespace

// --- Model prototypes --------------------------------------------------------

uint32 GEngine::LoadModelPrototype(uint32& handle, const char* fileName, float, const char*, int, bool)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::LoadModelPrototype");
}

void GEngine::ReleaseModelPrototype(uint32 handle)
{
    if (Models.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseModelPrototype");
}

int GEngine::CleanupModelPrototypes()
{
    RequireEmpty(Models, __LINE__, "GEngine::CleanupModelPrototypes");
    return 0;
}

int GEngine::FindModelNode(uint32 handle, const char*)
{
    if (Models.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::FindModelNode");
    return -1;
}

int GEngine::FindModelSequence(uint32 handle, const char*)
{
    if (Models.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::FindModelSequence");
    return -1;
}

void GEngine::GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names)
{
    names.Clear();
    if (Models.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::GetModelSequenceNames");
}

void GEngine::GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>&)
{
    if (Models.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::GetModelPhysicsData");
}

GResourceStatNode* GEngine::GetModelStatistics()
{
    RequireEmpty(Models, __LINE__, "GEngine::GetModelStatistics");
    return NewStatRoot("models");
}

// --- Render targets beyond the primary -------------------------------------------

int GEngine::CreateRenderTarget(GWindowHandle, uint32)
{
    NotAvailable(__LINE__, "GEngine::CreateRenderTarget");
}

// --- Textures ----------------------------------------------------------------

uint32 GEngine::LoadTexture(uint32& handle, const char* fileName, bool, bool)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    RequireEmpty(Textures, __LINE__, "GEngine::LoadTexture");
    if (!FileExists(fileName))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadTexture");
        GLogger::Message(1, "%s: Texture not found", fileName);
        return 0;
    }
    NotAvailable(__LINE__, "GEngine::LoadTexture");
}

void GEngine::ReleaseTexture(uint32 handle)
{
    if (Textures.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseTexture");
}

void GEngine::UpdateTextureFromImage(uint32 handle, GImage*, int, int)
{
    if (!Textures.IsValidIndex(int(handle)))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::UpdateTextureFromImage");
        GLogger::Panic("Invalid texture index %d.", int(handle));
    }
    NotAvailable(__LINE__, "GEngine::UpdateTextureFromImage");
}

void GEngine::GetTextureSize(uint32 handle, int& width, int& height)
{
    width = 0;
    height = 0;
    if (Textures.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::GetTextureSize");
}

void GEngine::ReloadTextures()
{
    RequireEmpty(Textures, __LINE__, "GEngine::ReloadTextures");
}

void GEngine::RefreshTextureFilters()
{
    RequireEmpty(Textures, __LINE__, "GEngine::RefreshTextureFilters");
}

uint32 GEngine::LoadCubeTexture(uint32& handle, const char* baseName)
{
    handle = 0;
    if (IsEmptyName(baseName))
        return 0;
    RequireEmpty(Textures, __LINE__, "GEngine::LoadCubeTexture");
    static const char* const faces[] = {"right", "left", "top", "bottom", "front", "back"};
    for (const char* face : faces)
    {
        const GBaseString<char> name = GBaseString<char>(baseName) + "_" + face + ".tga";
        if (!FileExists(name.CStr()))
            return 0;
    }
    NotAvailable(__LINE__, "GEngine::LoadCubeTexture");
}

uint32 GEngine::AddTextureRef(uint32& handle, uint32 texture)
{
    if (Textures.IsValidIndex(int(texture)))
        NotAvailable(__LINE__, "GEngine::AddTextureRef");
    handle = texture;
    return texture;
}

uint32 GEngine::CreateTextureFromStream(uint32&, GStream*, bool)
{
    NotAvailable(__LINE__, "GEngine::CreateTextureFromStream");
}

uint32 GEngine::CreateTextureFromImage(uint32&, const char*, GImage*, uint32, uint32, bool, bool, bool)
{
    NotAvailable(__LINE__, "GEngine::CreateTextureFromImage");
}

uint32 GEngine::CreateCubeTextureFromStreams(uint32&, GStream* const*)
{
    NotAvailable(__LINE__, "GEngine::CreateCubeTextureFromStreams");
}

uint32 GEngine::CreateCubeTextureFromImages(uint32&, const char*, GImage*, uint32, uint32, bool)
{
    NotAvailable(__LINE__, "GEngine::CreateCubeTextureFromImages");
}

uint32 GEngine::CreateDot3Texture(uint32&, GStream*)
{
    NotAvailable(__LINE__, "GEngine::CreateDot3Texture");
}

uint32 GEngine::CreateDot3TextureFromImage(uint32&, const char*, GImage*, uint32, uint32, float, bool, bool,
                                           bool)
{
    NotAvailable(__LINE__, "GEngine::CreateDot3TextureFromImage");
}

uint32 GEngine::CreateVolumeTexture(uint32&, GStream*)
{
    NotAvailable(__LINE__, "GEngine::CreateVolumeTexture");
}

void GEngine::ReloadChangedTextures()
{
    RequireEmpty(Textures, __LINE__, "GEngine::ReloadChangedTextures");
}

// --- Fonts and cursor sets ---------------------------------------------------

uint32 GEngine::LoadFont(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::LoadFont");
}

uint32 GEngine::CreateFixedFont(uint32& handle, const char* imageFileName, int, int, int, int, int, int)
{
    handle = 0;
    if (IsEmptyName(imageFileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::CreateFixedFont");
}

uint32 GEngine::CreateFontFromImage(uint32&, GImage*)
{
    NotAvailable(__LINE__, "GEngine::CreateFontFromImage");
}

uint32 GEngine::AddFontRef(uint32& handle, uint32 font)
{
    if (Fonts.IsValidIndex(int(font)))
        NotAvailable(__LINE__, "GEngine::AddFontRef");
    handle = font;
    return font;
}

void GEngine::ReleaseFont(uint32 handle)
{
    if (Fonts.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseFont");
}

uint32 GEngine::GetFontTexture(uint32 handle)
{
    if (Fonts.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::GetFontTexture");
    return 0;
}

// Callers pass valid font handles to the measuring slots; one that is not
// in use is stopped here instead of reading a free slot.
int GEngine::GetTextWidth(uint32 handle, const GWChar*, int)
{
    if (!Fonts.IsValidIndex(int(handle)))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::GetTextWidth");
        GLogger::Panic("Invalid handle");
    }
    NotAvailable(__LINE__, "GEngine::GetTextWidth");
}

int GEngine::GetFontHeight(uint32 handle)
{
    if (!Fonts.IsValidIndex(int(handle)))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::GetFontHeight");
        GLogger::Panic("Invalid handle");
    }
    NotAvailable(__LINE__, "GEngine::GetFontHeight");
}

void GEngine::BreakTextLine(GBaseString<GWChar>&, uint32, int, GBaseString<GWChar>&)
{
    NotAvailable(__LINE__, "GEngine::BreakTextLine");
}

int GEngine::GetFontLineHeight(uint32 handle)
{
    if (!Fonts.IsValidIndex(int(handle)))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::GetFontLineHeight");
        GLogger::Panic("Invalid handle");
    }
    NotAvailable(__LINE__, "GEngine::GetFontLineHeight");
}

void GEngine::GetGlyphSize(uint32 handle, int, int& width, int& height)
{
    width = 0;
    height = 0;
    if (!Fonts.IsValidIndex(int(handle)))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::GetGlyphSize");
        GLogger::Panic("Invalid handle");
    }
    NotAvailable(__LINE__, "GEngine::GetGlyphSize");
}

void GEngine::LoadCursorSet(const char* fileName)
{
    // Without the file the engine holds no cursor set.
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return;
    NotAvailable(__LINE__, "GEngine::LoadCursorSet");
}

void GEngine::ReleaseCursorSet()
{
    // No cursor set is ever held yet (see LoadCursorSet).
}

// --- Materials and water materials -----------------------------------------

uint32 GEngine::LoadMaterial(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    RequireEmpty(Materials, __LINE__, "GEngine::LoadMaterial");
    if (!FileExists(fileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::LoadMaterial");
}

void GEngine::ReleaseMaterial(uint32 handle)
{
    if (Materials.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseMaterial");
}

void GEngine::GetMaterialTextureSize(uint32 handle, int& width, int& height)
{
    width = 0;
    height = 0;
    if (Materials.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::GetMaterialTextureSize");
}

GMaterial* GEngine::GetMaterial(uint32 handle)
{
    return Materials.IsValidIndex(int(handle)) ? Materials[int(handle)] : nullptr;
}

GImage* GEngine::CreateMaterialPreview(const char* fileName)
{
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return nullptr;
    NotAvailable(__LINE__, "GEngine::CreateMaterialPreview");
}

GResourceStatNode* GEngine::GetMaterialStatistics()
{
    RequireEmpty(Materials, __LINE__, "GEngine::GetMaterialStatistics");
    return NewStatRoot("materials");
}

void GEngine::ReloadMaterials()
{
    RequireEmpty(Materials, __LINE__, "GEngine::ReloadMaterials");
}

uint32 GEngine::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    RequireEmpty(WaterMaterials, __LINE__, "GEngine::LoadWaterMaterial");
    if (!FileExists(fileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::LoadWaterMaterial");
}

void GEngine::ReleaseWaterMaterial(uint32 handle)
{
    if (WaterMaterials.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseWaterMaterial");
}

// --- Effect prototypes -------------------------------------------------------

uint32 GEngine::LoadEffectPrototype(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::LoadEffectPrototype");
}

int GEngine::ReleaseEffectPrototype(uint32 handle)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::ReleaseEffectPrototype");
    return int(handle);
}

uint32 GEngine::CreateEffectPrototype(uint32&)
{
    NotAvailable(__LINE__, "GEngine::CreateEffectPrototype");
}

bool GEngine::SaveEffectPrototype(uint32 handle, GStream*)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::SaveEffectPrototype");
    return false;
}

bool GEngine::SaveEffectPrototypeToFile(uint32 handle, const char*)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::SaveEffectPrototypeToFile");
    return false;
}

bool GEngine::LoadEffectPrototypeFromStream(GPEffect*, GStream*)
{
    NotAvailable(__LINE__, "GEngine::LoadEffectPrototypeFromStream");
}

void GEngine::GetEffectPrototypeRecord(uint32, const GRTTITypeDesc*&, GPEffect*&)
{
    NotAvailable(__LINE__, "GEngine::GetEffectPrototypeRecord");
}

bool GEngine::RefreshEffectPrototype(uint32 handle)
{
    if (Effects.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::RefreshEffectPrototype");
    return false;
}

// --- Hot reload ----------------------------------------------------------------

void GEngine::ReloadModifiedResources()
{
    RequireEmpty(Materials, __LINE__, "GEngine::ReloadChangedMaterials");
    RequireEmpty(WaterMaterials, __LINE__, "GEngine::ReloadChangedWaterMaterials");
    ReloadChangedTextures();
    // Shader records are made with the shader table, which is not built yet.
    RequireEmpty(Effects, __LINE__, "GEngine::ReloadChangedEffectPrototypes");
}
