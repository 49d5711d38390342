// The packer of the kind whose prototype is not built yet. It stops the
// program where it is called, so a source of that kind never yields a
// cached file.

#include "core/base/Logger.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kSource = "cache/PackersPending";
} // namespace

void PackWaterMaterial(GStream&, const char*)
{
    GLogger::NotAvailable(kSource, __LINE__, "PackWaterMaterial");
}
