// Operations of the scene whose parts are not built yet: the TV and
// minimap renders, lakes and rivers, the physics scene and the shadow and
// distance buffers. Each stops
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
int32 GScene::CreateLake(uint32, const GVector3*)
{
    TESS_NOT_AVAILABLE("GScene::CreateLake");
}
void GScene::DestroyLake(int32)
{
    TESS_NOT_AVAILABLE("GScene::DestroyLake");
}
bool GScene::GetLakeBounds(int32, float*)
{
    TESS_NOT_AVAILABLE("GScene::GetLakeBounds");
}
GVector2* GScene::GetRiverBankPoint(GVector2*, const GVector2*, const GVector2*, float)
{
    TESS_NOT_AVAILABLE("GScene::GetRiverBankPoint");
}
int32 GScene::CreateRiver(uint32, const GArray<GRiverNode>*, float, float, const float*, uint8)
{
    TESS_NOT_AVAILABLE("GScene::CreateRiver");
}
void GScene::DestroyRiver(int32)
{
    TESS_NOT_AVAILABLE("GScene::DestroyRiver");
}
float GScene::GetRiverLength(int32)
{
    TESS_NOT_AVAILABLE("GScene::GetRiverLength");
}
int32 GScene::GetRiverSectionCount(int32)
{
    TESS_NOT_AVAILABLE("GScene::GetRiverSectionCount");
}
bool GScene::GetRiverSectionBounds(int32, int32, float*)
{
    TESS_NOT_AVAILABLE("GScene::GetRiverSectionBounds");
}
bool GScene::GetRiverBounds(int32, float*)
{
    TESS_NOT_AVAILABLE("GScene::GetRiverBounds");
}
void GScene::GetRiverTessNodes(int32, GArray<GRiverTessNode>*)
{
    TESS_NOT_AVAILABLE("GScene::GetRiverTessNodes");
}
void GScene::RefreshWaterAlpha()
{
    TESS_NOT_AVAILABLE("GScene::RefreshWaterAlpha");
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
