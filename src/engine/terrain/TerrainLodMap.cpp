// The level-of-detail map (a 2048 x 2048 top-down picture of the whole
// terrain, drawn by the terrain's own normal pass and kept as a material
// for far parcels) and the sketch texture of the lit fallback.

#include <cstring>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/SurfaceImage.h"
#include "engine/render/Viewport.h"
#include "engine/resources/MaterialTable.h"
#include "engine/resources/TextureTable.h"
#include "engine/terrain/Terrain.h"
#include "platform/Device.h"

namespace
{
// Redraws the terrain from above into an offscreen target, turns the result into a texture and
// then a material, and separately loads a sketch picture padded to power-of-two sides. Update
// polls a time stamp and calls UpdateLodMap once the delay has passed; a stamp of zero means
// nothing is pending. UpdateLodMap drops the old material first, then hands four callbacks to
// RenderOffscreen, which share RenderFlags: Aim changes the flags and Read puts them back.
// IsParcelCoarse reads the same stamp, so it reports no coarse parcel while a redraw is pending.
constexpr const char* kTerrainLodMapSource = "terrain/TerrainLodMap";
constexpr uint32 kLodMapSide = 2048;
constexpr double kLodMapDelay = 2.0;

// Doubles from 1 until n is reached: 300 gives 512, 256 stays 256, and zero or less gives 1.
int PowerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void CheckDevice(Platform::GResult result, int line, const char* call)
{
    // A failed device call ends in a panic that names the call, so the steps after a check can
    // rely on its result.
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kTerrainLodMapSource, line, "GTerrain::UpdateLodMap");
        GLogger::Panic("%s: %s", call, Platform::ResultName(result));
    }
}
} // namespace

void GTerrain::Update()
{
    // The stamp is tested before the subtraction because zero marks an idle map, not a time.
    if ((RenderFlags & kRenderLodAutoUpdate) != 0 && LodStamp > 0.0 && Site.GetTime() - LodStamp >= kLodMapDelay)
        UpdateLodMap();
}

