/*
 * Runs one placed instance of a shared prototype. The prototype supplies names, parents, bounds
 * and sequences, and a parallel array indexed by the same node numbers holds the instance's
 * matrices, visibility, fades, effects and attached children. Changes to the transform or a node's
 * offset mark two results stale: the frame matrices, rebuilt by the per-frame update, and the
 * query matrices, rebuilt when a caller asks for a node or the bounds. The update settles fades,
 * follows physics bodies, evaluates, then walks the nodes and passes each one's matrix to its
 * attachments. Parent and child point at each other, so both links must change together.
 */
#include "engine/scene/Model.h"

#include <algorithm>
#include <cmath>

#include "core/base/Logger.h"
#include "engine/include/IEngine.h"
#include "engine/include/EngineOptions.h"
#include "engine/scene/ModelPhysics.h"
#include "engine/scene/Scene.h"
#include "engine/render/Viewport.h"
#include "engine/effect/Effect.h"
#include "engine/model/PModel.h"

namespace
{
constexpr const char* kModelSource = "scene/Model";

// Engine options the per-frame update reads.
constexpr int kDistanceFading = kUnusedOption27;
constexpr int kReducedSkinning = kModelRenderOption29;

// Dynamic models are never smaller than this for culling.
constexpr float kMinimumDynamicRadius = 3.0f;

GMatrix3 Identity()
{
    GMatrix3 m;
    m.SetIdentity();
    return m;
}

bool HasMesh(const GPNodeProp& node)
{
    return !node.Groups.IsEmpty();
}

// Nodes whose prototype effect lives while the node is shown.
bool KeepsEffectWhileVisible(const GPNodeProp& node)
{
    return node.EffectPrototype != 0 && node.DoubleColon;
}

// A box whose x0 is greater than its x1 has taken in no bounds since its reset, as with a model
// that has no mesh nodes. The sphere is then a default one placed at the fallback point.
void SphereAround(GSphere& sphere, const GBox3& box, const GVector3& fallback)
{
    if (box.x0 > box.x1)
    {
        sphere = GSphere();
        sphere.center = fallback;
        return;
    }
    sphere.FromBox(box);
}
} // namespace

// Takes itself off the parent's list, which would otherwise keep a pointer to a dead object. A
// child released through FreeChildren has no parent by now and skips this.
GAttachable::~GAttachable()
{
    if (Parent != nullptr)
        Parent->DetachChild(Node, this);
}

// Initialize must come first, as it sets the prototype and sizes the node array. The scale is
// copied before the hull frame is updated, and the effects start last because they are handed this
// model and a node number. Nodes that keep an effect only while shown are left to Update.
GModel::GModel(GScene& scene, GPModel& prototype, GPModel* lowDetail, bool dynamic, int32 heapIndex)
    : Scene(&scene), HeapIndex(heapIndex), Flags(dynamic ? FlagDynamic : FlagStatic)
{
    QueryMatrix.SetIdentity();
    FrameMatrix.SetIdentity();
    HullFrame.SetIdentity();
    Initialize(prototype, lowDetail);
    Transform.Scale = prototype.Scale;
    UpdateHullFrame();
    // Effects that live with the model start now and belong to the scene.
    for (int i = 0; i < prototype.Nodes.GetCount(); ++i)
    {
        const GPNodeProp& node = prototype.Nodes[i];
        if (node.EffectPrototype != 0 && !KeepsEffectWhileVisible(node))
            Scene->StartAttachedEffectAndForget(uint32(node.EffectPrototype), this, i);
    }
}

GModel::~GModel()
{
    Physics.reset();
    // The kind bits tell which of the scene's two sets HeapIndex refers to, so they must hold
    // exactly one of the two kinds for the whole life of the model.
    switch (Flags & FlagKindMask)
    {
    case FlagDynamic:
        Scene->RemoveDynamicModel(HeapIndex);
        break;
    case FlagStatic:
        Scene->RemoveStaticModel(HeapIndex);
        break;
    default:
        G_LOG_LOCATION(kModelSource, "GModel::~GModel");
        GLogger::Panic("Invalid model flags");
    }
    for (GModelNode& node : Nodes)
    {
        // Attached children are not deleted here, only cut loose and told that their parent is
        // gone.
        FreeChildren(node);
        ReleaseNodeEffect(node);
    }
    Prototype->Release();
    Nodes.Clear();
}

