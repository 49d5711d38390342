/*
 * Holds a camera and a pixel rectangle on a render target, and turns them into matrices, picking
 * rays, planes, shader constants and device calls. The camera, projection and rectangle setters
 * store their inputs and then rebuild a shared set of derived matrices, which the query methods
 * read without checking that they are current. Matrices follow the row-vector convention, with
 * translation in the last row, so products read left to right from world to view to clip to
 * pixels. Changing the rectangle here does not touch the device; that takes a separate call, which
 * works only once the viewport has been activated. The clears go straight to the device of the
 * target and do nothing when there is no target.
 */
#include "engine/render/Viewport.h"

#include <cmath>
#include <cstring>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Shader.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kViewportSource = "3d/Viewport";
// Incremented before use, so the first viewport gets serial 1.
uint32 NextSerial = 0;

GMatrix3 Identity3()
{
    GMatrix3 m;
    m.SetIdentity();
    return m;
}

// Takes the three rotation rows; the last three of the twelve floats are the translation, left at
// zero.
GMatrix3 Rows(float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1, float c2)
{
    GMatrix3 m;
    const float values[12] = {a0, a1, a2, b0, b1, b2, c0, c1, c2, 0.0f, 0.0f, 0.0f};
    std::memcpy(m.m, values, sizeof values);
    return m;
}

GMatrix4 Zero4()
{
    GMatrix4 m;
    std::memset(m.m, 0, sizeof m.m);
    return m;
}

// Register n of the block = column n of the matrix.
void WriteColumns(const GMatrix4& m, GRenderBlock& block, int first)
{
    // A shader gets each output component as a dot product of the row vector with one column,
    // hence the transpose while copying.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            block.VSConstants[first + column][row] = m.m[row][column];
}

Platform::GDevice* DeviceOf(GRenderTarget* target)
{
    return target != nullptr ? target->GetEngine().GetDevice() : nullptr;
}
} // namespace

GViewport::GViewport(GRenderTarget* target, int x, int y, int width, int height)
    : Serial(++NextSerial), Target(target), X(x), Y(y), Width(width), Height(height)
{
    View.SetIdentity();
    Projection.SetIdentity();
    ViewInverse.SetIdentity();
    ViewProjection.SetIdentity();
    ViewProjectionScreen.SetIdentity();
    ScreenToWorld.SetIdentity();
}

// Maps clip space to target pixels, flipping y because pixel rows grow downwards. For a rectangle
// at 0,0 of 800x600, clip (-1, 1) becomes (0, 0) and (1, -1) becomes (800, 600). The offsets sit
// in the translation row and so scale with w, which lets the matrix be applied before the divide.
GMatrix4 GViewport::ScreenMatrix() const
{
    GMatrix4 screen = Zero4();
    screen.m[0][0] = float(Width) / 2.0f;
    screen.m[1][1] = -float(Height) / 2.0f;
    screen.m[2][2] = 1.0f;
    screen.m[3][0] = float(X) + float(Width) / 2.0f;
    screen.m[3][1] = float(Y) + float(Height) / 2.0f;
    screen.m[3][3] = 1.0f;
    return screen;
}

// Must run after any change to View, Projection or the rectangle. The order inside matters:
// ViewProjection feeds ViewProjectionScreen, and ViewInverse feeds ScreenToWorld. The first
// argument of each multiply receives the result.
void GViewport::UpdateDerived()
{
    const GMatrix4 screen = ScreenMatrix();
    View.MultiplyByMatrix4(ViewProjection, Projection);
    ViewProjection.Multiply(ViewProjectionScreen, screen);
    // Pixels covered by one world unit at w = 1: a horizontal scale of 1 and a width of 800 give
    // 400.
    PixelsPerUnit = Projection.m[0][0] * float(Width) / 2.0f;
    View.Inverse(ViewInverse);
    GMatrix4 projectionScreen, inverse;
    Projection.Multiply(projectionScreen, screen);
    projectionScreen.Inverse(inverse);
    inverse.MultiplyByMatrix3(ScreenToWorld, ViewInverse);
}

