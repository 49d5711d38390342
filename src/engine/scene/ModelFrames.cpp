/*
 * Renders one model in a scene of its own and returns the picture as an image. The constructor
 * sets up scene, light, model and camera once; each Draw creates its surfaces, renders, reads the
 * result back and restores the device's former targets. A prototype the engine does not know ends
 * construction early, and Draw then returns null.
 */
#include "engine/scene/ModelFrames.h"
#include "core/math/Elementary.h"

#include <algorithm>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/SurfaceImage.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kModelFramesSource = "scene/ModelFrames";
using GMath::kHalfPi;

// The line is passed in from the call site, so the panic points at the device call that failed and
// not at this helper.
void Check(Platform::GResult result, int line, const char* call)
{
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kModelFramesSource, line, "GModelFrames::Draw");
        GLogger::Panic("%s failed (0x%08X)", call, uint32(result));
    }
}
} // namespace

GModelFrames::GModelFrames(GEngine& engine, uint32 prototype, uint32 width, uint32 height)
    : Engine(engine), Width(width), Height(height)
{
    if (engine.GetModelPrototype(prototype) == nullptr)
        return;
    Scene = static_cast<GScene*>(engine.CreateScene(false));
    // The frames draw into a device target of their own, behind the
    // engine's target selection: the scene's shadow and distance buffers
    // (which select and unselect engine targets) are left out.
    Scene->ReleaseDynamicResources();
    const GColor sun(0.9f, 0.9f, 0.85f, 1.0f);
    // From over the camera's shoulder (the camera looks along -x): the side
    // in view takes the sun, as the ground does.
    Scene->SetSun(&sun, -1.0f, -0.9f);
    Scene->SetAmbientColor(GColor(0.35f, 0.35f, 0.4f, 1.0f));
    Model = static_cast<GModel*>(Scene->CreateModel(prototype, 1));

    // From the model's side, far enough for its rest bounds and a margin.
    GBox3 box;
    Model->GetBounds(box);
    const GVector3 centre = (box.GetMin() + box.GetMax()) * 0.5f;
    const GVector3 size = box.GetMax() - box.GetMin();
    // Only y and z count, as the camera looks along x. The minimum of 0.5 keeps the eye away from
    // a tiny model. A size of (1, 2, 1.5) gives an extent of 2 and an eye 5 from the centre.
    const float extent = std::max(std::max(size.y, size.z), 0.5f);
    View = std::make_unique<GViewport>(nullptr, 0, 0, int(width), int(height));
    View->SetProjection(kHalfPi * 0.5f, 0.1f, 200.0f);
    // A 45° field of view sees 0.83 of the distance across: 1.6 extents.
    const GVector3 eye = centre + GVector3(extent * 2.0f + size.x, 0.0f, 0.0f);
    // Tries both quarter turns and keeps the one whose view axis points towards -x, back at the
    // model from the eye on its +x side.
    for (float yaw : {kHalfPi, -kHalfPi})
    {
        View->SetCamera(eye, yaw, 0.0f, 0.0f);
        if (View->GetViewInverse().GetZAxis().x < 0.0f)
            break;
    }
}

GModelFrames::~GModelFrames()
{
    // The model goes before the scene that created it.
    if (Model != nullptr)
        Model->Release();
    if (Scene != nullptr)
        Scene->Release();
}

GImage* GModelFrames::Draw()
{
    if (Model == nullptr)
        return nullptr;
    Platform::GDevice* device = Engine.GetDevice();
    // Zero marks a handle that was not obtained; the release loop at the end skips it.
    Platform::GSurfaceHandle oldTarget = 0, oldDepth = 0, target = 0, depth = 0, copy = 0;
    Platform::GDeviceViewport oldViewport;
    device->GetRenderTarget(0, oldTarget);
    device->GetDepthStencilSurface(oldDepth);
    device->GetViewport(oldViewport);
    // Size and format must match the system memory surface below, and the target must not be
    // multisampled, or Direct3D 9 refuses the copy.
    Check(device->CreateRenderTarget(Width, Height, D3DFMT_A8R8G8B8, 0, 0, false, target), __LINE__,
          "CreateRenderTarget");
    Check(device->CreateDepthStencilSurface(Width, Height, D3DFMT_D24S8, 0, 0, false, depth), __LINE__,
          "CreateDepthStencilSurface");
    Check(device->SetRenderTarget(0, target), __LINE__, "SetRenderTarget");
    Check(device->SetDepthStencilSurface(depth), __LINE__, "SetDepthStencilSurface");
    Platform::GDeviceViewport viewport;
    viewport.Width = Width;
    viewport.Height = Height;
    // Set after the target, because Direct3D 9 resets the viewport whenever render target 0
    // changes. The old viewport was read beforehand for the same reason.
    Check(device->SetViewport(viewport), __LINE__, "SetViewport");
    // The targets were changed directly on the device, so cached state must not be relied on; the
    // same holds after the restore below.
    GRenderBlock::ResetStateCache();

    Scene->PrepareFrame(View.get());
    Check(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, Background, 1.0f, 0),
          __LINE__, "Clear");
    Check(device->BeginScene(), __LINE__, "BeginScene");
    Scene->RenderViewport(View.get());
    Check(device->EndScene(), __LINE__, "EndScene");

    Check(device->CreateOffscreenPlainSurface(Width, Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy), __LINE__,
          "CreateOffscreenPlainSurface");
    // The picture is copied to system memory because the target itself was created as not
    // lockable.
    Check(device->GetRenderTargetData(target, copy), __LINE__, "GetRenderTargetData");
    GImage* image = ReadDirect3DSurface(*device, copy, PF_A8R8G8B8);

    // The old surfaces are bound again before the new ones are released, and the viewport follows
    // the target that would reset it.
    device->SetRenderTarget(0, oldTarget);
    device->SetDepthStencilSurface(oldDepth);
    device->SetViewport(oldViewport);
    GRenderBlock::ResetStateCache();
    // The image has been read by now, so the copy can go too. The old target and depth surface are
    // released as well, for the references taken when they were fetched.
    for (Platform::GSurfaceHandle surface : {oldTarget, oldDepth, target, depth, copy})
        if (surface != 0)
            device->Release(surface);
    return image;
}
