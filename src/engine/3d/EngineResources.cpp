// The resource slots of the engine: models, textures, fonts and cursor
// sets, materials, water materials and effect prototypes.
//
// Textures and materials are built: loading by name through the
// packed-asset cache with sharing, references, release rules and hot
// reload; for textures also creation from streams and images, registering
// device textures and stage binding.
//
// The other tables exist and every handle query answers as its empty table
// does; the objects they hold (water materials, model and
// animation prototypes, fonts, effect prototypes) are not built yet. A load
// follows its rules up to the point where the object would be made (a
// missing file still gives handle 0) and then stops the program with
// "... is not available yet".

#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/3d/Engine.h"
#include "engine/3d/Material.h"
#include "engine/3d/Texture.h"
#include "engine/cache/Cache.h"
#include "platform/Cursor.h"
#include "engine/model/PAnimation.h"
#include "engine/model/PModel.h"

namespace
{
constexpr const char* kSource = "3d/Engine";

// Being noreturn, it lets functions with a result end in this call without a return statement.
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

// The first texture in use, from slot 1 upwards, whose name is exactly
// name (case matters); 0 for none. Unnamed textures never match.
int FindTexture(const GHandleHeap<GBaseTexture*, GHandleKind::Texture>& table, const char* name)
{
    // FindNextUsed gives the next used slot after its argument and a negative number at the end.
    // Starting from 0 therefore passes over slot 0, which leaves 0 free to mean "none" in handles.
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
        if (table[i] != nullptr && !table[i]->Name.IsEmpty() && std::strcmp(table[i]->Name.CStr(), name) == 0)
            return i;
    return 0;
}

// Does not return, so callers must free their stream and half-made object before calling it. The
// error's text goes into the final message.
[[noreturn]] void LoadFailed(int line, const char* function, const char* name, const GError& error)
{
    GLogger::SetLocation(kSource, line, function);
    GLogger::Panic("Error loading %s: %s", name, error.What());
}

// Runs a creation; a read error thrown from it releases the half-made
// texture before it goes on to the caller.
template <typename Create> bool CreateGuarded(GBaseTexture* texture, Create create)
{
    try
    {
        return create();
    }
    catch (...)
    {
        texture->Release();
        // Rethrown unchanged, so that the GError handler of a loader such as LoadTexture still
        // sees the original error and its text.
        throw;
    }
}

// Puts a created texture under a new handle (free list first); a creation
// that failed releases the texture and gives 0.
uint32 StoreTexture(GHandleHeap<GBaseTexture*, GHandleKind::Texture>& table, uint32& handle,
                    GBaseTexture* texture, bool created)
{
    handle = 0;
    if (!created)
    {
        texture->Release();
        return 0;
    }
    // The slot is taken only after the creation succeeded, so a failure uses up no handle.
    const int slot = table.Add();
    table[slot] = texture;
    handle = uint32(slot);
    return handle;
}

// The caller receives the only pointer to the new tree and has to delete it.
GResourceStatNode* NewStatRoot(const char* name)
{
    GResourceStatNode* root = new GResourceStatNode();
    root->Name = name;
    return root;
}
} // namespace

// --- Model prototypes --------------------------------------------------------

// The first model in use with this name, sub-folder (an entry without one
// matches only a null sub-folder), scale and flag; 0 for none.
static int FindModel(const GHandleHeap<GPModel*, GHandleKind::ModelPrototype>& table, const char* name,
              const char* folder, float scale, bool instanced)
{
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
    {
        const GPModel* model = table[i];
        if (model == nullptr || model->Name.IsEmpty() || std::strcmp(model->Name.CStr(), name) != 0)
            continue;
        const bool sameFolder = folder == nullptr ? model->MaterialFolderName.IsEmpty()
                                                  : !model->MaterialFolderName.IsEmpty() &&
                                                        std::strcmp(model->MaterialFolderName.CStr(), folder) == 0;
        // Scale and flag are part of the identity because both are handed to the packed file's
        // loader. The scale is compared exactly: 1.0 and 1.001 give two separate prototypes of one
        // file.
        if (sameFolder && model->RequestedScale == scale && model->RequestedInstanced == instanced)
            return i;
    }
    return 0;
}

// Gives a shared prototype or reads a new one. creationArgument is not part of the lookup, so a
// second caller gets the model that was made with the first caller's value.
uint32 GEngine::LoadModelPrototype(uint32& handle, const char* fileName, float scale, const char* textureFolder,
                                   int creationArgument, bool flag)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindModel(Models, fileName, textureFolder, scale, flag); found > 0)
    {
        Models[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    GLogger::Message(1, "Loading model: %s", fileName);
    const GBaseString<char> name(fileName);
    // Checked before the model is allocated, so the panic leaves nothing half-made.
    if (name.GetExtension().CompareCStr("4dp", true) != 0)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadModelPrototype");
        GLogger::Panic("Unsupported model format: %s", fileName);
    }
    GPModel* model = new GPModel(uint32(creationArgument));
    // Name, folder, scale and flag are what FindModel compares; they must hold the requested
    // values or later loads would not share this entry.
    model->Name = fileName;
    if (textureFolder != nullptr)
        model->MaterialFolderName = textureFolder;
    model->RequestedScale = scale;
    model->RequestedInstanced = flag;
    // "units/tank.4dp" gives the model folder "units/"; with the texture folder "snow" materials
    // are looked up in "units/snow/", without one in "units/" too. A bare file name leaves the
    // model folder empty, with no leading slash.
    GBaseString<char> modelFolder = name.GetDirectory();
    if (!modelFolder.IsEmpty())
        modelFolder += "/";
    GBaseString<char> materialFolder = modelFolder;
    if (textureFolder != nullptr && textureFolder[0] != 0)
        materialFolder += GBaseString<char>(textureFolder) + "/";
    GStream* stream = nullptr;
    try
    {
        stream = GetCachedEntity(EntityModel, fileName);
        if (stream == nullptr)
        {
            // Release only gives back the reference the model was made with, it does not free it;
            // the delete does that.
            model->Release();
            delete model;
            return 0;
        }
        model->LoadPackedModelFile(materialFolder.CStr(), modelFolder.CStr(), *stream, scale, flag);
    }
    catch (const GError& error)
    {
        // All of this has to come before LoadFailed, which does not return. The stream may still
        // be null here, which delete accepts.
        delete stream;
        model->Release();
        delete model;
        LoadFailed(__LINE__, "GEngine::LoadModelPrototype", fileName, error);
    }
    delete stream;
    // Compares every node with the ones before it, so node 0 needs no turn. A duplicate matters
    // because FindModelNode answers the first match and a later node of that name cannot be found.
    // Names that start with ':' are exempt from the check.
    for (int i = 1; i < model->Nodes.GetCount(); ++i)
    {
        const GBaseString<char>& node = model->Nodes[i].Name;
        if (!node.IsEmpty() && node[0] == ':')
            continue;
        for (int j = 0; j < i; ++j)
            if (node.Compare(model->Nodes[j].Name, true) == 0)
            {
                GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadModelPrototype");
                GLogger::Warning("Node name is not unique (model: \"%s\", node: \"%s\")!", fileName, node.CStr());
                // One warning per node is enough: for "a", "b", "a" only the third node reports,
                // against the first.
                break;
            }
    }
    const int slot = Models.Add();
    Models[slot] = model;
    handle = uint32(slot);
    return handle;
}