GViewport::~GViewport() = default;

// Updates only the stored rectangle and matrices; the device keeps its old rectangle until
// SetViewportRect. Height must not be zero under a perspective projection. With a horizontal scale
// of 1, 800x600 gives a vertical scale of 1.333.
void GViewport::SetRect(int x, int y, int width, int height)
{
    X = x;
    Y = y;
    Width = width;
    Height = height;
    // The field of view is the horizontal one: the vertical scale follows
    // the aspect. Orthographic projections keep theirs.
    if (Fov != 0.0f)
        Projection.m[1][1] = Projection.m[0][0] / float(Height) * float(Width);
    UpdateDerived();
}

void GViewport::GetRect(int& x, int& y, int& width, int& height)
{
    x = X;
    y = Y;
    width = Width;
    height = Height;
}

// Replaces the matrix only. Position and the angles keep their values from the last SetCamera, and
// picking and ground corners still start from that Position.
void GViewport::SetViewMatrix(const GMatrix3& view)
{
    View = view;
    UpdateDerived();
}

// Stores the position with the shake offset already added, so GetCamera and GetPosition return the
// shaken one. A later change to the offset shows only after the next SetCamera.
void GViewport::SetCamera(const GVector3& position, float yaw, float pitch, float roll)
{
    Yaw = yaw;
    Pitch = pitch;
    Roll = roll;
    Position = position + ShakeOffset;

    // View = T(-p) x RY(-yaw) x RX(-pitch) x RZ(-roll).
    GMatrix3 view = Identity3();
    // The translation comes first so that the rotations turn the world about the camera. A yaw of
    // a quarter turn gives cy = 0 and sy = -1, which sends world +x to view +z: the camera then
    // looks along +x.
    view.SetTranslation(-Position);
    const float cy = GMath::Cos(-yaw), sy = GMath::Sin(-yaw);
    const float cp = GMath::Cos(-pitch), sp = GMath::Sin(-pitch);
    const float cr = GMath::Cos(-roll), sr = GMath::Sin(-roll);
    view.MultiplyInPlace(Rows(cy, 0.0f, -sy, 0.0f, 1.0f, 0.0f, sy, 0.0f, cy));
    view.MultiplyInPlace(Rows(1.0f, 0.0f, 0.0f, 0.0f, cp, sp, 0.0f, -sp, cp));
    view.MultiplyInPlace(Rows(cr, sr, 0.0f, -sr, cr, 0.0f, 0.0f, 0.0f, 1.0f));
    View = view;
    UpdateDerived();
}

void GViewport::GetCamera(GVector3& position, float& yaw, float& pitch, float& roll)
{
    position = Position;
    yaw = Yaw;
    pitch = Pitch;
    roll = Roll;
}

GVector3 GViewport::GetPosition()
{
    return Position;
}

void GViewport::GetAngles(float& yaw, float& pitch)
{
    yaw = Yaw;
    pitch = Pitch;
}

void GViewport::ClearShakeOffset()
{
    ShakeOffset = GVector3(0.0f, 0.0f, 0.0f);
}

void GViewport::ScaleShakeOffset(float factor)
{
    ShakeOffset = GVector3(ShakeOffset.x * factor, ShakeOffset.y * factor, ShakeOffset.z * factor);
}

void GViewport::AddShakeOffset(const GVector3& offset)
{
    ShakeOffset = ShakeOffset + offset;
}

