#pragma once
// GMaterial: a surface description: the properties of its ".mat" file and up
// to four textures (diffuse, specular, normal, self-illumination) read from
// the packed "material" file. Materials live in the engine's material table
// and are shared by name; the engine deletes one when its count reaches 0.

#include "core/dstruct/RefCounted.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/cache/Cache.h"
#include "platform/Types.h"

class GEngine;
class GScene;
class GStream;
class GViewport;
struct GLightToRender;
struct GMatrix3;
struct GRenderBlock;

// What the scene tells the material passes about the pass it draws: one
// process-wide instance, GMaterial::RenderState, filled by the scene before
// each pass. Texture members are texture handles; 0 = none.
struct GMaterialRenderState
{
    uint32 TextureTransformMode = 0; // 0 none, 1 offset, 2 rotation about the offset point
    float TextureOffset[2] = {0.0f, 0.0f};
    float TextureRotation = 0.0f;
    uint8 FlatSwitch = 0;  // the full pass draws the unlit variant
    uint8 FadeSwitch = 0;  // draw with a global alpha
    float FadeAlpha = 0.0f;
    uint8 SceneByte0 = 0;  // the scene's own; not read here
    uint32 SceneWord0 = 0;
    uint8 TintSwitch = 0;  // light colours and ambient times the tint
    float Tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32 SelectionFogColor = 0; // 0xAARRGGBB; non-zero replaces the scene fog
    uint8 UnderwaterSwitch = 0;
    uint8 SceneByte1 = 0;
    uint32 SceneWord1 = 0;
    float SceneFloat1 = 0.0f;
    float UnderwaterConstants[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float UnderwaterFog = 0.0f;
    float UnderwaterLight[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float UnderwaterScale = 0.0f;
    uint32 CausticsTexture = 0;
    uint32 TweeningMode = 0; // 0 none, 3 three key frames, other non-zero two
    float TweenFactors[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32 CloudTexture = 0;
    float PlayerColor[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    uint8 UnitPassSwitch = 0;    // draw hidden units through other geometry
    uint8 StencilMarkSwitch = 0; // write stencil reference 1 where drawn
    float UnitPassColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint8 SkinningVariant = 0;   // skinned geometry with one bone per vertex
    uint8 ParcelFadeSwitch = 0;
    float ParcelFadePlane[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // world space
    uint32 DiffuseOverride = 0;  // replaces the diffuse texture on stage 0
};

class GMaterial : public GRefCounted<uint32>
{
public:
    explicit GMaterial(GEngine& engine);
    // Logs a material that still has references; releases the textures.
    ~GMaterial();
    GMaterial(const GMaterial&) = delete;
    GMaterial& operator=(const GMaterial&) = delete;

    // Reads the packed payload from the dependency list on. Errors in the
    // stream (short data, missing marker, bad chunk or texture record) throw
    // GError; the textures read so far stay with the material, which the
    // caller then deletes.
    bool Load(GStream& stream);
    // The material of a bare texture (no reference taken on it).
    bool CreateFromTexture(uint32 texture);

    uint32 GetDiffuseTexture() const { return DiffuseTexture; }
    uint32 GetTextureAlpha() const;
    void GetTextureSize(int& width, int& height) const;

    GMaterialProperties Properties;
    uint32 DiffuseTexture = 0;
    uint32 SpecularTexture = 0;
    uint32 BumpTexture = 0;
    uint32 IllumTexture = 0;
    bool DiffuseHasAlpha = false;
    bool SpecularHasAlpha = false;
    bool OffsetMapping = false;
    float Aspect = 1.0f;
    float InverseAspect = 1.0f;
    GBaseString<char> Name;
    uint64 SourceTime = 0;
    GArray<GFileDependency> Dependencies;

    // --- Render passes (MaterialPass.cpp) ----------------------------------
    // Each fills the state part of a block for one draw lit by one light;
    // nothing is allocated. matrices: count 1 is the world matrix, 2 or more
    // the bone matrices of skinned geometry (world = identity), 0 identity.
    static GMaterialRenderState RenderState;
    static void InitDefaultRenderState();

    // The per-pixel pass (the unlit variant with RenderState.FlatSwitch).
    // gradientMode 1 asks for true gradients; 0 lets a normal-mapped draw
    // turn its tangent frame by the scene's gradient phase.
    void Prepare(GRenderBlock& block, GViewport& viewport, const GScene& scene, const GLightToRender& light,
                 uint8 alphaBlend, uint32 gradientMode, uint8 vertexColour, uint32 matrixCount,
                 const GMatrix3* matrices) const;
    // The per-vertex pass of low detail.
    void PrepareLow(GRenderBlock& block, GViewport& viewport, const GScene& scene, const GLightToRender& light,
                    uint8 alphaBlend, uint32 gradientMode, uint8 vertexColour, uint32 matrixCount,
                    const GMatrix3* matrices) const;
    // Drawing into the sun's shadow map; not for alpha-blended materials.
    void PrepareShadow(GRenderBlock& block, GViewport& viewport, const GScene& scene, uint32 matrixCount,
                       const GMatrix3* matrices) const;
    // The terrain's shadow-map pass and its lit sketch pass of one texture.
    static void PrepareTerrainShadow(GRenderBlock& block, GViewport& viewport, const GScene& scene);
    static void PrepareSketch(GRenderBlock& block, uint32 texture, GViewport& viewport, const GScene& scene,
                              const GLightToRender& light, uint8 alphaBlend = 0);
    // Instanced flora lit by one light, the texture alpha-tested in the
    // sun's pass and added for further lights; low selects the per-vertex
    // shaders.
    static void PrepareFlora(GRenderBlock& block, uint32 texture, GViewport& viewport, const GScene& scene,
                             const GLightToRender& light, bool low);

private:
    void PrepareFlat(GRenderBlock& block, GViewport& viewport, uint8 alphaBlend, uint8 vertexColour,
                     uint32 matrixCount, const GMatrix3* matrices) const;

    // Reads the presence word of one image and, when present, its texture
    // record into a new texture; 0 when absent.
    uint32 ReadTexture(GStream& stream, bool detailReduction);

    GEngine& Engine;
};
