#pragma once
// What the scene needs of live effects (subsystem 14, not built yet): the
// effect interface callers hold, the live effect the scene keeps in its
// handle table, and the one place that makes an effect from a prototype.
//
// Until the effects exist, no effect prototype loads (the engine answers
// "no effect" with a warning) and the creator below makes no effect: it
// says so in the log and answers null, which the scene treats as a start
// that did not happen. Tests and the effects themselves install a creator.

#include "core/dstruct/BaseObject.h"
#include "core/geometry/Bounds.h"
#include "core/math/Matrix.h"
#include "core/templates/Array.h"
#include "core/math/Vector.h"
#include "core/templates/TypeName.h"
#include "engine/effect/Attachable.h"
#include "platform/Types.h"

class GScene;
class GIViewport;

class GIEffect : public virtual GIBaseObject
{
public:
    // Asks every component to stop; the effect ends when they have.
    virtual void StopComponents() = 0;
    // Removes every component at once.
    virtual void Stop() = 0;
    virtual GVector3 GetPosition() = 0;
    virtual void SetPosition(const GVector3& position) = 0;
    // Normalised; the other two axes are built from it.
    virtual void SetDirection(const GVector3& direction, float value) = 0;

protected:
    ~GIEffect() = default;
};

// A live effect. Its reference count starts at 1 (the starter's) and every
// live component holds one more; Release only counts down, deleting is
// the scene's job once the count is 0.
class GEffect : public GIEffect, public GAttachable
{
public:
    ~GEffect() override = default;

    // Draws the components whose prototype layer is `layer`; planes are the
    // pass's culling planes.
    virtual void Render(GIViewport* viewport, int32 layer, const GArray<GPlane>* planes) = 0;
    // The used slots of the component table (0 for a new effect).
    virtual int32 GetLiveComponentCount() const = 0;

    // Makes an effect of a live prototype handle for the scene under its
    // table handle, or null (with the reason logged) when none can be made.
    static GEffect* Create(GScene& scene, uint32 prototype, uint32 handle);
    using Creator = GEffect* (*)(GScene& scene, uint32 prototype, uint32 handle);
    // Installs the creator Create uses (null restores the stand-in).
    static void SetCreator(Creator creator);

    uint32 UpdateStamp = 0;
    uint32 Handle = 0;
    GMatrix3 Transform{};
    GMatrix3 PreviousTransform{};
};
G_TYPE_NAME(GEffect, "class GEffect")