// Creates the physics object on first use. The methods that only act on existing bodies test the
// pointer instead, so that asking about a body or pushing one does not create it.
GModelPhysics& GModel::GetPhysics()
{
    if (Physics == nullptr)
        Physics = std::make_unique<GModelPhysics>(*this, *Scene);
    return *Physics;
}

void GModel::CreateRigidBody(int32 node, int32 drivenNode, uint32 flags)
{
    GetPhysics().CreateRigidBody(node, drivenNode, flags, 0);
}

void GModel::ReleaseRigidBody(int32 node)
{
    if (Physics != nullptr)
        Physics->ReleaseNodeBody(node);
}

bool GModel::HasRigidBody(int32 node)
{
    return Physics != nullptr && Physics->HasNodeBody(node);
}

bool GModel::CreateCharacter(const GArray<GCharacterBoneDesc>& bones)
{
    return GetPhysics().CreateCharacter(bones);
}

void GModel::ApplyImpulse(int32 node, const GVector3& impulse)
{
    if (Physics != nullptr)
        Physics->AddNodeImpulse(node, impulse);
}

// Used by the constructor and by Replace. It overwrites the prototype pointer without releasing
// the old one, so a caller that already had a prototype must save it first and release it
// afterwards. The nodes start afresh, with both matrices set to identity.
void GModel::Initialize(GPModel& prototype, GPModel* lowDetail)
{
    prototype.AddRef();
    Prototype = &prototype;
    const int count = prototype.Nodes.GetCount();
    Nodes.Clear(count);
    for (GModelNode& node : Nodes)
    {
        node.QueryMatrix.SetIdentity();
        node.FrameMatrix.SetIdentity();
    }
    if (lowDetail != nullptr)
    {
        // Node and sequence numbers are shared by both levels of detail, so the counts have to
        // agree.
        if (lowDetail->Nodes.GetCount() != count)
        {
            G_LOG_LOCATION(kModelSource, "GModel::Initialize");
            GLogger::Panic("Incompatible low-poly model (node count doesn't match)");
        }
        if (lowDetail->Sequences.GetCount() != prototype.Sequences.GetCount())
        {
            G_LOG_LOCATION(kModelSource, "GModel::Initialize");
            GLogger::Panic("Incompatible low-poly model (sequence count doesn't match)");
        }
    }
    LowPolyPrototype = lowDetail;
    // Bad indices do not stop the program as mismatched counts do: the model is marked as broken
    // and a warning is logged.
    Broken = !CheckPrototypeIndices(prototype) || (lowDetail != nullptr && !CheckPrototypeIndices(*lowDetail));
    Sequence = GSequenceState();
    FrameStale = true;
    QueryStale = true;
}

// Stops at the first fault and reports it with the number of the node or sequence. That number is
// stored after the tests, in the same pass that found the fault, and the loop condition then ends
// the search.
bool GModel::CheckPrototypeIndices(const GPModel& prototype) const
{
    const int32 nodes = prototype.Nodes.GetCount();
    const int32 sequences = prototype.Sequences.GetCount();
    const char* fault = nullptr;
    int32 where = 0;
    // Parents come before their children, so one pass over the nodes can
    // place every node on its parent.
    for (int32 i = 0; i < nodes && fault == nullptr; ++i)
    {
        const GPNodeProp& node = prototype.Nodes[i];
        // Node 3 may have -1, 0, 1 or 2 as its parent; 3 itself or any later node is refused,
        // which also rules out cycles.
        if (node.Parent < -1 || node.Parent >= i)
            fault = "invalid parent of node";
        for (const G4DPBone& bone : node.Bones)
            if (fault == nullptr && (bone.Bone < 0 || bone.Bone >= nodes))
                fault = "invalid bone node in node";
        where = i;
    }
    for (int32 s = 0; s < sequences && fault == nullptr; ++s)
    {
        const GPModelSequence& sequence = prototype.Sequences[s];
        // Both -1 and -2 are accepted besides real indices, so with four sequences the range is -2
        // to 3.
        if (sequence.NextSequence < -2 || sequence.NextSequence >= sequences)
            fault = "invalid next sequence of sequence";
        else if (sequence.NodeAnimations.GetCount() != nodes)
            fault = "wrong node animation count in sequence";
        where = s;
    }
    if (fault == nullptr)
        return true;
    GLogger::Warning("Model '%s': %s %d; not drawn", prototype.Name.CStr(), fault, int(where));
    return false;
}

