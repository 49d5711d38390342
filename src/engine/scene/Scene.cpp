#include "engine/scene/Scene.h"

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/render/Viewport.h"

GScene::GScene(GEngine& engine, int index, bool withPhysics)
    : Engine(engine), Index(index), WithPhysics(withPhysics)
{
    CreateRenderBuffers();
}

GScene::~GScene()
{
    Engine.RemoveScene(Index);
}

void GScene::CreateRenderBuffers()
{
    // The shadow, water, particle-depth and special-render buffers are
    // off-screen render targets, which the engine cannot make yet; until
    // then a scene owns no off-screen buffers.
}

void GScene::ReleaseDynamicResources()
{
    // Nothing was made by CreateRenderBuffers.
}

void GScene::PrepareFrame(GViewport*)
{
    GLogger::NotAvailable("3d/Scene", __LINE__, "GScene::PrepareFrame");
}

void GScene::RenderViewport(GViewport*)
{
    GLogger::NotAvailable("3d/Scene", __LINE__, "GScene::RenderViewport");
}

void GScene::ClearViewport(GViewport* viewport)
{
    viewport->Clear(ClearColor, 1.0f, 0);
}
