/*
 * Reports the two reference-count errors of GRefCounted: a release at zero stops the program,
 * while a destruction with references left is only logged.
 */
#include "core/dstruct/RefCounted.h"

#include "core/base/Logger.h"

namespace RefCountedDetail
{
void ReleasedAtZero(const GRefCountNames& names)
{
    G_LOG_LOCATION(names.Source, names.ReleaseFunction);
    GLogger::Panic("%s", names.ZeroMessage);
}

void DeletedWithReferences(const GRefCountNames& names, const char* name)
{
    G_LOG_LOCATION(names.Source, names.DestructorFunction);
    GLogger::Message(0, "Deleted %s with nonzero reference-count: %s", names.Noun, name);
}
} // namespace RefCountedDetail