// Needs a non-zero fov, a non-zero height and different planes. View depth goes into w, and q
// spreads depth from 0 at the near plane to 1 at the far one. With planes 1 and 101, q is 1.01:
// depth 1 gives 0, and depth 101 gives 1.01 * 100 / 101 = 1.
void GViewport::SetProjection(float fov, float nearPlane, float farPlane)
{
    Fov = fov;
    NearPlane = nearPlane;
    FarPlane = farPlane;
    const float q = farPlane / (farPlane - nearPlane);
    Projection = Zero4();
    Projection.m[0][0] = 1.0f / GMath::Tan(fov / 2.0f);
    Projection.m[1][1] = Projection.m[0][0] * float(Width) / float(Height);
    Projection.m[2][2] = q;
    Projection.m[2][3] = 1.0f;
    Projection.m[3][2] = -q * nearPlane;
    UpdateDerived();
}

void GViewport::GetProjectionParams(float& fov, float& nearPlane, float& farPlane)
{
    fov = Fov;
    nearPlane = NearPlane;
    farPlane = FarPlane;
}

void GViewport::SetOrthoProjectionEx(float scaleX, float scaleY, float offsetX, float offsetY, float nearPlane,
                                     float farPlane)
{
    // Zero marks the projection as orthographic: SetRect then keeps the vertical scale and
    // GetPickRay returns parallel rays.
    Fov = 0.0f;
    NearPlane = nearPlane;
    FarPlane = farPlane;
    Projection = Zero4();
    Projection.m[0][0] = scaleX;
    Projection.m[1][1] = scaleY;
    // Depth is linear here and w stays 1: with planes 0 and 100, a view depth of 50 gives 0.5.
    Projection.m[2][2] = 1.0f / (farPlane - nearPlane);
    Projection.m[3][0] = offsetX;
    Projection.m[3][1] = offsetY;
    Projection.m[3][2] = -nearPlane / (farPlane - nearPlane);
    Projection.m[3][3] = 1.0f;
    UpdateDerived();
}

void GViewport::SetOrthoProjection(float scaleX, float scaleY, float nearPlane, float farPlane)
{
    SetOrthoProjectionEx(scaleX, scaleY, 0.0f, 0.0f, nearPlane, farPlane);
}

// Leaves Fov, NearPlane and FarPlane as they were, so code that reads those still sees the values
// of the last projection setter that took them.
void GViewport::SetProjectionMatrix(const GMatrix4& projection)
{
    Projection = projection;
    UpdateDerived();
}

// Goes through the setters, so the projection is rebuilt for this viewport's own aspect and its
// own shake offset is added to the copied position.
void GViewport::CopyCamera(const GViewport& other)
{
    SetCamera(other.Position, other.Yaw, other.Pitch, other.Roll);
    SetProjection(other.Fov, other.NearPlane, other.FarPlane);
}

void GViewport::CopyCameraWithAspect(const GViewport& other)
{
    CopyCamera(other);
    // Takes the aspect of the source instead: a source of 800x400 with a horizontal scale of 1
    // gives 2, whatever the size of this viewport. A later SetRect under a perspective projection
    // returns to its own aspect.
    Projection.m[1][1] = Projection.m[0][0] * float(other.Width) / float(other.Height);
    UpdateDerived();
}

// Unprojects a pixel at depth 0. Dropping w is exact only where it comes out as 1, as in an
// orthographic projection or with the near plane at 1.
GVector3 GViewport::ScreenToWorldPoint(float x, float y) const
{
    const GVector4 q = ScreenToWorld.Transform(GVector4(x, y, 0.0f, 1.0f));
    return GVector3(q.x, q.y, q.z);
}

GRay GViewport::GetPickRay(int x, int y)
{
    // An orthographic view (the overview camera) looks along its own axis
    // from every pixel: the ray starts on the near plane under the pixel.
    // A ray from the eye through that point would leave the view sideways.
    if (Fov == 0.0f)
        return GRay(ScreenToWorldPoint(float(x), float(y)), ViewInverse.GetZAxis().GetNormalized());
    // With the near plane at distance 1 the point is the one of the near
    // plane under the pixel; it is not divided by w.
    GVector3 direction = ScreenToWorldPoint(float(x), float(y)) - Position;
    const float lengthSquared = direction.LengthSquared();
    // Below a length of about 1e-18 the ray gets a zero direction instead of a division by almost
    // nothing.
    if (lengthSquared > 1e-36f)
        direction = direction * (1.0f / std::sqrt(lengthSquared));
    else
        direction = GVector3(0.0f, 0.0f, 0.0f);
    return GRay(Position, direction);
}

