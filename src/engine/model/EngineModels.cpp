// The prototype domain: model and animation prototypes by handle.

#include <cstring>
#include <memory>

#include "engine/include/Engine.h"
#include "engine/resources/EngineResourcesDetail.h"
#include "engine/cache/Cache.h"
#include "engine/model/PAnimation.h"
#include "engine/model/PModel.h"
#include "engine/model/ModelTable.h"

using EngineResourcesDetail::kSource;
using EngineResourcesDetail::IsEmptyName;
using EngineResourcesDetail::LoadFailed;
using EngineResourcesDetail::NewStatRoot;

// --- Model prototypes --------------------------------------------------------

// The first model in use with this name, sub-folder (an entry without one
// matches only a null sub-folder), scale and flag; 0 for none.
static int FindModel(const GHandleHeap<GPModel*, GHandleKind::ModelPrototype>& table, const char* name,
              const char* folder, float scale, bool instanced)
{
    // Slots are searched in order. As 0 means no match, the caller accepts only a result above 0.
    for (int i = table.FindNextUsed(0); i >= 0; i = table.FindNextUsed(i))
    {
        const GPModel* model = table[i];
        if (model == nullptr || model->Name.IsEmpty() || std::strcmp(model->Name.CStr(), name) != 0)
            continue;
        const bool sameFolder = folder == nullptr ? model->MaterialFolderName.IsEmpty()
                                                  : !model->MaterialFolderName.IsEmpty() &&
                                                        std::strcmp(model->MaterialFolderName.CStr(), folder) == 0;
        // The scale is compared exactly, so requests for 1.0 and 1.001 end up as two prototypes of
        // the same file.
        if (sameFolder && model->RequestedScale == scale && model->RequestedInstanced == instanced)
            return i;
    }
    return 0;
}

// Shares a model already in the table when name, folder, scale and flag match, and otherwise loads
// the file and stores a new one. creationArgument takes no part in the match, so a shared model
// keeps the argument of its first load.
uint32 GModelTable::LoadModelPrototype(uint32& handle, const char* fileName, float scale, const char* textureFolder,
                                   int creationArgument, bool flag)
{
    // Cleared first, so that the caller holds 0 on each path that yields no model.
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    if (const int found = FindModel(Models, fileName, textureFolder, scale, flag); found > 0)
    {
        // Each successful load counts as one reference, to be given back through
        // ReleaseModelPrototype.
        Models[found]->AddRef();
        handle = uint32(found);
        return handle;
    }
    GLogger::Message(1, "Loading model: %s", fileName);
    const GBaseString<char> name(fileName);
    if (name.GetExtension().CompareCStr("4dp", true) != 0)
    {
        G_LOG_LOCATION(kSource, "GEngine::LoadModelPrototype");
        GLogger::Panic("Unsupported model format: %s", fileName);
    }
    GPModel* model = new GPModel(uint32(creationArgument));
    // Name, folder, scale and flag are kept as they were requested, because FindModel compares
    // later requests against exactly these fields.
    model->Name = fileName;
    if (textureFolder != nullptr)
        model->MaterialFolderName = textureFolder;
    model->RequestedScale = scale;
    model->RequestedInstanced = flag;
    GBaseString<char> modelFolder = name.GetDirectory();
    if (!modelFolder.IsEmpty())
        modelFolder += "/";
    // Textures may sit in a sub-folder of the model's own folder: for a model in "units" with
    // texture folder "red", modelFolder is "units/" and materialFolder "units/red/". Without a
    // texture folder both are the same.
    GBaseString<char> materialFolder = modelFolder;
    if (textureFolder != nullptr && textureFolder[0] != 0)
        materialFolder += GBaseString<char>(textureFolder) + "/";
    std::unique_ptr<GStream> stream;
    try
    {
        stream.reset(OpenPackedOrStop(Engine, EntityModel, fileName));
        // The model is not in the table yet, so nothing else would free it. The handle is still 0.
        if (stream == nullptr)
        {
            model->Release();
            delete model;
            return 0;
        }
        model->LoadPackedModelFile(materialFolder.CStr(), modelFolder.CStr(), *stream, scale, flag);
    }
    catch (const GError& error)
    {
        // The model is freed before the error is reported. Control must not come back from
        // LoadFailed, since the code below would go on using the deleted model.
        model->Release();
        delete model;
        LoadFailed(__LINE__, "GEngine::LoadModelPrototype", fileName, error);
    }
    // Compares each node with those before it, which is why node 0 needs no test. A repeated name
    // only logs a warning and the model still loads, but FindModelNode will then find just the
    // first node of that name.
    for (int i = 1; i < model->Nodes.GetCount(); ++i)
    {
        const GBaseString<char>& node = model->Nodes[i].Name;
        // ':' names are free; '#' names are obstacle and vision parts, one
        // node per part, which the buildings read by walking every node of
        // the name.
        if (!node.IsEmpty() && (node[0] == ':' || node[0] == '#'))
            continue;
        for (int j = 0; j < i; ++j)
            if (node.Compare(model->Nodes[j].Name, true) == 0)
            {
                G_LOG_LOCATION(kSource, "GEngine::LoadModelPrototype");
                GLogger::Warning("Node name is not unique (model: \"%s\", node: \"%s\")!", fileName, node.CStr());
                break;
            }
    }
    // The slot is taken only after loading has succeeded, so a failed load leaves no half-built
    // entry for FindModel to return.
    const int slot = Models.Add();
    Models[slot] = model;
    handle = uint32(slot);
    return handle;
}

