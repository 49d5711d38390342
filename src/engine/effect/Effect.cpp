/*
 * Runs effects from creation to removal: a prototype's enabled components become live ones in the
 * effect's slot table, and each frame the effect fixes its matrix and motion before it updates
 * them. Ownership is shared between the two sides. The effect deletes its components in Kill, but
 * a component may also delete itself after an update, and either way its destructor frees the slot
 * and gives back its reference. Loops over the table therefore go by slot index and never keep a
 * component pointer across such a call. Reference counts only count; reaching 0 deletes nothing
 * here.
 */
#include "engine/effect/Effect.h"

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "engine/effect/CameraShakeEffect.h"
#include "engine/effect/DecalEffect.h"
#include "engine/effect/EffectComponent.h"
#include "engine/effect/FlareEffect.h"
#include "engine/effect/LightEffect.h"
#include "engine/effect/ParticleEffect.h"
#include "engine/effect/SoundEffect.h"

namespace
{
constexpr const char* kEffectSource = "effect/Effect";

// Vectors of length 1e-18 or less come back as zero, which avoids a division by zero; (3, 0, 4)
// gives (0.6, 0, 0.8).
GVector3 NormalizedEffectAxis(const GVector3& v)
{
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    if (lengthSq <= 1e-36f)
        return GVector3(0.0f, 0.0f, 0.0f);
    const float inverse = 1.0f / std::sqrt(lengthSq);
    return GVector3(v.x * inverse, v.y * inverse, v.z * inverse);
}

// Rows lie one after another, three floats each, so row 1 fills elements 3 to 5.
void SetEffectRow(GMatrix3& m, int row, const GVector3& v)
{
    m.m[row * 3] = v.x;
    m.m[row * 3 + 1] = v.y;
    m.m[row * 3 + 2] = v.z;
}

GVector3 GetEffectRow(const GMatrix3& m, int row)
{
    return GVector3(m.m[row * 3], m.m[row * 3 + 1], m.m[row * 3 + 2]);
}

GEffect* MakeEngineEffect(GIEffectSite& scene, uint32 prototype, uint32 handle)
{
    GPEffect* effectPrototype = scene.GetEffectPrototype(prototype);
    if (effectPrototype == nullptr)
    {
        G_LOG_LOCATION(kEffectSource, "GEffect::Create");
        GLogger::Warning("No effect prototype under handle %u: no effect", prototype);
        return nullptr;
    }
    return new GEffect(&scene, effectPrototype, int32(handle));
}

// Never null: it starts with the engine's creator and SetCreator puts that back when given null,
// so Create calls it without a test.
GEffect::Creator CurrentEffectCreator = &MakeEngineEffect;
} // namespace

// ---------------------------------------------------------------------------
// Prototypes.

bool GPEffectComponent::Init()
{
    // A component kind has to override this and CreateInstance; the base bodies exist only to
    // report a call that reached them.
    G_LOG_LOCATION(kEffectSource, "GPEffectComponent::Init");
    GLogger::Panic("Invalid call.");
}

GEffectComponent* GPEffectComponent::CreateInstance(GIEffectSite*, GEffect*, int32) const
{
    G_LOG_LOCATION(kEffectSource, "GPEffectComponent::CreateInstance");
    GLogger::Panic("Invalid call.");
}

GPEffect::GPEffect() = default;

GPEffect::~GPEffect()
{
    for (GPEffectComponent* component : Components)
        delete component;
    // The engine deletes its prototypes whatever references remain.
    RefCount = 0;
}

int GPEffect::Release()
{
    return --RefCount;
}

void GPEffect::LoadResources()
{
    for (GPEffectComponent* component : Components)
        if (component != nullptr)
            component->LoadResources();
}

void GPEffect::ReleaseResources()
{
    for (GPEffectComponent* component : Components)
        if (component != nullptr)
            component->ReleaseResources();
}

// Answers with the first problem found, or null when there is none. Empty entries are accepted, as
// in the other walks over the list.
const char* GPEffect::CheckAndClamp()
{
    for (GPEffectComponent* component : Components)
    {
        if (component == nullptr)
            continue;
        if (component->Layer < 0 || component->Layer > 3)
            return "a component's layer is not 0 to 3";
        if (const char* problem = component->CheckAndClamp())
            return problem;
    }
    return nullptr;
}

