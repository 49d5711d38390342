#pragma once
// GModel: one placed copy of a model prototype in a scene, behind GIModel.
// The scene creates it into its static or dynamic model heap; its creator
// ends it by releasing the reference, and the destructor takes it out of
// the heap again.
//
// Model.cpp holds creation, the transform, nodes, attachments, visibility
// and fading and the per-frame update; ModelAnimation.cpp the sequence
// state, the animation layers and the node evaluation; ModelRender.cpp the
// draws of the four pass kinds.
//
// The node world matrices (GetNodeMatrix for queries, GetNode(i).FrameMatrix
// for the frame being drawn) are what attachments, effects and physics read.
//
// A prototype whose node parents, bone nodes or sequence chain refer outside
// their tables is logged once and the instance is "broken": it keeps identity
// node matrices, never animates and never draws, instead of reading outside
// a table. Physics bodies are in ModelPhysics.cpp (GetPhysics).

#include <memory>

#include "core/dstruct/BaseObject.h"
#include "core/geometry/Bounds.h"
#include "core/geometry/HullReach.h"
#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Transform.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/effect/Attachable.h"
#include "engine/scene/CharacterBone.h"
#include "platform/Types.h"

class GPModel;
class GBSPTree;
class GScene;
class GModelPhysics;
class GIEffect;
class GIViewport;
class GViewport;
struct GRenderBlock;
struct GPMeshGroup;
struct GPNodeProp;
struct GPVertexAnimation;

class GIModel : public virtual GIBaseObject
{
public:
    virtual void SetPosition(const GVector3& position) = 0;
    virtual GVector3 GetPosition() = 0;
    virtual void SetRotationFromAngles(float ax, float az) = 0;
    virtual void SetRotation(const GQuaternion& rotation) = 0;
    virtual void SetPositionAndRotation(const GVector3& position, const GQuaternion& rotation) = 0;
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() = 0;
    // With fade the node fades over one second of real time (a node hidden
    // so stays drawn until its alpha reaches 0).
    virtual void SetNodeVisible(int32 node, bool visible, bool fade = false) = 0;
    virtual bool IsNodeVisible(int32 node) = 0;
    virtual uint32 GetFlags() = 0;
    virtual void SetFlags(uint32 flags) = 0;
    virtual int32 GetNodeCount() = 0;
    virtual int32 FindNode(const char* name) = 0;
    virtual GMatrix3 GetNodeMatrix(int32 node) = 0;
    virtual GVector3 GetNodePosition(int32 node) = 0;
    virtual void AttachTo(GIModel* parent, int32 node) = 0;
    virtual void Detach() = 0;
    virtual void SetAlpha(float alpha) = 0;
    virtual float GetAlpha() = 0;
    virtual void FadeTo(float target) = 0;
    virtual float GetFadeTarget() = 0;
    virtual void GetBounds(GBox3& out) = 0;
    virtual void SetTint(const GColor& tint) = 0;

    virtual bool IsAttached() = 0;
    // Empty text for an unnamed node, null out of range.
    virtual const char* GetNodeName(int32 node) = 0;
    virtual int32 GetNodeParent(int32 node) = 0;
    // Translation and second row (the node's y axis) of GetNodeMatrix.
    virtual void GetNodePositionAndAxis(int32 node, GVector3& position, GVector3& axis) = 0;
    // Offsets on top of the node's animation; the position is divided by
    // the model scale.
    virtual void SetNodeOffset(int32 node, const GVector3& offset) = 0;
    virtual void SetNodeRotationFromAngles(int32 node, float ax, float az) = 0;
    virtual void SetNodeRotationHeadingSlope(int32 node, float heading, float sx, float sy) = 0;
    // Texture coordinates turned by angle (radians) about (u, v), or offset.
    virtual void SetNodeTextureRotation(int32 node, float u, float v, float angle) = 0;
    virtual void SetNodeTextureScroll(int32 node, float u, float v) = 0;
    virtual void SetNodeMaterialVariant(int32 node, uint32 variant) = 0;
    // A texture drawn instead of the node's own diffuse images (a side's
    // flag on a flag cloth); 0 gives the node its own back.
    virtual void SetNodeTexture(int32 node, uint32 texture) = 0;
    // 0 none, 1 to 3 highlight colours; bit 2 draws at half alpha.
    virtual void SetHighlight(int32 mode) = 0;
    virtual void SetSwayPhase(float phase) = 0;
    virtual void SetOverlay(bool enable, uint32 value) = 0;
    virtual void SetColorOverride(bool enable, const GColor& colour) = 0;
    virtual void SetSecondColor(bool enable, const GColor& colour) = 0;

