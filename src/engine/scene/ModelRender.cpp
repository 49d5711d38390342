// Model drawing for the scene's passes: the normal pass (optionally tinted)
// queues one render block per mesh part and light through the material
// passes, the shadow pass one block per part, and the distance pass draws
// rigid opaque parts at once. The model never touches the device itself
// except through the engine's block and stream calls.

#include "core/base/Logger.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "core/math/Quaternion.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/ModelTable.h"
#include "engine/model/PModel.h"
#include "engine/render/RenderBlock.h"
#include "engine/render/Shader.h"
#include "engine/render/Viewport.h"
#include "engine/resources/Material.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelDrawParameters.h"
#include "engine/scene/Scene.h"

namespace
{
// Given to the logger with a line and function name before a panic, so that the message says where
// it came from.
constexpr const char* kModelRenderSource = "scene/Model";

// Beyond 40 units the low-detail prototype is drawn.
constexpr float kLowDetailDistanceSquared = 1600.0f;
// The bone registers of the material passes hold 25 matrices.
constexpr int kMaxBones = 25;
// Node alpha below this draws translucent (sorted with the transparent
// blocks).
constexpr float kOpaqueAlpha = 0.99999899f;
// HighlightMode bit 2: half alpha and no colour.
constexpr int32 kHighlightHalfAlpha = 4;
// Indexed by HighlightMode 0 to 3. Entry 0 is the unhighlighted state, and SetDrawParameters
// checks the range before it reads the table.
constexpr uint32 kHighlightColours[4] = {0u, 0x40FFFF00u, 0x20FFFFFFu, 0x40FFFFC0u};

// These two are compared with what GetMaterialAlpha returns. Any other value is drawn as opaque.
constexpr uint32 kMaterialBlended = 2;
constexpr uint32 kMaterialAlphaTested = 1;

// Reused by every model, so a draw allocates nothing once they exist.
GArray<GLightToRender>& LightList()
{
    // RenderNormal and DrawParticleModels share this one list, and each clears it before gathering
    // its own lights. DrawNodeNormal only reads it, so it relies on the list its caller has just
    // filled.
    static GArray<GLightToRender> list;
    return list;
}

GMatrix3* BoneBuffer()
{
    // There is one buffer for all models, so the matrices of one skinned node last only until
    // BoneMatrices is called for the next.
    static GMatrix3 bones[kMaxBones];
    return bones;
}

[[noreturn]] void Stop(int line, const char* function, const char* text)
{
    // The location has to be set before the panic that reports it. The text goes through "%s", so
    // a percent sign in it is not taken as a format.
    GLogger::SetLocation(kModelRenderSource, line, function);
    GLogger::Panic("%s", text);
}

bool HasMesh(const GPNodeProp& node)
{
    return !node.Groups.IsEmpty();
}

// A part with triangles and a material in the table (a prototype loaded
// while the engine had no fallback material has parts without one).
bool Drawable(GEngine& engine, const GPMeshGroup& group)
{
    return group.PrimitiveCount != 0 && engine.GetMaterial(uint32(group.Material)) != nullptr;
}

// The parameters the material passes read go to their render state.
void PublishDrawParameters(const GModelDrawParameters& draw)
{
    // Draw parameters are first collected in the shared GModelDrawParameters and reach the
    // material passes only through this copy. After changing a value there, call this before
    // preparing a block, or the block is prepared with the previous node's values.
    GMaterialRenderState& state = GMaterial::RenderState;
    state.SelectionFogColor = draw.HighlightColour;
    state.FadeSwitch = draw.Translucent;
    state.FadeAlpha = draw.ModelAlpha;
    state.TintSwitch = draw.TintEnable;
    state.Tint[0] = draw.Tint.r;
    state.Tint[1] = draw.Tint.g;
    state.Tint[2] = draw.Tint.b;
    state.Tint[3] = draw.Tint.a;
    state.PlayerColor[0] = draw.SecondColor.r;
    state.PlayerColor[1] = draw.SecondColor.g;
    state.PlayerColor[2] = draw.SecondColor.b;
    state.PlayerColor[3] = draw.SecondColor.a;
    state.SkinningVariant = draw.ReducedSkinning;
    state.TextureTransformMode = uint32(draw.TextureAnimation);
    state.TextureOffset[0] = draw.TextureValues[0];
    state.TextureOffset[1] = draw.TextureValues[1];
    state.TextureRotation = draw.TextureValues[2];
    // Two keys: the first stream weighted 1 - w, the second w.
    state.TweeningMode = draw.MorphMode == 2 ? 2u : 0u;
    // With two keys and a weight of 0.25, the first stream counts 0.75 and the second 0.25. In the
    // other modes all four factors are 0.
    const float w = draw.MorphWeights[0];
    state.TweenFactors[0] = draw.MorphMode == 2 ? 1.0f - w : 0.0f;
    state.TweenFactors[1] = draw.MorphMode == 2 ? w : 0.0f;
    state.TweenFactors[2] = 0.0f;
    state.TweenFactors[3] = 0.0f;
}

// How a node's vertices reach the device.
struct GNodeStreams
{
    // A zero Source0 means the mesh part's own vertex buffer, and a zero Source1 means no second
    // stream. A default-constructed record therefore draws the unmorphed mesh.
    uint32 Source0 = 0;
    uint32 Offset0 = 0;
    uint32 Source1 = 0;
    uint32 Offset1 = 0;
    uint32 Format = 0; // 0: the buffer's own
};

void CopyDrawValues(GRenderBlock& block, const GPModel& prototype, const GPMeshGroup& group,
                    const GNodeStreams& streams)
{
    // The group holds positions in the prototype's buffer arrays, and the arrays hold the ids that
    // the block needs.
    block.IndexBuffer = uint32(prototype.IndexBuffers[int(group.IndexBuffer)]);
    // A morph key replaces only the vertex source. Indices and vertex range still come from the
    // group, so a key must number its vertices as the mesh does.
    block.VertexBuffers[0] =
        streams.Source0 != 0 ? streams.Source0 : uint32(prototype.VertexBuffers[int(group.VertexBuffer)]);
    block.StreamOffsets[0] = streams.Offset0;
    block.VertexBuffers[1] = streams.Source1;
    block.StreamOffsets[1] = streams.Offset1;
    block.VertexFormat = streams.Format;
    block.PrimitiveType = group.PrimitiveType;
    block.MinIndex = group.FirstVertex;
    block.NumVertices = group.VertexCount;
    block.StartIndex = group.FirstIndex;
    block.PrimitiveCount = group.PrimitiveCount;
}

// The morph selection as streams; modes other than 0, 1, 2 are fatal.
GNodeStreams MorphStreams(GEngine& engine, const GMorphSelection& morph, const char* function)
{
    GNodeStreams streams;
    switch (morph.Mode)
    {
    case 0:
        break;
    // A single key is drawn as it stands: it replaces the first stream and needs neither a second
    // stream nor another vertex format.
    case 1:
        streams.Source0 = morph.SourceA;
        streams.Offset0 = morph.ValueA;
        break;
    case 2:
        streams.Source0 = morph.SourceA;
        streams.Offset0 = morph.ValueA;
        streams.Source1 = morph.SourceB;
        streams.Offset1 = morph.ValueB;
        // Two keys are read from two streams at once, which the buffer's own format does not
        // describe, so the format for two-key blending is named here.
        streams.Format = engine.GetBufferTable().FormatTween2;
        break;
    default:
        Stop(__LINE__, function, "Only 1 or 2 morph sources are supported ATM");
    }
    return streams;
}
} // namespace

