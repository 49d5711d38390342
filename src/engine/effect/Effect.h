#pragma once
// Live effects: one running instance of an effect prototype placed in a
// scene, made of live components (one per enabled component of the
// prototype), and the interface GIEffect through which units, map entities
// and scripts hold and steer it.
//
// References: the starter holds one, and every live component holds one
// while it lives, so an effect whose components have all ended and whose
// starter has let go has a count of 0. Release only counts down; the scene
// deletes the effect when it finds the count at 0 after its update.
//
// Effects are presentation: nothing here reads or writes lock-step state,
// and their randomness comes from the per-machine generator (platform/Rand.h).

#include "core/dstruct/BaseObject.h"
#include "core/geometry/Bounds.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "engine/effect/Attachable.h"
#include "engine/effect/EffectSite.h"
#include "engine/effect/PEffect.h"
#include "platform/Types.h"

class GIViewport;
class GEffectComponent;

class GIEffect : public virtual GIBaseObject
{
public:
    // Asks every component to stop (Unstoppable ones go on); the effect
    // ends when they have wound down.
    virtual void Stop() = 0;
    // Removes every component at once.
    virtual void Kill() = 0;
    virtual GVector3 GetPosition() = 0;
    // Particles farther than range from the effect die; 0 switches it off.
    virtual void SetRange(float range) = 0;
    virtual void SetPosition(const GVector3& position) = 0;
    // Row Y becomes the normalised direction, the other two axes are built
    // from it; particles start rotated by −angle.
    virtual void SetDirection(const GVector3& direction, float angle) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetAlpha(float alpha) = 0;

protected:
    ~GIEffect() = default;
};

class GEffect : public GIEffect, public GAttachable, public GBaseObject
{
public:
    // Instantiates every enabled component of the prototype (which may be
    // null: an effect without components). sceneIndex is the effect's slot
    // in the scene's table.
    GEffect(GIEffectSite* scene, GPEffect* prototype, int32 sceneIndex);
    ~GEffect() override;

    // Only counts down: the scene deletes effects.
    int Release() override;

    void Stop() override;
    void Kill() override;
    GVector3 GetPosition() override { return World.GetTranslation(); }
    void SetRange(float range) override { RangeSq = range * range; }
    void SetPosition(const GVector3& position) override { World.SetTranslation(position); }
    void SetDirection(const GVector3& direction, float angle) override;
    void SetVisible(bool visible) override { Visible = visible; }
    void SetAlpha(float alpha) override { Alpha = alpha; }
    // The parent model went away: the effect stops where it was.
    void OnParentLost() override { Stop(); }

    // Once per frame (a second offer in the same frame does nothing):
    // follows the parent node (parentWorld, or the node's matrix when
    // null), works out Motion and updates every component in slot order.
    void Update(GIViewport* viewport, uint32 frame, const GMatrix3* parentWorld) override;
    // Draws the components whose prototype layer is layer.
    virtual void Render(GIViewport* viewport, int32 layer, const GArray<GPlane>* planes);
    // Frees a component's slot; anything but a used slot is fatal.
    void UnregisterEffect(int32 index);
    // Every running component replaced by a fresh one of its prototype
    // (after the prototype was read again); stopped ones are dropped.
    void RestartComponents(GIEffectSite* scene);
    // The used slots of the component table.
    virtual int32 GetLiveComponentCount() const { return Components.GetUsedCount(); }

    GIEffectSite* Scene;
    GPEffect* Prototype;
    GHeap<GEffectComponent*> Components;
    int32 SceneIndex;
    // The scene's frame number at the last update; 0 before the first.
    uint32 UpdateFrame = 0;
    float RangeSq = 0.0f;
    // Rows X, Y (the direction), Z and the position.
    GMatrix3 World;
    GMatrix3 PreviousWorld;
    // How far the effect moved in its last update.
    GVector3 Motion{0.0f, 0.0f, 0.0f};
    float Angle = 0.0f;
    bool Visible = true;
    float Alpha = 1.0f;

    // Makes an effect of a live prototype handle for the scene under its
    // table slot, or null (with the reason logged) when none can be made.
    static GEffect* Create(GIEffectSite& scene, uint32 prototype, uint32 handle);
    using Creator = GEffect* (*)(GIEffectSite& scene, uint32 prototype, uint32 handle);
    // Installs the creator Create uses (null restores the engine's own).
    static void SetCreator(Creator creator);
};
G_TYPE_NAME(GEffect, "class GEffect")
