// The scene's table of live effects (handle kind 10): starting effects
// free-standing or on a model's node, the per-frame update that deletes
// the effects nothing refers to any more, drawing layer by layer, and
// stopping; and what the effects ask of the scene (GIEffectSite).

#include "core/base/Logger.h"
#include "engine/include/IEngine.h"
#include "engine/scene/Scene.h"
#include "engine/effect/Effect.h"
#include "engine/scene/Model.h"
#include "engine/terrain/Terrain.h"
#include "core/geometry/BSPTree.h"

namespace
{
constexpr const char* kSceneEffectsSource = "scene/SceneEffects";
// Effect components are drawn in these layers, in this order.
constexpr int32 kEffectLayers = 4;
} // namespace

// Returns null while effects are switched off or when creation fails, so both starting functions
// have to test the result.
GEffect* GScene::NewEffect(uint32 prototype)
{
    if (!EffectsDrawn)
        return nullptr;
    const int slot = Effects.Add();
    // The slot is reserved first because Create needs its number.
    GEffect* effect = GEffect::Create(*this, prototype, uint32(slot));
    if (effect == nullptr)
    {
        // The slot must be given back on failure: the loops over the table use each used entry
        // without a null test.
        Effects.Remove(slot);
        return nullptr;
    }
    Effects[slot] = effect;
    return effect;
}

// The caller holds a reference to the returned effect and ends it with Release, as
// StartEffectAndForget does at once. Until then UpdateEffects doesn't delete the effect.
GIEffect* GScene::StartEffect(uint32 prototype, const GVector3& position, const GVector3& direction, float value)
{
    if (prototype == 0)
    {
        G_LOG_LOCATION(kSceneEffectsSource, "GScene::StartEffect");
        GLogger::Warning("GScene::StartEffect(): Invalid effect prototype!");
        return nullptr;
    }
    GEffect* effect = NewEffect(prototype);
    if (effect == nullptr)
        return nullptr;
    effect->SetPosition(position);
    effect->SetDirection(direction, value);
    // Both matrices start equal, so a new effect shows no movement from some earlier place.
    effect->PreviousWorld = effect->World;
    return effect;
}

GIEffect* GScene::StartAttachedEffect(uint32 prototype, GIModel* model, int32 node)
{
    if (prototype == 0 || node < 0 || model == nullptr)
        return nullptr;
    GEffect* effect = NewEffect(prototype);
    if (effect == nullptr)
        return nullptr;
    GModel* parent = static_cast<GModel*>(model);
    parent->AttachChild(node, effect);
    GMatrix3 m = parent->GetNodeMatrix(node);
    // Brings each axis of the node matrix to length one, so a scaled node doesn't scale the
    // effect: an axis (0, 2, 0) becomes (0, 1, 0). The translation is left as it is.
    for (int row = 0; row < 3; ++row)
    {
        GVector3 axis(m.m[row * 3], m.m[row * 3 + 1], m.m[row * 3 + 2]);
        axis.Normalize();
        m.m[row * 3] = axis.x;
        m.m[row * 3 + 1] = axis.y;
        m.m[row * 3 + 2] = axis.z;
    }
    effect->World = m;
    effect->PreviousWorld = m;
    return effect;
}

void GScene::StartEffectAndForget(uint32 prototype, const GVector3& position, const GVector3& direction,
                                  float value)
{
    // Both values must be set to hold an effect back. The test applies only to the two forgetting
    // variants; a direct StartEffect still goes through.
    if (CinematicMode != 0 && EffectsSuppressed != 0)
        return;
    if (GIEffect* effect = StartEffect(prototype, position, direction, value))
        effect->Release();
}

void GScene::StartAttachedEffectAndForget(uint32 prototype, GIModel* model, int32 node)
{
    if (CinematicMode != 0 && EffectsSuppressed != 0)
        return;
    if (GIEffect* effect = StartAttachedEffect(prototype, model, node))
        effect->Release();
}

