// The engine's answers to the particle renderer prototypes: their sprite
// sheets' textures.

#include "core/base/Logger.h"
#include "engine/effect/ParticleDrawSite.h"
#include "engine/include/Engine.h"

namespace
{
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
        int w = 0;
        int h = 0;
        Current().GetTextureSize(texture, w, h);
        width = w;
        height = h;
    }

private:
    static GEngine& Current()
    {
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
