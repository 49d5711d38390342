/*
 * Gives the back end its OpenGL functions as pointers that are called like ordinary functions. A
 * single macro list is expanded three times: here to declare the pointers, and in the source file
 * to define them as null and to load them. The order of use is fixed: make a context current, call
 * LoadFunctions, and call OpenGL only if it returned true, since a call through a null pointer is
 * undefined. There is one set of pointers for the whole process, not one per context. The included
 * OpenGL header supplies the pointer types and the constants.
 */
#pragma once
// The OpenGL entry points the back end uses, loaded from the driver with
// SDL_GL_GetProcAddress (no link-time dependency on libGL). The pointers
// live in this namespace, so they never clash with a driver's own symbols.
// Internal to the OpenGL back end.

#include <string>

#include <GL/glcorearb.h>

// The list takes the name of another macro, X, and applies it to each pair of pointer type and
// function name. To add a function, add one line here; its declaration, definition and loading
// follow. The type must be the one that belongs to the function, because the loader casts to it
// unchecked. The name is also turned into the string the driver is asked for, so it must be
// spelled exactly as in OpenGL. An entry is a requirement: if the driver lacks it, LoadFunctions
// fails and Probe reports no usable OpenGL. Lines before the last need their closing backslash.
#define TESS_GL_FUNCTIONS(X)                                                                                 \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                                 \
    X(PFNGLBEGINQUERYPROC, glBeginQuery)                                                                     \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange)                                                           \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                           \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                                   \
    X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                                                           \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                           \
    X(PFNGLBLENDCOLORPROC, glBlendColor)                                                                     \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate)                                               \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                                                       \
    X(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer)                                                 \
    X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus)                                   \
    X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, glClearNamedFramebufferfi)                                           \
    X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, glClearNamedFramebufferfv)                                           \
    X(PFNGLCLEARNAMEDFRAMEBUFFERIVPROC, glClearNamedFramebufferiv)                                           \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync)                                                             \
    X(PFNGLCLIPCONTROLPROC, glClipControl)                                                                   \
    X(PFNGLCOLORMASKIPROC, glColorMaski)                                                                     \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                               \
    X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, glCompressedTextureSubImage2D)                                   \
    X(PFNGLCOMPRESSEDTEXTURESUBIMAGE3DPROC, glCompressedTextureSubImage3D)                                   \
    X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                                               \
    X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                                                     \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                               \
    X(PFNGLCREATEQUERIESPROC, glCreateQueries)                                                               \
    X(PFNGLCREATERENDERBUFFERSPROC, glCreateRenderbuffers)                                                   \
    X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                                             \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                                 \
    X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                                             \
    X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                                                     \
    X(PFNGLCULLFACEPROC, glCullFace)                                                                         \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback)                                                 \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                               \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                     \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                               \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries)                                                               \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                                   \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                                             \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                                 \
    X(PFNGLDELETESYNCPROC, glDeleteSync)                                                                     \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                             \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                                     \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                                       \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                                       \
    X(PFNGLDEPTHRANGEFPROC, glDepthRangef)                                                                   \
    X(PFNGLDETACHSHADERPROC, glDetachShader)                                                                 \
    X(PFNGLDISABLEPROC, glDisable)                                                                           \
    X(PFNGLDISABLEVERTEXARRAYATTRIBPROC, glDisableVertexArrayAttrib)                                         \
    X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                                                     \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex)                                             \
    X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex)                           \
    X(PFNGLENABLEPROC, glEnable)                                                                             \
    X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)                                           \
    X(PFNGLENDQUERYPROC, glEndQuery)                                                                         \
    X(PFNGLFENCESYNCPROC, glFenceSync)                                                                       \
    X(PFNGLFLUSHPROC, glFlush)                                                                               \
    X(PFNGLFRONTFACEPROC, glFrontFace)                                                                       \
    X(PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC, glGetCompressedTextureSubImage)                                 \
    X(PFNGLGETERRORPROC, glGetError)                                                                         \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                                                                       \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                                   \
    X(PFNGLGETINTERNALFORMATIVPROC, glGetInternalformativ)                                                   \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                                       \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                                 \
    X(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv)                                                       \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                         \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                                   \
    X(PFNGLGETSTRINGPROC, glGetString)                                                                       \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                                                     \
    X(PFNGLGETTEXTURESUBIMAGEPROC, glGetTextureSubImage)                                                     \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                                   \
    X(PFNGLMAPNAMEDBUFFERRANGEPROC, glMapNamedBufferRange)                                                   \
    X(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData)                                                           \
    X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)                                                     \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, glNamedFramebufferDrawBuffer)                                     \
    X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers)                                   \
    X(PFNGLNAMEDFRAMEBUFFERREADBUFFERPROC, glNamedFramebufferReadBuffer)                                     \
    X(PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, glNamedFramebufferRenderbuffer)                                 \
    X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)                                           \
    X(PFNGLNAMEDFRAMEBUFFERTEXTURELAYERPROC, glNamedFramebufferTextureLayer)                                 \
    X(PFNGLNAMEDRENDERBUFFERSTORAGEMULTISAMPLEPROC, glNamedRenderbufferStorageMultisample)                   \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                                   \
    X(PFNGLPOLYGONMODEPROC, glPolygonMode)                                                                   \
    X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                                               \
    X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                                                           \
    X(PFNGLREADNPIXELSPROC, glReadnPixels)                                                                   \
    X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                                                       \
    X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv)                                                     \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                                       \
    X(PFNGLSCISSORPROC, glScissor)                                                                           \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                                 \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate)                                                   \
    X(PFNGLSTENCILMASKPROC, glStencilMask)                                                                   \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate)                                                       \
    X(PFNGLTEXTUREPARAMETERIVPROC, glTextureParameteriv)                                                     \
    X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                                                         \
    X(PFNGLTEXTURESTORAGE3DPROC, glTextureStorage3D)                                                         \
    X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)                                                       \
    X(PFNGLTEXTURESUBIMAGE3DPROC, glTextureSubImage3D)                                                       \
    X(PFNGLUNMAPNAMEDBUFFERPROC, glUnmapNamedBuffer)                                                         \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                                     \
    X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding)                                         \
    X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat)                                           \
    X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, glVertexArrayBindingDivisor)                                       \
    X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer)                                         \
    X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer)                                           \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f)                                                             \
    X(PFNGLVIEWPORTPROC, glViewport)

namespace Platform::GL
{
// The extern makes these declarations only, so any number of source files can include the header
// while the one definition stays in GLFunctions.cpp. Without it each including file would define
// its own pointers and the program would not link. The helper macro is undefined right after use
// so that it does not leak into the files that include this one.
#define TESS_GL_DECLARE(type, name) extern type name;
// For the pair PFNGLENABLEPROC and glEnable this yields "extern PFNGLENABLEPROC glEnable;". As the
// expansion happens inside the namespace, code in Platform::GL writes glEnable(...) and reaches
// the pointer, while code elsewhere has to qualify the name.
TESS_GL_FUNCTIONS(TESS_GL_DECLARE)
#undef TESS_GL_DECLARE

// Loads every entry point once a context is current; false (naming the
// missing ones) when the driver lacks some.
bool LoadFunctions(std::string& missing);
} // namespace Platform::GL
