// The packers of the kinds whose prototypes are not built yet. Each stops
// the program where it is called, so a source of such a kind never yields a
// cached file.

#include "core/base/Logger.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kSource = "cache/PackersPending";
} // namespace

void PackModel(GStream&, const char*)
{
    GLogger::NotAvailable(kSource, __LINE__, "PackModel");
}

void PackWaterMaterial(GStream&, const char*)
{
    GLogger::NotAvailable(kSource, __LINE__, "PackWaterMaterial");
}