// Only gives back a reference. The model stays in its slot at zero references, where a later load
// can still share it, until CleanupModelPrototypes deletes it.
void GEngine::ReleaseModelPrototype(uint32 handle)
{
    if (GPModel* model = GetModelPrototype(handle))
        model->Release();
}

// Deletes the models nobody references and answers how many are still held. A load that should
// reuse a released model has to come before this call.
int GEngine::CleanupModelPrototypes()
{
    int remaining = 0;
    for (int i = Models.FindNextUsed(0); i >= 0; i = Models.FindNextUsed(i))
    {
        GPModel* model = Models[i];
        if (model != nullptr && model->IsReferenced())
        {
            ++remaining;
            continue;
        }
        delete model;
        // The walk goes on from index i, not from the entry, so removing the current slot does not
        // disturb it.
        Models.Remove(i);
    }
    return remaining;
}

// Answers the index of the first node with this name, or -1 for a handle not in use, a null name
// or no match. Index 0 is a valid node, so callers must test for a negative answer.
int GEngine::FindModelNode(uint32 handle, const char* nodeName)
{
    const GPModel* model = GetModelPrototype(handle);
    if (model == nullptr || nodeName == nullptr)
        return -1;
    for (int i = 0; i < model->Nodes.GetCount(); ++i)
        if (model->Nodes[i].Name.CompareCStr(nodeName, true) == 0)
            return i;
    return -1;
}

// Follows the rules of FindModelNode, over the model's sequences.
int GEngine::FindModelSequence(uint32 handle, const char* sequenceName)
{
    const GPModel* model = GetModelPrototype(handle);
    if (model == nullptr || sequenceName == nullptr)
        return -1;
    for (int i = 0; i < model->Sequences.GetCount(); ++i)
        if (model->Sequences[i].Name.CompareCStr(sequenceName, true) == 0)
            return i;
    return -1;
}

void GEngine::GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names)
{
    // Cleared first, so a handle that is not in use gives an empty list, not the caller's old
    // names.
    names.Clear();
    if (const GPModel* model = GetModelPrototype(handle))
        for (const GPModelSequence& sequence : model->Sequences)
            names.Add(sequence.Name);
}

// A handle that is not in use leaves the caller's array as it was; one in use stops the program.
void GEngine::GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>&)
{
    if (Models.IsValidIndex(int(handle)))
        NotAvailable(__LINE__, "GEngine::GetModelPhysicsData");
}

// Builds a tree of buffer sizes along the parts of the models' paths; each node holds the sum of
// what lies below it. With "units/tank.4dp" at 100 and "units/car.4dp" at 50, the root and "units"
// show 150 and the two leaves 100 and 50. The same file loaded at two scales adds up in one leaf.
GResourceStatNode* GEngine::GetModelStatistics()
{
    GResourceStatNode* root = NewStatRoot("models");
    for (int i = Models.FindNextUsed(0); i >= 0; i = Models.FindNextUsed(i))
    {
        const GPModel* model = Models[i];
        if (model == nullptr || model->Name.IsEmpty())
            continue;
        const uint32 size = model->GetBufferSize();
        root->Size += size;
        GResourceStatNode* node = root;
        const GPath path(model->Name.CStr());
        for (const GBaseString<char>& part : path.Parts)
        {
            int child = -1;
            // The condition on child ends the search at the first match.
            for (int c = 0; c < node->Children.GetCount() && child < 0; ++c)
                if (std::strcmp(node->Children[c].Name.CStr(), part.CStr()) == 0)
                    child = c;
            if (child < 0)
            {
                child = node->Children.AddEmpty();
                node->Children[child].Name = part;
            }
            // Taken after the add, because growing the array may move the children. The parent
            // itself does not move, so node stays valid until this step.
            node = &node->Children[child];
            node->Size += size;
        }
    }
    return root;
}

// The central check of model handles: the other methods go through it and treat null as "no such
// model".
GPModel* GEngine::GetModelPrototype(uint32 handle)
{
    return Models.IsValidIndex(int(handle)) ? Models[int(handle)] : nullptr;
}

int GEngine::GetModelPrototypeNodeCount(uint32 handle)
{
    const GPModel* model = GetModelPrototype(handle);
    return model != nullptr ? model->Nodes.GetCount() : 0;
}

// Deletes the models whatever their reference counts, so no handle or pointer to one may be used
// afterwards.
void GEngine::DestroyModelPrototypes()
{
    for (int i = Models.FindNextUsed(0); i >= 0; i = Models.FindNextUsed(i))
    {
        delete Models[i];
        Models.Remove(i);
    }
}

// --- Animation prototypes ----------------------------------------------------

uint32 GEngine::LoadAnimationPrototype(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    // Animations are shared by exact name alone; there is no scale or folder to tell two uses of
    // one file apart.
    for (int i = Animations.FindNextUsed(0); i >= 0; i = Animations.FindNextUsed(i))
    {
        GPAnimation* found = Animations[i];
        if (found != nullptr && !found->Name.IsEmpty() && std::strcmp(found->Name.CStr(), fileName) == 0)
        {
            found->AddRef();
            handle = uint32(i);
            return handle;
        }
    }
    GPAnimation* animation = new GPAnimation();
    GStream* stream = nullptr;
    try
    {
        stream = GetCachedEntity(EntityAnimation, fileName);
        if (stream == nullptr)
        {
            // Nothing references a prototype that was never stored.
            animation->Release();
            delete animation;
            return 0;
        }
        animation->Load(*stream);
    }
    catch (const GError& error)
    {
        // The same order as for models: free the stream and the prototype first, since LoadFailed
        // does not come back.
        delete stream;
        animation->Release();
        delete animation;
        LoadFailed(__LINE__, "GEngine::LoadAnimationPrototype", fileName, error);
    }
    delete stream;
    // The name makes the entry findable for later loads, so it is given only to an animation that
    // was read completely.
    animation->Name = fileName;
    const int slot = Animations.Add();
    Animations[slot] = animation;
    handle = uint32(slot);
    return handle;
}

