/*
 * Stores the rectangle, camera and projection values of one view and sends two things to the
 * device: the rectangle and clears. SetRect, SetCamera and SetProjection only change fields, so a
 * new rectangle reaches the device when Activate(true) or SetViewportRect runs. Clear acts on the
 * viewport the device holds at that moment, so the rectangle has to be sent first for the clear to
 * stay inside it. Without a current device both calls return quietly, while a failed device call
 * ends in a panic with the result's name.
 */
#include "engine/3d/Viewport.h"

#include "core/base/Logger.h"
#include "engine/3d/Engine.h"
#include "engine/3d/RenderTarget.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kSource = "3d/Viewport";
// Counted up before each use, so the first viewport gets serial 1 and 0 is not handed out until
// the counter wraps.
uint32 NextSerial = 0;

[[noreturn]] void NotAvailable(int line, const char* function)
{
    GLogger::NotAvailable(kSource, line, function);
}

Platform::GDevice* Device()
{
    GEngine* engine = GEngine::GetCurrent();
    return engine != nullptr ? engine->GetDevice() : nullptr;
}
} // namespace

GViewport::GViewport(GRenderTarget* target, int x, int y, int width, int height)
    : Serial(++NextSerial), Target(target), X(x), Y(y), Width(width), Height(height)
{
}

GViewport::~GViewport() = default;

void GViewport::SetRect(int x, int y, int width, int height)
{
    X = x;
    Y = y;
    Width = width;
    Height = height;
}

void GViewport::GetRect(int& x, int& y, int& width, int& height)
{
    x = X;
    y = Y;
    width = Width;
    height = Height;
}

void GViewport::SetViewMatrix(const GMatrix3&)
{
    NotAvailable(__LINE__, "GViewport::SetViewMatrix");
}

void GViewport::SetCamera(const GVector3& position, float yaw, float pitch, float roll)
{
    Yaw = yaw;
    Pitch = pitch;
    Roll = roll;
    // The shake offset is added here and the sum is stored, so GetCamera and GetPosition return
    // the shaken position. Clearing, scaling or adding to the offset later leaves Position as it
    // is until the next SetCamera.
    Position = position + ShakeOffset;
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

void GViewport::SetProjection(float fov, float nearPlane, float farPlane)
{
    Fov = fov;
    NearPlane = nearPlane;
    FarPlane = farPlane;
}

void GViewport::GetProjectionParams(float& fov, float& nearPlane, float& farPlane)
{
    fov = Fov;
    nearPlane = NearPlane;
    farPlane = FarPlane;
}

void GViewport::SetOrthoProjectionEx(float, float, float, float, float, float)
{
    NotAvailable(__LINE__, "GViewport::SetOrthoProjectionEx");
}

void GViewport::SetOrthoProjection(float, float, float, float)
{
    NotAvailable(__LINE__, "GViewport::SetOrthoProjection");
}

GRay GViewport::GetPickRay(int, int)
{
    NotAvailable(__LINE__, "GViewport::GetPickRay");
}

GMatrix4 GViewport::GetRectPlanes(int, int, int, int)
{
    NotAvailable(__LINE__, "GViewport::GetRectPlanes");
}

void GViewport::GetGroundCorners(float, GVector3*)
{
    NotAvailable(__LINE__, "GViewport::GetGroundCorners");
}

void GViewport::ProjectToScreen(const GVector3&, float&, float&, float&)
{
    NotAvailable(__LINE__, "GViewport::ProjectToScreen");
}

void GViewport::Activate(bool apply)
{
    Active = 1;
    if (apply)
        SetViewportRect();
}

void GViewport::SetViewportRect()
{
    if (Active == 0)
        return;
    Platform::GDevice* device = Device();
    if (device == nullptr)
        return;
    Platform::GDeviceViewport viewport;
    // The casts do not clamp: an X of -1 would arrive as 4294967295, so the rectangle must not
    // hold negative values.
    viewport.X = uint32(X);
    viewport.Y = uint32(Y);
    viewport.Width = uint32(Width);
    viewport.Height = uint32(Height);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    const Platform::GResult result = device->SetViewport(viewport);
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kSource, __LINE__, "GViewport::SetViewportRect");
        GLogger::Panic("%s: %s", "SetViewport failed", Platform::ResultName(result));
    }
}

void GViewport::Clear(uint32 colour, float depth, uint32 stencil)
{
    Platform::GDevice* device = Device();
    if (device == nullptr)
        return;
    uint32 flags = D3DCLEAR_TARGET;
    const uint32 depthFormat = Target->GetDepthStencilFormat();
    // Direct3D refuses a clear that names a buffer the target does not have, so the flags follow
    // the format. D3DFMT_D24S8 gives colour, depth and stencil; D3DFMT_D16 gives colour and depth
    // only.
    if (depthFormat != D3DFMT_UNKNOWN)
    {
        flags |= D3DCLEAR_ZBUFFER;
        if (depthFormat == D3DFMT_D24X4S4 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D15S1)
            flags |= D3DCLEAR_STENCIL;
    }
    // A count of 0 with no rectangles clears the whole device viewport; X, Y, Width and Height are
    // not consulted.
    const Platform::GResult result = device->Clear(0, nullptr, flags, colour, depth, stencil);
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kSource, __LINE__, "GViewport::Clear");
        GLogger::Panic("%s: %s", "Clear failed", Platform::ResultName(result));
    }
}
