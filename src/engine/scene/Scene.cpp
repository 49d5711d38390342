#include "engine/scene/Scene.h"

#include <cmath>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/render/Viewport.h"
#include "core/time/Timer.h"
#include "core/io/FileSystem.h"
#include "engine/render/RenderTarget.h"
#include "engine/resources/Texture.h"
#include "engine/effect/Effect.h"
#include "engine/model/PModel.h"
#include "engine/scene/Model.h"
#include "engine/scene/ContactReport.h"
#include "platform/PhysicsScene.h"
#include "engine/scene/SkyBoxGeometry.h"
#include "platform/D3DTypes.h"

namespace
{
constexpr const char* kSceneSource = "3d/Scene";

// Textures of the weather particles, loaded with the scene.
constexpr const char* kSandstormTexture = "effects_data/sandstorm.tga";
constexpr const char* kSnowflakeTexture = "effects_data/snowflake.tga";
constexpr const char* kRaindropTexture = "effects_data/raindrop.tga";

// Creation flags of the off-screen targets: depth; depth and a colour
// texture; and a readable depth texture besides.
constexpr uint32 kTargetDepth = GRenderTarget::FlagDepth;
constexpr uint32 kTargetTexture = GRenderTarget::FlagDepth | GRenderTarget::FlagColourTexture;
constexpr uint32 kTargetDepthTexture = kTargetTexture | GRenderTarget::FlagDepthTexture;

constexpr int kTVWidth = 200;
constexpr int kTVHeight = 150;

double ProcessClock()
{
    return GTimerInstance != nullptr ? GTimerInstance->GetTime() : 0.0;
}
} // namespace

bool GScene::InReflectionPass = false;
bool GScene::InRefractionPass = false;

GScene::GScene(GEngine& engine, int index, bool withPhysics)
    : Engine(engine), Buffers(engine.GetBufferTable()), Materials(engine.GetMaterialTable()),
      Textures(engine.GetTextureTable()), Models(engine.GetModelTable()), Shaders(engine.GetShaderRecords()),
      Queue(engine.GetRenderQueue()), Index(index), WithPhysics(withPhysics), Clock(&ProcessClock)
{
    Shading.SunLight = AddDirectionalLight(0.64f, 0.64f, 0.64f, 1.0f, 1.0f, -1.0f, 1.0f);
    CreateLineGroup(&SceneLineGroup, 0);
    if (withPhysics)
        CreatePhysics();
    Engine.LoadTexture(SandstormTexture, kSandstormTexture, false, false);
    Engine.LoadTexture(SnowflakeTexture, kSnowflakeTexture, false, false);
    Engine.LoadTexture(RaindropTexture, kRaindropTexture, false, false);
    // Without a sound system the weather runs silently.
    AttachSoundSystem(EngineInit::GetSoundSys());
    CreateRenderBuffers();
    GLogger::Message(0, "Scene created");
}

Platform::GDevice* GScene::GetEngineDevice() const
{
    return Engine.GetDevice();
}

float GScene::GetWorldScale() const
{
    return Engine.GetWorldScale();
}

const GRTTIUnits& GScene::GetUnits() const
{
    return Engine.GetUnits();
}

GScene::~GScene()
{
    GLogger::Message(0, "GScene::~GScene");
    if (LineGroups.IsValidIndex(int(PhysicsDebugGroup)))
        DestroyLineGroup(PhysicsDebugGroup);
    PhysicsDebugGroup = 0;
    ReleaseTexture(SandstormTexture);
    ReleaseTexture(SnowflakeTexture);
    ReleaseTexture(RaindropTexture);
    ReleaseTexture(WireTexture);
    ReleaseTexture(WireShadowTexture);
    ReleaseWeatherSounds();
    ReleaseTexture(CloudTexture);
    ReleaseTexture(EnvironmentTexture);
    ReleaseSkyBox();
    DestroyLight(Shading.SunLight);
    if (LineGroups.IsValidIndex(int(SceneLineGroup)))
        DestroyLineGroup(SceneLineGroup);
    DestroyAllEffects();
    ReleaseDynamicResources();
    if (LineGroups.IsValidIndex(int(LightGizmoGroup)))
        DestroyLineGroup(LightGizmoGroup);
    // Rivers still alive hold a reference on their water material each.
    for (int32 i = Rivers.FindNextUsed(-1); i >= 0; i = Rivers.FindNextUsed(i))
        DestroyRiver(i);
    // Every model actor is gone by now: models end before their scene.
    ReleasePhysics();
    Engine.RemoveScene(Index);
    GLogger::Message(0, "Scene destroyed");
}