GPAnimation* GEngine::GetAnimationPrototype(uint32 handle)
{
    return Animations.IsValidIndex(int(handle)) ? Animations[int(handle)] : nullptr;
}

// As with models, the entry outlives its last reference until CleanupAnimationPrototypes runs.
void GEngine::ReleaseAnimationPrototype(uint32 handle)
{
    if (GPAnimation* animation = GetAnimationPrototype(handle))
        animation->Release();
}

// Deletes unreferenced animations, empties their slots and answers the number still referenced.
int GEngine::CleanupAnimationPrototypes()
{
    int remaining = 0;
    for (int i = Animations.FindNextUsed(0); i >= 0; i = Animations.FindNextUsed(i))
    {
        GPAnimation* animation = Animations[i];
        if (animation != nullptr && animation->IsReferenced())
        {
            ++remaining;
            continue;
        }
        delete animation;
        Animations.Remove(i);
    }
    return remaining;
}

// Ignores reference counts, so it belongs after the last use of any animation handle.
void GEngine::DestroyAnimationPrototypes()
{
    for (int i = Animations.FindNextUsed(0); i >= 0; i = Animations.FindNextUsed(i))
    {
        delete Animations[i];
        Animations.Remove(i);
    }
}

// --- Render targets beyond the primary -------------------------------------------

int GEngine::CreateRenderTarget(GWindowHandle, uint32)
{
    NotAvailable(__LINE__, "GEngine::CreateRenderTarget");
}

// --- Textures ----------------------------------------------------------------

GBaseTexture* GEngine::GetTextureObject(uint32 texture)
{
    // A handle in use can still answer null: FreeTexture empties the entry but keeps its slot.
    return Textures.IsValidIndex(int(texture)) ? Textures[int(texture)] : nullptr;
}

// Shares a loaded texture by exact name or reads it through the cache. Name, file time and wrap
// flags are set here after the creation, because CreateTextureFromStream is given only the stream.
uint32 GEngine::LoadTexture(uint32& handle, const char* fileName, bool wrapU, bool wrapV)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    // A shared texture keeps the wrap flags of its first load; this call's wrapU and wrapV have no
    // effect on it.
    if (const int found = FindTexture(Textures, fileName); found > 0)
    {
        Textures[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    GFileInfo info;
    // The file time is taken before the data is read. If the file is rewritten in between, the
    // stored time is the older one and ReloadChangedTextures picks the change up.
    if (!GetFileSystem().GetFileInfo(fileName, info) || info.IsDirectory)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadTexture");
        GLogger::Message(1, "%s: Texture not found", fileName);
        return 0;
    }
    GStream* stream = nullptr;
    try
    {
        stream = GetCachedEntity(EntityTexture, fileName);
        if (stream == nullptr)
            return 0;
        CreateTextureFromStream(handle, stream, true);
    }
    catch (const GError& error)
    {
        delete stream;
        LoadFailed(__LINE__, "GEngine::LoadTexture", fileName, error);
    }
    delete stream;
    // After a failed creation the handle is 0 and there is no object to name.
    if (GBaseTexture* texture = GetTextureObject(handle))
    {
        texture->Name = fileName;
        texture->SourceTime = info.LastWriteTime;
        texture->WrapX = wrapU;
        texture->WrapY = wrapV;
    }
    return handle;
}

// Gives back one reference and frees the slot once the count reaches 0. An entry already emptied
// by FreeTexture has no object, so only its slot goes. Unlike in ReleaseMaterial, no delete
// follows here.
void GEngine::ReleaseTexture(uint32 handle)
{
    if (!Textures.IsValidIndex(int(handle)))
        return;
    GBaseTexture* texture = Textures[int(handle)];
    if (texture == nullptr || texture->Release() == 0)
        Textures.Remove(int(handle));
}

// Drops the texture but keeps its slot in use, so that RegisterTexture can put a new one under the
// same number and holders of the handle need not be told. The caller's reference must be the last
// one, otherwise this panics.
void GEngine::FreeTexture(uint32 handle)
{
    if (!Textures.IsValidIndex(int(handle)) || Textures[int(handle)] == nullptr)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::FreeTexture");
        GLogger::Panic("Invalid handle");
    }
    if (Textures[int(handle)]->Release() != 0)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::FreeTexture");
        GLogger::Panic("Cannot free texture that has references");
    }
    Textures[int(handle)] = nullptr;
}

uint32 GEngine::RegisterTexture(uint32& handle, uint32 wanted, Platform::GTextureHandle texture, int width,
                                int height, int alphaKind)
{
    int slot;
    // A wanted handle that is in use must have been emptied by FreeTexture first; overwriting a
    // live entry would lose its object. Any other value, such as 0 on the first registration,
    // takes a new slot.
    if (Textures.IsValidIndex(int(wanted)))
    {
        if (Textures[int(wanted)] != nullptr)
        {
            GLogger::SetLocation(kSource, __LINE__, "GEngine::RegisterTexture");
            GLogger::Panic("Existing texture should be freed first");
        }
        slot = int(wanted);
    }
    else
        slot = Textures.Add();
    GTexture* object = new GTexture(*this);
    object->Texture = texture;
    // The object takes its own reference on the device texture, so the caller still holds, and
    // must release, the one it came with.
    if (texture != 0)
        Device->AddRef(texture);
    object->Width = width;
    object->Height = height;
    object->AlphaKind = alphaKind;
    // Mode 8 is the one RefreshTextureFilters sets again when the filter settings change.
    object->SetFilterMode(8);
    Textures[slot] = object;
    handle = uint32(slot);
    return handle;
}

// A handle without a texture counts as alpha kind 0 here, whereas GetMaterialAlpha panics on a bad
// handle.
uint32 GEngine::GetTextureAlpha(uint32 texture)
{
    const GBaseTexture* object = GetTextureObject(texture);
    return object != nullptr ? uint32(object->AlphaKind) : 0;
}

void GEngine::SetTextureFilterMode(uint32 texture, uint32 mode)
{
    if (GBaseTexture* object = GetTextureObject(texture))
        object->SetFilterMode(mode);
}

