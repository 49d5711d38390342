#pragma once
// GModel: one placed copy of a model prototype in a scene, behind GIModel.
// The scene creates it into its static or dynamic model heap; its creator
// ends it by releasing the reference, and the destructor takes it out of
// the heap again.
//
// Built: creation from a prototype (with an optional low-detail one of the
// same shape), the transform and its setters, node world matrices of the
// prototype's rest pose (frame and query evaluations), bounds and bounding
// sphere, the kind and flag word, visibility, alpha and fading, node
// visibility, attachments on nodes, the per-frame update, the frustum test,
// the prototype swap, and the draw-pass stamp of Render. Animation
// sequences and layers, physics bodies, the collision hull queries and the
// render blocks of a draw belong to later work: Render stamps the pass and
// queues no block yet, and the evaluation ignores animation tracks.

#include <memory>

#include "core/dstruct/BaseObject.h"
#include "core/geometry/Bounds.h"
#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Transform.h"
#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "engine/effect/Attachable.h"
#include "platform/Types.h"

class GPModel;
class GScene;
class GModelPhysics;
class GIEffect;
class GIViewport;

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
    virtual void SetNodeVisible(int32 node, bool visible) = 0;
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

protected:
    ~GIModel() = default;
};

// One node of an instance; the prototype's node of the same index gives
// its name, parent, local matrix and mesh box.
struct GModelNode
{
    GMatrix3 QueryMatrix;
    GMatrix3 FrameMatrix;
    GTransform Offset;
    bool Visible = true;
    bool EffectiveVisible = true;
    // 0 none, 1 fading in, -1 fading out.
    int32 FadeState = 0;
    float NodeAlpha = 1.0f;
    float FadeStart = 0.0f;
    // Kept while the node is effectively visible (prototype effects marked
    // so); one reference held.
    GIEffect* Effect = nullptr;
    // Not owned.
    GArray<GAttachable*> Attachments;
    int32 BodyOwner = -1;
    uint32 MaterialVariant = 0;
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
    void SetNodeVisible(int32 node, bool visible) override;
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
    uint32 GetSequenceCount() const;
    // Draws the model once per pass counter value (kind 0 normal, 1 shadow,
    // 2 distance, 3 normal with tint).
    void Render(GIViewport* viewport, int32 kind);

    const GBox3& GetFrameBounds() const { return Bounds; }
    const GSphere& GetBoundingSphere() const { return BoundingSphere; }
    const GMatrix3& GetFrameMatrix() const { return FrameMatrix; }
    const GModelNode& GetNode(int32 node) const { return Nodes[node]; }
    GModelNode& GetNode(int32 node) { return Nodes[node]; }
    const GTransform& GetTransform() const { return Transform; }
    // The model's physics bodies and collision outlines, made on first use.
    GModelPhysics& GetPhysics();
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
    void TransformChanged(bool positionChanged);
    // The prototype's rest pose into the frame or the query matrices: root
    // nodes by the model matrix (or the parent matrix when attached),
    // children by their parent node.
    void Evaluate(bool frame, const GMatrix3* parentMatrix);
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
    // Ended first in the destructor: actors go before the prototype.
    std::unique_ptr<GModelPhysics> Physics;
};
G_TYPE_NAME(GModel, "class GModel")
