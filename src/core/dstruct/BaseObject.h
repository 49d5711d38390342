#pragma once
// Reference counting for shared objects (the engine, scenes, models,
// textures, fonts, sound devices, effects, prototypes ...).
//
// GIBaseObject is inherited virtually, so an object that derives from
// GBaseObject and from an interface that itself derives from GIBaseObject
// (e.g. class GScene : public GIScene, public GBaseObject) holds one shared
// GIBaseObject part and one count, reached through every interface:
//
//     class GIScene : public virtual GIBaseObject { ... };
//     class GScene : public GIScene, public GBaseObject { ... };
//
// The counts are plain integers: objects are shared on the main thread only.

#include "platform/Types.h"

class GIBaseObject
{
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int GetRefCount() = 0;

protected:
    // Objects are destroyed by Release (or by their owner through the
    // concrete type), never by deleting an interface pointer.
    ~GIBaseObject() = default;
};

class GBaseObject : public virtual GIBaseObject
{
public:
    // The creator holds the first reference: the count starts at 1.
    GBaseObject();
    GBaseObject(const GBaseObject&) = delete;
    GBaseObject& operator=(const GBaseObject&) = delete;
    // Warns "RefCount != 0" when references remain; destruction goes on.
    virtual ~GBaseObject();

    // Returns the new count.
    int AddRef() override;
    // Returns the new count; at 0 the object deletes itself and 0 is returned.
    int Release() override;
    int GetRefCount() override;

protected:
    int32 RefCount;
};