// Binds a texture and brings the stage's sampler states in line with it. Filter mode and wrap
// flags last sent are remembered per stage, and the device is called only when they differ. Code
// that sets these sampler states in another way must update the remembered values too, or a needed
// change is skipped here.
void GEngine::ApplyTexture(uint32 stage, uint32 texture)
{
    // The stage indexes the arrays of remembered states below, so it is checked before anything
    // else.
    if (stage >= uint32(MaxStages))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::ApplyTexture");
        GLogger::Panic("Invalid stage %u", stage);
    }
    GBaseTexture* object = GetTextureObject(texture);
    if (object == nullptr)
    {
        // Unbinding leaves the sampler states alone, so the remembered values still describe the
        // device.
        Device->SetTexture(stage, 0);
        return;
    }
    object->BindToStage(stage);
    if (object->FilterMode != StageSamplingMode[stage])
    {
        const uint32 mode = object->FilterMode;
        StageSamplingMode[stage] = mode;
        // The low two bits choose the filter: 0 point, 1 linear, 2 anisotropic; 3 leaves the
        // magnification and minification states as they are. Bit 4 separately makes the mip filter
        // linear. Mode 6 (4 + 2) is thus anisotropic with linear mips, and mode 1 linear with
        // point mips.
        switch (mode & 3)
        {
        case 0:
            Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            Device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 1);
            break;
        case 1:
            Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            Device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 1);
            break;
        case 2:
            // Magnification has its own switch, because a Direct3D device may support anisotropic
            // filtering for minification only; it then falls back to linear.
            Device->SetSamplerState(stage, D3DSAMP_MAGFILTER,
                                    AnisotropicMagnification != 0 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
            Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
            Device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, MaxAnisotropy);
            break;
        default:
            break;
        }
        Device->SetSamplerState(stage, D3DSAMP_MIPFILTER, (mode & 4) != 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    }
    // The two directions are remembered apart, so a texture that differs only in V costs one
    // device call.
    if (uint8(object->WrapX) != StageWrapU[stage])
    {
        StageWrapU[stage] = uint8(object->WrapX);
        Device->SetSamplerState(stage, D3DSAMP_ADDRESSU, object->WrapX ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    }
    if (uint8(object->WrapY) != StageWrapV[stage])
    {
        StageWrapV[stage] = uint8(object->WrapY);
        Device->SetSamplerState(stage, D3DSAMP_ADDRESSV, object->WrapY ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    }
}

void GEngine::UpdateTextureFromImage(uint32 handle, GImage* image, int x, int y)
{
    // The cast also gives null for a texture object of a kind that is not a GTexture. That case
    // and a null image both end in the same panic as a bad handle.
    GTexture* texture = dynamic_cast<GTexture*>(GetTextureObject(handle));
    if (texture == nullptr || image == nullptr)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::UpdateTextureFromImage");
        GLogger::Panic("Invalid texture index %d.", int(handle));
    }
    texture->UpdateFromImage(*image, x, y);
}

void GEngine::GetTextureSize(uint32 handle, int& width, int& height)
{
    // Zeroed first, so a handle without a texture gives 0 x 0.
    width = 0;
    height = 0;
    if (GBaseTexture* texture = GetTextureObject(handle))
        texture->GetSize(width, height);
}

// Reloads whether or not the file changed. Textures without a name were made from memory or
// registered and have no file to go back to.
void GEngine::ReloadTextures()
{
    for (int i = Textures.FindNextUsed(0); i >= 0; i = Textures.FindNextUsed(i))
    {
        GBaseTexture* texture = Textures[i];
        if (texture != nullptr && !texture->Name.IsEmpty() && texture->HasMipmaps)
            texture->Reload();
    }
}

void GEngine::RefreshTextureFilters()
{
    // Textures whose mode lacks bit 8 were given a fixed filter and keep it.
    for (int i = Textures.FindNextUsed(0); i >= 0; i = Textures.FindNextUsed(i))
        if (Textures[i] != nullptr && (Textures[i]->FilterMode & 8) != 0)
            Textures[i]->SetFilterMode(8);
}

uint32 GEngine::LoadCubeTexture(uint32& handle, const char* baseName)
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
    // Right, left, top, bottom, front, back is the order of Direct3D's cube faces: +X, -X, +Y, -Y,
    // +Z, -Z. The streams are handed on by this index, so the names must not be reordered. For
    // base name "sky", face 2 reads "sky_top.tga".
    static const char* const faces[] = {"right", "left", "top", "bottom", "front", "back"};
    GStream* streams[6] = {};
    auto deleteStreams = [&streams]()
    {
        for (GStream*& stream : streams)
        {
            delete stream;
            // Set to null so that no stream can be deleted twice, whichever exit runs this.
            stream = nullptr;
        }
    };
    try
    {
        for (int face = 0; face < 6; ++face)
        {
            const GBaseString<char> name = GBaseString<char>(baseName) + "_" + faces[face] + ".tga";
            if (FileExists(name.CStr()))
                streams[face] = GetCachedEntity(EntityTexture, name.CStr());
            // A cube needs all six faces. The first one missing gives up the whole texture and
            // frees the faces opened before it.
            if (streams[face] == nullptr)
            {
                deleteStreams();
                return 0;
            }
        }
        CreateCubeTextureFromStreams(handle, streams);
    }
    catch (const GError& error)
    {
        deleteStreams();
        LoadFailed(__LINE__, "GEngine::LoadCubeTexture", baseName, error);
    }
    deleteStreams();
    if (GBaseTexture* texture = GetTextureObject(handle))
        texture->SourceTime = 0;
    return handle;
}

// Copies a handle and counts the new holder. A handle without a texture is passed through
// unchanged and counts nothing, so 0 stays 0.
uint32 GEngine::AddTextureRef(uint32& handle, uint32 texture)
{
    if (GBaseTexture* object = GetTextureObject(texture))
        object->AddRef();
    handle = texture;
    return texture;
}

// The stream stays the caller's: LoadTexture deletes it after this returns or throws. Colour
// levels apply only if the caller asks for them and option 14 is on.
uint32 GEngine::CreateTextureFromStream(uint32& handle, GStream* stream, bool colourLevels)
{
    GTexture* texture = new GTexture(*this);
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromStream(*stream, colourLevels && Options[14] != 0);
    });
    return StoreTexture(Textures, handle, texture, created);
}

// The image is dereferenced without a check, so it must not be null.
uint32 GEngine::CreateTextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                       uint32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY)
{
    GTexture* texture = new GTexture(*this);
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromImage(name, *image, GPixelFormat(format), int32(alphaKind), hasMipmaps, wrapX,
                                        wrapY);
    });
    return StoreTexture(Textures, handle, texture, created);
}

