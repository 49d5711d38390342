// The scene's off-screen frames: the picture-in-picture TV and the minimap
// passes, and images of any view (previews, screenshots). Each is a whole
// frame of its own: it checks the device, runs the updates it needs,
// switches costly engine options off for its duration and reads the target
// back into an image.
//
// A lost device draws nothing: the image operations then say so and answer
// no image, rather than reading back a target nobody drew into. A device
// that is not reset is reset before any target is taken, since the reset
// recreates the scene's TV and minimap targets (and their viewports).

#include <thread>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/SurfaceImage.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kSceneTVSource = "3d/Scene";

// Terrain render flags the TV picture sets for its duration.
constexpr uint32 kTVTerrainFlags = kRenderNoBorderLines;

// Shadows, reflective water and cloud shadows: off for the special renders,
// written without their side effects and put back afterwards.
class GCostlyOptionsOff
{
public:
    explicit GCostlyOptionsOff(GEngine& engine) : Engine(engine)
    {
        for (int i = 0; i < 3; ++i)
        {
            Saved[i] = Engine.GetOption(kOptions[i]);
            Engine.SetOptionWord(kOptions[i], 0);
        }
    }
    ~GCostlyOptionsOff()
    {
        for (int i = 2; i >= 0; --i)
            Engine.SetOptionWord(kOptions[i], Saved[i]);
    }
    GCostlyOptionsOff(const GCostlyOptionsOff&) = delete;
    GCostlyOptionsOff& operator=(const GCostlyOptionsOff&) = delete;

private:
    static constexpr int kOptions[3] = {kShadowMethod, kWaterQuality, kCloudShadows};
    GEngine& Engine;
    int32 Saved[3] = {};
};
} // namespace

// ---------------------------------------------------------------------------
// Helpers of the off-screen frames.

bool GScene::BeginOffscreenFrame(const char* function)
{
    if (!Engine.StartRender())
        return false;
    Platform::GDevice* device = Engine.GetDevice();
    const int32 level = device != nullptr ? device->TestCooperativeLevel() : D3DERR_DEVICELOST;
    if (level == D3DERR_DEVICELOST)
    {
        Engine.EndRender();
        std::this_thread::yield();
        return false;
    }
    if (level == D3DERR_DEVICENOTRESET)
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Message(0, "Device not reset: reseting");
    }
    // No image is drawn on a device whose reset failed.
    if ((level == D3DERR_DEVICENOTRESET || Engine.IsResetOutstanding()) && !Engine.ResetDevice())
    {
        Engine.EndRender();
        return false;
    }
    return true;
}

bool GScene::PrepareImageDevice(const char* function)
{
    // A render already running would leave the target undrawn.
    if (!Engine.StartRender())
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Warning("A render is running: no image is drawn");
        return false;
    }
    Engine.EndRender();
    Platform::GDevice* device = Engine.GetDevice();
    const int32 level = device != nullptr ? device->TestCooperativeLevel() : D3DERR_DEVICELOST;
    if (level == D3DERR_DEVICENOTRESET)
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Message(0, "Device not reset: reseting");
        return Engine.ResetDevice();
    }
    if (Engine.IsResetOutstanding())
        return Engine.ResetDevice();
    if (level == D3DERR_DEVICELOST)
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Warning("The device is lost: no image is drawn");
        return false;
    }
    return true;
}

GImage* GScene::ReadTargetImage(int32 target, int32 pixelFormat)
{
    const GRenderTarget* object = Engine.GetRenderTargetObject(target);
    return ReadRenderTargetImage(*Engine.GetDevice(), object->GetColourSurface(), pixelFormat);
}

GViewport* GScene::FirstViewport(int32 target)
{
    GRenderTarget* object = Engine.GetRenderTargetObject(target);
    return object != nullptr ? static_cast<GViewport*>(object->GetViewport(0)) : nullptr;
}

bool GScene::CheckImageSize(int width, int height, const char* function)
{
    if (width >= 1 && height >= 1)
        return true;
    G_LOG_LOCATION(kSceneTVSource, function);
    GLogger::Warning("Image size %d x %d refused", width, height);
    return false;
}

// ---------------------------------------------------------------------------
// The TV and minimap frames.

bool GScene::RenderSceneForTV(GViewport* viewport)
{
    if (!BeginOffscreenFrame("GScene::RenderSceneForTV"))
        return false;
    GArray<GPlane> planes;
    viewport->GetFrustumPlanes(planes);
    GRenderBlock::SetSceneFog(Shading.FogEnd > Shading.FogStart ? 1 : 0, FogColorPacked);
    if (SceneTerrain != nullptr)
        CullTerrain(viewport, planes);
    UpdateModels(viewport, true);
    UpdateEffects(viewport, FrameCounter);
    UpdateWeather(viewport, FrameCounter);
    {
        GCostlyOptionsOff off(Engine);
        viewport->Clear(0, 1.0f, 0);
        Platform::GDevice* device = Engine.GetDevice();
        CheckDeviceCall(device->BeginScene(), __LINE__, "GScene::RenderSceneForTV", "BeginScene");
        // With reflective water off the water takes the simple path; no
        // sky box and no shadows.
        RenderPass(viewport, PASS_NORMAL, planes, PASS_VIEWPORT);
        CheckDeviceCall(device->EndScene(), __LINE__, "GScene::RenderSceneForTV", "EndScene");
    }
    Engine.EndRender();
    return true;
}