    // --- Sequences (the owner advances time; evaluation only reads it) ----
    // False when no sequence has the name or it is already playing.
    virtual bool PlaySequence(const char* name, bool blend) = 0;
    virtual void RestartSequence(bool blend) = 0;
    virtual void AdvanceSequence(float seconds) = 0;
    virtual void AdvanceSequenceByDistance(float distance) = 0;
    virtual GBaseString<char> GetSequenceName() = 0;
    virtual float GetSequenceLengthByIndex(int32 index) = 0;
    virtual float GetSequenceLength(const char* name) = 0;
    virtual float GetSequenceBlendTime(const char* name) = 0;
    virtual float GetSequenceBlend() = 0;
    virtual float GetSequenceTime() = 0;
    virtual int32 GetSequenceCount() = 0;
    virtual const char* GetSequenceNameByIndex(int32 index) = 0;
    // Additive pose layers: the rest-pose difference between the base and
    // the positive (blend > 0) or negative (blend < 0) sequence. An unknown
    // base name is fatal; unknown other names fall back to the base.
    virtual int32 AddAnimationLayer(const char* base, const char* positive, const char* negative) = 0;
    virtual void RemoveAnimationLayer(int32 layer) = 0;
    virtual void SetAnimationLayerBlend(int32 layer, float blend) = 0;

    // --- Queries -------------------------------------------------------------
    // The node's CPU mesh carried by its query matrix; nothing without one.
    virtual void GetNodeMeshWorld(int32 node, GArray<GPoint3>& points, GArray<uint16>& indices) = 0;
    // The node mesh's box in node space, else its collision tree's, else zero.
    virtual void GetNodeBox(int32 node, GBox3& out) = 0;
    // Appends the named node's CPU mesh points in the world.
    virtual void GetNodePoints(const char* nodeName, GArray<GVector3>& out) = 0;
    // Squared distance from the ray (unit direction) to the model's
    // position; the largest float when hidden or behind the origin.
    virtual float RayDistanceSqr(const GRay& ray) = 0;
    // Visible and strictly in front of all four planes (a, b, c, d each).
    virtual bool IsPositionInPlanes(const float planes[16]) = 0;
    // The collision hull ("*collision" node) tests, in the world; false
    // without a hull.
    virtual bool HasCollisionHull() = 0;
    virtual bool ContainsPoint(const GVector3& point) = 0;
    virtual bool IntersectRay(const GRay& ray, GVector3& hit) = 0;
    virtual bool HitsRay(const GRay& ray) = 0;
    virtual bool IntersectSegment(const GVector3& a, const GVector3& b, GVector3& hit) = 0;
    virtual bool HitsSegment(const GVector3& a, const GVector3& b) = 0;
    // Against the frame bounds and the bounding sphere.
    virtual bool BoxHitsRay(const GRay& ray) = 0;
    virtual bool SphereHitsSegment(const GVector3& a, const GVector3& b) = 0;