// The child's links are cleared before it is notified. If it destroys itself in that call, its
// destructor finds no parent and does not reach back into the list being walked here.
void GModel::FreeChildren(GModelNode& node)
{
    for (GAttachable* child : node.Attachments)
    {
        child->Parent = nullptr;
        child->Node = -1;
        child->OnParentLost();
    }
    node.Attachments.Clear();
}

// Clearing the pointer makes a second call harmless and lets Update start the effect again when
// the node is next shown.
void GModel::ReleaseNodeEffect(GModelNode& node)
{
    if (node.Effect == nullptr)
        return;
    node.Effect->Stop();
    node.Effect->Release();
    node.Effect = nullptr;
}

// ---------------------------------------------------------------------------
// Transform.

void GModel::TransformChanged(bool positionChanged, bool moveBodies)
{
    // Bodies are moved along with the model unless the caller declines, as SetScale does. The root
    // body goes first, then the body of every node that names an owner.
    if (moveBodies && Physics != nullptr)
    {
        const int32 root = Physics->GetRootBodyNode();
        if (root >= 0)
            Physics->SyncNodeBody(root);
        for (const GModelNode& node : Nodes)
            if (node.BodyOwner >= 0)
                Physics->SyncNodeBody(node.BodyOwner);
    }
    FrameStale = true;
    QueryStale = true;
    UpdateHullFrame();
    // Only a change of position invalidates the scene's index of static models; rotation and scale
    // leave it as it is.
    if (positionChanged && (Flags & FlagStatic) != 0)
        Scene->InvalidateStaticModelIndex();
}

void GModel::SetPosition(const GVector3& position)
{
    Transform.Position = position;
    TransformChanged(true);
}

void GModel::SetRotationFromAngles(float ax, float az)
{
    Transform.SetRotationFromAngles(ax, az);
    TransformChanged(false);
}

void GModel::SetRotation(const GQuaternion& rotation)
{
    Transform.Rotation = rotation;
    TransformChanged(false);
}

void GModel::SetPositionAndRotation(const GVector3& position, const GQuaternion& rotation)
{
    Transform.Position = position;
    Transform.Rotation = rotation;
    TransformChanged(true);
}

void GModel::SetScale(float scale)
{
    Transform.Scale = scale;
    TransformChanged(false, false);
}

void GModel::SetFlags(uint32 flags)
{
    // A value without kind bits keeps the present kind, so passing only FlagSway to a static model
    // leaves it static. The other bits are replaced, not added to, so a caller must pass all those
    // it wants to keep.
    Flags = (flags & FlagKindMask) != 0 ? flags : (Flags & FlagKindMask) | flags;
}

// ---------------------------------------------------------------------------
// Evaluation and bounds.