// Drops one reference but deletes nothing. The model stays in its slot until
// CleanupModelPrototypes runs, and a load with the same name and settings before then picks it up
// again without reading the file. A handle that is not in use is ignored.
void GModelTable::ReleaseModelPrototype(uint32 handle)
{
    if (GPModel* model = GetModelPrototype(handle))
        model->Release();
}

// Deletes the models that nobody references and returns how many are still held. Handles of
// deleted models become invalid, as their slots are given up.
int GModelTable::CleanupModelPrototypes()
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
        // A slot holding null also ends up here; deleting null does nothing and the slot is freed.
        delete model;
        Models.Remove(i);
    }
    return remaining;
}

// Returns the index of the first node with this name. Since 0 is a real node, an unknown handle, a
// null name and a missing node all give -1.
int GModelTable::FindModelNode(uint32 handle, const char* nodeName)
{
    const GPModel* model = GetModelPrototype(handle);
    if (model == nullptr || nodeName == nullptr)
        return -1;
    for (int i = 0; i < model->Nodes.GetCount(); ++i)
        if (model->Nodes[i].Name.CompareCStr(nodeName, true) == 0)
            return i;
    return -1;
}

// Follows the same rules as FindModelNode, over the model's sequences.
int GModelTable::FindModelSequence(uint32 handle, const char* sequenceName)
{
    const GPModel* model = GetModelPrototype(handle);
    if (model == nullptr || sequenceName == nullptr)
        return -1;
    for (int i = 0; i < model->Sequences.GetCount(); ++i)
        if (model->Sequences[i].Name.CompareCStr(sequenceName, true) == 0)
            return i;
    return -1;
}

void GModelTable::GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names)
{
    // Emptied before the handle is looked up, so an unknown handle gives an empty list and not the
    // caller's old names. The position of a name here equals the index that FindModelSequence
    // works with.
    names.Clear();
    if (const GPModel* model = GetModelPrototype(handle))
        for (const GPModelSequence& sequence : model->Sequences)
            names.Add(sequence.Name);
}

void GModelTable::GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>& physics)
{
    // As with the sequence names, an unknown handle leaves the array empty.
    physics.Clear();
    GPModel* model = GetModelPrototype(handle);
    if (model == nullptr)
        return;
    // One entry per node, null where a node has no physics; the scene never
    // runs its physics on physics hardware.
    for (int n = 0; n < model->Nodes.GetCount(); ++n)
        physics.Add(model->GetPhysicsData(n, false));
}

// Builds a tree from the parts of the model names, where each node's size is the sum of the models
// below it. With "units/a.4dp" at 100 bytes and "units/b.4dp" at 50, the root and "units" show 150
// and the leaves 100 and 50. Prototypes of one file at different scales add up in the same leaf.
GResourceStatNode* GModelTable::GetModelStatistics()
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
            // The search ends as soon as child is set, so the first child of that name is used.
            for (int c = 0; c < node->Children.GetCount() && child < 0; ++c)
                if (std::strcmp(node->Children[c].Name.CStr(), part.CStr()) == 0)
                    child = c;
            if (child < 0)
            {
                // The new child is reached by its index, because adding to the array may move its
                // elements.
                child = node->Children.AddEmpty();
                node->Children[child].Name = part;
            }
            node = &node->Children[child];
            // The size is added at each level on the way down, which gives folders their totals
            // without a second pass.
            node->Size += size;
        }
    }
    return root;
}

// The other lookups by handle go through here, so a handle outside the used slots gives null and
// each caller handles that in its own way.
GPModel* GModelTable::GetModelPrototype(uint32 handle)
{
    return Models.IsValidIndex(int(handle)) ? Models[int(handle)] : nullptr;
}

int GModelTable::GetModelPrototypeNodeCount(uint32 handle)
{
    const GPModel* model = GetModelPrototype(handle);
    return model != nullptr ? model->Nodes.GetCount() : 0;
}

