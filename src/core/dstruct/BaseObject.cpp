/*
 * Implements the shared count: each Release lowers it, and the one that reaches 0 deletes the
 * object.
 */
#include "core/dstruct/BaseObject.h"

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"

GBaseObject::GBaseObject()
    : RefCount(1)
{
}

GBaseObject::~GBaseObject()
{
    if (RefCount != 0)
    {
        GLogger::SetLocation(GLogLocations::kBaseObjectReferenced);
        GLogger::Warning("RefCount != 0");
    }
}

int GBaseObject::AddRef()
{
    return ++RefCount;
}

int GBaseObject::Release()
{
    if (--RefCount == 0)
    {
        delete this;
        // Returns a literal 0, since RefCount died with the object.
        return 0;
    }
    return RefCount;
}

int GBaseObject::GetRefCount()
{
    return RefCount;
}
