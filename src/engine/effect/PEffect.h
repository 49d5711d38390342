#pragma once
// Effect prototypes: what an effect file (".fx", reflection text) holds.
// The engine reads one per LoadEffectPrototype into its table of kind 9
// and owns it; live effects hold references but never delete it (Release
// only counts down).
//
// A prototype is a list of components, each of one kind: the component
// base GPEffectComponent carries the keys every kind shares, and each kind
// (particles here; lights, flares, shakes, decals and sounds beside it)
// derives from it, lists itself among the base record's children and makes
// its own live component in CreateInstance.

#include "core/dstruct/BaseObject.h"
#include "core/dstruct/RTTI.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GIEffectSite;
class GEffect;
class GEffectComponent;

class GPEffectComponent
{
public:
    GPEffectComponent() = default;
    GPEffectComponent(const GPEffectComponent&) = delete;
    GPEffectComponent& operator=(const GPEffectComponent&) = delete;
    virtual ~GPEffectComponent() = default;

    // True in every concrete kind.
    virtual bool Init();
    // A new live component of this kind in slot index of the effect; the
    // effect owns it.
    virtual GEffectComponent* CreateInstance(GIEffectSite* scene, GEffect* effect, int32 index) const;
    // What the kind needs from the engine (textures, materials, sounds).
    virtual void LoadResources() {}
    virtual void ReleaseResources() {}
    // Null when the component read from a file can run, otherwise why not.
    // A kind may also clamp values here that would misbehave but leave the
    // file usable.
    virtual const char* CheckAndClamp() { return nullptr; }

    GBaseString<char> EffectName;
    bool Enabled = true;
    // The render pass (0 to 3) in which the component draws.
    int32 Layer = 0;
    // Stop does not reach the component; it runs until it ends by itself.
    bool Unstoppable = false;
    // How long the component works, seconds; each kind says what it means.
    float Duration = 1.0f;
};
G_RTTI_CLASS(GPEffectComponent)

class GPEffect : public GBaseObject
{
public:
    GPEffect();
    ~GPEffect() override;

    // Only counts down: the engine deletes prototypes itself.
    int Release() override;

    // Lets every component load / release what it needs, in array order.
    void LoadResources();
    void ReleaseResources();
    // After a read: null when every component can run (values that would
    // misbehave are clamped), otherwise why the prototype is refused.
    const char* CheckAndClamp();

    // Owned; null entries are allowed and skipped everywhere.
    GArray<GPEffectComponent*> Components;
    GBaseString<char> FileName;
    uint64 FileTime = 0;
};
G_RTTI_CLASS(GPEffect)

class GStream;
struct GRTTIUnits;

// Reads an effect file's reflection text into a new prototype and checks
// it (CheckAndClamp). Damaged text or a prototype that cannot run throws
// GError with the reason; the prototype is then left partly read.
void ReadEffectPrototype(GStream& stream, GPEffect& prototype, const GRTTIUnits* units);