    // --- Physics bodies of nodes ---------------------------------------------
    // The node's part becomes a rigid body of the scene's physics (flags:
    // bit 0 dynamic, bit 2 kinematic; drivenNode -1 for none). Releasing a
    // node without a body does nothing.
    virtual void CreateRigidBody(int32 node, int32 drivenNode, uint32 flags) = 0;
    virtual void ReleaseRigidBody(int32 node) = 0;
    virtual bool HasRigidBody(int32 node) = 0;
    // A ragdoll: one capsule body per bone, joined to its parent bone, the
    // nodes then following their bodies. All or nothing; false when the
    // scene has no physics or too many shapes are in use. A missing bone
    // node is fatal.
    virtual bool CreateCharacter(const GArray<GCharacterBoneDesc>& bones) = 0;
    // An impulse on the node's body; nothing for a node without one.
    virtual void ApplyImpulse(int32 node, const GVector3& impulse) = 0;
    // The model writes its hull reach into copy now and whenever its hull
    // moves, until given another (null for none): an owner can then refuse
    // a segment without reading the model.
    virtual void SetHullReachCopy(GHullReach* copy) = 0;

protected:
    ~GIModel() = default;
};

// The vertex-animation keys a node draws with, chosen by the frame
// evaluation: mode 0 none, 1 one key (A), 2 two keys blended from A to B.
struct GMorphSelection
{
    int32 Mode = 0;
    uint32 SourceA = 0;
    uint32 SourceB = 0;
    uint32 ValueA = 0;
    uint32 ValueB = 0;
    float Blend = 0.0f;
};

// One additive pose layer (sequence indices of the model's table).
struct GAnimationLayer
{
    int32 BaseSequence = 0;
    int32 NegativeSequence = 0;
    int32 PositiveSequence = 0;
    float Blend = 0.0f;
};
G_RELOCATABLE(GAnimationLayer)
G_TYPE_NAME(GAnimationLayer, "struct GAnimationLayer")

// The main sequence state: blend 1.0 shows only the current sequence.
struct GSequenceState
{
    int32 Current = 0;
    int32 Previous = -1;
    float Time = 0.0f;
    float PreviousTime = 0.0f;
    float Blend = 1.0f;
};

// One node of an instance; the prototype's node of the same index gives
// its name, parent, local matrix and mesh box.
struct GModelNode
{
    GMatrix3 QueryMatrix;
    GMatrix3 FrameMatrix;
    GTransform Offset;
    GMorphSelection Morph;
    bool Visible = true;
    bool EffectiveVisible = true;
    // 0 none, 1 fading in, -1 fading out.
    int32 FadeState = 0;
    float NodeAlpha = 1.0f;
    float FadeStart = 0.0f;
    // 0 none, 1 offset by (u, v), 2 turned by the angle about (u, v).
    int32 TextureAnimation = 0;
    float TextureValues[3] = {0.0f, 0.0f, 0.0f};
    // Kept while the node is effectively visible (prototype effects marked
    // so); one reference held.
    GIEffect* Effect = nullptr;
    // Not owned.
    GArray<GAttachable*> Attachments;
    int32 BodyOwner = -1;
    uint32 MaterialVariant = 0;
    // 0: the node's own diffuse images.
    uint32 Texture = 0;
};
G_RELOCATABLE(GModelNode)
G_TYPE_NAME(GModelNode, "struct GModelNode")

class GModel : public GIModel, public GAttachable, public GBaseObject
{
public:
    // Kind bits and flags of the flag word.
    enum : uint32
    {
        FlagStatic = 0x001,
        FlagDynamic = 0x002,
        FlagKindMask = 0x003,
        FlagSway = 0x040,
        FlagNoRefraction = 0x080,
        FlagNoShadow = 0x100,
        FlagTintPass = 0x200,
        FlagWaterDisplacement = 0x400,
        FlagDrawParameter = 0x800,
    };

    // Holds a reference on the prototype; the low-detail prototype (may be
    // null) must have the same node and sequence counts.
    GModel(GScene& scene, GPModel& prototype, GPModel* lowDetail, bool dynamic, int32 heapIndex);
    ~GModel() override;

