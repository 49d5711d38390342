// Linked with -Wl,--wrap of GLogger::Panic (tests/fuzz/CMakeLists.txt and
// the replay in tests/CMakeLists.txt): a reader's refusal that would stop
// the program throws GFuzzPanic, which the targets treat as a clear error.

#include <cstdarg>
#include <cstdio>

#include "FuzzSupport.h"

extern "C" [[noreturn]] void __wrap__ZN7GLogger5PanicEPKcz(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw GFuzzPanic{text};
}
