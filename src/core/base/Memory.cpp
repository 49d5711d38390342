#include "core/base/Memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/Format.h"

namespace
{
// Written from the main thread only (the allocator and the lobby client);
// the text is copied so callers may pass temporaries.
int gLastErrorCode = 0;
char gLastErrorText[257] = {};
} // namespace

void* GAlloc(size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr)
    {
        // The full 64-bit size, so a huge failed request is not reported
        // as a small or negative number.
        char text[32];
        GFormat(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(size));
        GSetLastError(3, text);
    }
    return block;
}

void GFree(void* block)
{
    std::free(block);
}

void GSetLastError(int code, const char* text)
{
    gLastErrorCode = code;
    if (text == nullptr)
        text = "";
    std::strncpy(gLastErrorText, text, 256);
    gLastErrorText[256] = 0;
}

int GGetLastError()
{
    return gLastErrorCode;
}

const char* GGetLastErrorText()
{
    return gLastErrorText;
}
