#pragma once
// The root of every map entity's descriptor: the first five operations of
// the entity table and the run-time Active mark. The descriptors that build
// on it, and the world objects built from them, add the rest of the table.

#include "platform/Types.h"

class GAEntity
{
public:
    virtual ~GAEntity() = default;
    virtual bool IsUserPlaced() const { return true; }
    // The world object creates its run-time parts here.
    virtual void InitializeInternal(int32 slot) { (void)slot; }
    // The world object applies its descriptor to the world here.
    virtual void Refresh() {}
    virtual bool Validate(bool building)
    {
        (void)building;
        return true;
    }
    virtual bool IsActive() const { return Active != 0; }

    // Not stored; set once the world object is initialised.
    uint8 Active = 0;
};