    // --- GIModel -------------------------------------------------------------
    void SetPosition(const GVector3& position) override;
    GVector3 GetPosition() override { return Transform.Position; }
    void SetRotationFromAngles(float ax, float az) override;
    void SetRotation(const GQuaternion& rotation) override;
    void SetPositionAndRotation(const GVector3& position, const GQuaternion& rotation) override;
    void SetScale(float scale) override;
    float GetScale() override { return Transform.Scale; }
    void SetVisible(bool visible) override;
    bool IsVisible() override { return Visible; }
    void SetNodeVisible(int32 node, bool visible, bool fade = false) override;
    bool IsNodeVisible(int32 node) override { return IsValidNode(node) && Nodes[node].Visible; }
    uint32 GetFlags() override { return Flags; }
    void SetFlags(uint32 flags) override;
    int32 GetNodeCount() override { return Nodes.GetCount(); }
    int32 FindNode(const char* name) override;
    GMatrix3 GetNodeMatrix(int32 node) override;
    GVector3 GetNodePosition(int32 node) override;
    void AttachTo(GIModel* parent, int32 node) override;
    void Detach() override;
    void SetAlpha(float alpha) override;
    float GetAlpha() override { return Alpha; }
    void FadeTo(float target) override;
    float GetFadeTarget() override { return FadeTarget; }
    void GetBounds(GBox3& out) override;
    void SetTint(const GColor& tint) override { Tint = tint; }
    bool IsAttached() override { return Parent != nullptr; }
    const char* GetNodeName(int32 node) override;
    int32 GetNodeParent(int32 node) override;
    void GetNodePositionAndAxis(int32 node, GVector3& position, GVector3& axis) override;
    void SetNodeOffset(int32 node, const GVector3& offset) override;
    void SetNodeRotationFromAngles(int32 node, float ax, float az) override;
    void SetNodeRotationHeadingSlope(int32 node, float heading, float sx, float sy) override;
    void SetNodeTextureRotation(int32 node, float u, float v, float angle) override;
    void SetNodeTextureScroll(int32 node, float u, float v) override;
    void SetNodeMaterialVariant(int32 node, uint32 variant) override;
    void SetNodeTexture(int32 node, uint32 texture) override;
    void SetHighlight(int32 mode) override { HighlightMode = mode; }
    void SetSwayPhase(float phase) override { SwayPhase = phase; }
    void SetOverlay(bool enable, uint32 value) override;
    void SetColorOverride(bool enable, const GColor& colour) override;
    void SetSecondColor(bool enable, const GColor& colour) override;

    bool PlaySequence(const char* name, bool blend) override;
    void RestartSequence(bool blend) override;
    void AdvanceSequence(float seconds) override;
    void AdvanceSequenceByDistance(float distance) override;
    GBaseString<char> GetSequenceName() override;
    float GetSequenceLengthByIndex(int32 index) override;
    float GetSequenceLength(const char* name) override;
    float GetSequenceBlendTime(const char* name) override;
    float GetSequenceBlend() override { return Sequence.Blend; }
    float GetSequenceTime() override { return Sequence.Time; }
    int32 GetSequenceCount() override;
    const char* GetSequenceNameByIndex(int32 index) override;
    int32 AddAnimationLayer(const char* base, const char* positive, const char* negative) override;
    void RemoveAnimationLayer(int32 layer) override;
    void SetAnimationLayerBlend(int32 layer, float blend) override;