void ReadEffectPrototype(GStream& stream, GPEffect& prototype, const GRTTIUnits* units)
{
    if (!GRTTI::LoadVariablesFromStream(&stream, GRTTIOf<GPEffect>(), &prototype, units))
        throw GError("the text is not an effect");
    // Runs after the text has been read into the prototype, so when this throws the object already
    // holds the refused values.
    if (const char* problem = prototype.CheckAndClamp())
        throw GError(problem);
}

// ---------------------------------------------------------------------------
// Live components.

GEffectComponent::GEffectComponent(GIEffectSite* scene, const GPEffectComponent* prototype, GEffect* effect,
                                   int32 index)
    : Scene(scene), Prototype(prototype), Effect(effect), Index(index)
{
    Effect->AddRef();
}

GEffectComponent::~GEffectComponent()
{
    // The slot must still be in use, since UnregisterEffect panics otherwise. The effect is needed
    // for both calls, and Release cannot delete it.
    Effect->UnregisterEffect(Index);
    Effect->Release();
}

void GEffectComponent::Update(GIViewport* viewport)
{
    // After the delete no member may be touched, and the caller must not use its pointer again.
    // The component must have been made with new.
    if (!OnUpdate(viewport))
        delete this;
}

void GEffectComponent::Stop()
{
    // Only raises a flag; the component stays in its slot until its own OnUpdate answers false.
    if (!Prototype->Unstoppable)
        Stopped = true;
}

// ---------------------------------------------------------------------------
// Live effects.

GEffect::GEffect(GIEffectSite* scene, GPEffect* prototype, int32 sceneIndex)
    : Scene(scene), Prototype(prototype), SceneIndex(sceneIndex)
{
    // Components made below see an identity matrix, because SetPosition and SetDirection can only
    // be called once construction is over.
    World.SetIdentity();
    PreviousWorld.SetIdentity();
    if (Prototype == nullptr)
        return;
    Prototype->AddRef();
    for (GPEffectComponent* component : Prototype->Components)
    {
        if (component == nullptr || !component->Enabled)
            continue;
        // The slot is taken first because the component needs its index at construction, to free
        // that same slot when it is destroyed.
        const int32 slot = Components.Add();
        Components[slot] = component->CreateInstance(Scene, this, slot);
    }
}

GEffect::~GEffect()
{
    // Must come first: the component destructors call back into the slot table and the reference
    // count, and their prototypes belong to the prototype released next.
    Kill();
    if (Prototype != nullptr)
        Prototype->Release();
    // The scene deletes an effect at 0 references, or every effect when it
    // is cleared, whoever still holds one.
    RefCount = 0;
}

int GEffect::Release()
{
    return --RefCount;
}

void GEffect::Stop()
{
    for (int32 i = Components.FindNextUsed(-1); i >= 0; i = Components.FindNextUsed(i))
        Components[i]->Stop();
}

// Unstoppable components go too, and none gets a last update. Each gives back its reference, which
// leaves only those held from outside.
void GEffect::Kill()
{
    // Each component frees its own slot as it goes.
    for (int32 i = Components.FindNextUsed(-1); i >= 0; i = Components.FindNextUsed(i))
        delete Components[i];
}