void GModel::Render(GIViewport* viewportInterface, int32 kind)
{
    const uint32 pass = Scene->GetPassCounter();
    // Drawn already in this pass, or not updated yet.
    if (DrawPass >= pass)
        return;
    // The pass is stamped before the exits below, so a model that turns out to be invisible also
    // counts as done. With the counter at 7, a model stamped 6 goes on and is stamped 7, and a
    // second call in that pass returns at once.
    DrawPass = pass;
    // A model faded out by distance leaves before the deferred evaluation, which stays pending
    // until a pass in which the model can be seen again.
    if (DistanceFaded && DistanceFade <= 0.0f)
        return;
    if (DeferredEvaluation)
    {
        // The evaluation was put off until the model is really drawn. It must come before the
        // switch, because the passes read the node matrices, and the bounds are renewed after it
        // because RenderNormal gathers its lights by them. Clearing the flag lets later passes
        // reuse the result.
        DeferredEvaluation = false;
        FrameStale = false;
        Evaluate(nullptr, true, EvaluateVertexKeys | EvaluateAutoLoop | EvaluateSway);
        UpdateBounds();
    }
    // The value goes to both places. PublishDrawParameters copies the first over the second, so
    // setting the render state alone would last only until the first node, while the distance pass
    // publishes nothing and needs the state set directly.
    GModelDrawParameters::Get().ReducedSkinning = ReducedSkinning ? 1 : 0;
    GMaterial::RenderState.SkinningVariant = ReducedSkinning ? 1 : 0;
    GViewport& viewport = *static_cast<GViewport*>(viewportInterface);
    switch (kind)
    {
    case PASS_NORMAL:
        // A model of the extra pass marks its pixels in the stencil buffer:
        // that pass then draws only where other geometry hides it, never
        // over its own visible surface (where its far parts lie behind it).
        GMaterial::RenderState.StencilMarkSwitch = (Flags & FlagTintPass) != 0 ? 1 : 0;
        RenderNormal(viewport, false, Tint);
        // Cleared at once, so that models drawn later do not mark the stencil buffer as well.
        GMaterial::RenderState.StencilMarkSwitch = 0;
        break;
    case PASS_SHADOW:
        RenderShadow(viewport);
        break;
    case PASS_DISTANCE:
        RenderDistance(viewport);
        break;
    case PASS_NORMAL_TINT:
        RenderNormal(viewport, true, Tint);
        break;
    default:
        Stop(__LINE__, "GModel::Render", "Unsupported render mode");
    }
}