    void GetNodeMeshWorld(int32 node, GArray<GPoint3>& points, GArray<uint16>& indices) override;
    void GetNodeBox(int32 node, GBox3& out) override;
    void GetNodePoints(const char* nodeName, GArray<GVector3>& out) override;
    float RayDistanceSqr(const GRay& ray) override;
    bool IsPositionInPlanes(const float planes[16]) override;
    bool HasCollisionHull() override;
    bool ContainsPoint(const GVector3& point) override;
    bool IntersectRay(const GRay& ray, GVector3& hit) override;
    bool HitsRay(const GRay& ray) override;
    bool IntersectSegment(const GVector3& a, const GVector3& b, GVector3& hit) override;
    bool HitsSegment(const GVector3& a, const GVector3& b) override;
    bool BoxHitsRay(const GRay& ray) override;
    bool SphereHitsSegment(const GVector3& a, const GVector3& b) override;
    void CreateRigidBody(int32 node, int32 drivenNode, uint32 flags) override;
    void ReleaseRigidBody(int32 node) override;
    bool HasRigidBody(int32 node) override;
    bool CreateCharacter(const GArray<GCharacterBoneDesc>& bones) override;
    void ApplyImpulse(int32 node, const GVector3& impulse) override;
    void SetHullReachCopy(GHullReach* copy) override;
    const GHullReach& GetHullReach() const { return HullReachNow; }
    // The collision tree of a node (null for none or out of range).
    const GBSPTree* GetNodeMeshData(int32 node) const;
    const GMatrix3& GetHullFrame() const { return HullFrame; }

    // --- GAttachable -----------------------------------------------------------
    void Update(GIViewport* viewport, uint32 frameStamp, const GMatrix3* parentMatrix) override;

    // --- Engine-side operations ------------------------------------------------
    void AttachChild(int32 node, GAttachable* child);
    void DetachChild(int32 node, GAttachable* child);
    // Swaps the prototype; nodes of the same name keep their offset,
    // visibility, effect and children, the children of vanished nodes are
    // set free.
    void Replace(GPModel& prototype, GPModel* lowDetail);
    // Brings the alpha and the node fades up to the scene's real time.
    void UpdateFade();
    // Inside or touching every plane (a point is inside when the plane
    // value is 0 or less): tested with the bounding sphere.
    bool IsInFrustum(const GArray<GPlane>& planes) const;
    // Binary search of the prototype's name-sorted sequence table, ignoring
    // case; -1 when absent.
    int32 FindSequence(const char* name) const;
    const GSequenceState& GetSequenceState() const { return Sequence; }
    // Draws the model once per pass counter value (kind 0 normal, 1 shadow,
    // 2 distance, 3 normal with tint); any other kind is fatal.
    void Render(GIViewport* viewport, int32 kind);
    void RenderNormal(GViewport& viewport, bool useTint, const GColor& tint);
    void RenderShadow(GViewport& viewport);
    void RenderDistance(GViewport& viewport);
    // The prototype refers outside its own tables: never drawn or animated.
    bool IsBroken() const { return Broken; }