bool GScene::RenderSceneForMinimap(GViewport* viewport)
{
    if (!BeginOffscreenFrame("GScene::RenderSceneForMinimap"))
        return false;
    GRenderBlock::SetSceneFog(Shading.FogEnd > Shading.FogStart ? 1 : 0, FogColorPacked);
    const GColor savedColour = SceneColor;
    SceneColor.FromARGB(FogColorPacked);
    if (SceneTerrain != nullptr)
    {
        SceneTerrain->Refresh();
        SceneTerrain->MarkAllParcelsVisible();
    }
    UpdateModels(viewport, false);
    {
        GCostlyOptionsOff off(Engine);
        viewport->Clear(0, 1.0f, 0);
        Platform::GDevice* device = Engine.GetDevice();
        CheckDeviceCall(device->BeginScene(), __LINE__, "GScene::RenderSceneForMinimap", "BeginScene");
        // Terrain, decal layer, static models of every parcel (an empty
        // plane list culls nothing), simple water, lines and wires.
        const GArray<GPlane> none;
        RenderPass(viewport, PASS_NORMAL, none, PASS_ORTHOGRAPHIC);
        CheckDeviceCall(device->EndScene(), __LINE__, "GScene::RenderSceneForMinimap", "EndScene");
    }
    ++FrameCounter;
    SceneColor = savedColour;
    Engine.EndRender();
    return true;
}

// ---------------------------------------------------------------------------
// Images.

GImage* GScene::RenderTVToImage(const GVector3& position, float yaw, float pitch, float roll, float fov,
                                float nearPlane, float farPlane)
{
    constexpr const char* function = "GScene::RenderTVToImage";
    if (!PrepareImageDevice(function))
        return nullptr;
    GViewport* view = FirstViewport(TVTarget);
    if (view == nullptr)
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Warning("The scene has no TV target: no image is drawn");
        return nullptr;
    }
    const uint32 terrainFlags = SceneTerrain != nullptr ? SceneTerrain->GetRenderFlags() : 0;
    if (SceneTerrain != nullptr)
        SceneTerrain->SetRenderFlags(terrainFlags | kTVTerrainFlags);
    view->ScaleShakeOffset(0.1f);
    view->SetCamera(position, yaw, pitch, roll);
    view->SetProjection(fov, nearPlane, farPlane);

    Engine.SelectRenderTarget(TVTarget);
    const bool terrainDetail = GetOption(kTerrainDetail) != 0;
    Engine.SetOption(kTerrainDetail, 0);
    const bool drawn = RenderSceneForTV(view);
    Engine.SetOption(kTerrainDetail, terrainDetail ? 1 : 0);
    Engine.UnselectRenderTarget();
    GImage* image = nullptr;
    if (drawn)
    {
        image = ReadTargetImage(TVTarget, PF_A8R8G8B8);
        image->SetAlphaOpaque();
    }
    else
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Warning("The TV picture was not drawn: no image");
    }
    if (SceneTerrain != nullptr)
        SceneTerrain->SetRenderFlags(terrainFlags);
    return image;
}

GImage* GScene::RenderViewToImage(int width, int height, const GVector3& position, float yaw, float pitch, float fov,
                                  float nearPlane, float farPlane)
{
    constexpr const char* function = "GScene::RenderViewToImage";
    if (!CheckImageSize(width, height, function) || !PrepareImageDevice(function))
        return nullptr;
    // Twice the size, halved afterwards, for smoother edges.
    const int32 target = Engine.CreateOffscreenRenderTarget(uint32(width) * 2, uint32(height) * 2, D3DFMT_X8R8G8B8,
                                                            GRenderTarget::FlagDepth);
    GViewport* view = FirstViewport(target);
    view->SetProjection(fov, nearPlane, farPlane);
    view->SetCamera(position, yaw, pitch, 0.0f);
    Engine.SelectRenderTarget(target);
    Engine.GetRenderTargetObject(target)->Render(this, FogColorPacked);
    Engine.UnselectRenderTarget();
    GImage* image = ReadTargetImage(target, PF_X8R8G8B8);
    Engine.DestroyRenderTarget(target);
    image->GenerateNextMipLevel(false, false);
    return image;
}

void GScene::SaveViewToTGA(int width, int height, GIViewport* viewport, const char* fileName)
{
    constexpr const char* function = "GScene::SaveViewToTGA";
    if (viewport == nullptr || fileName == nullptr)
    {
        G_LOG_LOCATION(kSceneTVSource, function);
        GLogger::Warning("No view or no file name: nothing saved");
        return;
    }
    if (!CheckImageSize(width, height, function) || !PrepareImageDevice(function))
        return;
    const int32 target =
        Engine.CreateOffscreenRenderTarget(uint32(width), uint32(height), D3DFMT_A8R8G8B8, GRenderTarget::FlagDepth);
    FirstViewport(target)->CopyCamera(*static_cast<GViewport*>(viewport));
    Engine.SelectRenderTarget(target);
    Engine.GetRenderTargetObject(target)->Render(this, FogColorPacked);
    Engine.UnselectRenderTarget();
    GImage* image = ReadTargetImage(target, PF_A8R8G8B8);
    image->SaveTGA(fileName, function);
    delete image;
    Engine.DestroyRenderTarget(target);
}