// streams holds one open stream per face in the order LoadCubeTexture uses; they remain the
// caller's to delete.
uint32 GEngine::CreateCubeTextureFromStreams(uint32& handle, GStream* const* streams)
{
    GCubeTexture* texture = new GCubeTexture(*this);
    const bool created = CreateGuarded(texture, [&] { return texture->CreateFromStreams(streams); });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GEngine::CreateCubeTextureFromImages(uint32& handle, const char* name, GImage* images, uint32 format,
                                            uint32 alphaKind, bool hasMipmaps)
{
    GCubeTexture* texture = new GCubeTexture(*this);
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromImages(name, images, GPixelFormat(format), int32(alphaKind), hasMipmaps);
    });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GEngine::CreateDot3Texture(uint32& handle, GStream* stream)
{
    GDot3Texture* texture = new GDot3Texture(*this);
    const bool created = CreateGuarded(texture, [&] { return texture->CreateFromStream(*stream, false); });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GEngine::CreateDot3TextureFromImage(uint32& handle, const char* name, GImage* image, uint32 format,
                                           uint32 alphaKind, float bumpScale, bool hasMipmaps, bool wrapX,
                                           bool wrapY)
{
    GDot3Texture* texture = new GDot3Texture(*this);
    // Set before the creation starts, so that the scale is in place while the texture is built
    // from the image.
    texture->BumpScale = bumpScale;
    const bool created = CreateGuarded(texture, [&] {
        return texture->CreateFromImage(name, *image, GPixelFormat(format), int32(alphaKind), hasMipmaps, wrapX,
                                        wrapY);
    });
    return StoreTexture(Textures, handle, texture, created);
}

uint32 GEngine::CreateVolumeTexture(uint32& handle, GStream* stream)
{
    GVolumeTexture* texture = new GVolumeTexture(*this);
    const bool created = CreateGuarded(texture, [&] { return texture->CreateFromStream(*stream, false); });
    return StoreTexture(Textures, handle, texture, created);
}

void GEngine::ReloadChangedTextures()
{
    for (int i = Textures.FindNextUsed(0); i >= 0; i = Textures.FindNextUsed(i))
    {
        GBaseTexture* texture = Textures[i];
        if (texture == nullptr || texture->Name.IsEmpty() || !texture->HasMipmaps)
            continue;
        GFileInfo info;
        // Any difference counts, also an older time, as when a previous version of the file is
        // copied back. A file that has gone leaves the loaded texture in use.
        if (!GetFileSystem().GetFileInfo(texture->Name.CStr(), info) || info.LastWriteTime == texture->SourceTime)
            continue;
        texture->Reload();
        // Without the new time the same change would trigger a reload on each call.
        texture->SourceTime = info.LastWriteTime;
    }
}

// --- Fonts and cursor sets ---------------------------------------------------

namespace
{
// The first font in use, from slot 1 upwards, named exactly name; 0 for
// none. Unnamed fonts (made from images in memory) never match.
int FindFont(const GHandleHeap<GFont*, GHandleKind::Font>& table, const char* name)
{
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
        if (table[i] != nullptr && !table[i]->Name.IsEmpty() && std::strcmp(table[i]->Name.CStr(), name) == 0)
            return i;
    return 0;
}

// The text after the last '.' that follows the last separator; empty for
// none. Compared with case by the callers.
const char* FontExtension(const char* name)
{
    // A separator clears the dot, so one in a folder name does not count: "fonts.v2/arial" has no
    // extension, while "fonts.v2/arial.tga" gives "tga".
    const char* dot = nullptr;
    for (const char* c = name; *c != 0; ++c)
    {
        if (*c == '/' || *c == '\\')
            dot = nullptr;
        else if (*c == '.')
            dot = c;
    }
    return dot != nullptr ? dot + 1 : "";
}
} // namespace

// Shares a loaded font by exact name; otherwise the extension decides which of three readers fills
// the new one.
uint32 GEngine::LoadFont(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindFont(Fonts, fileName); found > 0)
    {
        Fonts[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    const char* extension = FontExtension(fileName);
    // Compared with case, so "menu.TGA" matches none of the three kinds and ends in the panic
    // below.
    const bool image = std::strcmp(extension, "tga") == 0;
    const bool sheet = std::strcmp(extension, "gui") == 0;
    const bool system = std::strcmp(extension, "ttfont") == 0;
    if (!image && !sheet && !system)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadFont");
        GLogger::Panic("Unsupported file extension: '%s'", extension);
    }
    GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadFont");
    GLogger::Message(1, "Loading font: %s", fileName);
    GFont* font = new GFont();
    font->Name = fileName;
    const int slot = Fonts.Add();
    Fonts[slot] = font;
    handle = uint32(slot);
    if (image)
        font->CreateFromImageFile(fileName);
    else if (sheet)
        font->CreateFromFontFile(fileName);
    else
        font->LoadTrueTypeInfo(fileName);
    return handle;
}

uint32 GEngine::CreateFixedFont(uint32& handle, const char* imageFileName, int cellWidth, int cellHeight,
                                int columns, int glyphCount, int gapX, int gapY)
{
    handle = 0;
    if (IsEmptyName(imageFileName))
        return 0;
    // The lookup goes by file name alone: a second call with other cell sizes gets the font laid
    // out by the first call.
    if (const int found = FindFont(Fonts, imageFileName); found > 0)
    {
        Fonts[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    GFont* font = new GFont();
    font->Name = imageFileName;
    const int slot = Fonts.Add();
    Fonts[slot] = font;
    handle = uint32(slot);
    font->CreateFromImageFileFixed(imageFileName, cellWidth, cellHeight, columns, glyphCount, gapX, gapY);
    return handle;
}

// The font gets no name, so FindFont never returns it, and each call makes a font of its own.
uint32 GEngine::CreateFontFromImage(uint32& handle, GImage* image)
{
    GFont* font = new GFont();
    const int slot = Fonts.Add();
    Fonts[slot] = font;
    handle = uint32(slot);
    font->InitFromInfo(*image);
    return handle;
}

// As AddTextureRef does, a handle that is not in use is passed through without counting.
uint32 GEngine::AddFontRef(uint32& handle, uint32 font)
{
    if (GFont* object = GetFont(font))
        object->AddRef();
    handle = font;
    return font;
}

void GEngine::ReleaseFont(uint32 handle)
{
    if (!Fonts.IsValidIndex(int(handle)))
        return;
    // A reference to the table's entry, so that it can be emptied before the slot is given back
    // and no old pointer stays in a free slot.
    GFont*& font = Fonts[int(handle)];
    if (font == nullptr || font->Release() == 0)
    {
        font = nullptr;
        Fonts.Remove(int(handle));
    }
}

GFont* GEngine::GetFont(uint32 handle)
{
    return Fonts.IsValidIndex(int(handle)) ? Fonts[int(handle)] : nullptr;
}

// Answers 0 for a handle not in use, which ApplyTexture binds as no texture.
uint32 GEngine::GetFontTexture(uint32 handle)
{
    const GFont* font = GetFont(handle);
    return font != nullptr ? font->Texture : 0;
}

// Callers pass valid font handles to the measuring slots; one that is not
// in use is stopped here instead of reading a free slot.
static GFont& MeasuredFont(GHandleHeap<GFont*, GHandleKind::Font>& table, uint32 handle, int line,
                           const char* function)
{
    if (!table.IsValidIndex(int(handle)) || table[int(handle)] == nullptr)
    {
        GLogger::SetLocation(kSource, line, function);
        GLogger::Panic("Invalid handle");
    }
    return *table[int(handle)];
}

int GEngine::GetTextWidth(uint32 handle, const GWChar* text, int length)
{
    return MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetTextWidth").GetTextWidth(text, length);
}

int GEngine::GetFontHeight(uint32 handle)
{
    const GFont& font = MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetFontHeight");
    // System fonts carry their height. For the others, the height of glyph 32, the space, stands
    // for the whole font.
    if (font.WindowsFont != 0)
        return font.Height;
    // A sheet font without a space has no text height.
    if (font.Glyphs.GetCount() <= 32)
        return 0;
    // The fraction is cut off here, while GetGlyphSize rounds: a glyph 15.6 high counts as 15 in
    // this method and as 16 there.
    return int(font.Glyphs[32].Y1 - font.Glyphs[32].Y0);
}

// Moves as many whole words as fit into maxWidth from the front of text into line and leaves the
// rest in text. At least one character is taken from a text that is not empty, so calling it until
// text is empty comes to an end.
void GEngine::BreakTextLine(GBaseString<GWChar>& line, uint32 handle, int maxWidth, GBaseString<GWChar>& text)
{
    const GFont& font = MeasuredFont(Fonts, handle, __LINE__, "GEngine::BreakTextLine");
    const GWChar* chars = text.CStr();
    const int length = int(text.GetLength());
    int breakAt = 0;
    int i = 0;
    while (i < length)
    {
        while (i < length && chars[i] != u' ' && chars[i] != u'\n')
            ++i;
        // Measures from the start of the text, not word by word, so the spaces between words
        // count. In "one two three" with room for "one two", ends 3 and 7 fit and end 13 does not,
        // so breakAt stays at 7.
        if (font.GetTextWidth(chars, i) > maxWidth)
        {
            // No earlier break was found, so the word is too wide by itself. It is taken whole,
            // and the line is then wider than maxWidth.
            if (breakAt == 0)
                breakAt = i;
            break;
        }
        breakAt = i;
        ++i;
        // A run of spaces is passed over in one go, so the next measurement ends at a word again.
        while (i < length && chars[i] == u' ')
            ++i;
    }
    line = text.Mid(0, breakAt);
    // The character at the break is dropped, and further spaces with it, so the next line starts
    // at a word. In the example rest is 8 and text becomes "three". If everything fitted, breakAt
    // is the length, rest lies beyond it and text is emptied.
    int rest = breakAt + 1;
    while (rest < length && chars[rest] == u' ')
        ++rest;
    if (rest >= length)
        text.Empty();
    else
        text = text.Mid(rest, -1);
}

int GEngine::GetFontLineHeight(uint32 handle)
{
    return MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetFontLineHeight").LineHeight;
}

void GEngine::GetGlyphSize(uint32 handle, int glyph, int& width, int& height)
{
    width = 0;
    height = 0;
    const GFont& font = MeasuredFont(Fonts, handle, __LINE__, "GEngine::GetGlyphSize");
    if (glyph < 0 || glyph >= font.Glyphs.GetCount())
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::GetGlyphSize");
        GLogger::Panic("Invalid glyph %d", glyph);
    }
    const GGlyph& g = font.Glyphs[glyph];
    // Glyph edges are fractional, so the size is rounded to the nearest whole pixel.
    width = int(std::lround(g.X1 - g.X0));
    height = int(std::lround(g.Y1 - g.Y0));
}

// Reads the cursor list and the sheet image beside it, which has the same name with the extension
// "tga". An empty name leaves the present set in use; a list that cannot be loaded leaves none,
// because the old set is given back first.
void GEngine::LoadCursorSet(const char* fileName)
{
    if (IsEmptyName(fileName))
        return;
    // A set loaded before is given back first, so nothing of it is lost.
    ReleaseCursorSet();
    auto info = std::make_unique<GCursorSetInfo>();
    if (!LoadCursorSetInfo(*info, fileName))
        return;
    // Checked here because the size divides the sheet width below and again in SetHardwareCursor.
    if (info->Size <= 0)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadCursorSet");
        GLogger::Panic("%s: invalid cursor size %d", fileName, info->Size);
    }
    GBaseString<char> sheetName(fileName);
    sheetName.SetExtension("tga");
    auto image = std::make_unique<GImage>();
    if (!image->LoadTGA(sheetName.CStr(), "GEngine::LoadCursorSet"))
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadCursorSet");
        GLogger::Panic("%s: the cursor sheet cannot be read", sheetName.CStr());
    }
    // A sheet 128 wide with cursors of 32 has 4 columns. A sheet narrower than one cursor would
    // give 0, by which SetHardwareCursor could not divide.
    const int columns = image->Width / info->Size;
    if (columns <= 0)
    {
        GLogger::SetLocation(kSource, __LINE__, "GEngine::LoadCursorSet");
        GLogger::Panic("%s: the sheet is narrower than one cursor (%d)", sheetName.CStr(), info->Size);
    }
    // The sheet also becomes a fixed font with one glyph per cursor and no gaps, which gives the
    // cursors a texture to be drawn from. The image itself is kept too, since SetHardwareCursor
    // reads its pixels.
    CreateFixedFont(CursorSheet, sheetName.CStr(), info->Size, info->Size, columns, info->Cursors.GetCount(), 0, 0);
    // Stored only after every check has passed, so list and image are set together.
    CursorSet = std::move(info);
    CursorImage = std::move(image);
}