GMatrix4 GViewport::GetRectPlanes(int x1, int y1, int x2, int y2)
{
    // Sorting lets the rectangle be dragged in any direction: corners (50, 80) and (10, 20) give
    // xa = 50, xb = 10, ya = 20 and yb = 80. It needs some width and height, since coinciding
    // corners define no plane.
    const float xa = float(x1 > x2 ? x1 : x2), xb = float(x1 < x2 ? x1 : x2);
    const float ya = float(y1 < y2 ? y1 : y2), yb = float(y1 > y2 ? y1 : y2);
    const GVector3 q[4] = {ScreenToWorldPoint(xa, ya), ScreenToWorldPoint(xa, yb), ScreenToWorldPoint(xb, yb),
                           ScreenToWorldPoint(xb, ya)};
    GPlane planes[4];
    // Each plane passes through the eye and one side of the rectangle, in the order left, bottom,
    // right, top. Going round the corners one way keeps all normals facing alike.
    planes[0].FromPoints(Position, q[3], q[2]);
    planes[1].FromPoints(Position, q[2], q[1]);
    planes[2].FromPoints(Position, q[1], q[0]);
    planes[3].FromPoints(Position, q[0], q[3]);
    GMatrix4 result;
    for (int i = 0; i < 4; ++i)
    {
        result.m[i][0] = planes[i].a;
        result.m[i][1] = planes[i].b;
        result.m[i][2] = planes[i].c;
        result.m[i][3] = planes[i].d;
    }
    return result;
}

// Follows the four corner rays of a perspective view to the horizontal plane y = height. From a
// Position.y of 10 to height 0, a ray with d.y = -0.5 is stretched by 20. A level ray has no
// crossing, and one heading away from the plane gives a negative factor, so a point behind the
// camera.
void GViewport::GetGroundCorners(float height, GVector3 corners[4])
{
    const float x = 1.0f / Projection.m[0][0], y = 1.0f / Projection.m[1][1];
    // Top-left, top-right, bottom-right, bottom-left.
    const GVector3 directions[4] = {GVector3(-x, y, 1.0f), GVector3(x, y, 1.0f), GVector3(x, -y, 1.0f),
                                    GVector3(-x, -y, 1.0f)};
    for (int i = 0; i < 4; ++i)
    {
        const GVector3 d = ViewInverse.TransformVector(directions[i]);
        corners[i] = Position + d * ((height - Position.y) / d.y);
    }
}

void GViewport::ProjectToScreen(const GVector3& point, float& x, float& y, float& scale)
{
    const GVector4 p = ViewProjectionScreen.TransformPoint(point);
    // Zero is included to keep the divides below valid. Callers can recognise this case by the
    // negative scale; points merely outside the rectangle are still projected.
    if (p.w <= 0.0f)
    {
        // Behind the camera.
        x = 0.0f;
        y = 0.0f;
        scale = -1.0f;
        return;
    }
    x = p.x / p.w;
    y = p.y / p.w;
    // Size in pixels of one world unit at the point: 400 pixels per unit and w = 10 give 40.
    scale = PixelsPerUnit / p.w;
}

void GViewport::GetFrustumPlanes(GArray<GPlane>& planes) const
{
    const float sx = Projection.m[0][0], sy = Projection.m[1][1];
    // Top, bottom, left, right, near, far in view space, positive on the outside. With a near
    // plane of 1, a point at depth 5 gives -5 + 1 = -4, so it is inside. The four sides meet at
    // the eye, which fits a perspective view only.
    const GPlane view[6] = {GPlane(0.0f, sy, -1.0f, 0.0f),  GPlane(0.0f, -sy, -1.0f, 0.0f),
                            GPlane(-sx, 0.0f, -1.0f, 0.0f), GPlane(sx, 0.0f, -1.0f, 0.0f),
                            GPlane(0.0f, 0.0f, -1.0f, NearPlane), GPlane(0.0f, 0.0f, 1.0f, -FarPlane)};
    planes.Resize(6);
    for (int i = 0; i < 6; ++i)
        view[i].Transform(planes[i], ViewInverse);
}

