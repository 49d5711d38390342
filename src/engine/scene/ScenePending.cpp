// Operations of the scene whose parts are not built yet: lakes and rivers.
// Each stops with "... is not available yet".

#include "core/base/Logger.h"
#include "engine/scene/Scene.h"

namespace
{
constexpr const char* kSource = "scene/ScenePending";
} // namespace

#define TESS_NOT_AVAILABLE(function) GLogger::NotAvailable(kSource, __LINE__, function)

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
