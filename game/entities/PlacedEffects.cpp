// Effects placed on the map, on the world's scene.
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/effect/Effect.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/World.h"
#include "game/world/map/MissionVariables.h"

namespace
{
// Where a placed effect stands and which way it points.
void PlacedEffectFrame(const GWEffect& effect, const GWorld& world, GVector3& at, GVector3& up)
{
    // Pos is a point on the map plane, so its y serves as the world's z. Yrel is a height above
    // the ground: ground at 12 and a Yrel of 1.5 put the effect at 13.5.
    at = GVector3(effect.Pos.x, world.GetGroundHeight(effect.Pos.x, effect.Pos.y) + effect.Yrel, effect.Pos.y);
    // The 1 in y keeps the vector from having zero length, so it can be normalised whatever the
    // tilts: tilts of 1 and 0 give about (0.71, 0.71, 0).
    up = GVector3(effect.TiltX, 1.0f, effect.TiltZ);
    up.Normalize();
}
} // namespace

void GWEffect::InitializeInternal(int32 slot)
{
    GIEngine* engine = GEngine::GetCurrent();
    GWorld* world = GetWorld();
    // A non-null Live means the effect is already running; a second call must not start another
    // and lose the first pointer.
    if (engine == nullptr || world == nullptr || Live != nullptr || Name.IsEmpty())
        return;
    // The mission may exchange the file, as it does the units' effects.
    const GBaseString<char>& file = GetMissionVariables().GetMapEffectName(Name);
    // A prototype kept from an earlier call is used again without loading.
    if (EffectPrototype == 0 && engine->LoadEffectPrototype(EffectPrototype, file.CStr()) == 0)
    {
        GLogger::Warning("Effect %d: \"%s\" not loaded", int(slot), file.CStr());
        EffectPrototype = 0;
        return;
    }
    GIScene* scene = GetWorldScene();
    // The prototype stays loaded here, so a later call can start the effect; Destroy releases it
    // either way.
    if (scene == nullptr)
        return;
    GVector3 at, up;
    PlacedEffectFrame(*this, *world, at, up);
    Live = scene->StartEffect(EffectPrototype, at, up, Dir);
}

void GWEffect::Refresh()
{
    GWorld* world = GetWorld();
    if (Live == nullptr || world == nullptr)
        return;
    GVector3 at, up;
    PlacedEffectFrame(*this, *world, at, up);
    Live->SetPosition(at);
    Live->SetDirection(up, Dir);
}

void GWEffect::Destroy()
{
    if (Live != nullptr)
    {
        Live->Stop();
        Live->Release();
        // Cleared along with the prototype, so that a second Destroy finds nothing left to
        // release.
        Live = nullptr;
    }
    if (EffectPrototype != 0)
        if (GIEngine* engine = GEngine::GetCurrent())
            engine->ReleaseEffectPrototype(EffectPrototype);
    EffectPrototype = 0;
}
