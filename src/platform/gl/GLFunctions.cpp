/*
 * Defines the OpenGL function pointers, null at first, and fills them from the driver;
 * LoadFunctions goes through the whole list even after a failure, so the caller learns all the
 * missing names at once.
 */
#include "platform/gl/GLFunctions.h"

#include <SDL.h>

namespace Platform::GL
{
#define TESS_GL_DEFINE(type, name) type name = nullptr;
TESS_GL_FUNCTIONS(TESS_GL_DEFINE)
#undef TESS_GL_DEFINE

bool LoadFunctions(std::string& missing)
{
    missing.clear();
// Names after the first get a leading space as separator.
#define TESS_GL_LOAD(type, name)                                                                             \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                                             \
    if (name == nullptr)                                                                                     \
        missing += missing.empty() ? #name : " " #name;
    TESS_GL_FUNCTIONS(TESS_GL_LOAD)
#undef TESS_GL_LOAD
    return missing.empty();
}
} // namespace Platform::GL
