// Operations of the scene whose parts are not built yet: the TV and
// minimap renders, weather, ground rectangles, wires, the physics scene, the shadow and distance buffers
// and the line-group drawing helpers of the overlay renderer. Each stops
// with "... is not available yet", except where doing nothing is what the
// scene would do without the part: the buffers stay undrawn.

#include "core/base/Logger.h"
#include "engine/scene/Scene.h"

namespace
{
constexpr const char* kSource = "scene/ScenePending";
} // namespace

#define TESS_NOT_AVAILABLE(function) GLogger::NotAvailable(kSource, __LINE__, function)

GImage* GScene::RenderMinimapImage(const GVector2&, float, int, int)
{
    TESS_NOT_AVAILABLE("GScene::RenderMinimapImage");
}
GImage* GScene::RenderMinimapToImage(int, int)
{
    TESS_NOT_AVAILABLE("GScene::RenderMinimapToImage");
}
GImage* GScene::RenderMinimapToImageEx(int, int, float, float, float)
{
    TESS_NOT_AVAILABLE("GScene::RenderMinimapToImageEx");
}
GImage* GScene::RenderTVToImage(const GVector3&, float, float, float, float, float, float)
{
    TESS_NOT_AVAILABLE("GScene::RenderTVToImage");
}
GImage* GScene::RenderViewToImage(int, int, const GVector3&, float, float, float, float, float)
{
    TESS_NOT_AVAILABLE("GScene::RenderViewToImage");
}
void GScene::SaveViewToTGA(int, int, GIViewport*, const char*)
{
    TESS_NOT_AVAILABLE("GScene::SaveViewToTGA");
}
GVector3* GScene::GetWind(GVector3*)
{
    TESS_NOT_AVAILABLE("GScene::GetWind");
}
GVector3* GScene::GetWindAt(GVector3*, const GVector3*)
{
    TESS_NOT_AVAILABLE("GScene::GetWindAt");
}
int32 GScene::AddGroundRect(uint32, int32, int32, int32, int32)
{
    TESS_NOT_AVAILABLE("GScene::AddGroundRect");
}
void GScene::RemoveGroundRect(int32)
{
    TESS_NOT_AVAILABLE("GScene::RemoveGroundRect");
}
void GScene::SetGroundRectColor(int32, uint32)
{
    TESS_NOT_AVAILABLE("GScene::SetGroundRectColor");
}
void GScene::SetGroundRectBounds(int32, int32, int32, int32, int32)
{
    TESS_NOT_AVAILABLE("GScene::SetGroundRectBounds");
}
int32 GScene::CreateWireFromPoints(const GArray<GVector3>&, float, float)
{
    TESS_NOT_AVAILABLE("GScene::CreateWireFromPoints");
}
int32 GScene::CreateWire(const GVector3&, const GVector3&, float, float)
{
    TESS_NOT_AVAILABLE("GScene::CreateWire");
}
void GScene::UpdateWire(int32, const GArray<GVector3>&)
{
    TESS_NOT_AVAILABLE("GScene::UpdateWire");
}
void GScene::DestroyWire(int32)
{
    TESS_NOT_AVAILABLE("GScene::DestroyWire");
}
void GScene::DestroyAllWires()
{
    TESS_NOT_AVAILABLE("GScene::DestroyAllWires");
}
void GScene::AddRectLines(uint32, const GOrientedRect&, uint32, float)
{
    TESS_NOT_AVAILABLE("GScene::AddRectLines");
}
void GScene::AddAxisLines(uint32, const GMatrix3&, float)
{
    TESS_NOT_AVAILABLE("GScene::AddAxisLines");
}
void GScene::StepPhysics(int64)
{
    TESS_NOT_AVAILABLE("GScene::StepPhysics");
}
void GScene::DumpPhysics(const char*)
{
    TESS_NOT_AVAILABLE("GScene::DumpPhysics");
}
void GScene::GenerateShadowBuffer(GViewport*, const GArray<GPlane>&)
{
    // The shadow buffer's drawing is not built: the buffer stays as it was
    // made and the materials sample no shadow texture (ShadowTexture 0).
}
void GScene::GenerateDistanceBuffer(GViewport*)
{
    // As the shadow buffer: not drawn yet, DistanceTexture stays 0.
}
