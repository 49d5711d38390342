#pragma once
// The prototype domain: model and animation prototypes by handle, loaded
// through the packed-asset cache, shared by name and kept until a clean-up
// finds them unreferenced. Owned by the engine, which answers the prototype
// operations of its interface through it.

#include "core/dstruct/Handle.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/TypeName.h"

class GEngine;
class GPModel;
class GPAnimation;
struct GPModelPhysics;
struct GResourceStatNode;
G_TYPE_NAME(GPModel, "class GPModel")
G_TYPE_NAME(GPAnimation, "class GPAnimation")

class GModelTable
{
public:
    explicit GModelTable(GEngine& engine) : Engine(engine) {}
    GModelTable(const GModelTable&) = delete;
    GModelTable& operator=(const GModelTable&) = delete;

    // The interface's model operations (GIEngine).
    uint32 LoadModelPrototype(uint32& handle, const char* fileName, float scale, const char* textureFolder,
                              int creationArgument, bool flag);
    void ReleaseModelPrototype(uint32 handle);
    int CleanupModelPrototypes();
    int FindModelNode(uint32 handle, const char* nodeName);
    int FindModelSequence(uint32 handle, const char* sequenceName);
    void GetModelSequenceNames(uint32 handle, GArray<GBaseString<char>>& names);
    void GetModelPhysicsData(uint32 handle, GArray<GPModelPhysics*>& physics);
    GResourceStatNode* GetModelStatistics();

    // Loads an animation prototype through the cache (kind 3), shared by the
    // exact name; 0 for an empty name or a missing source.
    uint32 LoadAnimationPrototype(uint32& handle, const char* fileName);
    // The prototype of a valid handle, else null.
    GPAnimation* GetAnimationPrototype(uint32 handle);
    // Drops one reference; the prototype stays until the clean-up.
    void ReleaseAnimationPrototype(uint32 handle);
    // Deletes every unreferenced prototype; returns how many remain.
    int CleanupAnimationPrototypes();
    // Called when the engine is destroyed: every prototype goes, referenced
    // or not (models first, since they hold animation references).
    void DestroyModelPrototypes();
    void DestroyAnimationPrototypes();
    // The prototype of a valid handle, else null.
    GPModel* GetModelPrototype(uint32 handle);
    // Node count of a valid handle's prototype, else 0.
    int GetModelPrototypeNodeCount(uint32 handle);

    GHandleHeap<GPModel*, GHandleKind::ModelPrototype> Models;
    GHandleHeap<GPAnimation*, GHandleKind::AnimationPrototype> Animations;

private:
    GEngine& Engine;
};