// Works without a loaded set as well: ReleaseFont ignores a handle that is not in use. Clearing
// CursorSheet keeps a second call from giving back the same reference again.
void GEngine::ReleaseCursorSet()
{
    ReleaseFont(CursorSheet);
    CursorSheet = 0;
    CursorSet.reset();
    CursorImage.reset();
    Platform::FreeColourCursor();
}

// The pointer leads into the loaded set, so it is valid only until the next LoadCursorSet or
// ReleaseCursorSet.
GCursorInfo* GEngine::GetCursorInfo(int cursor)
{
    if (CursorSet == nullptr || CursorImage == nullptr || cursor < 0 || cursor >= CursorSet->Cursors.GetCount())
        return nullptr;
    return &CursorSet->Cursors[cursor];
}

bool GEngine::SetHardwareCursor(int cursor, uint32 tint)
{
    const GCursorInfo* info = GetCursorInfo(cursor);
    // Info is null unless set, image and index are all good, so the divisions below need no check
    // of their own.
    if (info == nullptr)
        return false;
    const int size = CursorSet->Size;
    const int columns = CursorImage->Width / size;
    uint32 pixels[32 * 32];
    // Cursors lie row by row on the sheet. With size 32 and 4 columns, cursor 6 is in column 2 of
    // row 1, which starts at pixel (64, 32).
    BuildCursorPixels(*CursorImage, size * (cursor % columns), size * (cursor / columns), tint, pixels);
    return Platform::SetColourCursor(pixels, 32, info->HotspotX, info->HotspotY);
}

