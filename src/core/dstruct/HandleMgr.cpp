#include "core/dstruct/HandleMgr.h"

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"

GHandleMgr& GHandleMgr::Instance()
{
    // Built on first use and destroyed at exit, which frees the names and
    // the array.
    static GHandleMgr registry;
    return registry;
}

void GHandleMgr::RegisterHandleID(int id, const char* name)
{
    if (IsRegistered(id))
    {
        GLogger::SetLocation(GLogLocations::kHandleMgrKindTaken);
        GLogger::Panic("id=%d is not valid", id);
    }
    GHandleKindEntry entry;
    entry.Id = id;
    entry.Name = name;
    Entries.Add(entry);
}

bool GHandleMgr::IsRegistered(int id) const
{
    for (const GHandleKindEntry& entry : Entries)
        if (entry.Id == id)
            return true;
    return false;
}

void GRegisterHandleKinds()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // Model prototypes come after line groups: the order in which the
    // engine has always registered them.
    static const int order[GHandleKind::Count] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 3,
                                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    GHandleMgr& registry = GHandleMgr::Instance();
    for (int id : order)
        registry.RegisterHandleID(id, GHandleKinds[id - 1].Name);
}