void GViewport::WriteWorldViewProj(const GMatrix3& world, const GMatrix4& projection, GRenderBlock& block) const
{
    GMatrix3 worldView;
    world.Multiply(worldView, View);
    GMatrix4 worldViewProjection;
    worldView.MultiplyByMatrix4(worldViewProjection, projection);
    WriteColumns(worldViewProjection, block, 0);
}

void GViewport::SetWorldViewProjConstants(const GMatrix3& world, GRenderBlock& block) const
{
    WriteWorldViewProj(world, Projection, block);
}

// Uses registers 4 to 6, clear of the projection matrices written to 0 to 3. Three are enough
// because the fourth column of an affine matrix is constant.
void GViewport::SetWorldViewConstants(const GMatrix3& world, GRenderBlock& block) const
{
    GMatrix3 worldView;
    world.Multiply(worldView, View);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            block.VSConstants[4 + column][row] = worldView.m[row * 3 + column];
}

void GViewport::SetProjectionConstants(GRenderBlock& block) const
{
    WriteColumns(Projection, block, 0);
}

void GViewport::SetProjectionConstantsBiased(GRenderBlock& block, float bias) const
{
    GMatrix4 biased = Projection;
    // In a perspective projection w equals view depth, so this lowers the final depth by bias at
    // every distance, drawing the geometry slightly nearer in depth without moving it on screen.
    biased.m[2][2] -= bias;
    WriteColumns(biased, block, 0);
}

void GViewport::SetWorldViewProjConstantsBiased(const GMatrix3& world, GRenderBlock& block, float bias) const
{
    GMatrix4 biased = Projection;
    biased.m[2][2] -= bias;
    WriteWorldViewProj(world, biased, block);
}

void GViewport::SetWorldViewProjConstantsFar(const GMatrix3& world, GRenderBlock& block) const
{
    GMatrix4 far = Projection;
    // Makes clip z equal to w in a perspective projection, so everything lands at depth 1, on the
    // far plane.
    far.m[2][2] = 1.0f;
    far.m[3][2] = 0.0f;
    WriteWorldViewProj(world, far, block);
}

void GViewport::Activate(bool apply)
{
    Active = 1;
    if (apply)
        SetViewportRect();
}

// Does nothing before Activate. The casts to unsigned require a rectangle without negative values;
// a refusal by the device ends in a panic.
void GViewport::SetViewportRect()
{
    if (Active == 0)
        return;
    Platform::GDevice* device = DeviceOf(Target);
    if (device == nullptr)
        return;
    Platform::GDeviceViewport viewport;
    viewport.X = uint32(X);
    viewport.Y = uint32(Y);
    viewport.Width = uint32(Width);
    viewport.Height = uint32(Height);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    const Platform::GResult result = device->SetViewport(viewport);
    if (Platform::Failed(result))
    {
        G_LOG_LOCATION(kViewportSource, "GViewport::SetViewportRect");
        GLogger::Panic("%s: %s", "SetViewport failed", Platform::ResultName(result));
    }
}

namespace
{
// Depth when the target has a depth format, stencil when that format has
// stencil bits.
uint32 DepthStencilClearFlags(GRenderTarget& target)
{
    // Direct3D rejects a clear of a depth or stencil buffer that is not there. D3DFMT_D24S8 yields
    // both flags, while a depth format outside the list below yields depth alone.
    uint32 flags = 0;
    const uint32 depthFormat = target.GetDepthStencilFormat();
    if (depthFormat != D3DFMT_UNKNOWN)
    {
        flags |= D3DCLEAR_ZBUFFER;
        if (depthFormat == D3DFMT_D24X4S4 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D15S1)
            flags |= D3DCLEAR_STENCIL;
    }
    return flags;
}

// The line comes from the caller's __LINE__, so the log points at the failing clear and not at
// this helper.
void CheckClear(Platform::GResult result, int line, const char* function, const char* what)
{
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kViewportSource, line, function);
        GLogger::Panic("%s: %s", what, Platform::ResultName(result));
    }
}
} // namespace