const GMatrix3* GModel::BoneMatrices(const GPNodeProp& source) const
{
    // The caller gets one matrix per bone, in the order of the node's bone list. The bones' frame
    // matrices must already be evaluated for this frame.
    const int count = source.Bones.GetCount();
    // Checked before anything is written, since the shared buffer has a fixed size: 25 bones pass,
    // 26 are fatal.
    if (count > kMaxBones)
    {
        G_LOG_LOCATION(kModelRenderSource, "GModel::BoneMatrices");
        GLogger::Panic("Too many bones (%d)", count);
    }
    GMatrix3* bones = BoneBuffer();
    for (int j = 0; j < count; ++j)
    {
        // The bone's local matrix comes first and the bone node's current frame second, so a
        // vertex is taken into the bone's space and then moved with the bone. The bone number
        // indexes this model's nodes, even when the source belongs to the low-detail prototype.
        const G4DPBone& bone = source.Bones[j];
        bone.LocalNodeMatrix.Multiply(bones[j], Nodes[bone.Bone].FrameMatrix);
    }
    return bones;
}

void GModel::SetDrawParameters(bool useTint, const GColor& tint, float& alpha)
{
    GModelDrawParameters& draw = GModelDrawParameters::Get();
    // Mode 2 takes the third colour. Mode 6 has the half-alpha bit set and so gets no colour, and
    // a mode outside 0 to 3 gets none either, which keeps the index inside the table.
    draw.HighlightColour = (HighlightMode & kHighlightHalfAlpha) == 0 && HighlightMode >= 0 && HighlightMode < 4
                               ? kHighlightColours[HighlightMode]
                               : 0u;
    // The factors multiply: an Alpha of 0.8 with the half-alpha bit and a distance fade of 0.5
    // gives 0.2. A fading node's own alpha is applied later, in DrawNodeNormal.
    alpha = Alpha;
    if ((HighlightMode & kHighlightHalfAlpha) != 0)
        alpha *= 0.5f;
    if (DistanceFaded)
        alpha *= DistanceFade;
    draw.OverlayEnable = OverlayEnable ? 1 : 0;
    draw.OverlayValue = OverlayValue;
    draw.ColorOverrideEnable = ColorOverrideEnable ? 1 : 0;
    draw.ColorOverride = ColorOverride;
    // Written only when the model has a second colour. Otherwise the shared default stays in
    // place, which ResetDrawParameters puts back after each model that changed it.
    if (SecondColorEnable)
        draw.SecondColor = SecondColor;
    draw.TintEnable = useTint ? 1 : 0;
    if (useTint)
        draw.Tint = tint;
    draw.ModelFlag11 = (Flags & FlagDrawParameter) != 0 ? 1 : 0;
}

