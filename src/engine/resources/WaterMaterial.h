#pragma once
// GWaterMaterial: the surface of lakes and rivers: water colour and fog
// density, a dot3 bump texture, an animated caustics volume and the
// specular, gloss, reflection, refraction and opacity values of its
// ".fluid" file, read from the packed "wmaterial" file. Water materials live
// in the engine's water-material table, shared by name; the engine deletes
// one when its count reaches 0.

#include "core/dstruct/RefCounted.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/resources/WaterScene.h"
#include "engine/cache/Cache.h"
#include "platform/Types.h"

class GEngine;
class GStream;
class GViewport;
struct GRenderBlock;

// The refraction variant of the water shaders (the shader table's
// refraction index): none, the low one of the simple set-up, the full one.
enum GWaterRefraction : int
{
    WaterRefractionNone = 0,
    WaterRefractionLow = 1,
    WaterRefractionFull = 2,
};

class GWaterMaterial : public GRefCounted<int32>
{
public:
    explicit GWaterMaterial(GEngine& engine);
    // Logs a material that still has references; releases the textures.
    ~GWaterMaterial();
    GWaterMaterial(const GWaterMaterial&) = delete;
    GWaterMaterial& operator=(const GWaterMaterial&) = delete;

    // Reads the packed payload from the dependency list on. Damaged data
    // (short, a missing marker, a bad chunk, flag or texture record) throws
    // GError; the textures read so far stay with the material, which the
    // caller then deletes.
    bool Load(GStream& stream);

    // Nearly opaque water has nothing to refract; otherwise the simple
    // set-up takes the low variant and the full one the full variant.
    GWaterRefraction GetRefractionVariant(bool simple) const;

    // Stores this material's fog, lit by the scene's ambient and sun, its
    // negated density and its caustics in the water constants.
    void SetFogConstants(const GWaterSceneValues& scene) const;
    // Fill a block for the scene's water buffers (WaterVS / WaterPS):
    // Prepare leaves the block's blending, PrepareSimple blends over the
    // environment cube; both mark the stencil with 1.
    void Prepare(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene, bool texcoordsVariant,
                 bool specularVariant) const;
    void PrepareSimple(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                       bool texcoordsVariant, bool specularVariant) const;
    // The low-detail set-up (WaterLowVS): the water itself, or its foam.
    void PrepareDX8(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                    bool texcoordsVariant, bool foam) const;

    GWaterMaterialProperties Properties;
    uint32 BumpTexture = 0;
    uint32 CausticsTexture = 0;
    float FogColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float NegativeFogDensity = 0.0f;
    GBaseString<char> Name;
    uint64 SourceTime = 0;
    GArray<GFileDependency> Dependencies;

private:
    // The presence word of one texture record: true for 1, false for 0;
    // anything else is damage.
    static bool ReadPresence(GStream& stream);
    void PrepareShared(GRenderBlock& block, GViewport& viewport, const GWaterSceneValues& scene,
                       bool texcoordsVariant, bool specularVariant, bool simple) const;

    GEngine& Engine;
};
