// Minimap images: a top view of the map (or of a region of it) through an
// orthographic camera looking straight down. The fixed-size images make
// and drop a target per call; the sized one keeps its target between calls
// of the same size.

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Viewport.h"
#include "engine/scene/Scene.h"
#include "engine/terrain/Terrain.h"

namespace
{
constexpr const char* kMinimapSource = "3d/Scene";

// Straight down.
constexpr float kMinimapPitch = 1.5707964f;
// The fixed-size images look from this height above the point they centre.
constexpr float kFixedCameraHeight = 60.0f;
// The camera's height is absolute, not measured from the terrain. Looking down from 60, a near
// plane of 1 and a far plane of 600 keep what lies between heights 59 and -540, and anything above
// 59 is cut away.
constexpr float kFixedNear = 1.0f;
constexpr float kFixedFar = 600.0f;
// A map wider than this many cells leaves a border of half of it out of
// the whole-map image: the edge of a map is not played on.
constexpr int32 kMinimapBorder = 32;

constexpr uint32 kFixedTerrainFlags = kRenderNoBorderLines;
// These bits are cleared for the sized image, while the fixed images add their bit to whatever the
// terrain already has.
constexpr uint32 kSizedTerrainFlagsOff = kRenderFineGrid | kRenderOutlines | kRenderLodAutoUpdate;
} // namespace

// Common path of the two fixed-size images. The scales go straight to the orthographic projection,
// where 2 / extent makes that extent fill the image. The caller passes its own name so that
// refusals are logged under it. The result is null when a check fails or nothing was drawn.
GImage* GScene::RenderFixedMinimap(float x, float z, float scaleX, float scaleY, int width, int height,
                                   const char* function)
{
    // Both checks come before the first change of state, so this return has nothing to undo.
    if (!CheckImageSize(width, height, function) || !PrepareImageDevice(function))
        return nullptr;
    // A scene without terrain is accepted here: the saved flags are then 0 and never written back.
    const uint32 terrainFlags = SceneTerrain != nullptr ? SceneTerrain->GetRenderFlags() : 0;
    if (SceneTerrain != nullptr)
        SceneTerrain->SetRenderFlags(terrainFlags | kFixedTerrainFlags);
    const int32 target =
        Engine.CreateOffscreenRenderTarget(uint32(width), uint32(height), D3DFMT_A8R8G8B8, GRenderTarget::FlagDepth);
    GViewport* view = FirstViewport(target);
    view->SetOrthoProjection(scaleX, scaleY, kFixedNear, kFixedFar);
    view->SetCamera(GVector3(x, kFixedCameraHeight, z), 0.0f, kMinimapPitch, 0.0f);

    Engine.SelectRenderTarget(target);
    // The options belong to the engine and outlive this call, so each old value is read before it
    // is overwritten and restored whether or not the drawing succeeded.
    const bool terrainDetail = GetOption(kTerrainDetail) != 0;
    Engine.SetOption(kTerrainDetail, 0);
    const bool clouds = GetOption(kCloudShadows) != 0;
    Engine.SetOptionWord(kCloudShadows, 0);
    const bool drawn = RenderSceneForMinimap(view);
    Engine.SetOptionWord(kCloudShadows, clouds ? 1 : 0);
    Engine.SetOption(kTerrainDetail, terrainDetail ? 1 : 0);
    Engine.UnselectRenderTarget();
    GImage* image = nullptr;
    if (drawn)
    {
        // The pixels must be read before the target is destroyed below. The format carries an
        // alpha channel, which is then forced opaque so that what the drawing left in it has no
        // effect on the image.
        image = ReadTargetImage(target, PF_A8R8G8B8);
        image->SetAlphaOpaque();
    }
    else
    {
        G_LOG_LOCATION(kMinimapSource, function);
        GLogger::Warning("The minimap was not drawn: no image");
    }
    Engine.DestroyRenderTarget(target);
    if (SceneTerrain != nullptr)
        SceneTerrain->SetRenderFlags(terrainFlags);
    return image;
}

GImage* GScene::RenderMinimapImage(const GVector2& centre, float scale, int width, int height)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // the division below needs a positive value.
    if (!(scale > 0.0f))
    {
        G_LOG_LOCATION(kMinimapSource, "GScene::RenderMinimapImage");
        GLogger::Warning("Minimap scale %g refused", double(scale));
        return nullptr;
    }
    // The second component of the centre is the world z. The scale is half the extent shown: 50
    // gives a factor of 0.02, so 100 units span the image.
    return RenderFixedMinimap(centre.x, centre.y, 1.0f / scale, 1.0f / scale, width, height,
                              "GScene::RenderMinimapImage");
}

