#pragma once
// The scene of a map as the engine sees it: created by the engine into its
// scene heap, asked to release and recreate its off-screen buffers around a
// device reset, to invalidate its terrain, and to prepare, clear and draw a
// viewport of a render target.
//
// Built so far: the engine-facing bookkeeping (slot index, removal from the
// engine's heap on destruction, the terrain-invalid flag, the clear colour
// and clearing a viewport). The physics scene, the off-screen buffers
// (which need off-screen render targets) and frame preparation and drawing
// are not built yet; PrepareFrame and RenderViewport stop the program with
// "... is not available yet".

#include "core/dstruct/BaseObject.h"
#include "core/templates/TypeName.h"
#include "engine/scene/SceneShading.h"
#include "platform/Types.h"

class GEngine;
class GViewport;

// Which light a material pass draws: the sun, or a light of the scene's
// light heap by index.
struct GLightToRender
{
    uint8 Sun = 0;
    uint8 Shadows = 0;
    uint32 Index = 0;
};

class GIScene : public virtual GIBaseObject
{
protected:
    ~GIScene() = default;
};

class GScene : public GIScene, public GBaseObject
{
public:
    // index: the scene's slot in the engine's scene heap.
    GScene(GEngine& engine, int index, bool withPhysics);
    // Removes the scene from the engine's heap.
    ~GScene() override;

    // The off-screen buffers the engine options ask for.
    void CreateRenderBuffers();
    void ReleaseDynamicResources();
    // The terrain rebuilds its level-of-detail state on its next update.
    void InvalidateTerrain() { TerrainInvalid = true; }
    void PrepareFrame(GViewport* viewport);
    void RenderViewport(GViewport* viewport);
    // The fog colour as ARGB with alpha 0; 0 until the fog is first set.
    uint32 GetClearColor() const { return ClearColor; }
    // Clears the viewport with the clear colour, depth 1 and stencil 0.
    void ClearViewport(GViewport* viewport);

    // The lights and per-pass terms the material passes read.
    GSceneShading Shading;

    int GetIndex() const { return Index; }
    bool HasPhysics() const { return WithPhysics; }
    bool IsTerrainInvalid() const { return TerrainInvalid; }

private:
    GEngine& Engine;
    int Index;
    bool WithPhysics;
    bool TerrainInvalid = false;
    uint32 ClearColor = 0;
};
G_TYPE_NAME(GScene, "class GScene")
