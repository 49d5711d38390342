// Operations of the scene whose parts are not built yet: the TV and
// minimap renders, weather, ground rectangles, lakes
// and rivers, wires, the shadow and distance buffers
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