GImage* GScene::RenderMinimapToImage(int width, int height)
{
    if (!HasMinimapTerrain("GScene::RenderMinimapToImage"))
        return nullptr;
    // Both sides must exceed the border, or the whole map is shown. A 256 by 256 map is centred on
    // 128, 128 with a factor of 2 / 224, which leaves 16 cells out on each side. A 100 by 32 map
    // is shown in full, and the subtraction can never reach zero.
    const bool border = TerrainWidth > kMinimapBorder && TerrainHeight > kMinimapBorder;
    const int32 shown = border ? kMinimapBorder : 0;
    return RenderFixedMinimap(float(TerrainWidth / 2), float(TerrainHeight / 2), 2.0f / float(TerrainWidth - shown),
                              2.0f / float(TerrainHeight - shown), width, height, "GScene::RenderMinimapToImage");
}

GImage* GScene::RenderMinimapToImageEx(int width, int height, float nearPlane, float farPlane, float cameraHeight)
{
    constexpr const char* function = "GScene::RenderMinimapToImageEx";
    if (!HasMinimapTerrain(function) || !CheckImageSize(width, height, function) || !PrepareImageDevice(function))
        return nullptr;
    // A change in either dimension replaces the cached target; a negative handle means that there
    // is none to destroy. The size is recorded with the new handle so that the next call compares
    // against what really exists.
    if (width != MinimapTargetWidth || height != MinimapTargetHeight)
    {
        if (MinimapTarget >= 0)
            Engine.DestroyRenderTarget(MinimapTarget);
        MinimapTarget = Engine.CreateOffscreenRenderTarget(uint32(width), uint32(height), D3DFMT_A8R8G8B8,
                                                           GRenderTarget::FlagDepth);
        MinimapTargetWidth = width;
        MinimapTargetHeight = height;
    }
    // No null test is needed, because HasMinimapTerrain has already refused a scene without
    // terrain.
    const uint32 terrainFlags = SceneTerrain->GetRenderFlags();
    SceneTerrain->SetRenderFlags(terrainFlags & ~kSizedTerrainFlagsOff);
    GViewport* view = FirstViewport(MinimapTarget);
    view->SetOrthoProjection(2.0f / float(TerrainWidth), 2.0f / float(TerrainHeight), nearPlane, farPlane);
    view->SetCamera(GVector3(float(TerrainWidth / 2), cameraHeight, float(TerrainHeight / 2)), 0.0f, kMinimapPitch,
                    0.0f);

    Engine.SelectRenderTarget(MinimapTarget);
    const int32 fillMode = GetOption(kFillMode);
    Engine.SetOptionWord(kFillMode, 0);
    const int32 mipColouring = GetOption(kMipLevelColouring);
    Engine.SetOption(kMipLevelColouring, 0);
    const bool terrainDetail = GetOption(kTerrainDetail) != 0;
    Engine.SetOption(kTerrainDetail, 0);
    // The result is kept until the options are restored and the target unselected, so a failed
    // drawing leaves the same state behind as a good one. The target itself stays for the next
    // call.
    const bool drawn = RenderSceneForMinimap(view);
    Engine.SetOptionWord(kFillMode, fillMode);
    Engine.SetOption(kMipLevelColouring, mipColouring);
    Engine.SetOption(kTerrainDetail, terrainDetail ? 1 : 0);
    Engine.UnselectRenderTarget();
    GImage* image = nullptr;
    if (drawn)
    {
        image = ReadTargetImage(MinimapTarget, PF_A8R8G8B8);
        image->SetAlphaOpaque();
    }
    else
    {
        G_LOG_LOCATION(kMinimapSource, function);
        GLogger::Warning("The minimap was not drawn: no image");
    }
    SceneTerrain->SetRenderFlags(terrainFlags);
    return image;
}

// Guards the divisions by the terrain's width and height, which a size of zero would turn into an
// infinite scale. The warning is logged under the name of the calling function.
bool GScene::HasMinimapTerrain(const char* function)
{
    // The whole-map views are scaled by the terrain's size.
    if (SceneTerrain != nullptr && TerrainWidth > 0 && TerrainHeight > 0)
        return true;
    G_LOG_LOCATION(kMinimapSource, function);
    GLogger::Warning("The scene has no terrain: no minimap image");
    return false;
}
