#pragma once
// What live effects ask of the scene they run in. The scene keeps the
// effects (and so includes this folder); the effects reach the scene, its
// terrain, its weather and the engine's prototype table only through this
// small interface, which the scene implements (SceneEffects.cpp).

#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "platform/Types.h"

#include "core/geometry/Bounds.h"

class GBSPTree;
class GIParticleDrawSite;
class GIViewport;
class GModel;
class GPEffect;

// What a decal component hands the terrain with its material and ground
// position when it lays its decal.
struct GEffectDecalDesc
{
    float Angle = 0.0f;
    float Size = 1.0f;
    bool Water = false;
    float WaterWave = 0.0f;
    float WaterWaveFrequency = 1.0f;
    float WaterWaveSpeed = 0.0f;
    float WaterOffset = 0.0f;
    float WaterOffsetSpeed = 0.0f;
    float WaterRotation = 0.0f;
    float WaterRotationSpeed = 0.0f;
    // 0x00RRGGBB.
    uint32 Colour = 0xFFFFFF;
    // 0 solid, 6 blended, 1 additive.
    int32 BlendCode = 0;
    bool ForceBright = false;
    bool PlaceOnPlatform = false;
};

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
    // True while the wind is the same at every point (no gusts), so one
    // answer of GetEffectWind serves a whole frame of an effect.
    virtual bool IsEffectWindUniform() { return false; }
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
    // --- Lights, decals and the camera of the light, decal and shake
    // components (the scene: SceneEffectServices.cpp). The defaults are
    // those of a site with no lights, no terrain and no camera, so that
    // a site made for particles alone needs none of them.
    // World units per metre (the units table's metre factor).
    virtual float GetEffectMetreScale() { return 1.0f; }
    // Real (wall-clock) time of this frame, seconds.
    virtual float GetEffectRealFrameSeconds() { return GetEffectFrameSeconds(); }
    // Scene light slots (−1: none made); attenuation is 0 constant, 1
    // inverse, 2 inverse square. A spot has two cone angles; a projected
    // spot one and an image.
    virtual int32 AddEffectOmniLight(const GColor&, const GVector3&, int32, float, float) { return -1; }
    virtual int32 AddEffectSpotLight(const GColor&, const GVector3&, const GVector3&, int32, float, float, float,
                                     float)
    {
        return -1;
    }
    virtual int32 AddEffectProjectedSpotLight(const GColor&, const GVector3&, const GVector3&, int32, float, float,
                                              float, const char*)
    {
        return -1;
    }
    virtual void SetEffectLightColor(int32, const GColor&) {}
    virtual void SetEffectLightPosition(int32, const GVector3&) {}
    virtual void SetEffectLightDirection(int32, const GVector3&) {}
    virtual void SetEffectLightUpVector(int32, const GVector3&) {}
    virtual void DestroyEffectLight(int32) {}
    // The terrain's dynamic decals; 0 is no decal (the answer without a
    // terrain). The others ignore 0.
    virtual uint32 CreateEffectDecal(uint32, float, float, const GEffectDecalDesc&) { return 0; }
    virtual void DestroyEffectDecal(uint32) {}
    virtual void SetEffectDecalPosition(uint32, float, float) {}
    virtual void SetEffectDecalAlpha(uint32, float) {}
    virtual void SetEffectDecalSize(uint32, float) {}
    // The camera of the viewport that updates the effects, and its shake.
    virtual GVector3 GetEffectCameraPosition(GIViewport*) { return GVector3(0.0f, 0.0f, 0.0f); }
    virtual void AddEffectShakeOffset(GIViewport*, const GVector3&) {}

protected:
    ~GIEffectSite() = default;
};
