#pragma once
// OpenGL entry points that return at once, for measuring what our own code
// costs per draw: the engine's back end and a hand-written loop both call
// these instead of the driver, so the difference between the two is the
// CPU time of our layers alone, not the driver's (which on a software
// rasteriser swamps it). Installed after a real context has made every
// object the passes need; the few entries whose results a caller reads
// (object names, buffer mapping, status and error queries) answer as a
// driver with nothing to report would. Every call is counted.
// Main thread only; bench-only.

#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "platform/gl/GLFunctions.h"

namespace NullGL
{
// The engine's entry points plus those only the hand-written loop uses.
#define NULL_GL_FUNCTIONS(X)                                                                                 \
    TESS_GL_FUNCTIONS(X)                                                                                     \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                                 \
    X(PFNGLFINISHPROC, glFinish)

inline uint64_t Calls = 0;

// Names handed out by the glCreate* entries: far above what the driver has
// given, so they never alias a real object.
inline GLuint NextName = 1u << 24;

// Memory behind the buffers mapped while installed (those the driver made
// before included), so a mapping gives writable bytes. Sized by storage
// calls and grown by maps that reach further; a steady pass allocates
// nothing.
inline std::map<GLuint, std::vector<uint8_t>>& Storage()
{
    static std::map<GLuint, std::vector<uint8_t>> storage;
    return storage;
}

template <typename F> struct Entry;
template <typename R, typename... A> struct Entry<R(APIENTRYP)(A...)>
{
    static R APIENTRY Call(A...)
    {
        ++Calls;
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

inline void APIENTRY CreateNames(GLsizei n, GLuint* names)
{
    ++Calls;
    for (GLsizei i = 0; i < n; ++i)
        names[i] = NextName++;
}
inline void APIENTRY CreateTypedNames(GLenum, GLsizei n, GLuint* names)
{
    CreateNames(n, names);
}
inline GLuint APIENTRY CreateName()
{
    ++Calls;
    return NextName++;
}
inline GLuint APIENTRY CreateShaderName(GLenum)
{
    return CreateName();
}
inline void APIENTRY BufferStorage(GLuint buffer, GLsizeiptr size, const void* data, GLbitfield)
{
    ++Calls;
    std::vector<uint8_t>& memory = Storage()[buffer];
    if (memory.size() < size_t(size))
        memory.resize(size_t(size));
    if (data != nullptr)
        std::memcpy(memory.data(), data, size_t(size));
}
inline void APIENTRY BufferData(GLuint buffer, GLsizeiptr size, const void* data, GLenum)
{
    BufferStorage(buffer, size, data, 0);
}
inline void* APIENTRY MapRange(GLuint buffer, GLintptr offset, GLsizeiptr length, GLbitfield)
{
    ++Calls;
    std::vector<uint8_t>& memory = Storage()[buffer];
    if (memory.size() < size_t(offset + length))
        memory.resize(size_t(offset + length));
    return memory.data() + offset;
}
inline GLboolean APIENTRY Unmap(GLuint)
{
    ++Calls;
    return GL_TRUE;
}
inline GLenum APIENTRY FramebufferStatus(GLuint, GLenum)
{
    ++Calls;
    return GL_FRAMEBUFFER_COMPLETE;
}
// Compile and link status true, logs empty.
inline void APIENTRY ObjectStatus(GLuint, GLenum name, GLint* value)
{
    ++Calls;
    *value = name == GL_COMPILE_STATUS || name == GL_LINK_STATUS ? GL_TRUE : 0;
}
inline GLenum APIENTRY WaitSync(GLsync, GLbitfield, GLuint64)
{
    ++Calls;
    return GL_ALREADY_SIGNALED;
}
// Queries: available at once, nothing drawn.
inline void APIENTRY QueryResult(GLuint, GLenum name, GLuint* value)
{
    ++Calls;
    *value = name == GL_QUERY_RESULT_AVAILABLE ? 1u : 0u;
}
inline void APIENTRY Integers(GLenum, GLint* value)
{
    ++Calls;
    *value = 0;
}

// The do-nothing entry for a name, or null when the table has none.
inline void* Lookup(const char* name)
{
    struct Row
    {
        const char* Name;
        void* Function;
    };
    static const std::vector<Row> rows = []
    {
        std::vector<Row> table = {
            {"glCreateBuffers", reinterpret_cast<void*>(&CreateNames)},
            {"glCreateFramebuffers", reinterpret_cast<void*>(&CreateNames)},
            {"glCreateQueries", reinterpret_cast<void*>(&CreateTypedNames)},
            {"glCreateRenderbuffers", reinterpret_cast<void*>(&CreateNames)},
            {"glCreateSamplers", reinterpret_cast<void*>(&CreateNames)},
            {"glCreateTextures", reinterpret_cast<void*>(&CreateTypedNames)},
            {"glCreateVertexArrays", reinterpret_cast<void*>(&CreateNames)},
            {"glCreateProgram", reinterpret_cast<void*>(&CreateName)},
            {"glCreateShader", reinterpret_cast<void*>(&CreateShaderName)},
            {"glNamedBufferStorage", reinterpret_cast<void*>(&BufferStorage)},
            {"glNamedBufferData", reinterpret_cast<void*>(&BufferData)},
            {"glMapNamedBufferRange", reinterpret_cast<void*>(&MapRange)},
            {"glUnmapNamedBuffer", reinterpret_cast<void*>(&Unmap)},
            {"glCheckNamedFramebufferStatus", reinterpret_cast<void*>(&FramebufferStatus)},
            {"glGetShaderiv", reinterpret_cast<void*>(&ObjectStatus)},
            {"glGetProgramiv", reinterpret_cast<void*>(&ObjectStatus)},
            {"glClientWaitSync", reinterpret_cast<void*>(&WaitSync)},
            {"glGetQueryObjectuiv", reinterpret_cast<void*>(&QueryResult)},
            {"glGetIntegerv", reinterpret_cast<void*>(&Integers)},
        };
#define NULL_GL_ROW(type, name) table.push_back({#name, reinterpret_cast<void*>(&Entry<type>::Call)});
        NULL_GL_FUNCTIONS(NULL_GL_ROW)
#undef NULL_GL_ROW
        return table;
    }();
    // The special entries come first, so they win over the generic ones.
    for (const Row& row : rows)
        if (std::strcmp(row.Name, name) == 0)
            return row.Function;
    return nullptr;
}

// The back end's entry points replaced by the do-nothing ones for the
// scope's lifetime; the driver's come back at the end, before the engine
// releases its objects.
class Scope
{
public:
    Scope()
    {
#define NULL_GL_SAVE(type, name)                                                                             \
    Saved.name = Platform::GL::name;                                                                         \
    Platform::GL::name = reinterpret_cast<type>(Lookup(#name));
        TESS_GL_FUNCTIONS(NULL_GL_SAVE)
#undef NULL_GL_SAVE
    }
    ~Scope()
    {
#define NULL_GL_RESTORE(type, name) Platform::GL::name = Saved.name;
        TESS_GL_FUNCTIONS(NULL_GL_RESTORE)
#undef NULL_GL_RESTORE
        // Storage stays: a mapping handed out may still be held.
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    struct Table
    {
#define NULL_GL_MEMBER(type, name) type name = nullptr;
        TESS_GL_FUNCTIONS(NULL_GL_MEMBER)
#undef NULL_GL_MEMBER
    };
    Table Saved;
};
} // namespace NullGL