void GScene::UpdateEffects(GIViewport* viewport, uint32 frameStamp)
{
    // The search goes on from index i, so the body may remove slot i without upsetting the loop.
    for (int i = Effects.FindNextUsed(-1); i >= 0; i = Effects.FindNextUsed(i))
    {
        GEffect* effect = Effects[i];
        // An attached effect is normally updated by its model with the
        // node's matrix.
        if (!(effect->IsAttached() && effect->UpdateFrame >= frameStamp))
            effect->Update(viewport, frameStamp, nullptr);
        // Tested after the update, so an effect that loses its last reference during its own
        // update is deleted in the same call.
        if (effect->GetRefCount() == 0)
        {
            delete effect;
            Effects.Remove(i);
        }
    }
}

void GScene::RenderEffects(GIViewport* viewport, const GArray<GPlane>* planes)
{
    // With the option set or without a terrain, the parcel test is skipped and every effect is
    // offered for drawing.
    const bool everyParcel = GetOption(kParticleOption34) != 0 || SceneTerrain == nullptr;
    // The layer is the outer loop, so layer 0 of all effects comes before layer 1 of any: A0, B0,
    // A1, B1 for two effects A and B.
    for (int32 layer = 0; layer < kEffectLayers; ++layer)
        for (int i = Effects.FindNextUsed(-1); i >= 0; i = Effects.FindNextUsed(i))
        {
            GEffect* effect = Effects[i];
            if (everyParcel || IsEffectParcelVisible(effect->World.GetTranslation()))
                effect->Render(viewport, layer, planes);
        }
}

// Only calls Kill; the entries stay in the table until UpdateEffects finds their reference count
// at zero.
void GScene::StopAllEffects()
{
    for (int i = Effects.FindNextUsed(-1); i >= 0; i = Effects.FindNextUsed(i))
        Effects[i]->Kill();
}

void GScene::StopUnreferencedEffects()
{
    for (int i = Effects.FindNextUsed(-1); i >= 0; i = Effects.FindNextUsed(i))
    {
        GEffect* effect = Effects[i];
        // Equal counts mean that the live components account for all references. With 3
        // components, a count of 3 leaves no outside holder and the effect is stopped; a count of
        // 4 lets it run on.
        if (effect->GetRefCount() == effect->GetLiveComponentCount())
            effect->Kill();
    }
}

// Deletes without regard to reference counts, so effect pointers handed out earlier must not be
// used afterwards.
void GScene::DestroyAllEffects()
{
    for (int i = Effects.FindNextUsed(-1); i >= 0; i = Effects.FindNextUsed(i))
    {
        delete Effects[i];
        Effects.Remove(i);
    }
}

// ---------------------------------------------------------------------------
// What effects ask of the scene.

GMatrix3 GScene::GetEffectNodeMatrix(GModel* model, int32 node)
{
    return model->GetNodeMatrix(node);
}

const GBSPTree* GScene::GetEffectNodeVolume(GModel* model, int32 node, GBox3& box, GMatrix3& world)
{
    // Without mesh data the result is null, and box and world keep what the caller had in them.
    const GBSPTree* volume = model->GetNodeMeshData(node);
    if (volume == nullptr)
        return nullptr;
    // The box comes straight from the tree; the node's matrix is returned beside it and not
    // applied to it.
    box = volume->GetBox();
    world = model->GetNodeMatrix(node);
    return volume;
}

GVector3 GScene::GetEffectWind(const GVector3& at)
{
    GVector3 wind(0.0f, 0.0f, 0.0f);
    GetWindAt(&wind, &at);
    return wind;
}

bool GScene::GetEffectWaterOption()
{
    // The same option makes RenderEffects skip its parcel test, so changing it affects both.
    return GetOption(kParticleOption34) != 0;
}

float GScene::GetEffectGroundHeight(float x, float z)
{
    // This and the following height, normal and cell queries need a loaded terrain, as they go
    // straight to SceneTerrain.
    return SceneTerrain->GetHeight(x, z);
}

float GScene::GetEffectFineGroundHeight(float x, float z)
{
    return SceneTerrain->GetFineHeightBilinear(x, z);
}

float GScene::GetEffectWaterHeight(float x, float z)
{
    return SceneTerrain->GetWaterHeight(x, z);
}

GVector3 GScene::GetEffectGroundNormal(float x, float z)
{
    return SceneTerrain->GetNormal(x, z);
}

bool GScene::TestEffectCellFlags(float x, float z, uint8 mask)
{
    return SceneTerrain->TestCellFlags(x, z, mask);
}