void GModel::UpdateBounds()
{
    // The box is gathered from the frame matrices, so this belongs after the frame evaluation.
    // Nodes without a mesh add nothing, while hidden ones still count.
    Bounds.Reset();
    for (int i = 0; i < Nodes.GetCount(); ++i)
        if (HasMesh(Prototype->Nodes[i]))
            Bounds.TransformBounds(Prototype->Nodes[i].Bounds, Nodes[i].FrameMatrix);
    SphereAround(BoundingSphere, Bounds, FrameMatrix.GetTranslation());
    // The radius and its square are raised together, from 1 and 1 to 3 and 9 for example, because
    // the sphere stores both.
    if ((Flags & FlagDynamic) != 0 && BoundingSphere.radius < kMinimumDynamicRadius)
    {
        BoundingSphere.radius = kMinimumDynamicRadius;
        BoundingSphere.radiusSquared = kMinimumDynamicRadius * kMinimumDynamicRadius;
    }
}

void GModel::EnsureNodesUpdated()
{
    // An attached model is evaluated again on every query, even when not stale, since its parent
    // can move without marking it. Asking the parent for the node's matrix brings the parent up to
    // date in the same way, and so on up the chain.
    if (!QueryStale && Parent == nullptr)
        return;
    QueryStale = false;
    if (Parent != nullptr)
    {
        const GMatrix3 parent = Parent->GetNodeMatrix(Node);
        Evaluate(&parent, false, 0);
    }
    else
    {
        Evaluate(nullptr, false, 0);
    }
}

// Works from the query matrices, so the answer reflects changes made since the last frame update
// and leaves the culling bounds alone.
void GModel::GetBounds(GBox3& out)
{
    EnsureNodesUpdated();
    out.Reset();
    for (int i = 0; i < Nodes.GetCount(); ++i)
        if (HasMesh(Prototype->Nodes[i]))
            out.TransformBounds(Prototype->Nodes[i].Bounds, Nodes[i].QueryMatrix);
}

// The planes' positive side is the outside: with a radius of 3, a centre 5 beyond a plane is
// rejected and one 2 beyond is kept. A sphere near a corner may pass although it is outside, and
// an empty plane list accepts everything. The sphere is the one left by the last UpdateBounds.
bool GModel::IsInFrustum(const GArray<GPlane>& planes) const
{
    for (const GPlane& plane : planes)
        if (plane.GetDistance(BoundingSphere.center) > BoundingSphere.radius)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Nodes.

int32 GModel::FindNode(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < Prototype->Nodes.GetCount(); ++i)
        if (Prototype->Nodes[i].Name.CompareCStr(name, true) == 0)
            return i;
    return -1;
}

GMatrix3 GModel::GetNodeMatrix(int32 node)
{
    // An invalid node yields the identity matrix, so GetNodePosition then returns the origin and
    // not an error.
    if (!IsValidNode(node))
        return Identity();
    EnsureNodesUpdated();
    return Nodes[node].QueryMatrix;
}

GVector3 GModel::GetNodePosition(int32 node)
{
    return GetNodeMatrix(node).GetTranslation();
}

// FadeState is positive while a node fades in, negative while it fades out and 0 when settled. A
// full fade takes one unit of the scene's real time, and NodeAlpha is worked out from FadeStart.
void GModel::SetNodeVisible(int32 node, bool visible, bool fade)
{
    if (!IsValidNode(node))
        return;
    GModelNode& entry = Nodes[node];
    if (fade)
    {
        // A node that is fading out is still drawn but counts as hidden here, so a request to show
        // it again is not ignored.
        const bool shown = entry.Visible && entry.FadeState >= 0;
        if (shown == visible)
            return;
        // Brings NodeAlpha up to this moment before the start time is derived from it. This may
        // also finish a fade-out and hide the node, in which case a request to show it takes the
        // last branch.
        UpdateFade();
        const float now = Scene->GetRealTime();
        if (!visible)
        {
            // Leaves from the alpha it has; stays drawn until it reaches 0.
            entry.FadeStart = entry.FadeState > 0 ? now + entry.NodeAlpha - 1.0f : now;
            if (entry.FadeState == 0)
                entry.NodeAlpha = 1.0f;
            entry.FadeState = -1;
        }
        else if (entry.Visible)
        {
            // Shown again while fading out: turns back from where it is.
            entry.FadeState = 1;
            // The same idea for the way up: alpha 0.3 at time 10 gives a start of 9.7, and the
            // fade goes on from 0.3.
            entry.FadeStart = now - entry.NodeAlpha;
        }
        else
        {
            // The node has to be visible from the start of the fade, or UpdateFade would pass over
            // it and its alpha would stay at 0.
            entry.Visible = true;
            if ((Flags & FlagStatic) != 0)
                Scene->InvalidateStaticModelIndex();
            for (GAttachable* child : entry.Attachments)
                child->SetVisible(true);
            entry.FadeState = 1;
            entry.NodeAlpha = 0.0f;
            entry.FadeStart = now;
        }
        return;
    }
    if (entry.Visible != visible)
    {
        entry.Visible = visible;
        if ((Flags & FlagStatic) != 0)
            Scene->InvalidateStaticModelIndex();
        for (GAttachable* child : entry.Attachments)
            child->SetVisible(visible);
    }
    // Done even when the visibility did not change, so a call without fading also ends a fade that
    // is under way.
    entry.FadeState = 0;
    entry.NodeAlpha = visible ? 1.0f : 0.0f;
}