// --- Materials and water materials -----------------------------------------

namespace
{
// The first material in use, from slot 1 upwards, whose name is exactly
// name; 0 for none. Materials made from a texture have no name.
int FindMaterial(const GHandleHeap<GMaterial*, GHandleKind::Material>& table, const char* name)
{
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
        if (table[i] != nullptr && !table[i]->Name.IsEmpty() && std::strcmp(table[i]->Name.CStr(), name) == 0)
            return i;
    return 0;
}

// Reads a packed material into a new material; a read error deletes it
// (without the leftover-reference message) and goes on to the caller.
GMaterial* ReadMaterial(GEngine& engine, GStream& stream)
{
    GMaterial* material = new GMaterial(engine);
    try
    {
        material->Load(stream);
    }
    catch (...)
    {
        material->RefCount = 0;
        delete material;
        throw;
    }
    return material;
}

// Answers 0 for a missing file and for a folder, so a time of 0 cannot be told from "no file"
// without asking FileExists.
uint64 FileTime(const char* name)
{
    GFileInfo info;
    return GetFileSystem().GetFileInfo(name, info) && !info.IsDirectory ? info.LastWriteTime : 0;
}

// Adds size along the path parts of name below root.
void AddStatPath(GResourceStatNode& root, const char* name, uint32 size)
{
    // Each part of the path is searched among the children of the part before it and added when
    // new. A size of 0 still builds the nodes, which is how GetMaterialStatistics uses it.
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
            found = node->Children.GetCount();
            node->Children.Resize(found + 1);
            node->Children[found].Name = path.Parts[p];
        }
        // Looked up again after Resize, which may have moved the children.
        node = &node->Children[found];
        node->Size += size;
    }
}
} // namespace

