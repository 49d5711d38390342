#include "core/dstruct/RefCounted.h"

#include "core/base/Logger.h"

namespace RefCountedDetail
{
void ReleasedAtZero(const GRefCountNames& names)
{
    GLogger::SetLocation(names.Source, __LINE__, names.ReleaseFunction);
    GLogger::Panic("%s", names.ZeroMessage);
}

void DeletedWithReferences(const GRefCountNames& names, const char* name)
{
    GLogger::SetLocation(names.Source, __LINE__, names.DestructorFunction);
    GLogger::Message(0, "Deleted %s with nonzero reference-count: %s", names.Noun, name);
}
} // namespace RefCountedDetail