void GEffect::SetDirection(const GVector3& direction, float angle)
{
    const GVector3 y = NormalizedEffectAxis(direction);
    GVector3 x(1.0f, 0.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
    // Within about 8 degrees of straight up the cross product with world up becomes too short to
    // rely on, so the fixed X and Z axes are used. Otherwise a direction of (0, 0, 2) gives Y (0,
    // 0, 1), X (1, 0, 0) and Z (0, -1, 0).
    if (!(y.y > 0.99f))
    {
        // World up (0, 1, 0) crossed with Y, then X crossed with Y.
        x = NormalizedEffectAxis(GVector3(y.z, 0.0f, -y.x));
        z = NormalizedEffectAxis(GVector3(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x));
    }
    SetEffectRow(World, 0, x);
    SetEffectRow(World, 1, y);
    SetEffectRow(World, 2, z);
    Angle = angle;
}

void GEffect::Update(GIViewport* viewport, uint32 frame, const GMatrix3* parentWorld)
{
    // Frame numbers have to start at 1, since UpdateFrame begins at 0 and an equal or older frame
    // is turned away.
    if (UpdateFrame >= frame)
        return;
    if (GModel* parent = GetParent())
    {
        // Normalising the three axes takes the node's scale out, so a row (0, 2, 0) becomes (0, 1,
        // 0); the position is kept. Without a parent, World stays as the setters left it.
        World = parentWorld != nullptr ? *parentWorld : Scene->GetEffectNodeMatrix(parent, GetNode());
        for (int row = 0; row < 3; ++row)
            SetEffectRow(World, row, NormalizedEffectAxis(GetEffectRow(World, row)));
    }
    // On the first update this makes Motion zero instead of a jump from the origin to where the
    // effect was placed.
    if (UpdateFrame == 0)
        PreviousWorld = World;
    // Worked out before the components run, so they read this frame's step: going from x = 10 to x
    // = 12 gives 2.
    Motion = World.GetTranslation() - PreviousWorld.GetTranslation();
    PreviousWorld = World;
    // A component that ends deletes itself and frees its slot; the walk
    // goes on with the next slot.
    for (int32 i = Components.FindNextUsed(-1); i >= 0; i = Components.FindNextUsed(i))
        Components[i]->Update(viewport);
    // Stamped last, so during the component updates UpdateFrame still holds the previous value, 0
    // the first time.
    UpdateFrame = frame;
}

void GEffect::Render(GIViewport* viewport, int32 layer, const GArray<GPlane>* planes)
{
    // A mismatch is only logged; drawing goes on with the state of the last update.
    if (Scene != nullptr && UpdateFrame != Scene->GetEffectFrame())
    {
        G_LOG_LOCATION(kEffectSource, "GEffect::Render");
        GLogger::Warning("Invalid call.");
    }
    for (int32 i = Components.FindNextUsed(-1); i >= 0; i = Components.FindNextUsed(i))
        if (Components[i]->Prototype->Layer == layer)
            Components[i]->Render(viewport, planes);
}

void GEffect::UnregisterEffect(int32 index)
{
    if (!Components.IsValidIndex(index))
    {
        G_LOG_LOCATION(kEffectSource, "GEffect::UnregisterEffect");
        GLogger::Panic("Invalid index specified.");
    }
    // Only empties the slot. Deleting the component is up to the caller, which is normally its own
    // destructor.
    Components.Remove(index);
}

void GEffect::RestartComponents(GIEffectSite* scene)
{
    if (Prototype == nullptr)
        return;
    for (GPEffectComponent* prototype : Prototype->Components)
    {
        if (prototype == nullptr)
            continue;
        for (int32 i = Components.FindNextUsed(-1); i >= 0; i = Components.FindNextUsed(i))
        {
            // Components are matched by the address of their prototype; one whose prototype is not
            // in the list is left running.
            if (Components[i]->Prototype != prototype)
                continue;
            // Read before the delete, as the component is gone afterwards. The count may touch 0
            // between the delete and the new instance, which is harmless because Release deletes
            // nothing.
            const bool stopped = Components[i]->Stopped;
            delete Components[i];
            if (stopped)
                continue;
            const int32 slot = Components.Add();
            Components[slot] = prototype->CreateInstance(scene, this, slot);
        }
    }
}

GEffect* GEffect::Create(GIEffectSite& scene, uint32 prototype, uint32 handle)
{
    return CurrentEffectCreator(scene, prototype, handle);
}

void GEffect::SetCreator(Creator creator)
{
    CurrentEffectCreator = creator != nullptr ? creator : &MakeEngineEffect;
}

// ---------------------------------------------------------------------------
// Class records. Every component kind stands in the base record's list of
// children; the renderers' kinds join it beside the particle effect.

G_RTTI_DESCRIBE(GPEffectComponent)
{
    rtti.Children<GPParticleEffect, GPLightEffect, GPFlareEffect, GPCameraShakeEffect, GPDecalEffect,
                    GPSoundEffect>();
    G_RTTI_MEMBER(EffectName);
    G_RTTI_MEMBER(Enabled);
    // CheckAndClamp tests the same limits, so a change to one needs the other.
    G_RTTI_MEMBER(Layer).Range(0, 3, 1);
    G_RTTI_MEMBER(Unstoppable);
    G_RTTI_MEMBER(Duration).Range(0, 60, 0.1);
}

G_RTTI_DESCRIBE(GPEffect)
{
    // The one member described; the reference count is run-time state and stays out.
    G_RTTI_MEMBER(Components);
}
