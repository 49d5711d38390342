#pragma once
// What live effects ask of the scene they run in. The scene keeps the
// effects (and so includes this folder); the effects reach the scene, its
// terrain, its weather and the engine's prototype table only through this
// small interface, which the scene implements (SceneEffects.cpp).

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "platform/Types.h"

#include "core/geometry/Bounds.h"

class GBSPTree;
class GIParticleDrawSite;
class GModel;
class GPEffect;

class GIEffectSite
{
public:
    // The scene's frame number (the stamp of the update running now).
    virtual uint32 GetEffectFrame() = 0;
    // Scene time that passed in this frame, seconds.
    virtual float GetEffectFrameSeconds() = 0;
    // The engine's prototype under a handle of kind 9, or null.
    virtual GPEffect* GetEffectPrototype(uint32 handle) = 0;
    // The world matrix of a model's node (attached effects).
    virtual GMatrix3 GetEffectNodeMatrix(GModel* model, int32 node) = 0;
    // The volume of a model's node with its box (node space) and world
    // matrix, or null when the node has none.
    virtual const GBSPTree* GetEffectNodeVolume(GModel* model, int32 node, GBox3& box, GMatrix3& world) = 0;
    // Wind velocity at a point, world units per second.
    virtual GVector3 GetEffectWind(const GVector3& at) = 0;
    // Rain intensity, 0 to 100.
    virtual float GetEffectRain() = 0;
    // Engine option 34 (particle effects of water only on water).
    virtual bool GetEffectWaterOption() = 0;
    // While the water's reflection or refraction image is drawn.
    virtual bool IsDrawingEffectWaterImage() = 0;

    // The terrain; without one every height question is unanswered.
    virtual bool HasEffectTerrain() = 0;
    virtual float GetEffectGroundHeight(float x, float z) = 0;
    virtual float GetEffectFineGroundHeight(float x, float z) = 0;
    virtual float GetEffectWaterHeight(float x, float z) = 0;
    virtual GVector3 GetEffectGroundNormal(float x, float z) = 0;
    // Fine cell flags under a point; outside the map every bit is set.
    virtual bool TestEffectCellFlags(float x, float z, uint8 mask) = 0;

    // Where particle renderers draw; null where nothing is drawn.
    virtual GIParticleDrawSite* GetParticleDrawSite() { return nullptr; }

protected:
    ~GIEffectSite() = default;
};