// With no rectangles given, Direct3D clears the viewport currently set on the device, so
// SetViewportRect should have run first if only this rectangle is meant.
void GViewport::Clear(uint32 colour, float depth, uint32 stencil)
{
    Platform::GDevice* device = DeviceOf(Target);
    if (device == nullptr)
        return;
    const uint32 flags = D3DCLEAR_TARGET | DepthStencilClearFlags(*Target);
    CheckClear(device->Clear(0, nullptr, flags, colour, depth, stencil), __LINE__, "GViewport::Clear",
               "Clear failed");
}

void GViewport::ClearDepthRects(const Platform::GDeviceRect* rects, uint32 count, float depth)
{
    Platform::GDevice* device = DeviceOf(Target);
    // An empty list must stop here, because a count of zero does not mean "clear nothing" to
    // Direct3D.
    if (device == nullptr || count == 0 || (DepthStencilClearFlags(*Target) & D3DCLEAR_ZBUFFER) == 0)
        return;
    CheckClear(device->Clear(count, rects, D3DCLEAR_ZBUFFER, 0, depth, 0), __LINE__, "GViewport::ClearDepthRects",
               "Clear failed");
}

void GViewport::ClearEx(const float colour[4], float depth, uint32 stencil)
{
    Platform::GDevice* device = DeviceOf(Target);
    if (device == nullptr)
        return;
    if (const uint32 flags = DepthStencilClearFlags(*Target))
        CheckClear(device->Clear(0, nullptr, flags, 0, depth, stencil), __LINE__, "GViewport::ClearEx",
                   "Clear failed");

    // The colour is drawn, not cleared: a float colour keeps its precision
    // on targets wider than eight bits per channel.
    GEngine& engine = Target->GetEngine();
    GRenderBlock block;
    // Stencil testing is turned off so that old stencil settings cannot mask out part of the fill.
    block.SetStencilEnable(0);
    block.SetFogMode(2, 0);
    std::memcpy(block.PSConstants[0], colour, sizeof block.PSConstants[0]);
    block.AddPSConstants(1);
    const GShaderTable* shaders = engine.GetShaderTable();
    block.PixelShader = shaders != nullptr ? shaders->ClearPS : 0;
    block.Apply();
    GBufferTable& buffers = engine.GetBufferTable();
    buffers.UnsetVertexSource();
    buffers.UnsetIndexSource();
    buffers.SetVertexFormat(buffers.FormatScreen);

    // Direct3D 9 puts pixel centres on whole coordinates, so the quad is shifted by half a pixel:
    // a width of 800 spans -0.5 to 799.5 and covers pixels 0 to 799 exactly.
    const float w = float(Width) - 0.5f;
    const float h = float(Height) - 0.5f;
    const float strip[4][4] = {{-0.5f, -0.5f, 0.0f, 1.0f},
                               {-0.5f, h, 0.0f, 1.0f},
                               {w, -0.5f, 0.0f, 1.0f},
                               {w, h, 0.0f, 1.0f}};
    // In wireframe mode the strip would colour only its edges, so solid fill is forced for this
    // one draw.
    const bool wireframe = engine.GetOption(kFillMode) != 0;
    if (wireframe)
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    const Platform::GResult result = device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof strip[0]);
    if (wireframe)
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // Checked only after the fill mode is restored, so a failed draw does not leave solid fill
    // behind.
    CheckClear(result, __LINE__, "GViewport::ClearEx", "DrawPrimitiveUP failed");
}