uint32 GEngine::LoadMaterial(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindMaterial(Materials, fileName); found > 0)
    {
        Materials[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    const uint64 sourceTime = FileTime(fileName);
    // A time of 0 alone does not refuse the file: one that exists without a usable time is still
    // loaded.
    if (sourceTime == 0 && !FileExists(fileName))
        return 0;
    GStream* stream = GetCachedEntity(EntityMaterial, fileName);
    if (stream == nullptr)
        return 0;
    GMaterial* material = nullptr;
    try
    {
        material = ReadMaterial(*this, *stream);
    }
    catch (const GError& error)
    {
        delete stream;
        LoadFailed(__LINE__, "GEngine::LoadMaterial", fileName, error);
    }
    delete stream;
    const int slot = Materials.Add();
    Materials[slot] = material;
    // Name and time are set here and not by ReadMaterial, so that ReloadMaterial can carry over
    // the old ones.
    material->Name = fileName;
    material->SourceTime = sourceTime;
    handle = uint32(slot);
    return handle;
}

// Replaces the object behind a handle with one read afresh. The handle must be in use and its
// material named, which is not checked here; both callers see to it. Pointers to the old material
// are no longer valid after a true answer, while handles stay good.
bool GEngine::ReloadMaterial(uint32 handle)
{
    GMaterial* old = Materials[int(handle)];
    GStream* stream = GetCachedEntity(EntityMaterial, old->Name.CStr());
    if (stream == nullptr)
        return false;
    GMaterial* material = nullptr;
    try
    {
        // The new material is read completely before the old one is touched, so a damaged file
        // changes nothing.
        material = ReadMaterial(*this, *stream);
    }
    catch (const GError& error)
    {
        // The old material stays in use.
        delete stream;
        GLogger::SetLocation(kSource, __LINE__, "GEngine::ReloadMaterial");
        GLogger::Message(0, "Error loading %s: %s", old->Name.CStr(), error.What());
        return false;
    }
    delete stream;
    // The count moves to the new object, because the holders know only the handle and will release
    // it as often as before.
    material->RefCount = old->RefCount;
    material->Name = old->Name;
    // The old time is kept. ReloadChangedMaterials, which knows the new one, sets it after a
    // reload.
    material->SourceTime = old->SourceTime;
    // Zeroed because its references now belong to the new object; the delete would otherwise
    // report them as left over.
    old->RefCount = 0;
    delete old;
    Materials[int(handle)] = material;
    return true;
}

// Gives back one reference. At 0 the material is deleted at once, unlike models and animations,
// which wait for a cleanup call.
void GEngine::ReleaseMaterial(uint32 handle)
{
    if (!Materials.IsValidIndex(int(handle)))
        return;
    GMaterial* material = Materials[int(handle)];
    if (material == nullptr)
    {
        Materials.Remove(int(handle));
        return;
    }
    if (material->Release() == 0)
    {
        delete material;
        Materials.Remove(int(handle));
    }
}

uint32 GEngine::AddMaterialRef(uint32& handle, uint32 material)
{
    if (GMaterial* object = GetMaterial(material))
        object->AddRef();
    handle = material;
    return material;
}

// Each call makes a new material. It has no name, so it is never shared by LoadMaterial, and both
// reload walks pass it over.
uint32 GEngine::CreateMaterialFromTexture(uint32& handle, uint32 texture)
{
    GMaterial* material = new GMaterial(*this);
    material->CreateFromTexture(texture);
    const int slot = Materials.Add();
    Materials[slot] = material;
    handle = uint32(slot);
    return handle;
}

void GEngine::GetMaterialTextureSize(uint32 handle, int& width, int& height)
{
    width = 0;
    height = 0;
    if (const GMaterial* material = GetMaterial(handle))
        material->GetTextureSize(width, height);
}

GMaterial* GEngine::GetMaterial(uint32 handle)
{
    return Materials.IsValidIndex(int(handle)) ? Materials[int(handle)] : nullptr;
}

// For queries that have no answer without a material. The caller passes its own name so that the
// panic reports the method that was given the bad handle.
GMaterial& GEngine::GetValidMaterial(uint32 handle, const char* function)
{
    GMaterial* material = GetMaterial(handle);
    if (material == nullptr)
    {
        GLogger::SetLocation(kSource, __LINE__, function);
        GLogger::Panic("Invalid material index %d.", int(handle));
    }
    return *material;
}

uint32 GEngine::GetMaterialAlpha(uint32 handle)
{
    return GetValidMaterial(handle, "GEngine::GetMaterialAlpha").GetTextureAlpha();
}

uint32 GEngine::GetMaterialDiffuseTexture(uint32 handle)
{
    return GetValidMaterial(handle, "GEngine::GetMaterialDiffuseTexture").GetDiffuseTexture();
}

// Makes a 64 x 64 picture of a packed material without creating a material or a device texture.
// The caller owns the image. Null means an empty name or a missing file; a material without a
// stored texture gives plain grey.
GImage* GEngine::CreateMaterialPreview(const char* fileName)
{
    if (IsEmptyName(fileName) || !FileExists(fileName))
        return nullptr;
    constexpr int32 kSide = 64;
    GImage* preview = new GImage();
    preview->Create(PF_A8R8G8B8, kSide, kSide);
    // Opaque mid grey, the ground that shows where there is no picture.
    preview->FillRaw32(0xFF808080u);
    GStream* stream = GetCachedEntity(EntityMaterial, fileName);
    if (stream == nullptr)
        return preview;
    try
    {
        GArray<GFileDependency> dependencies;
        // The reads have to follow the order of the packed file: dependencies, properties, a
        // marker, a flag for a stored texture, then its header. The dependencies and properties
        // are not used, only passed over.
        ReadDependencyList(*stream, dependencies);
        GMaterialProperties properties;
        properties.ReadChunk(*stream);
        stream->ReadMarker();
        if (stream->ReadU32() != 0)
        {
            // Fields 2, 3 and 4 are width, height and format; 5 and 6 are handed on as switches
            // for making the smaller levels. The first two are read only to get past them.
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
            top.Format = format;
            top.Width = int32(width);
            top.Height = int32(height);
            top.UpdatePixelSize();
            // The sides were limited above, so the size is bounded. Comparing it with what is left
            // in the stream stops a cut-off file before memory is taken for it.
            if (uint64(top.GetDataSize()) > stream->GetBytesLeft())
                throw GError("Texture data is missing");
            top.Allocate();
            stream->Read(top.Data, uint32(top.GetDataSize()));
            GImage image;
            image.CreateFrom(PF_A8R8G8B8, top);
            // Smaller levels are made until both sides fit: 256 x 128 becomes 128 x 64 and then 64
            // x 32. A picture that already fits is not enlarged.
            while (image.Width > kSide || image.Height > kSide)
                image.GenerateNextMipLevel(header[5] != 0, header[6] != 0);
            GImage framed;
            framed.Create(PF_A8R8G8B8, kSide, kSide);
            framed.FillRaw32(0xFFFF00FFu);
            // Centred: a 64 x 32 picture lands at (0, 16), and the rows 0 to 15 and 48 to 63 keep
            // the fill colour.
            framed.Blit((kSide - image.Width) / 2, (kSide - image.Height) / 2, image.Width, image.Height, image, 0,
                        0);
            preview->Blend(framed);
        }
    }
    catch (const GError& error)
    {
        // Both objects are freed first, because LoadFailed does not return to the caller.
        delete stream;
        delete preview;
        LoadFailed(__LINE__, "GEngine::CreateMaterialPreview", fileName, error);
    }
    delete stream;
    return preview;
}

// Lists the named materials by path with a size of 0 each, so the tree shows which are loaded, not
// what they cost.
GResourceStatNode* GEngine::GetMaterialStatistics()
{
    GResourceStatNode* root = NewStatRoot("materials");
    for (int i = Materials.FindNextUsed(0); i >= 0; i = Materials.FindNextUsed(i))
        if (Materials[i] != nullptr && !Materials[i]->Name.IsEmpty())
            AddStatPath(*root, Materials[i]->Name.CStr(), 0);
    return root;
}

// Reads every named material again, changed or not. One that fails keeps its old version, and the
// walk goes on.
void GEngine::ReloadMaterials()
{
    for (int i = Materials.FindNextUsed(0); i >= 0; i = Materials.FindNextUsed(i))
        if (Materials[i] != nullptr && !Materials[i]->Name.IsEmpty())
            ReloadMaterial(uint32(i));
}

void GEngine::ReloadChangedMaterials()
{
    for (int i = Materials.FindNextUsed(0); i >= 0; i = Materials.FindNextUsed(i))
    {
        GMaterial* material = Materials[i];
        if (material == nullptr || material->Name.IsEmpty())
            continue;
        const char* name = material->Name.CStr();
        // A material whose file has gone stays as it is.
        if (!FileExists(name))
            continue;
        const uint64 time = FileTime(name);
        // A change in a file the material was built from counts as well, even when the material's
        // own file has kept its time.
        if (time == material->SourceTime && !DependenciesChanged(material->Dependencies))
            continue;
        // The time is stored only after a successful reload, so a file caught half-written is
        // tried again at the next call. The entry is read from the table again, because the object
        // that material points to has been deleted.
        if (ReloadMaterial(uint32(i)))
            Materials[i]->SourceTime = time;
    }
}

uint32 GEngine::LoadWaterMaterial(uint32& handle, const char* fileName)
{
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    // Stands where the search for a loaded water material would be: with an empty table there is
    // nothing to share.
    RequireEmpty(WaterMaterials, __LINE__, "GEngine::LoadWaterMaterial");
    if (!FileExists(fileName))
        return 0;
    NotAvailable(__LINE__, "GEngine::LoadWaterMaterial");
}

// Handles that are not in use, 0 among them, are ignored.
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
    // For a handle that is not in use the answer is the handle itself, not a remaining count.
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
    // False means that nothing was written, since the handle is not in use.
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
    // False for a handle that is not in use: there was nothing to refresh.
    return false;
}

// --- Hot reload ----------------------------------------------------------------

void GEngine::ReloadModifiedResources()
{
    // One pass over everything that can change on disk while the program runs. The two tables that
    // cannot be reloaded are only checked to be empty; an entry in one of them stops the program
    // under the name of the step that would handle it.
    ReloadChangedMaterials();
    RequireEmpty(WaterMaterials, __LINE__, "GEngine::ReloadChangedWaterMaterials");
    ReloadChangedTextures();
    ReloadChangedVertexShaders();
    ReloadChangedPixelShaders();
    RequireEmpty(Effects, __LINE__, "GEngine::ReloadChangedEffectPrototypes");
}