// Unlike the cleanup, this ignores references: it empties the table, and pointers or handles still
// held elsewhere must not be used afterwards.
void GModelTable::DestroyModelPrototypes()
{
    for (int i = Models.FindNextUsed(0); i >= 0; i = Models.FindNextUsed(i))
    {
        delete Models[i];
        Models.Remove(i);
    }
}

// --- Animation prototypes ----------------------------------------------------

uint32 GModelTable::LoadAnimationPrototype(uint32& handle, const char* fileName)
{
    // Works like the model load, except that the file name alone identifies an animation.
    handle = 0;
    if (IsEmptyName(fileName))
        return 0;
    for (int i = Animations.FindNextUsed(0); i >= 0; i = Animations.FindNextUsed(i))
    {
        GPAnimation* found = Animations[i];
        // The name is compared by exact bytes, so a different spelling of the same path loads a
        // second prototype.
        if (found != nullptr && !found->Name.IsEmpty() && std::strcmp(found->Name.CStr(), fileName) == 0)
        {
            found->AddRef();
            handle = uint32(i);
            return handle;
        }
    }
    GPAnimation* animation = new GPAnimation();
    std::unique_ptr<GStream> stream;
    try
    {
        stream.reset(OpenPackedOrStop(Engine, EntityAnimation, fileName));
        if (stream == nullptr)
        {
            // Nothing references a prototype that was never stored.
            animation->Release();
            delete animation;
            return 0;
        }
        // The stream was opened for the animation kind of the cache; an error thrown while reading
        // it leads to the clean-up below.
        animation->Load(*stream);
    }
    catch (const GError& error)
    {
        animation->Release();
        delete animation;
        LoadFailed(__LINE__, "GEngine::LoadAnimationPrototype", fileName, error);
    }
    // The name is set once loading has succeeded, and the search above needs it to share this
    // animation with later requests.
    animation->Name = fileName;
    const int slot = Animations.Add();
    Animations[slot] = animation;
    handle = uint32(slot);
    return handle;
}

GPAnimation* GModelTable::GetAnimationPrototype(uint32 handle)
{
    return Animations.IsValidIndex(int(handle)) ? Animations[int(handle)] : nullptr;
}

// Gives back one reference; the deletion waits for CleanupAnimationPrototypes.
void GModelTable::ReleaseAnimationPrototype(uint32 handle)
{
    if (GPAnimation* animation = GetAnimationPrototype(handle))
        animation->Release();
}

// Keeps what is still referenced, deletes the rest and returns the number kept.
int GModelTable::CleanupAnimationPrototypes()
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

// Deletes the animations whether or not they are referenced, so nothing may sample them
// afterwards.
void GModelTable::DestroyAnimationPrototypes()
{
    for (int i = Animations.FindNextUsed(0); i >= 0; i = Animations.FindNextUsed(i))
    {
        delete Animations[i];
        Animations.Remove(i);
    }
}

// --- The engine's prototype interface ---------------------------------------------

uint32 GEngine::LoadModelPrototype(uint32& handle, const char* fileName, float scale, const char* textureFolder,
                                   int creationArgument, bool flag)
{
    // The engine's own methods only forward to ModelTable, so the table must exist before the
    // first of these calls and outlive the last.
    return ModelTable->LoadModelPrototype(handle, fileName, scale, textureFolder, creationArgument, flag);
}
void GEngine::ReleaseModelPrototype(uint32 handle) { ModelTable->ReleaseModelPrototype(handle); }
int GEngine::CleanupModelPrototypes() { return ModelTable->CleanupModelPrototypes(); }
int GEngine::FindModelNode(uint32 handle, const char* nodeName) { return ModelTable->FindModelNode(handle, nodeName); }
int GEngine::FindModelSequence(uint32 handle, const char* sequenceName)
{
    return ModelTable->FindModelSequence(handle, sequenceName);
}
void GEngine::GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names)
{
    ModelTable->GetModelSequenceNames(handle, names);
}
void GEngine::GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>& physics)
{
    ModelTable->GetModelPhysicsData(handle, physics);
}
GResourceStatNode* GEngine::GetModelStatistics() { return ModelTable->GetModelStatistics(); }
GPModel* GEngine::GetModelPrototype(uint32 handle) { return ModelTable->GetModelPrototype(handle); }
int GEngine::GetModelPrototypeNodeCount(uint32 handle) { return ModelTable->GetModelPrototypeNodeCount(handle); }
uint32 GEngine::LoadAnimationPrototype(uint32& handle, const char* fileName)
{
    return ModelTable->LoadAnimationPrototype(handle, fileName);
}
GPAnimation* GEngine::GetAnimationPrototype(uint32 handle) { return ModelTable->GetAnimationPrototype(handle); }
void GEngine::ReleaseAnimationPrototype(uint32 handle) { ModelTable->ReleaseAnimationPrototype(handle); }
int GEngine::CleanupAnimationPrototypes() { return ModelTable->CleanupAnimationPrototypes(); }
