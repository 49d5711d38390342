// The packers of the kinds whose prototypes are not built yet. Each stops
// the program where it is called, so a source of such a kind never yields a
// cached file.

#include "core/base/Logger.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kSource = "cache/PackersPending";

[[noreturn]] void NotAvailable(int line, const char* function)
{
    GLogger::SetLocation(kSource, line, function);
    GLogger::Panic("%s is not available yet", function);
}
} // namespace

void PackMaterial(GStream&, const char*)
{
    NotAvailable(__LINE__, "PackMaterial");
}

void PackWaterMaterial(GStream&, const char*)
{
    NotAvailable(__LINE__, "PackWaterMaterial");
}
