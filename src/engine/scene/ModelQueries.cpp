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
        HullReachNow = GHullReach();
        HullReachNow.Empty = true;
        if (HullReachCopy != nullptr)
            *HullReachCopy = HullReachNow;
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
    UpdateHullReach();
}

void GModel::SetHullReachCopy(GHullReach* copy)
{
    HullReachCopy = copy;
    if (copy != nullptr)
        *copy = HullReachNow;
}

void GModel::UpdateHullReach()
{
    HullReachNow = GHullReach();
    ComputeHullReach();
    if (HullReachCopy != nullptr)
        *HullReachCopy = HullReachNow;
}

void GModel::ComputeHullReach()
{
    const GBSPTree* hull = Hull();
    if (hull == nullptr)
    {
        HullReachNow.Empty = true;
        return;
    }
    // The hull frame's rows must be nearly orthogonal and of nearly one
    // length s: then it shrinks no distance below s_min times its world
    // length, and a world distance beyond r / s_min (plus slack) is beyond r
    // in the hull's frame.
    const float* m = HullFrame.m;
    double rows[3][3];
    double lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        for (int k = 0; k < 3; ++k)
            rows[i][k] = double(m[3 * i + k]);
        lengths[i] = std::sqrt(rows[i][0] * rows[i][0] + rows[i][1] * rows[i][1] + rows[i][2] * rows[i][2]);
        if (!std::isfinite(lengths[i]) || !(lengths[i] > 0.0))
            return;
    }
    const double shortest = std::fmin(lengths[0], std::fmin(lengths[1], lengths[2]));
    const double longest = std::fmax(lengths[0], std::fmax(lengths[1], lengths[2]));
    if (!(longest < shortest * 1.001))
        return;
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
        {
            const double dot = rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
            if (!(std::fabs(dot) < 1e-3 * lengths[i] * lengths[j]))
                return;
        }
    // The smallest stretch, from the rows' Gram matrix (Gershgorin).
    const double smallest = shortest * shortest - 2e-3 * longest * longest;
    if (!(smallest > 0.0))
        return;
    const double stretch = std::sqrt(smallest);
    // The world point the frame takes to the sphere's centre, solved in
    // double: x = (c - t) M^-1 for the row-vector frame x M + t.
    const GSphere& sphere = hull->GetSphere();
    const double c[3] = {double(sphere.center.x) - double(m[9]), double(sphere.center.y) - double(m[10]),
                         double(sphere.center.z) - double(m[11])};
    const double a = rows[0][0], b = rows[0][1], cc = rows[0][2];
    const double d = rows[1][0], e = rows[1][1], f = rows[1][2];
    const double g = rows[2][0], h = rows[2][1], k = rows[2][2];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + cc * (d * h - e * g);
    if (!std::isfinite(det) || det == 0.0)
        return;
    // Row vector c times the inverse: the inverse's columns are the
    // cofactor rows over the determinant.
    const double x = (c[0] * (e * k - f * h) - c[1] * (d * k - f * g) + c[2] * (d * h - e * g)) / det;
    const double y = (-c[0] * (b * k - cc * h) + c[1] * (a * k - cc * g) - c[2] * (a * h - b * g)) / det;
    const double z = (c[0] * (b * f - cc * e) - c[1] * (a * f - cc * d) + c[2] * (a * e - b * d)) / det;
    const double origin[3] = {-double(m[9]), -double(m[10]), -double(m[11])};
    const double ox = (origin[0] * (e * k - f * h) - origin[1] * (d * k - f * g) + origin[2] * (d * h - e * g)) / det;
    const double oy = (-origin[0] * (b * k - cc * h) + origin[1] * (a * k - cc * g) - origin[2] * (a * h - b * g)) / det;
    const double oz = (origin[0] * (b * f - cc * e) - origin[1] * (a * f - cc * d) + origin[2] * (a * e - b * d)) / det;
    const double reach = std::sqrt(double(sphere.radiusSquared)) / stretch;
    const double frameOrigin = std::sqrt(ox * ox + oy * oy + oz * oz);
    const double centre = std::sqrt(x * x + y * y + z * z);
    // Slack for the frame's float transform of the ends (a few ulps of
    // the coordinates and of the frame's own origin) and for the centre
    // kept in float.
    const double slack = 1e-4 + 1e-5 * (frameOrigin + centre) + 1e-3 * reach;
    if (!std::isfinite(reach) || !std::isfinite(slack) || !std::isfinite(centre) || reach + slack > 1e30)
        return;
    HullReachNow.Centre = GVector3(float(x), float(y), float(z));
    HullReachNow.Slack = float(slack);
    HullReachNow.Reach = float(reach);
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
    const GRay local(HullFrame.TransformPoint(ray.origin), HullFrame.TransformVector(ray.direction).GetNormalized());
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
    const GRay local(HullFrame.TransformPoint(ray.origin), HullFrame.TransformVector(ray.direction).GetNormalized());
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
    if (HullReachNow.RefusesSegment(a, b))
        return false;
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