const char* GModel::GetNodeName(int32 node)
{
    return IsValidNode(node) ? Prototype->Nodes[node].Name.CStr() : nullptr;
}

int32 GModel::GetNodeParent(int32 node)
{
    return IsValidNode(node) ? Prototype->Nodes[node].Parent : -1;
}

void GModel::GetNodePositionAndAxis(int32 node, GVector3& position, GVector3& axis)
{
    const GMatrix3 m = GetNodeMatrix(node);
    position = m.GetTranslation();
    axis = m.GetYAxis();
}

void GModel::SetNodeOffset(int32 node, const GVector3& offset)
{
    if (!IsValidNode(node))
        return;
    // The offset is given in world units and kept divided by the present scale: 4 at scale 2 is
    // stored as 2. A later SetScale does not convert it again, and the scale must not be zero.
    Nodes[node].Offset.Position = offset * (1.0f / Transform.Scale);
    FrameStale = true;
    QueryStale = true;
}

void GModel::SetNodeRotationFromAngles(int32 node, float ax, float az)
{
    if (!IsValidNode(node))
        return;
    Nodes[node].Offset.SetRotationFromAngles(ax, az);
    FrameStale = true;
    QueryStale = true;
}

void GModel::SetNodeRotationHeadingSlope(int32 node, float heading, float sx, float sy)
{
    if (!IsValidNode(node))
        return;
    Nodes[node].Offset.SetRotationHeadingSlopeZ(heading, sx, sy);
    FrameStale = true;
    QueryStale = true;
}

void GModel::SetNodeTextureRotation(int32 node, float u, float v, float angle)
{
    if (!IsValidNode(node))
        return;
    GModelNode& entry = Nodes[node];
    // Rotation and scroll share one set of values, so the later call replaces the earlier one.
    // Kind 2 fills all three values, while kind 1 writes only the first two.
    entry.TextureAnimation = 2;
    entry.TextureValues[0] = u;
    entry.TextureValues[1] = v;
    entry.TextureValues[2] = angle;
}

void GModel::SetNodeTextureScroll(int32 node, float u, float v)
{
    if (!IsValidNode(node))
        return;
    GModelNode& entry = Nodes[node];
    entry.TextureAnimation = 1;
    entry.TextureValues[0] = u;
    entry.TextureValues[1] = v;
}

void GModel::SetNodeMaterialVariant(int32 node, uint32 variant)
{
    if (IsValidNode(node))
        Nodes[node].MaterialVariant = variant;
}

void GModel::SetNodeTexture(int32 node, uint32 texture)
{
    if (IsValidNode(node))
        Nodes[node].Texture = texture;
}

void GModel::SetOverlay(bool enable, uint32 value)
{
    OverlayEnable = enable;
    OverlayValue = value;
}

void GModel::SetColorOverride(bool enable, const GColor& colour)
{
    ColorOverrideEnable = enable;
    ColorOverride = colour;
}