void GModel::ResetDrawParameters()
{
    GModelDrawParameters& draw = GModelDrawParameters::Get();
    draw.HighlightColour = 0;
    draw.Translucent = 0;
    // A tinted model's tint ends with it: what is drawn next (the terrain of
    // the next pass, another scene's view) is lit untinted.
    draw.TintEnable = 0;
    draw.OverlayEnable = 0;
    draw.ColorOverrideEnable = 0;
    draw.MaterialVariant = 0;
    if (SecondColorEnable)
        draw.SecondColor = GColor(0.0f, 0.0f, 1.0f, 0.0f);
    // The reset values must be published too, because the material passes read the render state
    // and not the draw parameters.
    PublishDrawParameters(draw);
}

void GModel::RenderNormal(GViewport& viewport, bool useTint, const GColor& tint)
{
    // Leaving here needs no reset, as no shared parameter has been touched yet.
    if (!Visible || Broken)
        return;
    float alpha = 1.0f;
    SetDrawParameters(useTint, tint, alpha);
    // The terrain answers no water planes yet: none found.
    GModelDrawParameters::Get().WaterPlaneFound = 0;

    const GVector3 position = FrameMatrix.GetTranslation();
    const GPModel* prototype = Prototype;
    // Squared lengths are compared to save the root. At 41 units 1681 exceeds 1600 and the
    // low-detail prototype is taken, while at exactly 40 the full one stays.
    if (LowPolyPrototype != nullptr && (viewport.GetPosition() - position).LengthSquared() > kLowDetailDistanceSquared)
        prototype = LowPolyPrototype;

    GArray<GLightToRender>& lights = LightList();
    lights.Clear();
    Scene->GatherLights(lights, Bounds);
    // Only lights with a base pass lose their shadows here, and the change is made in the list
    // gathered for this draw.
    if ((Flags & FlagNoShadow) != 0)
        for (GLightToRender& light : lights)
            if (light.BasePass != 0)
                light.Shadows = 0;

    // Visibility comes from the model's nodes and the mesh from the chosen prototype, both by the
    // same index. A low-detail prototype must therefore have its nodes in the same order and no
    // fewer of them.
    for (int i = 0; i < Nodes.GetCount(); ++i)
        if (HasMesh(prototype->Nodes[i]) && Nodes[i].EffectiveVisible)
            DrawNodeNormal(viewport, *prototype, i, alpha);
    ResetDrawParameters();
}

