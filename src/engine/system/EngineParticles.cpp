// The engine's answers to the particle renderer prototypes: their sprite
// sheets' textures and the model renderer's models.

#include "core/base/Logger.h"
#include "engine/effect/ParticleDrawSite.h"
#include "engine/include/Engine.h"

namespace
{
// Holds no state of its own: each call is forwarded to whichever engine is current at that moment,
// so the handles belong to that engine.
class GEngineParticleResources final : public GIParticleResources
{
public:
    uint32 LoadParticleTexture(const char* name, bool wrap) override
    {
        uint32 handle = 0;
        return Current().LoadTexture(handle, name, wrap, wrap);
    }
    void ReleaseParticleTexture(uint32 texture) override { Current().ReleaseTexture(texture); }
    void GetParticleTextureSize(uint32 texture, int32& width, int32& height) override
    {
        // GetTextureSize fills int variables, and the interface wants int32, so the values pass
        // through locals.
        int w = 0;
        int h = 0;
        Current().GetTextureSize(texture, w, h);
        width = w;
        height = h;
    }
    uint32 LoadParticleModel(const char* name, int32& nodes) override
    {
        GEngine& engine = Current();
        uint32 handle = 0;
        // Zeroed before loading, so a failed load gives both a handle of 0 and a node count of 0.
        nodes = 0;
        if (engine.LoadModelPrototype(handle, name, 1.0f, nullptr, 0, false) == 0)
            return 0;
        nodes = engine.GetModelPrototypeNodeCount(handle);
        return handle;
    }
    void ReleaseParticleModel(uint32 model) override { Current().ReleaseModelPrototype(model); }

private:
    static GEngine& Current()
    {
        // Looked up on each call and not cached, since the engine can be destroyed and replaced
        // while the static resources object lives on.
        GEngine* engine = GEngine::GetCurrent();
        if (engine == nullptr)
        {
            G_LOG_LOCATION("system/EngineParticles", "GetParticleResources");
            GLogger::Panic("No engine");
        }
        return *engine;
    }
};
} // namespace

GIParticleResources& GetParticleResources()
{
    static GEngineParticleResources resources;
    return resources;
}
