// The questions game code asks of a model instance: node meshes and boxes
// in the world, rays and points against its collision hull, its bounds and
// its position. Queries evaluate the query matrix set on demand.

#include <cmath>

#include "core/geometry/BSPTree.h"
#include "core/geometry/IndexedMesh.h"
#include "engine/model/PModel.h"
#include "engine/scene/Model.h"

namespace
{
constexpr float kNoHit = 3.4028235e38f;

GMatrix3 AxisMatrix(const GPModel& prototype)
{
    GMatrix3 m;
    m.SetIdentity();
    if (prototype.NegateZ)
        m.m[8] = -1.0f;
    if (prototype.SwapAxes)
    {
        GMatrix3 swap;
        swap.SetIdentity();
        swap.m[4] = 0.0f;
        swap.m[5] = 1.0f;
        swap.m[7] = 1.0f;
        swap.m[8] = 0.0f;
        m.MultiplyInPlace(swap);
    }
    return m;
}

GVector3 Normalised(const GVector3& v)
{
    const float length = std::sqrt(v.Dot(v));
    return length > 0.0f ? v * (1.0f / length) : v;
}
} // namespace

const GBSPTree* GModel::GetNodeMeshData(int32 node) const
{
    return IsValidNode(node) ? Prototype->Nodes[node].BSP : nullptr;
}

const GBSPTree* GModel::Hull() const
{
    return GetNodeMeshData(Prototype->CollisionNode);
}

void GModel::UpdateHullFrame()
{
    const int32 hull = Prototype->CollisionNode;
    if (!IsValidNode(hull))
    {
        HullFrame.SetIdentity();
        return;
    }
    GMatrix3 world;
    const GPNodeProp& node = Prototype->Nodes[hull];
    if (Parent == nullptr && Prototype->Sequences.IsEmpty() && node.Parent < 0 && Nodes[hull].BodyOwner < 0 && !Broken)
    {
        // The common case without an evaluation: a free, unanimated model
        // whose hull is a root node.
        GMatrix3 placed, scaled;
        node.Local.Multiply(placed, AxisMatrix(*Prototype));
        Transform.ToMatrixScaled(scaled);
        placed.Multiply(world, scaled);
    }
    else
    {
        world = GetNodeMatrix(hull);
    }
    world.Inverse(HullFrame);
}

void GModel::GetNodeMeshWorld(int32 node, GArray<GPoint3>& points, GArray<uint16>& indices)
{
    if (!IsValidNode(node) || Prototype->Nodes[node].ProxyMesh == nullptr)
        return;
    EnsureNodesUpdated();
    const GIndexedMesh& mesh = *Prototype->Nodes[node].ProxyMesh;
    const GMatrix3& m = Nodes[node].QueryMatrix;
    points.Clear();
    for (const GVector3& p : mesh.Vertices)
        points.Add(GPoint3(m.TransformPoint(p)));
    indices = mesh.Indices;
}

void GModel::GetNodeBox(int32 node, GBox3& out)
{
    out = GBox3(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    if (!IsValidNode(node))
        return;
    const GPNodeProp& source = Prototype->Nodes[node];
    if (!source.Groups.IsEmpty())
        out = source.Bounds;
    else if (source.BSP != nullptr)
        out = source.BSP->GetBox();
}

void GModel::GetNodePoints(const char* nodeName, GArray<GVector3>& out)
{
    const int32 node = FindNode(nodeName);
    if (node < 0 || Prototype->Nodes[node].ProxyMesh == nullptr)
        return;
    EnsureNodesUpdated();
    const GMatrix3& m = Nodes[node].QueryMatrix;
    for (const GVector3& p : Prototype->Nodes[node].ProxyMesh->Vertices)
        out.Add(m.TransformPoint(p));
}

float GModel::RayDistanceSqr(const GRay& ray)
{
    return Visible ? ray.DistanceSqrToPoint(Transform.Position) : kNoHit;
}

bool GModel::IsPositionInPlanes(const float planes[16])
{
    if (!Visible)
        return false;
    const GVector3& p = Transform.Position;
    for (int i = 0; i < 4; ++i)
    {
        const float* plane = planes + 4 * i;
        if (!(plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] > 0.0f))
            return false;
    }
    return true;
}

bool GModel::HasCollisionHull()
{
    return Prototype->CollisionNode >= 0;
}

bool GModel::ContainsPoint(const GVector3& point)
{
    const GBSPTree* hull = Hull();
    return hull != nullptr && hull->ContainsPoint(HullFrame.TransformPoint(point));
}

bool GModel::IntersectRay(const GRay& ray, GVector3& hit)
{
    const GBSPTree* hull = Hull();
    if (hull == nullptr)
        return false;
    const GRay local(HullFrame.TransformPoint(ray.origin), Normalised(HullFrame.TransformVector(ray.direction)));
    GVector3 at(0.0f, 0.0f, 0.0f);
    if (!hull->Query(local, &at))
        return false;
    GMatrix3 back;
    HullFrame.Inverse(back);
    hit = back.TransformPoint(at);
    return true;
}

bool GModel::HitsRay(const GRay& ray)
{
    const GBSPTree* hull = Hull();
    if (hull == nullptr)
        return false;
    const GRay local(HullFrame.TransformPoint(ray.origin), Normalised(HullFrame.TransformVector(ray.direction)));
    return hull->Query(local, nullptr);
}

bool GModel::IntersectSegment(const GVector3& a, const GVector3& b, GVector3& hit)
{
    const GBSPTree* hull = Hull();
    if (hull == nullptr)
        return false;
    GVector3 at(0.0f, 0.0f, 0.0f);
    if (!hull->IntersectSegment(HullFrame.TransformPoint(a), HullFrame.TransformPoint(b), &at))
        return false;
    GMatrix3 back;
    HullFrame.Inverse(back);
    hit = back.TransformPoint(at);
    return true;
}

bool GModel::HitsSegment(const GVector3& a, const GVector3& b)
{
    const GBSPTree* hull = Hull();
    return hull != nullptr && hull->IntersectSegment(HullFrame.TransformPoint(a), HullFrame.TransformPoint(b), nullptr);
}

bool GModel::BoxHitsRay(const GRay& ray)
{
    return Bounds.IntersectsRay(ray);
}

bool GModel::SphereHitsSegment(const GVector3& a, const GVector3& b)
{
    return BoundingSphere.IntersectsSegment(HullFrame.TransformPoint(a), HullFrame.TransformPoint(b));
}
