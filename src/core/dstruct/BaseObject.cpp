#include "core/dstruct/BaseObject.h"

#include "core/base/Logger.h"

GBaseObject::GBaseObject()
    : RefCount(1)
{
}

GBaseObject::~GBaseObject()
{
    if (RefCount != 0)
    {
        GLogger::SetLocation("core/dstruct/BaseObject", 16, "GBaseObject::~GBaseObject");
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
        return 0;
    }
    return RefCount;
}

int GBaseObject::GetRefCount()
{
    return RefCount;
}
