// How the OpenGL back end applies the device's state before a draw.
#include "platform/gl/GLDevice.h"

#include <cstring>

namespace Platform::GL
{
namespace
{
// ---------------------------------------------------------------------------
// Value maps

GLenum CompareFunc(uint32 v)
{
    // D3DCMP_ALWAYS shares the default with every value outside the enum, so a zero or garbage
    // state lets all fragments through instead of raising a GL error. Both the depth and the
    // stencil functions come through here.
    switch (v)
    {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Handles one factor on its own. D3DBLEND_ONE and unknown values end in the default; the two
// "both" factors also would, which is why callers go through BlendPair.
GLenum BlendFactor(uint32 v)
{
    switch (v)
    {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// Source and destination factors; the "both" factors set the destination.
void BlendPair(uint32 src, uint32 dst, GLenum& glSrc, GLenum& glDst)
{
    // The destination argument is ignored here: one "both" value decides the two factors, so src =
    // BOTHSRCALPHA with dst = ZERO still blends with 1 - source alpha.
    if (src == D3DBLEND_BOTHSRCALPHA)
    {
        glSrc = GL_SRC_ALPHA;
        glDst = GL_ONE_MINUS_SRC_ALPHA;
        return;
    }
    if (src == D3DBLEND_BOTHINVSRCALPHA)
    {
        glSrc = GL_ONE_MINUS_SRC_ALPHA;
        glDst = GL_SRC_ALPHA;
        return;
    }
    glSrc = BlendFactor(src);
    glDst = BlendFactor(dst);
}

// The operand order is the same in both APIs: SUBTRACT is source minus destination and REVSUBTRACT
// the opposite. For GL_MIN and GL_MAX OpenGL ignores the blend factors.
GLenum BlendEquation(uint32 v)
{
    switch (v)
    {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum StencilOp(uint32 v)
{
    switch (v)
    {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    // The names cross over: GL_INCR and GL_DECR clamp at the ends of the range, so they stand for
    // the SAT operations, while the plain INCR and DECR wrap and need the _WRAP forms. With 8
    // stencil bits, 255 goes to 255 under INCRSAT and to 0 under INCR.
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLenum AddressMode(uint32 v)
{
    switch (v)
    {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

// Render and sampler states are held as uint32, so float-valued ones arrive as their bit pattern:
// 0x3F800000 is 1.0f. A numeric cast would give 1065353216.0f instead, and memcpy avoids the
// aliasing trouble of a pointer cast.
float BitsToFloat(uint32 bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Describes one attribute of the vertex array. The GL_TRUE or GL_FALSE argument decides what the
// shader reads: a byte of 255 arrives as 255.0 from UBYTE4 and as 1.0 from UBYTE4N. The offset is
// relative to the start of a vertex, since the stream's own offset is given with its buffer in
// ApplyStreams.
void SetAttribFormat(GLuint vao, GLuint location, uint32 type, GLuint offset)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        // The four float types have consecutive values, so the distance from FLOAT1 gives the
        // component count: FLOAT3 is two above it, and 2 + 1 = 3.
        glVertexArrayAttribFormat(vao, location, GLint(type - D3DDECLTYPE_FLOAT1 + 1), GL_FLOAT, GL_FALSE,
                                  offset);
        break;
    // The original's colour is four bytes in the order B, G, R, A.
    case D3DDECLTYPE_D3DCOLOR:
        // GL_BGRA takes the place of the component count and swaps red and blue on fetch. OpenGL
        // accepts it only with normalisation on.
        glVertexArrayAttribFormat(vao, location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_UBYTE4:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_UBYTE4N:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_SHORT2:
        glVertexArrayAttribFormat(vao, location, 2, GL_SHORT, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_SHORT4:
        glVertexArrayAttribFormat(vao, location, 4, GL_SHORT, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_SHORT2N:
        glVertexArrayAttribFormat(vao, location, 2, GL_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_SHORT4N:
        glVertexArrayAttribFormat(vao, location, 4, GL_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_USHORT2N:
        glVertexArrayAttribFormat(vao, location, 2, GL_UNSIGNED_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_USHORT4N:
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_SHORT, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_UDEC3:
        // OpenGL takes the packed 2_10_10_10 types only with a size of 4 (or GL_BGRA), so the
        // count is 4 although the format is named for three components. The _REV layout has x in
        // the lowest ten bits.
        glVertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_DEC3N:
        glVertexArrayAttribFormat(vao, location, 4, GL_INT_2_10_10_10_REV, GL_TRUE, offset);
        break;
    case D3DDECLTYPE_FLOAT16_2:
        glVertexArrayAttribFormat(vao, location, 2, GL_HALF_FLOAT, GL_FALSE, offset);
        break;
    case D3DDECLTYPE_FLOAT16_4:
        glVertexArrayAttribFormat(vao, location, 4, GL_HALF_FLOAT, GL_FALSE, offset);
        break;
    default:
        break;
    }
}
} // namespace

// Brings the attachments of DrawFbo in line with the bound surfaces and returns whether they can
// be drawn to. The dirty bit is cleared even when the result is incomplete, so later draws get the
// stored answer without new GL work until a target changes. It must run before ApplyRenderStates,
// which uses the DepthBits found here.
bool GGLDevice::ApplyTargets()
{
    if (!(State.Dirty & kDirtyTargets))
        return TargetsComplete;
    State.Dirty &= ~kDirtyTargets;
    GLenum buffers[kMaxRenderTargets];
    for (uint32 i = 0; i < kMaxRenderTargets; ++i)
    {
        GObject* s = Find(State.RenderTargets[i]);
        if (s != nullptr)
        {
            Attach(DrawFbo, GL_COLOR_ATTACHMENT0 + i, *s);
            buffers[i] = GL_COLOR_ATTACHMENT0 + i;
        }
        else
        {
            // An empty slot has to be detached explicitly, or the surface of an earlier draw would
            // stay attached and could spoil the completeness check. GL_NONE then drops the shader
            // output of that slot, while the other outputs keep their index.
            glNamedFramebufferTexture(DrawFbo, GL_COLOR_ATTACHMENT0 + i, 0, 0);
            buffers[i] = GL_NONE;
        }
    }
    glNamedFramebufferDrawBuffers(DrawFbo, kMaxRenderTargets, buffers);
    // Clears the depth and the stencil attachment together before anything new goes in.
    // DepthAttachment chooses the attachment point by surface, so without this a depth-only
    // surface could be paired with the stencil of the previous one.
    glNamedFramebufferTexture(DrawFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    DepthBits = 24;
    if (GObject* depth = Find(State.DepthStencil))
    {
        Attach(DrawFbo, DepthAttachment(*depth), *depth);
        // Only the depth scale matters here: two bytes per unit means 16 bits, and other formats
        // count as 24, as does having no depth surface.
        DepthBits = FormatLayout(depth->Format).BytesPerUnit == 2 ? 16 : 24;
    }
    TargetsComplete =
        glCheckNamedFramebufferStatus(DrawFbo, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!TargetsComplete)
        SetError("the render targets and depth surface do not go together (sizes, formats or samples)");
    State.Dirty |= kDirtyRaster; // the depth bias scale follows the depth format
    return TargetsComplete;
}

// Compiles one stage and returns its name, which the caller then owns. On failure the shader is
// deleted, the result is 0 and error holds the driver's log prefixed with the stage.
GLuint GGLDevice::CompileStage(GLenum type, const std::string& source, std::string& error)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // The log length includes the terminator and is 0 when there is no log, so the buffer has
        // at least one byte. Appending log.c_str() below stops at the terminator and keeps stray
        // zero bytes out of the message.
        std::string log(size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "pixel") + " stage: " + log.c_str();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Finds or links the program for the current shaders and makes it current. Whether alpha test is
// on belongs to the key because it changes the pixel source. The last key is compared first, so a
// run of draws with the same shaders skips the map lookup.
GGLProgram* GGLDevice::ApplyProgram()
{
    const GGLProgramKey key{State.VertexShader, State.PixelShader, State.RenderStates[D3DRS_ALPHATESTENABLE] != 0};
    if (LastProgram == nullptr || !(key == LastProgramKey))
    {
        auto it = Programs.find(key);
        // A failed link is stored too, with Program 0 and its error text. The pair is therefore
        // not compiled again on each draw, but each draw still reports the error and gets null.
        if (it == Programs.end())
            it = Programs.emplace(key, Link(key)).first;
        LastProgram = &it->second;
        LastProgramKey = key;
    }
    GGLProgram& p = *LastProgram;
    if (p.Program == 0)
    {
        SetError(p.Error);
        return nullptr;
    }
    if (p.Program != CurrentProgram)
    {
        glUseProgram(p.Program);
        CurrentProgram = p.Program;
        // Stays set until ApplyUniforms has written the constants, because the new program may use
        // blocks that were not written for the one before.
        ProgramChanged = true;
    }
    return &p;
}

// Builds the program of one key, with the built-in stages standing in for shaders that are not
// found. Each failure path returns with Program still 0 and Error filled in, which is how
// ApplyProgram recognises it.
GGLProgram GGLDevice::Link(const GGLProgramKey& key)
{
    const GShaderHandle vs = key.Vertex, ps = key.Pixel;
    GGLProgram p;
    GObject* vo = Find(vs, GObjectKind::VertexShader);
    GObject* po = Find(ps, GObjectKind::PixelShader);
    const GGLShaderText& vt = vo != nullptr ? Of(*vo)->Text : BuiltinVertexShader();
    const GGLShaderText& pt = po != nullptr ? Of(*po)->Text : BuiltinPixelShader();
    // A reference, so that the compiled name lands in the shader object or in BuiltinVertex and is
    // reused by later pairs. This works because the vertex source depends on the vertex shader
    // alone.
    GLuint& vertexStage = vo != nullptr ? Of(*vo)->Compiled : BuiltinVertex;
    if (vertexStage == 0)
        vertexStage = CompileStage(GL_VERTEX_SHADER, AssembleVertexSource(vt), p.Error);
    if (vertexStage == 0)
        return p;
    // The pixel source is assembled against the outputs of this vertex shader and the alpha test
    // switch, so its stage fits just this key and is deleted after linking.
    GLuint pixelStage = CompileStage(GL_FRAGMENT_SHADER, AssemblePixelSource(pt, vt, key.AlphaTested), p.Error);
    if (pixelStage == 0)
        return p;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexStage);
    glAttachShader(program, pixelStage);
    glLinkProgram(program);
    // A linked program no longer needs its stages. Detaching lets the pixel stage be freed at
    // once, since OpenGL defers the deletion of an attached shader, and leaves the vertex stage
    // free for other programs.
    glDetachShader(program, vertexStage);
    glDetachShader(program, pixelStage);
    glDeleteShader(pixelStage);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, length, nullptr, log.data());
        p.Error = std::string("program link: ") + log.c_str();
        glDeleteProgram(program);
        return p;
    }
    p.Program = program;
    p.VertexBytes = vt.ConstantBytes;
    p.PixelBytes = pt.ConstantBytes;
    return p;
}

// Sends the state groups whose dirty bits are set. A group is sent as a whole, so a change to one
// of its states repeats the others, and a new state must be marked with the group that reads it
// here.
void GGLDevice::ApplyRenderStates()
{
    const uint32* rs = State.RenderStates;
    if (State.Dirty & kDirtyBlend)
    {
        if (rs[D3DRS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        GLenum src, dst, srcAlpha, dstAlpha;
        BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], src, dst);
        GLenum op = BlendEquation(rs[D3DRS_BLENDOP]), opAlpha = op;
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
        {
            // Alpha has its own factors and operation only while the separate switch is on.
            // Otherwise it follows the colour settings, and the alpha states are left unread
            // whatever they hold.
            BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], srcAlpha, dstAlpha);
            opAlpha = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
        }
        else
        {
            srcAlpha = src;
            dstAlpha = dst;
        }
        glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
        glBlendEquationSeparate(op, opAlpha);
        float factor[4];
        ColorFloats(rs[D3DRS_BLENDFACTOR], factor);
        glBlendColor(factor[0], factor[1], factor[2], factor[3]);
        const uint32 masks[kMaxRenderTargets] = {rs[D3DRS_COLORWRITEENABLE], rs[D3DRS_COLORWRITEENABLE1],
                                                 rs[D3DRS_COLORWRITEENABLE2],
                                                 rs[D3DRS_COLORWRITEENABLE3]};
        // One mask per target, with bits 1, 2, 4 and 8 for red, green, blue and alpha: a mask of 7
        // writes the colour and keeps the alpha already in the target.
        for (GLuint i = 0; i < kMaxRenderTargets; ++i)
            glColorMaski(i, (masks[i] & 1) != 0, (masks[i] & 2) != 0, (masks[i] & 4) != 0,
                         (masks[i] & 8) != 0);
    }
    if (State.Dirty & kDirtyDepthStencil)
    {
        if (rs[D3DRS_ZENABLE])
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
        if (rs[D3DRS_STENCILENABLE])
            glEnable(GL_STENCIL_TEST);
        else
            glDisable(GL_STENCIL_TEST);
        // OpenGL's front faces are the clockwise ones (the regular
        // stencil state); the others take the CCW state when two-sided.
        bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF]),
                              rs[D3DRS_STENCILMASK]);
        glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                            StencilOp(rs[D3DRS_STENCILPASS]));
        // Without two-sided mode the back faces must repeat the front state, as OpenGL keeps the
        // two apart and would go on using old back values. The reference and the masks are shared
        // by both sides in either mode.
        glStencilFuncSeparate(GL_BACK,
                              CompareFunc(rs[twoSided ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC]),
                              GLint(rs[D3DRS_STENCILREF]), rs[D3DRS_STENCILMASK]);
        glStencilOpSeparate(GL_BACK, StencilOp(rs[twoSided ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL]),
                            StencilOp(rs[twoSided ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL]),
                            StencilOp(rs[twoSided ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS]));
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (State.Dirty & kDirtyRaster)
    {
        // The mode names the winding to be removed. Clockwise faces are the front ones here, so CW
        // culls GL_FRONT and CCW culls GL_BACK.
        switch (rs[D3DRS_CULLMODE])
        {
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case D3DCULL_CCW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
        }
        GLenum fill = rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                      : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                : GL_FILL;
        glPolygonMode(GL_FRONT_AND_BACK, fill);
        float bias = BitsToFloat(rs[D3DRS_DEPTHBIAS]), slope = BitsToFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f)
        {
            // The original adds the bias in depth units; OpenGL counts
            // in steps of the depth buffer.
            glEnable(GL_POLYGON_OFFSET_FILL);
            // OpenGL has a separate offset switch for each polygon mode. All three are set so that
            // the bias also holds when the fill mode above is wireframe or point.
            glEnable(GL_POLYGON_OFFSET_LINE);
            glEnable(GL_POLYGON_OFFSET_POINT);
            // A bias of 0.0001 becomes about 6.6 steps with 16 depth bits (times 65536) and about
            // 1678 with 24 (times 16777216). The slope factor needs no scaling.
            glPolygonOffset(slope, bias * float(1u << DepthBits));
        }
        else
        {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
            glDisable(GL_POLYGON_OFFSET_POINT);
        }
        if (rs[D3DRS_MULTISAMPLEANTIALIAS])
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
        // Plane 0 is the one the shaders write (gl_ClipDistance[0]).
        if ((rs[D3DRS_CLIPPLANEENABLE] & 1) != 0)
            glEnable(GL_CLIP_DISTANCE0);
        else
            glDisable(GL_CLIP_DISTANCE0);
    }
    if (State.Dirty & kDirtyViewport)
    {
        const GDeviceViewport& v = State.Viewport;
        glViewport(GLint(v.X), GLint(v.Y), GLsizei(v.Width), GLsizei(v.Height));
        glDepthRangef(v.MinZ, v.MaxZ);
    }
    if (State.Dirty & kDirtyScissor)
    {
        if (rs[D3DRS_SCISSORTESTENABLE])
        {
            const GDeviceRect& r = State.Scissor;
            // The size is taken from the clamped corner, so the right and bottom edges stay in
            // place: Left -10 and Right 50 give x = 0 and width 50. An inverted rectangle becomes
            // empty, because glScissor rejects negative sizes.
            int32 left = std::max(r.Left, 0), top = std::max(r.Top, 0);
            glEnable(GL_SCISSOR_TEST);
            glScissor(left, top, std::max(r.Right - left, 0), std::max(r.Bottom - top, 0));
        }
        else
            glDisable(GL_SCISSOR_TEST);
    }
    State.Dirty &= ~(kDirtyBlend | kDirtyDepthStencil | kDirtyRaster | kDirtyViewport | kDirtyScissor);
}

// Updates only the slots whose bit is set in DirtyTextures and DirtySamplers. The group bits in
// State.Dirty guard the two loops, so a slot bit set without its group bit would wait until the
// group is marked.
void GGLDevice::ApplyTextures()
{
    if (State.Dirty & kDirtyTextures)
    {
        for (uint32 slot = 0; slot < kSamplerSlots; ++slot)
        {
            if (!(State.DirtyTextures & (1u << slot)))
                continue;
            // An empty slot, or an object without a back-end part, binds 0, which removes whatever
            // texture the unit had before.
            GLuint name = 0;
            if (GObject* t = Find(State.Textures[slot]))
                if (GGLObject* b = Of(*t); b != nullptr)
                    name = b->Texture;
            glBindTextureUnit(slot, name);
        }
        State.DirtyTextures = 0;
    }
    if (State.Dirty & kDirtySamplers)
    {
        const GGLInfo& info = Probe();
        for (uint32 slot = 0; slot < kSamplerSlots; ++slot)
        {
            if (!(State.DirtySamplers & (1u << slot)))
                continue;
            const uint32* s = State.SamplerStates[slot];
            GLuint sampler = Samplers[slot];
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(AddressMode(s[D3DSAMP_ADDRESSU])));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(AddressMode(s[D3DSAMP_ADDRESSV])));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(AddressMode(s[D3DSAMP_ADDRESSW])));
            float border[4];
            ColorFloats(s[D3DSAMP_BORDERCOLOR], border);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
            bool magPoint = s[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || s[D3DSAMP_MAGFILTER] == D3DTEXF_NONE;
            bool minPoint = s[D3DSAMP_MINFILTER] == D3DTEXF_POINT || s[D3DSAMP_MINFILTER] == D3DTEXF_NONE;
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magPoint ? GL_NEAREST : GL_LINEAR);
            GLenum min;
            // OpenGL folds the mip filter into the minification filter. With mip filter NONE the
            // plain GL_NEAREST or GL_LINEAR is used, which samples the base level alone; a texture
            // without further levels then needs none.
            switch (s[D3DSAMP_MIPFILTER])
            {
            case D3DTEXF_NONE:
                min = minPoint ? GL_NEAREST : GL_LINEAR;
                break;
            case D3DTEXF_POINT:
                min = minPoint ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
                break;
            default:
                min = minPoint ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
                break;
            }
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(min));
            if (info.Anisotropy)
            {
                bool aniso = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC ||
                             s[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
                // Anisotropy applies when either filter asks for it, limited to what the driver
                // offers: a request for 16 with a maximum of 8 gives 8. A request of 0 becomes 1,
                // since OpenGL rejects values below 1, and 1 turns the effect off.
                float level =
                    aniso ? std::clamp(float(s[D3DSAMP_MAXANISOTROPY]), 1.0f, info.MaxAnisotropy) : 1.0f;
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, level);
            }
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsToFloat(s[D3DSAMP_MIPMAPLODBIAS]));
            // The state is the index of the most detailed level allowed, which is a lower bound on
            // the level of detail: 2 keeps mipmapped sampling away from levels 0 and 1.
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
        }
        State.DirtySamplers = 0;
    }
    State.Dirty &= ~(kDirtyTextures | kDirtySamplers);
}

// Collects the state that the assembled shaders apply themselves. It changes nothing in the
// device; ApplyUniforms decides whether the result is uploaded. Any new state read here has to be
// covered by kFixedInputs there, or its changes will not reach the shaders.
GGLFixedBlock GGLDevice::MakeFixedBlock() const
{
    const uint32* rs = State.RenderStates;
    const GDeviceViewport& v = State.Viewport;
    GGLFixedBlock f;
    // An empty viewport counts as one pixel, so the divisions for the pixel offset stay finite.
    float w = float(std::max(v.Width, 1u)), h = float(std::max(v.Height, 1u));
    f.ViewportRect[0] = float(v.X);
    f.ViewportRect[1] = float(v.Y);
    f.ViewportRect[2] = w;
    f.ViewportRect[3] = h;
    f.DepthRange[0] = v.MinZ;
    f.DepthRange[1] = v.MaxZ;
    // Half a pixel right and down (down is -y in clip space).
    f.PixelOffset[0] = 1.0f / w;
    // Clip space is 2 units across, so a pixel of an 800 x 600 viewport is 2/800 wide and half of
    // it is 1/800 = 0.00125. Vertically, half a pixel is 1/600.
    f.PixelOffset[1] = -1.0f / h;
    ColorFloats(rs[D3DRS_FOGCOLOR], f.FogColor);
    uint32 func = rs[D3DRS_ALPHAFUNC];
    // 0 is reserved for "no test", so an enabled test with an invalid function becomes ALWAYS, not
    // 0. Only the low byte of the reference counts: 0x180 is read as 128.
    f.State[0] = rs[D3DRS_ALPHATESTENABLE]
                     ? int32(func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS ? func : D3DCMP_ALWAYS)
                     : 0;
    f.State[1] = int32(rs[D3DRS_ALPHAREF] & 0xFF);
    f.State[2] = rs[D3DRS_FOGENABLE] ? 1 : 0;
    int32 flags = 0;
    // The flags steer the built-in stages, so each is set only while the matching shader handle is
    // 0.
    if (State.VertexShader == 0)
        for (const GVertexElement& e : State.Elements)
            if (e.Usage == D3DDECLUSAGE_POSITIONT)
                flags |= kFixedPretransformed;
    if (State.PixelShader == 0 && State.StageStates[0][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        if (GObject* t = Find(State.Textures[0]); t != nullptr && t->Kind == GObjectKind::Texture)
            flags |= kFixedTexture0;
    f.State[3] = flags;
    // A disabled plane gives every vertex the distance 0: Mesa's software
    // rasteriser clips against the distance the shader writes even with
    // GL_CLIP_DISTANCE0 off, so a plane left over from a water buffer pass
    // would cut the next pass's geometry.
    if ((rs[D3DRS_CLIPPLANEENABLE] & 1) != 0)
        for (int i = 0; i < 4; ++i)
            f.ClipPlane0[i] = State.ClipPlanes[0][i];
    return f;
}

// Uploads the fixed block and the constants the program needs, and returns false when the ring
// cannot take them. The dirty argument must be the bits as they were before ApplyRenderStates and
// ApplyLayout ran: those clear the raster, viewport and layout bits in State.Dirty, and the fixed
// block would miss such changes.
bool GGLDevice::ApplyUniforms(const GGLProgram& p, uint32 dirty)
{
    // What MakeFixedBlock reads: render states of the fixed group, stage
    // 0's texture and colour operation (all marked fixed), the clip plane
    // switch (raster), the viewport, the shaders, the layout.
    constexpr uint32 kFixedInputs = kDirtyFixed | kDirtyRaster | kDirtyViewport | kDirtyShaders | kDirtyLayout;
    if (!FixedValid || (dirty & kFixedInputs) != 0)
    {
        const GGLFixedBlock fixed = MakeFixedBlock();
        // A bytewise comparison works because the block is all 4-byte values without padding, and
        // its unused elements are zero from their initialisers. A state that was changed and set
        // back costs no upload.
        if (!FixedValid || std::memcmp(&fixed, &LastFixed, sizeof(fixed)) != 0)
        {
            LastFixed = fixed;
            FixedUnwritten = true;
        }
        FixedValid = true;
    }
    bool fixedChanged = FixedUnwritten;
    // Constants are written for a new program, for changed values, or when the bound range is
    // shorter than the block the program reads.
    bool vsNeeded = p.VertexBytes > 0 && (ProgramChanged || (State.Dirty & kDirtyVSConstants) ||
                                          BoundVertexBytes < p.VertexBytes);
    bool psNeeded = p.PixelBytes > 0 && (ProgramChanged || (State.Dirty & kDirtyPSConstants) ||
                                         BoundPixelBytes < p.PixelBytes);
    // A ring that fills up gets new storage, and every range bound
    // from the old one must be written again.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        uint32 generation = UniformRing.Generation;
        if (generation != BoundGeneration)
        {
            fixedChanged = true;
            vsNeeded = p.VertexBytes > 0;
            psNeeded = p.PixelBytes > 0;
        }
        if (fixedChanged && !WriteUniform(kFixedBinding, &LastFixed, sizeof(LastFixed)))
            return false;
        if (vsNeeded && !WriteUniform(kVertexConstantBinding, State.VSConstants, p.VertexBytes))
            return false;
        if (psNeeded && !WriteUniform(kPixelConstantBinding, State.PSConstants, p.PixelBytes))
            return false;
        // A write may have replaced the storage partway. If the fixed block goes into generation 4
        // and the vertex constants then cause generation 5, the fixed block is still bound to the
        // old storage, so the second pass writes everything into the new one.
        if (UniformRing.Generation == generation)
            break;
        BoundGeneration = ~0u; // forces everything again
    }
    BoundGeneration = UniformRing.Generation;
    // Reached only after every write has succeeded. An earlier return leaves FixedUnwritten,
    // ProgramChanged and the dirty bits set, so the next call tries again.
    FixedUnwritten = false;
    if (vsNeeded)
        BoundVertexBytes = p.VertexBytes;
    if (psNeeded)
        BoundPixelBytes = p.PixelBytes;
    ProgramChanged = false;
    // The constant bits are cleared even if this program has no such block. Nothing is lost,
    // because a switch to a program that has one sets ProgramChanged and writes the current
    // values.
    State.Dirty &= ~(kDirtyVSConstants | kDirtyPSConstants | kDirtyShaders | kDirtyFixed);
    return true;
}

// Copies the data into the ring and binds just that range. OpenGL requires the offset to be a
// multiple of the uniform alignment. The buffer name must be read after Write, which may have
// given the ring new storage.
bool GGLDevice::WriteUniform(GLuint binding, const void* data, uint32 size)
{
    int64 offset = UniformRing.Write(data, size, UniformAlignment);
    if (offset < 0)
        return false;
    glBindBufferRange(GL_UNIFORM_BUFFER, binding, UniformRing.Name, GLintptr(offset), GLsizeiptr(size));
    return true;
}

void GGLDevice::ApplyLayout()
{
    if (!(State.Dirty & kDirtyLayout))
        return;
    State.Dirty &= ~kDirtyLayout;
    // Compares the contents, so setting an equal layout again costs no GL calls. The test for
    // empty keeps memcmp away from the null pointer that an empty vector may return.
    if (LayoutApplied && AppliedElements.size() == State.Elements.size() &&
        (State.Elements.empty() || std::memcmp(AppliedElements.data(), State.Elements.data(),
                                               State.Elements.size() * sizeof(GVertexElement)) == 0))
        return;
    AppliedElements = State.Elements;
    LayoutApplied = true;
    bool used[16] = {};
    for (const GVertexElement& e : State.Elements)
    {
        int location = VertexInputLocation(e.Usage, e.UsageIndex);
        // Elements without a shader location are left out, and when two elements map to the same
        // location the first one wins.
        if (location < 0 || location >= 16 || used[location])
            continue;
        used[location] = true;
        SetAttribFormat(Vao, GLuint(location), e.Type, e.Offset);
        // The binding index is the stream number, the same index under which ApplyStreams attaches
        // buffers and divisors. Formats and buffers can therefore change independently.
        glVertexArrayAttribBinding(Vao, GLuint(location), e.Stream);
        glEnableVertexArrayAttrib(Vao, GLuint(location));
    }
    // Locations left from an earlier layout must be switched off, or the draw would go on fetching
    // them from whatever buffer their stream has now.
    for (GLuint location = 0; location < 16; ++location)
        if (!used[location])
            glDisableVertexArrayAttrib(Vao, location);
}

// Skips the GL call when the divisor is already in place. Divisors mirrors the vertex array, so
// changes have to go through here.
void GGLDevice::SetDivisor(uint32 stream, uint32 divisor)
{
    if (Divisors[stream] != divisor)
    {
        glVertexArrayBindingDivisor(Vao, stream, divisor);
        Divisors[stream] = divisor;
    }
}

void GGLDevice::ApplyStreams(bool instanced)
{
    // The streams set since the last draw, or every one when the vertex
    // array may hold something else or the divisors follow another kind of
    // draw.
    uint32 streams = (State.Dirty & kDirtyStreams) ? State.DirtyStreamSources : 0u;
    if (!StreamsApplied || instanced != AppliedInstanced)
        streams = 0xFFFFFFFFu;
    // The shift ends the loop after the highest marked stream: with streams 0 and 2 marked (binary
    // 101), stream 1 is skipped and the loop stops at 3.
    for (uint32 s = 0; s < kMaxVertexStreams && (streams >> s) != 0; ++s)
    {
        if ((streams & (1u << s)) == 0)
            continue;
        const GStreamSource& stream = State.Streams[s];
        GStreamSource& applied = AppliedStreams[s];
        // Frequency is not compared here because it does not affect the buffer binding; SetDivisor
        // below has its own check for it.
        if (!StreamsApplied || applied.Buffer != stream.Buffer || applied.Offset != stream.Offset ||
            applied.Stride != stream.Stride)
        {
            GObject* buffer = Find(stream.Buffer);
            glVertexArrayVertexBuffer(Vao, s, buffer != nullptr ? Of(*buffer)->Buffer : 0,
                                      GLintptr(stream.Offset), GLsizei(stream.Stride));
            applied = stream;
        }
        const uint32 f = stream.Frequency;
        // The mask strips the two flag bits from the count. 0x80000001 gives divisor 1 and
        // 0x80000003 gives 3, while a count of 0 is raised to 1, since divisor 0 would advance the
        // stream per vertex. Streams without the instance flag, and all streams of a plain draw,
        // get 0.
        SetDivisor(s, instanced && (f & D3DSTREAMSOURCE_INSTANCEDATA) ? std::max(1u, f & 0x3FFFFFFFu) : 0);
    }
    State.DirtyStreamSources = 0;
    AppliedInstanced = instanced;
    // The index buffer is part of the vertex array's state, so it is set again whenever that state
    // is not known to be ours, even if the handle is the same.
    if (!StreamsApplied || AppliedIndices != State.Indices)
    {
        GObject* indices = Find(State.Indices);
        glVertexArrayElementBuffer(Vao, indices != nullptr ? Of(*indices)->Buffer : 0);
        AppliedIndices = State.Indices;
    }
    // Set only now, because the stream loop and the index check above both read the old value to
    // decide whether everything must be applied.
    StreamsApplied = true;
    State.Dirty &= ~(kDirtyStreams | kDirtyIndices);
}
} // namespace Platform::GL
