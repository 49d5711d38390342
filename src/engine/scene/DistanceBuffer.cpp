// The distance buffer: the scene's distances from the camera in an R32F
// target, which soft particles and the water materials sample in the
// normal pass. Where nothing is drawn the texel keeps the far distance.

#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "platform/Device.h"

void GScene::GenerateDistanceBuffer(GViewport* viewport)
{
    GViewport* buffer = FirstViewport(DistanceTarget);
    if (buffer == nullptr)
        return; // no target (the option is off, or the format was refused)
    Engine.SelectRenderTarget(DistanceTarget);
    buffer->CopyCameraWithAspect(*viewport);
    Platform::GDevice* device = Engine.GetDevice();
    CheckDeviceCall(device->BeginScene(), __LINE__, "GScene::GenerateDistanceBuffer", "BeginScene");
    const float far[4] = {buffer->GetFarPlane(), 0.0f, 0.0f, 0.0f};
    buffer->ClearEx(far, 1.0f, 0);
    // The camera's planes cull, not the buffer's: the buffer sees what the
    // camera sees.
    RenderPass(buffer, PASS_DISTANCE, FrustumPlanes, PASS_BUFFER);
    CheckDeviceCall(device->EndScene(), __LINE__, "GScene::GenerateDistanceBuffer", "EndScene");
    Engine.UnselectRenderTarget();
    DistanceTexture = Engine.GetRenderTargetObject(DistanceTarget)->GetColourTextureHandle();
}
