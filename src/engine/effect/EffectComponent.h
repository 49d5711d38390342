#pragma once
// The live component: one running part of a live effect, made by its
// prototype's CreateInstance into a slot of the effect's component table.
// It holds one reference to its effect from construction to destruction.
// Each kind does its per-frame work in OnUpdate and ends itself by
// answering false there.

#include "core/geometry/Bounds.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GIEffectSite;
class GIViewport;
class GEffect;
class GPEffectComponent;

class GEffectComponent
{
public:
    GEffectComponent(GIEffectSite* scene, const GPEffectComponent* prototype, GEffect* effect, int32 index);
    GEffectComponent(const GEffectComponent&) = delete;
    GEffectComponent& operator=(const GEffectComponent&) = delete;
    // Frees the component's slot in the effect and releases the reference.
    virtual ~GEffectComponent();

    // OnUpdate, and when that answers false the component deletes itself.
    virtual void Update(GIViewport* viewport);
    // The kind's work for one frame; false when the component has finished.
    virtual bool OnUpdate(GIViewport*) { return false; }
    // Drawing for one viewport; a sphere (c, r) is outside a plane when
    // normal·c + distance > r.
    virtual void Render(GIViewport*, const GArray<GPlane>*) {}
    // Sets Stopped unless the prototype is Unstoppable.
    virtual void Stop();

    GIEffectSite* Scene;
    const GPEffectComponent* Prototype;
    GEffect* Effect;
    int32 Index;
    bool Stopped = false;
};