void GModel::SetSecondColor(bool enable, const GColor& colour)
{
    SecondColorEnable = enable;
    SecondColor = colour;
}

// ---------------------------------------------------------------------------
// Attachments.

void GModel::AttachChild(int32 node, GAttachable* child)
{
    // The node must exist and the child must be free; a child moving to another parent has to be
    // detached first. A breach of either rule is a panic.
    if (!IsValidNode(node))
    {
        G_LOG_LOCATION(kModelSource, "GModel::AttachChild");
        GLogger::Panic("Invalid node index");
    }
    if (child->Parent != nullptr)
    {
        G_LOG_LOCATION(kModelSource, "GModel::AttachChild");
        GLogger::Panic("Child already attached");
    }
    Nodes[node].Attachments.Add(child);
    child->Parent = this;
    child->Node = node;
    // The child takes on the model's visibility at once, without waiting for the next change.
    child->SetVisible(Visible);
}

// Expects a child that is on this node's list and panics otherwise. The list entry and the child's
// two links are removed together.
void GModel::DetachChild(int32 node, GAttachable* child)
{
    if (!IsValidNode(node))
    {
        G_LOG_LOCATION(kModelSource, "GModel::DetachChild");
        GLogger::Panic("Invalid node index");
    }
    GArray<GAttachable*>& list = Nodes[node].Attachments;
    int found = -1;
    for (int i = 0; i < list.GetCount() && found < 0; ++i)
        if (list[i] == child)
            found = i;
    if (found < 0)
    {
        G_LOG_LOCATION(kModelSource, "GModel::DetachChild");
        GLogger::Panic("Child was not attached");
    }
    list.Remove(found);
    child->Parent = nullptr;
    child->Node = -1;
}

void GModel::AttachTo(GIModel* parent, int32 node)
{
    // The parent is cast without a check, so it must really be a GModel.
    static_cast<GModel*>(parent)->AttachChild(node, this);
    // The matrices now depend on the parent's node, so neither of the stored results can be used
    // any more.
    QueryStale = true;
    FrameStale = true;
}

void GModel::Detach()
{
    if (Parent != nullptr)
        Parent->DetachChild(Node, this);
    QueryStale = true;
    FrameStale = true;
}

// ---------------------------------------------------------------------------
// Visibility and fading.

void GModel::SetAlpha(float alpha)
{
    Alpha = alpha;
    // The flag is kept in step with the alpha here, so changes to the alpha should go through this
    // method.
    AlphaBelowOne = alpha != 1.0f;
}

void GModel::FadeTo(float target)
{
    // Repeating the present target must not restart the clock of a fade in progress. This method
    // only records the goal; UpdateFade does the moving.
    if (target == FadeTarget)
        return;
    FadeTarget = target;
    FadeTime = Scene->GetRealTime();
}

void GModel::SetVisible(bool visible)
{
    if (visible == Visible)
        return;
    Visible = visible;
    // The target is set and the alpha moved straight to it, so the change shows at once and
    // UpdateFade finds nothing left to do.
    FadeTo(visible ? 1.0f : 0.0f);
    SetAlpha(FadeTarget);
    if ((Flags & FlagStatic) != 0)
        Scene->InvalidateStaticModelIndex();
    for (GModelNode& node : Nodes)
        for (GAttachable* child : node.Attachments)
        {
            // SetVisible may set the child's alpha to 0 or 1, so the model's own alpha is passed
            // on after it.
            child->SetVisible(Visible);
            child->SetAlpha(Alpha);
        }
}