void GModel::DrawNodeNormal(GViewport& viewport, const GPModel& prototype, int32 index, float alpha)
{
    GEngine& engine = Scene->GetEngine();
    GModelDrawParameters& draw = GModelDrawParameters::Get();
    const GModelNode& node = Nodes[index];
    const GPNodeProp& source = prototype.Nodes[index];

    // The node's alpha counts only while the node has a fade state. A model alpha of 0.8 and a
    // node alpha of 0.5 then give 0.4, which makes the node translucent.
    draw.ModelAlpha = node.FadeState != 0 ? alpha * node.NodeAlpha : alpha;
    draw.Translucent = draw.ModelAlpha < kOpaqueAlpha ? 1 : 0;
    draw.MaterialVariant = node.MaterialVariant;
    // Modes other than 1 and 2 are treated as no animation. The third value, the rotation, is
    // passed on only in mode 2.
    draw.TextureAnimation = node.TextureAnimation == 1 || node.TextureAnimation == 2 ? node.TextureAnimation : 0;
    draw.TextureValues[0] = node.TextureValues[0];
    draw.TextureValues[1] = node.TextureValues[1];
    draw.TextureValues[2] = node.TextureAnimation == 2 ? node.TextureValues[2] : 0.0f;

    const GNodeStreams streams = MorphStreams(engine, node.Morph, "GModel::RenderNormal");
    draw.MorphMode = node.Morph.Mode == 2 ? 2 : 0;
    draw.MorphWeights[0] = node.Morph.Mode == 2 ? node.Morph.Blend : 0.0f;
    // Morphing and skinning exclude each other: a node with a morph mode is placed by its single
    // frame matrix even if it has bones.
    const bool skinned = node.Morph.Mode == 0 && !source.Bones.IsEmpty();
    const uint32 boneCount = skinned ? uint32(source.Bones.GetCount()) : 1u;
    const GMatrix3* matrices = skinned ? BoneMatrices(source) : &node.FrameMatrix;
    PublishDrawParameters(draw);

    // The texture override is not among the published parameters, so it is set by hand here and
    // cleared by hand at the end.
    GMaterial::RenderState.DiffuseOverride = node.Texture;

    const uint32 gradientMode = source.TangentFrame ? 1u : 0u;
    // All parts of the node share one sorting depth, taken from the translation of the first
    // matrix. For a skinned node that is the first bone's matrix.
    const float depth = viewport.TransformToViewSpace(matrices[0].GetTranslation()).z;
    const GArray<GLightToRender>& lights = LightList();
    for (const GPMeshGroup& group : source.Groups)
    {
        if (!Drawable(engine, group))
            continue;
        const uint32 material = uint32(group.Material);
        const bool blended = engine.GetMaterialAlpha(material) == kMaterialBlended;
        for (const GLightToRender& light : lights)
        {
            // One block is queued per part and light, so three parts under two lights make six
            // blocks, and a node that no light reaches is not drawn.
            GRenderBlock* block = engine.AddRenderBlock();
            CopyDrawValues(*block, prototype, group, streams);
            engine.PrepareMaterialEx(*block, material, viewport, *Scene, light, 0, gradientMode, boneCount, matrices);
            // A part is sorted as transparent either because its material blends or because the
            // whole node is faded, so an opaque material can end up here too.
            if (blended || draw.Translucent != 0)
            {
                block->Transparent = 1;
                block->SortKey = depth;
            }
        }
    }
    // Morphing and texture animation belong to this node alone. They are cleared and published so
    // that whatever is drawn next does not inherit them.
    draw.MorphMode = 0;
    draw.MorphWeights[0] = 0.0f;
    draw.TextureAnimation = 0;
    PublishDrawParameters(draw);
    GMaterial::RenderState.DiffuseOverride = 0;
}

void GModel::RenderShadow(GViewport& viewport)
{
    // Only the model's own Alpha decides: 0.5 still casts a shadow, anything less does not. The
    // highlight's half alpha and the distance fade play no part.
    if ((Flags & FlagNoShadow) != 0 || !Visible || Alpha < 0.5f || Broken)
        return;
    // Shadows use the full prototype at every distance.
    for (int i = 0; i < Nodes.GetCount(); ++i)
        if (HasMesh(Prototype->Nodes[i]) && Nodes[i].EffectiveVisible)
            DrawNodeShadow(viewport, *Prototype, i);
}