void GTerrain::UpdateLodMap()
{
    if (RenderSite == nullptr)
    {
        // Without a render site there is nothing to draw, so the request is dropped; otherwise
        // Update would call again on each tick.
        LodStamp = 0.0;
        return;
    }
    GMaterialTable& materials = RenderSite->GetMaterialTable();
    if (LodMaterial != 0)
        materials.ReleaseMaterial(LodMaterial);
    LodMaterial = 0;
    LodStamp = 0.0;
    // Taken before Aim edits the flags and captured by value, so Read restores exactly what the
    // caller had set.
    const uint32 savedFlags = RenderFlags;
    GTerrainOffscreenPass pass;
    pass.Aim = [this](GViewport& viewport)
    {
        RenderFlags = (RenderFlags & ~uint32(kRenderFineGrid | kRenderOutlines | kRenderLodAutoUpdate)) |
                      kRenderNoBorderLines;
        // The scales make the picture span the terrain exactly: at Width 256 the factor is 2/256,
        // so a point 128 units from the centre lands on the picture's edge.
        viewport.SetOrthoProjection(2.0f / float(Width), 2.0f / float(Height), 1.0f, 200.0f);
        // The camera hangs over the middle at height 100, pitched a quarter turn. With the depth
        // range of 1 to 200, ground from height 99 down to -100 is captured.
        viewport.SetCamera(GVector3(float(Width) / 2.0f, 100.0f, float(Height) / 2.0f), 0.0f, 1.5707964f,
                           0.0f);
    };
    pass.Prepare = [this]
    {
        // RenderNormal skips parcels whose Visible is 0, so they are all marked, or the map would
        // have holes.
        Refresh();
        MarkAllParcelsVisible();
    };
    pass.Draw = [this](GViewport& viewport)
    {
        viewport.Clear(0, 1.0f, 0);
        Platform::GDevice& device = RenderSite->GetDevice();
        CheckDevice(device.BeginScene(), __LINE__, "BeginScene");
        // The old map is gone and the new one not made: every parcel is drawn
        // at full detail here, never from the released material.
        DrawingLodMap = true;
        RenderNormal(viewport);
        DrawingLodMap = false;
        // Queued blocks are flushed before EndScene so that they land in this picture and not in a
        // later scene.
        GRenderQueue& queue = RenderSite->GetRenderQueue();
        queue.FlushOpaqueRenderBlocks();
        queue.FlushTransparentRenderBlocks();
        CheckDevice(device.EndScene(), __LINE__, "EndScene");
    };
    pass.Read = [this, savedFlags, &materials](GRenderTarget& renderTarget)
    {
        RenderFlags = savedFlags;
        Platform::GDevice& device = RenderSite->GetDevice();
        // Direct3D copies a render target only into a system-memory surface of the same size and
        // format, which the CPU can then read.
        Platform::GSurfaceHandle copy = 0;
        CheckDevice(device.CreateOffscreenPlainSurface(kLodMapSide, kLodMapSide, D3DFMT_A8R8G8B8,
                                                       D3DPOOL_SYSTEMMEM, copy),
                    __LINE__, "CreateOffscreenPlainSurface");
        CheckDevice(device.GetRenderTargetData(renderTarget.GetColourSurface(), copy), __LINE__,
                    "GetRenderTargetData");
        GImage* image = ReadDirect3DSurface(device, copy, PF_A8R8G8B8);
        device.Release(copy);
        uint32 texture = 0;
        RenderSite->GetTextureTable().CreateTextureFromImage(texture, nullptr, image, uint32(PF_A8R8G8B8), 0,
                                                             false, false, false);
        delete image;
        uint32 material = 0;
        // Without a texture the material stays 0, the value that the release test at the top
        // treats as none.
        LodMaterial = texture != 0 ? materials.CreateMaterialFromTexture(material, texture) : 0;
    };
    RenderSite->RenderOffscreen(kLodMapSide, pass);
}

void GTerrain::PadSketchImage(const GImage& image, GImage& padded)
{
    // A 300 x 200 picture becomes 512 x 256 and is copied to start at row 56. The lit pass gives z
    // = 0 the coordinate v = 1, so the last rows meet that side of the terrain.
    const int width = PowerOfTwoAtLeast(image.Width);
    const int height = PowerOfTwoAtLeast(image.Height);
    padded.Create(image.Format, width, height);
    std::memset(padded.Data, 0, size_t(padded.GetDataSize()));
    // The picture sits against the last rows.
    padded.Blit(0, height - image.Height, image.Width, image.Height, image, 0, 0);
}

void GTerrain::LoadSketchTexture(const char* fileName)
{
    if (fileName == nullptr || !GetFileSystem().FileExists(fileName))
    {
        GLogger::Warning("Sketch '%s' not found!", fileName != nullptr ? fileName : "");
        return;
    }
    GImage image;
    // A rejected picture leaves the previous sketch texture and its size in place.
    if (!image.LoadTGA(fileName, "GTerrain::LoadSketchTexture") || image.Width <= 0 || image.Height <= 0 ||
        image.BlockCompressed)
        return;
    GImage padded;
    PadSketchImage(image, padded);
    // The padded size is kept, not the picture's own, because RenderNormal divides by it to get
    // one texel per grid unit. It is stored even when there is no render site.
    SketchWidth = padded.Width;
    SketchHeight = padded.Height;
    if (RenderSite == nullptr)
        return;
    GTextureTable& textures = RenderSite->GetTextureTable();
    uint32 texture = 0;
    textures.CreateTextureFromImage(texture, fileName, &padded, uint32(PF_A8R8G8B8), 0, false, true, true);
    // The old texture is released only after the new one has been requested.
    if (SketchTexture != 0)
        textures.ReleaseTexture(SketchTexture);
    SketchTexture = texture;
}