    const GBox3& GetFrameBounds() const { return Bounds; }
    const GSphere& GetBoundingSphere() const { return BoundingSphere; }
    const GMatrix3& GetFrameMatrix() const { return FrameMatrix; }
    const GModelNode& GetNode(int32 node) const { return Nodes[node]; }
    GModelNode& GetNode(int32 node) { return Nodes[node]; }
    const GTransform& GetTransform() const { return Transform; }
    // The model's physics bodies and collision outlines, made on first use.
    GModelPhysics& GetPhysics();
    // Takes what the physics scene moved: an awake root body's pose becomes
    // the transform, and a node driven by an awake body makes both
    // evaluations stale (the evaluation reads the node from the body).
    // Called by Update and after each physics step of the scene.
    void FollowBodies();
    int32 GetHeapIndex() const { return HeapIndex; }
    uint32 GetDrawPass() const { return DrawPass; }
    uint32 GetUpdateStamp() const { return UpdateStamp; }
    float GetDistanceFade() const { return DistanceFade; }
    bool IsFrameStale() const { return FrameStale; }
    GPModel& GetPrototype() const { return *Prototype; }
    GPModel* GetLowDetailPrototype() const { return LowPolyPrototype; }
    const GColor& GetTint() const { return Tint; }

private:
    void Initialize(GPModel& prototype, GPModel* lowDetail);
    // moveBodies: the root body and every driving body go to the new
    // transform (the scale alone moves no body).
    void TransformChanged(bool positionChanged, bool moveBodies = true);
    // The fixed matrix the prototype's axis flags put in front of the model
    // transform: z negated (the second flag), then y and z swapped (the
    // first).
    static GMatrix3 AxisMatrix(const GPModel& prototype);
    // HullFrame: the inverse of the hull node's world matrix.
    void UpdateHullFrame();
    void UpdateHullReach();
    void ComputeHullReach();
    const GBSPTree* Hull() const;
    // Option bits of Evaluate.
    enum : uint32
    {
        EvaluateVertexKeys = 1,
        EvaluateAutoLoop = 8,
        EvaluateSway = 16,
    };
    // Node world matrices of the frame or the query set from the model
    // transform (or the parent matrix when attached), the sequence state,
    // the layers and the node offsets.
    void Evaluate(const GMatrix3* parentMatrix, bool frame, uint32 options);
    // The node's matrix from the pose of the body that drives it; false
    // when no body with an actor and a follow bit drives the node.
    bool NodeFromBody(const GModelNode& node, const GPNodeProp& source, GMatrix3& slot) const;
    void SelectVertexKeys(GModelNode& node, const GPVertexAnimation& track, float time) const;
    // The state advanced by dt (looping, stopping, chaining, cross-fade).
    GSequenceState AdvanceSequenceState(const GSequenceState& state, float dt) const;
    void StartSequence(int32 sequence, bool blend);
    GAnimationLayer& CheckedLayer(int32 layer);
    // Logs and returns false when a node parent, bone node or next-sequence
    // index of the prototype lies outside its table.
    bool CheckPrototypeIndices(const GPModel& prototype) const;
    void SetDrawParameters(bool useTint, const GColor& tint, float& alpha);
    void ResetDrawParameters();
    void DrawNodeNormal(GViewport& viewport, const GPModel& prototype, int32 index, float alpha);
    void DrawNodeShadow(GViewport& viewport, const GPModel& prototype, int32 index);
    // Bone matrices of a node into the shared buffer; fatal above 25.
    const GMatrix3* BoneMatrices(const GPNodeProp& source) const;
    void EnsureNodesUpdated();
    void UpdateBounds();
    bool IsValidNode(int32 node) const { return node >= 0 && node < Nodes.GetCount(); }
    void ReleaseNodeEffect(GModelNode& node);
    void FreeChildren(GModelNode& node);

    GScene* Scene;
    GPModel* Prototype = nullptr;
    GPModel* LowPolyPrototype = nullptr;
    GArray<GModelNode> Nodes;
    GMatrix3 QueryMatrix;
    GMatrix3 FrameMatrix;
    GMatrix3 HullFrame;
    // Set with HullFrame; HitsSegment refuses what it refuses without the
    // transforms.
    GHullReach HullReachNow;
    GHullReach* HullReachCopy = nullptr;
    GTransform Transform;
    GBox3 Bounds;
    GSphere BoundingSphere;
    bool FrameStale = true;
    bool QueryStale = true;
    bool DeferredEvaluation = false;
    bool Visible = true;
    int32 HeapIndex;
    uint32 Flags;
    uint32 UpdateStamp = 0;
    uint32 DrawPass = 0x7FFFFFFF;
    bool AlphaBelowOne = false;
    bool DistanceFaded = false;
    float Alpha = 1.0f;
    float DistanceFade = 1.0f;
    bool ReducedSkinning = false;
    float FadeTarget = 1.0f;
    float FadeTime = 0.0f;
    GColor Tint{0.0f, 0.0f, 0.0f, 1.0f};
    int32 HighlightMode = 0;
    GSequenceState Sequence;
    GHeap<GAnimationLayer> AnimationLayers;
    float SwayPhase = 0.0f;
    bool OverlayEnable = false;
    uint32 OverlayValue = 0;
    bool ColorOverrideEnable = false;
    GColor ColorOverride{0.0f, 0.0f, 0.0f, 0.0f};
    bool SecondColorEnable = false;
    GColor SecondColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool Broken = false;
    // Ended first in the destructor: actors go before the prototype.
    std::unique_ptr<GModelPhysics> Physics;
};
G_TYPE_NAME(GModel, "class GModel")