void GModel::UpdateFade()
{
    const float now = Scene->GetRealTime();
    bool changed = false;
    if (FadeTarget > Alpha)
    {
        // The alpha changes by the time since the last step and the clock is then reset: 0.2 after
        // 0.1 more becomes 0.3. Without the reset the same time would be counted again at the next
        // call.
        SetAlpha(std::min(Alpha + (now - FadeTime), FadeTarget));
        FadeTime = now;
        changed = true;
    }
    else if (Alpha > FadeTarget)
    {
        // Down to 0, not to the target: a lower target is reached by fading
        // out and in again.
        SetAlpha(std::max(Alpha - (now - FadeTime), 0.0f));
        FadeTime = now;
        changed = true;
    }
    // Visibility follows from the alpha, so a model faded to 0 becomes hidden here and its nodes'
    // fades wait until it is shown again.
    Visible = Alpha > 0.0f;
    if (!Visible)
        return;
    for (int i = 0; i < Nodes.GetCount(); ++i)
    {
        GModelNode& node = Nodes[i];
        if (!node.Visible)
            continue;
        if (changed)
            for (GAttachable* child : node.Attachments)
            {
                child->SetVisible(Visible);
                child->SetAlpha(Alpha);
            }
        if (node.FadeState > 0)
        {
            // Taken from the start time, not added up: for a start of 10, time 10.25 gives 0.25
            // here and 0.75 in the branch for fading out.
            node.NodeAlpha = now - node.FadeStart;
            if (node.NodeAlpha >= 1.0f)
            {
                node.NodeAlpha = 1.0f;
                node.FadeState = 0;
            }
        }
        else if (node.FadeState < 0)
        {
            node.NodeAlpha = 1.0f - (now - node.FadeStart);
            if (node.NodeAlpha <= 0.0f)
            {
                // The call without fading settles the state at 0 and, for a static model, tells
                // the scene that the node is gone.
                SetNodeVisible(i, false, false);
                for (GAttachable* child : node.Attachments)
                    child->SetVisible(false);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The per-frame update and the draw.

void GModel::FollowBodies()
{
    // Brings the result of the simulation into the model. Awake node bodies mark the matrices
    // stale, while sleeping ones let the last evaluation stand.
    if (Physics == nullptr)
        return;
    GVector3 position;
    GQuaternion rotation;
    if (Physics->GetRootBodyTransform(position, rotation))
    {
        // Not through the setters: those would put the body back where it
        // already is.
        Transform.Position = position;
        Transform.Rotation = rotation;
        FrameStale = true;
        QueryStale = true;
        UpdateHullFrame();
    }
    for (const GModelNode& node : Nodes)
    {
        if (node.BodyOwner >= 0 && Physics->IsNodeBodyAwake(node.BodyOwner))
        {
            FrameStale = true;
            QueryStale = true;
        }
    }
}

void GModel::Update(GIViewport* viewport, uint32 frameStamp, const GMatrix3* parentMatrix)
{
    // The first call of a frame does the work and later ones with the same stamp return, so a
    // model reached by two routes is evaluated once.
    if (frameStamp == UpdateStamp)
        return;
    UpdateStamp = frameStamp;
    DrawPass = 0;
    UpdateFade();
    // A hidden model stops here, before its bodies, matrices and attachments are touched. The fade
    // has to run first, as it can make the model visible again.
    if (!Visible)
        return;
    FollowBodies();
    // The last matrices can be reused only without a parent, whose matrix may have changed. Sway
    // is the one thing then put off through DeferredEvaluation.
    if (!FrameStale && parentMatrix == nullptr)
    {
        DeferredEvaluation = (Flags & FlagSway) != 0;
    }
    else
    {
        FrameStale = false;
        DeferredEvaluation = false;
        Evaluate(parentMatrix, true, EvaluateVertexKeys | EvaluateAutoLoop | EvaluateSway);
        UpdateBounds();
    }
    for (int i = 0; i < Nodes.GetCount(); ++i)
    {
        GModelNode& node = Nodes[i];
        const GPNodeProp& source = Prototype->Nodes[i];
        const int32 parent = source.Parent;
        // Parents come earlier in the array, so the parent's flag is already up to date and hiding
        // a node hides everything below it. The test against i keeps a faulty parent number from
        // being used as an index.
        node.EffectiveVisible = node.Visible && (parent < 0 || parent >= i || Nodes[parent].EffectiveVisible);
        if (KeepsEffectWhileVisible(source))
        {
            if (node.EffectiveVisible && node.Effect == nullptr)
                node.Effect = Scene->StartAttachedEffect(uint32(source.EffectPrototype), this, i);
            else if (!node.EffectiveVisible && node.Effect != nullptr)
                ReleaseNodeEffect(node);
        }
        // A child may detach itself during its update: walk by index.
        for (int c = 0; c < node.Attachments.GetCount(); ++c)
            node.Attachments[c]->Update(viewport, frameStamp, &node.FrameMatrix);
    }
    const float distance = (viewport->GetPosition() - FrameMatrix.GetTranslation()).Length();
    const GEngineOptions& options = GEngineOptions::Get();
    float fade = 1.0f;
    if (Scene->GetOptions().GetOption(kDistanceFading) != 0)
    {
        const float fadeDistance = Prototype->FadeDistance;
        const GEODistanceFadeParams& params = options.DefaultDistanceFadeParams;
        float x = 0.0f;
        // x is 0 where fading begins and 1 where the model is gone. With a fade distance of 100, a
        // world scale of 1 and a phase length of 20, distance 110 gives 0.5. Without a fade
        // distance the model's size decides: a default rate of 50 starts the fade at 50 radii and
        // ends it at 60.
        if (fadeDistance > 0.0f)
            x = (distance - fadeDistance) / (Scene->GetWorldScale() * params.ForceFadePhaseLength);
        else if (distance != 0.0f && BoundingSphere.radius > 0.0f)
            x = (distance / BoundingSphere.radius - params.DefaultFadeRate) / (params.DefaultFadeRate * 0.2f);
        fade = std::clamp(1.0f - x, 0.0f, 1.0f);
    }
    DistanceFade = fade;
    DistanceFaded = fade != 1.0f;
    ReducedSkinning = Scene->GetOptions().GetOption(kReducedSkinning) != 0 &&
                      distance > Scene->GetWorldScale() * options.Skinning1MatrixDistance;
}

// ---------------------------------------------------------------------------
// The prototype swap.

void GModel::Replace(GPModel& prototype, GPModel* lowDetail)
{
    // Bodies are not carried over: they are keyed by the old node numbers
    // and shaped by the old meshes, and a root body would go on carrying
    // the model.
    if (Physics != nullptr)
        Physics->ReleasePhysics();
    // The old prototype and a copy of the old nodes are saved because Initialize overwrites both.
    // The old reference is held until the loop is done, as the nodes' names are read from it.
    GPModel* oldPrototype = Prototype;
    GArray<GModelNode> oldNodes = Nodes;
    Initialize(prototype, lowDetail);
    for (int i = 0; i < oldNodes.GetCount(); ++i)
    {
        GModelNode& old = oldNodes[i];
        // Searches the new prototype, since Initialize has already switched to it. Nodes are
        // matched by name because their numbers may differ; one without a match loses its children
        // and its effect.
        const int32 match = FindNode(oldPrototype->Nodes[i].Name.CStr());
        if (match < 0)
        {
            FreeChildren(old);
            ReleaseNodeEffect(old);
            continue;
        }
        GModelNode& node = Nodes[match];
        // Offset, visibility, texture animation, effect and attachments move to the new node.
        // Whatever is not copied here keeps its starting value from Initialize.
        node.Offset = old.Offset;
        node.Visible = old.Visible;
        node.EffectiveVisible = true;
        node.TextureAnimation = old.TextureAnimation;
        for (int v = 0; v < 3; ++v)
            node.TextureValues[v] = old.TextureValues[v];
        node.Effect = old.Effect;
        node.Attachments = old.Attachments;
        for (GAttachable* child : node.Attachments)
        {
            child->Parent = this;
            // The child must learn the node's new number, say 2 where it was 5, because
            // DetachChild uses it to find the right list.
            child->Node = match;
        }
    }
    oldPrototype->Release();
    UpdateHullFrame();
}