int32 GScene::GetOption(int index) const
{
    return Engine.GetOption(index);
}

void GScene::ReleaseTexture(uint32& texture)
{
    if (texture != 0)
        Engine.ReleaseTexture(texture);
    texture = 0;
}

// ---------------------------------------------------------------------------
// Scene-wide settings.

void GScene::SetCinematicMode(uint8 cinematic, uint8 suppressEffects)
{
    CinematicMode = cinematic;
    EffectsSuppressed = suppressEffects;
}

void GScene::SetFog(float r, float g, float b, float start, float end, float startVal, float endVal, float skyBox)
{
    FogColor[0] = r;
    FogColor[1] = g;
    FogColor[2] = b;
    Shading.FogStart = start;
    Shading.FogEnd = end;
    Shading.FogStartVal = startVal;
    Shading.FogEndVal = endVal;
    FogSkyBox = skyBox;
    Shading.FogScale = 1.0f / (end - start);
    // Truncation toward zero, as the colour is stored; out-of-range
    // components are clamped so that the shift never spills into the
    // neighbouring channel.
    auto channel = [](float c) -> uint32
    {
        const float v = c * 255.0f;
        return v >= 255.0f ? 255u : v > 0.0f ? uint32(v) : 0u;
    };
    FogColorPacked = (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

void GScene::SetCloudColor(float r, float g, float b)
{
    CloudColor[0] = r;
    CloudColor[1] = g;
    CloudColor[2] = b;
    // The first two are the cloud-shadow values the material and water
    // passes hand their shaders.
    Shading.CloudShadowValues[0] = r;
    Shading.CloudShadowValues[1] = g;
}

namespace
{
// Texture names a map hands the scene must stay inside the search paths.
bool IsConfinedTextureName(const char* name, const char* function)
{
    if (name != nullptr && GFileSystem::IsConfinedName(name))
        return true;
    G_LOG_LOCATION(kSceneSource, function);
    GLogger::Warning("Texture name refused: %s", name != nullptr ? name : "(null)");
    return false;
}
} // namespace

void GScene::LoadSkyBox(const char* baseName, float size)
{
    ReleaseSkyBox();
    if (!IsConfinedTextureName(baseName, "GScene::LoadSkyBox"))
        return;
    for (int i = 0; i < 6; ++i)
    {
        const GBaseString<char> name = GBaseString<char>(baseName) + "_" + SkyBoxGeometry::kFaceNames[i] + ".tga";
        Engine.LoadTexture(SkyTextures[i], name.CStr(), false, false);
        // A face that fails to load keeps handle 0 and is drawn untextured;
        // the other faces still make the sky.
        if (SkyTextures[i] == 0)
        {
            G_LOG_LOCATION(kSceneSource, "GScene::LoadSkyBox");
            GLogger::Warning("Sky box texture not found: %s", name.CStr());
        }
    }
    SkyBoxSize = size;
    SkyBoxLoaded = 1;
}

void GScene::ReleaseSkyBox()
{
    if (SkyBoxLoaded == 0)
        return;
    for (uint32& texture : SkyTextures)
        ReleaseTexture(texture);
    SkyBoxLoaded = 0;
}

void GScene::SetCloudTexture(const char* fileName, float scale)
{
    ReleaseCloudTexture();
    if (!IsConfinedTextureName(fileName, "GScene::SetCloudTexture"))
        return;
    Engine.LoadTexture(CloudTexture, fileName, true, true);
    if (CloudTexture == 0)
    {
        G_LOG_LOCATION(kSceneSource, "GScene::SetCloudTexture");
        GLogger::Warning("Cloud texture not found: %s", fileName);
        return;
    }
    int width = 0, height = 0;
    Engine.GetTextureSize(CloudTexture, width, height);
    Shading.CloudScale[0] = width > 0 ? scale / float(width) : 0.0f;
    Shading.CloudScale[1] = height > 0 ? scale / float(height) : 0.0f;
    Shading.CloudOffset[0] = 0.0f;
    Shading.CloudOffset[1] = 0.0f;
}

void GScene::ReleaseCloudTexture()
{
    ReleaseTexture(CloudTexture);
}

void GScene::SetEnvironmentTexture(const char* fileName)
{
    ReleaseEnvironmentTexture();
    // A map hands this name: it must stay inside the search paths; a name
    // that does not, or a missing texture, leaves the environment map off.
    if (!IsConfinedTextureName(fileName, "GScene::SetEnvironmentTexture"))
        return;
    Engine.LoadCubeTexture(EnvironmentTexture, fileName);
    if (EnvironmentTexture == 0)
    {
        G_LOG_LOCATION(kSceneSource, "GScene::SetEnvironmentTexture");
        GLogger::Warning("Environment texture not found: %s", fileName);
    }
}

void GScene::ReleaseEnvironmentTexture()
{
    ReleaseTexture(EnvironmentTexture);
}

void GScene::SetWeatherParams(float rain, float thunder, float snow, float sandstorm, float sandstormSize)
{
    WeatherParams[0] = sandstorm;
    WeatherParams[1] = sandstormSize;
    WeatherParams[2] = thunder;
    WeatherParams[3] = rain;
    WeatherParams[4] = snow;
}

// ---------------------------------------------------------------------------
// Models.

GPModel& GScene::ValidPrototype(uint32 prototype, const char* function)
{
    GPModel* model = Engine.GetModelPrototype(prototype);
    if (model == nullptr)
    {
        G_LOG_LOCATION(kSceneSource, function);
        GLogger::Panic("Invalid prototype index");
    }
    return *model;
}

GIModel* GScene::AddModel(GPModel& prototype, GPModel* lowDetail, bool dynamic)
{
    GHeap<GModel*>& heap = dynamic ? DynamicModels : StaticModels;
    const int slot = heap.Add();
    GModel* model = new GModel(*this, prototype, lowDetail, dynamic, slot);
    heap[slot] = model;
    if (!dynamic)
        StaticModelIndexValid = 0;
    return model;
}

GIModel* GScene::CreateModel(uint32 prototype, uint32 lowDetail, uint8 dynamic)
{
    GPModel& model = ValidPrototype(prototype, "GScene::CreateModel");
    // Any handle that names no live prototype means no low-detail model.
    return AddModel(model, Engine.GetModelPrototype(lowDetail), dynamic != 0);
}

GIModel* GScene::CreateModel(uint32 prototype, uint8 dynamic)
{
    return AddModel(ValidPrototype(prototype, "GScene::CreateModel"), nullptr, dynamic != 0);
}

namespace
{
// Model names come from map data: relative, inside the search paths, of
// the one format the engine loads. Anything else is refused with a
// warning instead of reaching the loader's fatal format check.
bool IsLoadableModelName(const char* fileName, const char* function)
{
    if (fileName != nullptr && GFileSystem::IsConfinedName(fileName) &&
        GBaseString<char>(fileName).GetExtension().CompareCStr("4dp", true) == 0)
        return true;
    G_LOG_LOCATION(kSceneSource, function);
    GLogger::Warning("Model name refused: %s", fileName != nullptr ? fileName : "(null)");
    return false;
}
} // namespace

GIModel* GScene::CreateModelByName(const char* fileName, float loadParam, uint8 dynamic, uint32 loadFlags)
{
    if (!IsLoadableModelName(fileName, "GScene::CreateModelByName"))
        return nullptr;
    uint32 handle = 0;
    if (Engine.LoadModelPrototype(handle, fileName, loadParam, nullptr, int(loadFlags), false) == 0)
    {
        G_LOG_LOCATION(kSceneSource, "GScene::CreateModelByName");
        GLogger::Warning("Model not found: %s", fileName);
        return nullptr;
    }
    GIModel* model = CreateModel(handle, dynamic);
    Engine.ReleaseModelPrototype(handle);
    return model;
}

void GScene::ReplaceModel(GIModel* model, uint32 prototype)
{
    GPModel& replacement = ValidPrototype(prototype, "GScene::ReplaceModel");
    static_cast<GModel*>(model)->Replace(replacement, nullptr);
}

void GScene::ReplaceModelByName(GIModel* model, const char* fileName, float loadParam, uint32 loadFlags)
{
    if (!IsLoadableModelName(fileName, "GScene::ReplaceModelByName"))
        return;
    uint32 handle = 0;
    if (Engine.LoadModelPrototype(handle, fileName, loadParam, nullptr, int(loadFlags), false) == 0)
    {
        G_LOG_LOCATION(kSceneSource, "GScene::ReplaceModelByName");
        GLogger::Warning("Model not found: %s", fileName);
        return;
    }
    ReplaceModel(model, handle);
    Engine.ReleaseModelPrototype(handle);
}

void GScene::RemoveDynamicModel(int32 slot)
{
    if (DynamicModels.IsValidIndex(slot))
        DynamicModels.Remove(slot);
}

void GScene::RemoveStaticModel(int32 slot)
{
    if (StaticModels.IsValidIndex(slot))
        StaticModels.Remove(slot);
    StaticModelIndexValid = 0;
}

// ---------------------------------------------------------------------------
// Off-screen buffers.

void GScene::CreateRenderBuffers()
{
    // The textures of the buffers are the scene's only once a pass has
    // drawn into them; until then they stay 0.
    auto create = [this](int32& target, int width, int height, uint32 format, uint32 flags) -> uint32
    {
        // A format the device cannot draw into (an option asking for more
        // than the adapter has) leaves the buffer out: its passes are
        // skipped rather than the engine stopping on the target.
        Platform::GGraphics* graphics = Engine.GetGraphics();
        if (graphics == nullptr || Platform::Failed(graphics->CheckDeviceFormat(
                                       Engine.GetAdapter(), Engine.GetDeviceType(), Engine.GetBackBufferFormat(),
                                       D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format)))
        {
            G_LOG_LOCATION(kSceneSource, "GScene::CreateRenderBuffers");
            GLogger::Warning("Render target format %u unsupported by the device: buffer left out", format);
            target = -1;
            return 0;
        }
        // Nor one without a depth-stencil format to match it: the target
        // would stop the engine on it.
        uint32 depth = 0;
        if (!GRenderTarget::FindDepthStencilFormat(Engine, format, flags, depth))
        {
            G_LOG_LOCATION(kSceneSource, "GScene::CreateRenderBuffers");
            GLogger::Warning("No depth-stencil format for render target format %u: buffer left out", format);
            target = -1;
            return 0;
        }
        target = Engine.CreateOffscreenRenderTarget(uint32(width), uint32(height), format, flags);
        const GRenderTarget* made = Engine.GetRenderTargetObject(target);
        return made != nullptr ? made->GetColourTextureHandle() : 0;
    };
    const int edge = GetOption(kShadowBufferSize);
    uint32 shadow = 0;
    switch (GetOption(kShadowMethod))
    {
    case 3:
        // The receivers sample this method's depth texture, not its colour.
        if (create(ShadowTarget, edge, edge, D3DFMT_X8R8G8B8, kTargetDepthTexture) != 0)
            if (const GRenderTarget* made = Engine.GetRenderTargetObject(ShadowTarget))
                shadow = made->GetDepthTextureHandle();
        break;
    case 4:
        shadow = create(ShadowTarget, edge, edge, D3DFMT_X8R8G8B8, kTargetTexture);
        break;
    case 5:
        shadow = create(ShadowTarget, edge, edge, D3DFMT_G16R16, kTargetTexture);
        break;
    default:
        break;
    }
    // The shadow map is read texel by texel: linear, never anisotropic
    // nor mipmapped (an anisotropic filter over depths is meaningless, and
    // the software rasteriser can stall on it).
    if (shadow != 0)
        Engine.SetTextureFilterMode(shadow, kFilterLinear);
    if (GetOption(kWaterBuffer1Width) != 0)
        create(RefractionTarget, GetOption(kWaterBuffer1Width), GetOption(kWaterBuffer1Height), D3DFMT_X8R8G8B8,
               kTargetTexture);
    if (GetOption(kWaterBuffer2Width) != 0)
        create(ReflectionTarget, GetOption(kWaterBuffer2Width), GetOption(kWaterBuffer2Height), D3DFMT_X8R8G8B8,
               kTargetTexture);
    create(TVTarget, kTVWidth, kTVHeight, D3DFMT_A8R8G8B8, kTargetDepth);
    if (GetOption(kSoftParticles) != 0)
    {
        const uint32 distance = create(DistanceTarget, GetOption(kParticleDepthWidth),
                                       GetOption(kParticleDepthHeight), D3DFMT_R32F, kTargetTexture);
        if (distance != 0)
            Engine.SetTextureFilterMode(distance, 0);
    }
}

void GScene::ReleaseDynamicResources()
{
    // Every handle goes to the engine, -1 included: it ignores a handle
    // that names no target.
    for (int32* target : {&ShadowTarget, &RefractionTarget, &ReflectionTarget, &DistanceTarget})
    {
        Engine.DestroyRenderTarget(*target);
        *target = -1;
    }
    ShadowTexture = RefractionTexture = ReflectionTexture = DistanceTexture = 0;
    Shading.ShadowTexture = 0;
    if (MinimapTarget >= 0)
    {
        Engine.DestroyRenderTarget(MinimapTarget);
        MinimapTarget = MinimapTargetWidth = MinimapTargetHeight = -1;
    }
    if (TVTarget >= 0)
    {
        Engine.DestroyRenderTarget(TVTarget);
        TVTarget = -1;
    }
}

void GScene::ClearViewport(GViewport* viewport)
{
    viewport->Clear(FogColorPacked, 1.0f, 0);
}

// The prototype an effect of this scene starts from, in the engine's table.
GPEffect* GScene::GetEffectPrototype(uint32 handle)
{
    return Engine.GetEffectPrototype(handle);
}