void GModel::DrawNodeShadow(GViewport& viewport, const GPModel& prototype, int32 index)
{
    GEngine& engine = Scene->GetEngine();
    GModelDrawParameters& draw = GModelDrawParameters::Get();
    const GModelNode& node = Nodes[index];
    const GPNodeProp& source = prototype.Nodes[index];
    const GNodeStreams streams = MorphStreams(engine, node.Morph, "GModel::RenderShadow");
    draw.MorphMode = node.Morph.Mode == 2 ? 2 : 0;
    draw.MorphWeights[0] = node.Morph.Mode == 2 ? node.Morph.Blend : 0.0f;
    PublishDrawParameters(draw);
    const bool skinned = node.Morph.Mode == 0 && !source.Bones.IsEmpty();
    const uint32 boneCount = skinned ? uint32(source.Bones.GetCount()) : 1u;
    const GMatrix3* matrices = skinned ? BoneMatrices(source) : &node.FrameMatrix;
    for (const GPMeshGroup& group : source.Groups)
    {
        const uint32 material = uint32(group.Material);
        // Blended parts cast no shadow. Alpha-tested ones do, and so does a node that is fading,
        // since its node alpha is not looked at here.
        if (!Drawable(engine, group) || engine.GetMaterialAlpha(material) == kMaterialBlended)
            continue;
        GRenderBlock* block = engine.AddRenderBlock();
        CopyDrawValues(*block, prototype, group, streams);
        engine.PrepareMaterialShadowSkinned(*block, material, viewport, *Scene, boneCount, matrices);
    }
    draw.MorphMode = 0;
    draw.MorphWeights[0] = 0.0f;
    PublishDrawParameters(draw);
}

void GModel::RenderDistance(GViewport& viewport)
{
    if (!Visible || Broken)
        return;
    GEngine& engine = Scene->GetEngine();
    GBufferTable& buffers = Scene->GetBufferTable();
    const GShaderTable& shaders = *engine.GetShaderTable();
    for (int i = 0; i < Nodes.GetCount(); ++i)
    {
        const GModelNode& node = Nodes[i];
        const GPNodeProp& source = Prototype->Nodes[i];
        // Fading, morphing and skinned nodes are left out of the buffer.
        if (!HasMesh(source) || !node.EffectiveVisible || !node.Visible || node.FadeState != 0 ||
            node.Morph.Mode != 0 || !source.Bones.IsEmpty())
            continue;
        // The block starts from the defaults and is reused for all parts of this node, so both
        // branches below must set the texture and both shaders, or a part would keep those of the
        // part before it.
        GRenderBlock block(GRenderBlock::DefaultBlock);
        viewport.SetWorldViewProjConstants(node.FrameMatrix, block);
        block.AddVSConstants(4);
        block.SetFogMode(GRenderBlock::FogOff, block.FogColor);
        for (const GPMeshGroup& group : source.Groups)
        {
            if (!Drawable(engine, group))
                continue;
            const uint32 material = uint32(group.Material);
            const uint32 alpha = engine.GetMaterialAlpha(material);
            if (alpha == kMaterialBlended)
                continue;
            if (alpha == kMaterialAlphaTested)
            {
                block.SetTexture(0, engine.GetMaterialDiffuseTexture(material));
                block.VertexShader = shaders.DistanceVS[1];
                block.PixelShader = shaders.DistanceAlphaTestPS;
            }
            else
            {
                // Takes away the texture that an alpha-tested part before this one may have left
                // in the block.
                block.SetTexture(0, 0);
                block.VertexShader = shaders.DistanceVS[0];
                block.PixelShader = shaders.DistancePS;
            }
            buffers.SetIndexSource(uint32(Prototype->IndexBuffers[int(group.IndexBuffer)]));
            buffers.SetVertexSource(uint32(Prototype->VertexBuffers[int(group.VertexBuffer)]), 0);
            // Nothing is queued in this pass. The buffers are bound and the block's state applied
            // first, because the draw call that follows uses whatever is set at that moment.
            block.Apply();
            buffers.DrawBoundIndexedPrimitive(group.PrimitiveType, group.FirstVertex, group.VertexCount,
                                              group.FirstIndex, group.PrimitiveCount);
        }
    }
}

// ---------------------------------------------------------------------------
// Particles drawn as model nodes (the effects' model renderer): each
// instance one node of the prototype at its own place, scale, turn and
// transparency, drawn at once for each light that reaches the system.

bool GScene::DrawParticleModels(GIViewport* viewportInterface, uint32 model, const GBox3& bounds,
                                const GParticleModelInstance* instances, int32 count)
{
    // The result is true only if at least one part was drawn. A missing prototype, no instances,
    // no device or no light in reach gives false.
    const GPModel* prototype = Models.GetModelPrototype(model);
    if (prototype == nullptr || count <= 0 || GetEngineDevice() == nullptr)
        return false;
    auto& viewport = *static_cast<GViewport*>(viewportInterface);
    GArray<GLightToRender>& lights = LightList();
    lights.Clear();
    GatherLights(lights, bounds);
    if (lights.IsEmpty())
        return false;
    GEngine& engine = Engine;
    GModelDrawParameters& draw = GModelDrawParameters::Get();
    const GMatrix3 axes = GetModelAxisMatrix(prototype->NegateZ);
    GMatrix3 modelScale;
    modelScale.SetIdentity();
    modelScale.m[0] = modelScale.m[4] = modelScale.m[8] = engine.GetModelScale();
    bool drawn = false;
    for (int32 i = 0; i < count; ++i)
    {
        const GParticleModelInstance& instance = instances[i];
        // An instance with a node number outside the prototype is skipped, and the others are
        // still drawn.
        if (instance.Node < 0 || instance.Node >= prototype->Nodes.GetCount())
            continue;
        const GPNodeProp& node = prototype->Nodes[instance.Node];
        GMatrix3 base;
        // The matrices apply from left to right: the node's local place, the axis change, the
        // engine's model scale, then the instance's own scale and turn.
        node.Local.Multiply(base, axes);
        base.MultiplyInPlace(modelScale);
        // A particle without an axis is not turned (a zero axis would give a
        // quaternion that is not a rotation).
        GMatrix3 turn;
        turn.SetIdentity();
        // The length is squared, so the limit of 1e-12 stands for an axis one millionth long.
        if (instance.Axis.LengthSquared() > 1e-12f)
        {
            GQuaternion rotation;
            rotation.FromAxisAngle(instance.Axis, instance.Angle);
            rotation.ToMatrix(turn);
        }
        GMatrix3 scale;
        scale.SetIdentity();
        scale.m[0] = scale.m[4] = scale.m[8] = instance.Scale;
        GMatrix3 world;
        base.Multiply(world, scale);
        world.MultiplyInPlace(turn);
        // The position is added last and so is neither scaled nor turned, unlike the node's own
        // offset. An offset of 1 along x after the base matrix, with scale 2, no turn and position
        // 10, ends at 12.
        world.SetTranslation(world.GetTranslation() + instance.Position);

        // The instance's alpha counts only when it is marked translucent.
        draw.ModelAlpha = instance.Translucent ? instance.Alpha : 1.0f;
        draw.Translucent = instance.Translucent ? 1 : 0;
        PublishDrawParameters(draw);
        for (const GPMeshGroup& group : node.Groups)
        {
            if (!Drawable(engine, group))
                continue;
            for (const GLightToRender& light : lights)
            {
                GRenderBlock block;
                // One matrix is passed, so the node is drawn rigid even if it has bones.
                engine.PrepareMaterialEx(block, uint32(group.Material), viewport, *this, light, 0,
                                         node.TangentFrame ? 1u : 0u, 1, &world);
                Buffers.SetIndexSource(uint32(prototype->IndexBuffers[int(group.IndexBuffer)]));
                Buffers.SetVertexSource(uint32(prototype->VertexBuffers[int(group.VertexBuffer)]), 0);
                // Each block is applied and drawn at once instead of queued, so translucent
                // instances are not sorted by depth: they appear in the order the caller lists
                // them.
                block.Apply();
                Buffers.DrawBoundIndexedPrimitive(group.PrimitiveType, group.FirstVertex, group.VertexCount,
                                                  group.FirstIndex, group.PrimitiveCount);
                drawn = true;
            }
        }
    }
    // The parameters are shared with the models, so the last instance's transparency must not stay
    // behind.
    draw.Translucent = 0;
    draw.ModelAlpha = 1.0f;
    PublishDrawParameters(draw);
    return drawn;
}
