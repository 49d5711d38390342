/*
 * Gives the nodes of a model instance their physics: rigid bodies built from prototype meshes, and
 * characters built from capsules joined at the bones. Each node has a slot in Bodies, and a filled
 * slot links the node to its actor, joint and shape count. Creation and release also keep the
 * engine's shape count, the root body and the nodes' BodyOwner links in step, so bodies must go
 * through these methods. Poses pass between engine matrices and physics poses through
 * ToPhysicsPose and FromPhysicsPose. Apart from that, proxy meshes are projected onto the ground
 * plane to give outline polygons or a bit grid of covered cells.
 */
#include "engine/scene/ModelPhysics.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/base/Logger.h"
#include "core/templates/BitGrid.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineOptions.h"
#include "engine/model/PModel.h"
#include "engine/scene/Model.h"
#include "engine/scene/Scene.h"
#include "platform/PhysicsScene.h"

namespace
{
constexpr const char* kModelPhysicsSource = "3d/ModelPhysics";

// Density before scaling; CreateRigidBody multiplies it by the cube of the engine's physics scale.
// Characters do not use it, since each bone brings its own mass.
constexpr float kDensity = 2500.0f;
// Collision groups of shapes (the scene's table says which collide).
constexpr uint16 kGroupDynamic = 0;
constexpr uint16 kGroupFixed = 1;
constexpr uint16 kGroupCapsule = 2;
// Flags given to every body made here; CreateRigidBody adds the kinematic flag where it is asked
// for.
constexpr uint32 kBodyFlags = Platform::PHYSICS_BODY_VISUALIZATION | Platform::PHYSICS_BODY_ENERGY_SLEEP_TEST;
// Start value for the footprint's bounds, used inside out: with no points the minimum stays above
// the maximum and the grid gets size 0 by 0.
constexpr float kEmptyBound = 10000.0f;
constexpr float kLargestFloat = 3.40282347e38f;

// Ends the program through Panic. The format must take exactly one string, and the caller passes
// its own line so that the log names the place of the failure.
[[noreturn]] void Stop(int line, const char* function, const char* format, const char* text)
{
    GLogger::SetLocation(kModelPhysicsSource, line, function);
    GLogger::Panic(format, text);
}

void Warn(int line, const char* function, const char* message)
{
    GLogger::SetLocation(kModelPhysicsSource, line, function);
    GLogger::Warning("%s", message);
}

// The model's position and rotation as a matrix (scale not applied).
GMatrix3 ModelPose(GModel& model)
{
    GMatrix3 m;
    return model.GetTransform().ToMatrix(m);
}

Platform::GPhysicsPose PoseOf(const GMatrix3& m)
{
    Platform::GPhysicsPose pose;
    ToPhysicsPose(m, pose);
    return pose;
}

// The inverse of the matrix the prototype's axis flags put in front of the
// model transform (Y and Z swapped, Z negated: each its own inverse).
GMatrix3 InverseAxisMatrix(const GPModel& prototype)
{
    // Starts from identity, so a prototype with neither flag gets a matrix that changes nothing.
    GMatrix3 m;
    m.SetIdentity();
    if (prototype.SwapAxes)
    {
        m.m[4] = 0.0f;
        m.m[5] = 1.0f;
        m.m[7] = 1.0f;
        m.m[8] = 0.0f;
    }
    // The column is negated after the swap, and the order matters because the two do not commute.
    // With both flags the rows become (1,0,0), (0,0,-1), (0,1,0).
    if (prototype.NegateZ)
        for (int row = 0; row < 3; ++row)
            m.m[row * 3 + 2] = -m.m[row * 3 + 2];
    return m;
}

// Edge value of p against the edge a -> b on the ground plane.
float EdgeValue(const GVector2& p, const GVector2& a, const GVector2& b)
{
    // Positive when p lies to the left of a -> b, with x to the right and y up: for a = (0,0), b =
    // (1,0) and p = (0,1) the value is 1. Zero means p is on the line.
    return (p.x - a.x) * (a.y - b.y) + (p.y - a.y) * (b.x - a.x);
}

bool HasCpuMesh(const GPNodeProp& node)
{
    return node.ProxyMesh != nullptr && !node.ProxyMesh->Vertices.IsEmpty();
}
} // namespace

// The rotation is transposed on the way, because the engine matrix keeps its axes in rows and the
// pose keeps them in columns: m[1] lands in Rotation[3]. The translation is in elements 9 to 11.
// FromPhysicsPose must stay the exact reverse of this.
void ToPhysicsPose(const GMatrix3& m, Platform::GPhysicsPose& pose)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            pose.Rotation[row * 3 + column] = m.m[column * 3 + row];
        pose.Position[row] = m.m[9 + row];
    }
}

void FromPhysicsPose(const Platform::GPhysicsPose& pose, GMatrix3& m)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m.m[column * 3 + row] = pose.Rotation[row * 3 + column];
        m.m[9 + row] = pose.Position[row];
    }
}

// Expects a pure rotation: scale in the matrix would spoil the trace and the roots. The result is
// in x, y, z, w order.
GQuaternion QuaternionFromMatrix(const GMatrix3& m)
{
    const float* r = m.m;
    const float trace = r[0] + r[4] + r[8];
    // Here the trace equals 4w² - 1, so w is at least 0.5 and the division by the root is well
    // conditioned.
    if (trace >= 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f);
        const float f = 0.5f / root;
        return GQuaternion((r[5] - r[7]) * f, (r[6] - r[2]) * f, (r[1] - r[3]) * f, root * 0.5f);
    }
    // With a negative trace w may be near zero, so the largest diagonal element picks the
    // component to take the root of. Half a turn about X has the diagonal (1,-1,-1): the root is
    // 2, f is 0.25 and the result is (1,0,0,0).
    if (r[0] >= r[4] && r[0] >= r[8])
    {
        const float root = std::sqrt(1.0f + r[0] - r[4] - r[8]);
        const float f = 0.5f / root;
        return GQuaternion(root * 0.5f, (r[1] + r[3]) * f, (r[2] + r[6]) * f, (r[5] - r[7]) * f);
    }
    if (r[4] >= r[8])
    {
        const float root = std::sqrt(1.0f + r[4] - r[0] - r[8]);
        const float f = 0.5f / root;
        return GQuaternion((r[1] + r[3]) * f, root * 0.5f, (r[5] + r[7]) * f, (r[6] - r[2]) * f);
    }
    const float root = std::sqrt(1.0f + r[8] - r[0] - r[4]);
    const float f = 0.5f / root;
    return GQuaternion((r[2] + r[6]) * f, (r[5] + r[7]) * f, root * 0.5f, (r[1] - r[3]) * f);
}

GQuaternion CapsuleRotation(const GVector3& n)
{
    // The shortest arc from Y to n: (Y x n, 1 + Y.n) normalised. It turns
    // by the full angle also for bones that point downwards, where an
    // angle taken back from the sine alone would mirror the capsule.
    const GVector3 v(n.z, 0.0f, -n.x);
    // n must have unit length. For n = (1,0,0) this gives v = (0,0,-1) and w = 1, which normalises
    // to (0, 0, -0.707, 0.707), a quarter turn about Z.
    const float w = 1.0f + n.y;
    // For a unit n this equals 2 * (1 + n.y), so it vanishes only when n points straight down,
    // where the cross product no longer names an axis.
    const float length2 = v.x * v.x + v.z * v.z + w * w;
    if (length2 <= 1e-12f)
        return GQuaternion(1.0f, 0.0f, 0.0f, 0.0f); // straight down: half a turn about X
    const float inverse = 1.0f / std::sqrt(length2);
    return GQuaternion(v.x * inverse, 0.0f, v.z * inverse, w * inverse);
}

// Finds the outline of a triangle mesh as closed polygons, and a circle from their common bounds.
// On failure it returns false with the polygon list empty and the circle untouched.
bool ComputeEdgePolygons(const GArray<GVector2>& points, const GArray<uint16>& indices, const char* modelName,
                         const char* meshName, GArray<GPolygon>& polygons, GCircle& circle)
{
    polygons.Clear();
    // The outline: edges seen once. An edge met again, either way round,
    // is inner and leaves the list; the list keeps the order of arrival.
    struct GEdge
    {
        uint16 A, B;
        bool Alive;
    };
    std::vector<GEdge> edges;
    // Maps an edge, lower index first, to its place in edges while it is unpaired. A third
    // triangle on the same edge finds no entry and opens it again, so that edge ends up in the
    // outline.
    std::map<std::pair<uint16, uint16>, size_t> open;
    for (int t = 0; t + 2 < indices.GetCount(); t += 3)
        for (int k = 0; k < 3; ++k)
        {
            const uint16 a = indices[t + k];
            const uint16 b = indices[t + (k + 1) % 3];
            if (a == b)
            {
                G_LOG_LOCATION(kModelPhysicsSource, "GModel::ComputeCollisionEdgePolys");
                GLogger::Warning("Invalid edge! Model: \"%s\", Mesh: \"%s\"!", modelName, meshName);
                return false;
            }
            if (a >= points.GetCount() || b >= points.GetCount())
            {
                G_LOG_LOCATION(kModelPhysicsSource, "GModel::ComputeCollisionEdgePolys");
                GLogger::Warning("Invalid mesh? Model: \"%s\", Mesh: \"%s\"", modelName, meshName);
                return false;
            }
            // Ordering the indices gives 5 -> 2 and 2 -> 5 the same key (2,5), which lets
            // neighbouring triangles cancel their shared edge.
            const std::pair<uint16, uint16> key = std::minmax(a, b);
            auto found = open.find(key);
            if (found != open.end())
            {
                edges[found->second].Alive = false;
                open.erase(found);
            }
            else
            {
                open[key] = edges.size();
                edges.push_back({a, b, true});
            }
        }
    std::vector<GEdge> outline;
    for (const GEdge& edge : edges)
        if (edge.Alive)
            outline.push_back(edge);

    float bounds[4] = {kLargestFloat, -kLargestFloat, kLargestFloat, -kLargestFloat};
    auto segment = [&points](uint16 a, uint16 b) { return GLineSection(points[a], points[b]); };
    // Every pass of the inner loop uses up one edge, so the chaining ends
    // after at most as many passes as there are edges.
    while (!outline.empty())
    {
        // Each pass builds one closed polygon, so separate islands and holes get their own. The
        // reference is used only until the next AddEmpty, which may move the array's elements.
        GPolygon& polygon = polygons[polygons.AddEmpty()];
        uint16 start = outline.front().A;
        uint16 end = outline.front().B;
        polygon.Edges.Add(segment(start, end));
        outline.erase(outline.begin());
        // The chain grows at either end until both meet on the same index. For triangles 0,1,2 and
        // 0,2,3 the outline is 0-1, 1-2, 2-3, 3-0. It starts with 0-1, then puts 3-0, 2-3 and 1-2
        // in front, and closes when start becomes 1.
        while (start != end)
        {
            size_t next = outline.size();
            bool front = false;
            for (size_t i = 0; i < outline.size(); ++i)
                if (outline[i].B == start)
                {
                    next = i;
                    front = true;
                    break;
                }
            if (!front)
                for (size_t i = 0; i < outline.size(); ++i)
                    if (outline[i].A == end)
                    {
                        next = i;
                        break;
                    }
            if (next == outline.size())
            {
                // Edges of mixed winding, or outline corners repeated under
                // other indices: this chain cannot close.
                G_LOG_LOCATION(kModelPhysicsSource, "GModel::ComputeCollisionEdgePolys");
                GLogger::Warning("Invalid mesh? Model: \"%s\", Mesh: \"%s\"", modelName, meshName);
                polygons.Clear();
                return false;
            }
            const GEdge edge = outline[next];
            outline.erase(outline.begin() + std::ptrdiff_t(next));
            if (front)
            {
                // Going in at the front keeps the edges in walking order, each ending where the
                // next begins.
                polygon.Edges[polygon.Edges.Insert(0)] = segment(edge.A, edge.B);
                start = edge.A;
            }
            else
            {
                polygon.Edges.Add(segment(edge.A, edge.B));
                end = edge.B;
            }
        }
        polygon.UpdateBounds();
        bounds[0] = std::fmin(bounds[0], polygon.MinX);
        bounds[1] = std::fmax(bounds[1], polygon.MaxX);
        bounds[2] = std::fmin(bounds[2], polygon.MinY);
        bounds[3] = std::fmax(bounds[3], polygon.MaxY);
    }
    circle.FromBounds(bounds);
    return true;
}

// Marks the cells whose centre lies in a triangle; OriginX and OriginY hold the cell coordinates
// of the grid's corner. The grid comes from new and belongs to the caller. cellsPerUnit must be
// positive, because the centres are divided by it.
GBitGrid* RasterizeFootprint(const GArray<GVector2>& points, const GArray<uint16>& indices, int32 cellsPerUnit)
{
    float minX = kEmptyBound, minZ = kEmptyBound, maxX = -kEmptyBound, maxZ = -kEmptyBound;
    for (const GVector2& p : points)
    {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minZ = std::fmin(minZ, p.y);
        maxZ = std::fmax(maxZ, p.y);
    }
    const float f = float(cellsPerUnit);
    // Rounding outwards keeps partly covered border cells in the grid. With 2 cells per unit and x
    // from -1.2 to 0.6, x0 is -3 and x1 is 2, so the grid is 5 cells wide and the centre of column
    // 0 is at -1.25.
    const int32 x0 = int32(std::floor(f * minX));
    const int32 x1 = int32(std::ceil(f * maxX));
    const int32 z0 = int32(std::floor(f * minZ));
    const int32 z1 = int32(std::ceil(f * maxZ));
    GBitGrid* grid = new GBitGrid(x1 - x0 > 0 ? x1 - x0 : 0, z1 - z0 > 0 ? z1 - z0 : 0);
    grid->OriginX = x0;
    grid->OriginY = z0;
    for (int t = 0; t + 2 < indices.GetCount(); t += 3)
    {
        // A triangle with an index out of range is skipped and the rest still drawn, unlike in
        // ComputeEdgePolygons, where it fails the whole mesh.
        if (indices[t] >= points.GetCount() || indices[t + 1] >= points.GetCount() ||
            indices[t + 2] >= points.GetCount())
            continue;
        const GVector2& p0 = points[indices[t]];
        const GVector2& p1 = points[indices[t + 1]];
        const GVector2& p2 = points[indices[t + 2]];
        // Only the cells under the triangle's box can have their centre in it.
        const float lowX = std::fmin(p0.x, std::fmin(p1.x, p2.x)), highX = std::fmax(p0.x, std::fmax(p1.x, p2.x));
        const float lowZ = std::fmin(p0.y, std::fmin(p1.y, p2.y)), highZ = std::fmax(p0.y, std::fmax(p1.y, p2.y));
        // One spare cell on each side allows for rounding at the box's border; the clamps below
        // then keep the loops, and so the bit writes, inside the grid.
        int32 c0 = int32(std::floor(f * lowX)) - x0 - 1, c1 = int32(std::ceil(f * highX)) - x0 + 1;
        int32 r0 = int32(std::floor(f * lowZ)) - z0 - 1, r1 = int32(std::ceil(f * highZ)) - z0 + 1;
        c0 = c0 < 0 ? 0 : c0;
        r0 = r0 < 0 ? 0 : r0;
        c1 = c1 > grid->Width ? grid->Width : c1;
        r1 = r1 > grid->Height ? grid->Height : r1;
        for (int32 r = r0; r < r1; ++r)
            for (int32 c = c0; c < c1; ++c)
            {
                const GVector2 centre((float(c + x0) + 0.5f) / f, (float(r + z0) + 0.5f) / f);
                // All three values must be zero or more, so only triangles wound counter-clockwise
                // in (x, y) fill cells; the other winding gives negative values inside. A centre
                // on a shared edge is marked by both triangles, which does no harm because the
                // bits are combined with or.
                if (EdgeValue(centre, p0, p1) >= 0.0f && EdgeValue(centre, p1, p2) >= 0.0f &&
                    EdgeValue(centre, p2, p0) >= 0.0f)
                    grid->Bits[r * grid->BytesPerRow + c / 8] |= uint8(1u << (c % 8));
            }
    }
    return grid;
}

// ---------------------------------------------------------------------------

GModelPhysics::GModelPhysics(GModel& model, GScene& scene) : Model(model), Scene(scene)
{
    // A slot's index is the node's index, and a null slot means the node has no body.
    Bodies.Clear(model.GetNodeCount());
}

GModelPhysics::~GModelPhysics()
{
    // Releasing reaches into both the model and the scene, so both must outlive this object.
    ReleasePhysics();
}

Platform::GPhysicsScene* GModelPhysics::PhysicsScene() const
{
    return Scene.GetPhysicsScene();
}

bool GModelPhysics::ShapesExhausted() const
{
    // The test is strict: a count equal to the limit still lets one more creation through, however
    // many shapes it adds.
    return Scene.GetEngine().GetPhysicsShapeCount() > GEngineOptions::Get().PhysxMaxShapes;
}

bool GModelPhysics::IsValidNode(int32 node) const
{
    // Both counts are checked because they can differ after a prototype swap: Bodies may be
    // shorter until FitNodes runs, or longer when the new prototype has fewer nodes.
    return node >= 0 && node < Bodies.GetCount() && node < Model.GetNodeCount();
}

void GModelPhysics::FitNodes()
{
    // A prototype swapped for one with more nodes gives them slots too.
    while (Bodies.GetCount() < Model.GetNodeCount())
        Bodies.Add(nullptr);
}

// Null for a bad index as well as for an empty slot, so callers may pass -1, as RootBodyNode is
// when there is no root.
GModelBody* GModelPhysics::GetNodeBody(int32 node) const
{
    return IsValidNode(node) ? Bodies[node] : nullptr;
}

Platform::GPhysicsActor* GModelPhysics::Actor(int32 node) const
{
    const GModelBody* body = GetNodeBody(node);
    return body != nullptr ? body->Actor : nullptr;
}

void GModelPhysics::PreparePhysicsData()
{
    GPModel& prototype = Model.GetPrototype();
    // Uses the same arguments as CreateRigidBody and drops the result.
    for (int i = 0; i < prototype.Nodes.GetCount(); ++i)
        prototype.GetPhysicsData(i, false);
}

// Builds the node's actor from the prototype's triangle mesh or, without one, from its convex
// meshes. drivenNode -1 makes this the root body. Any other valid node gets this one as its
// BodyOwner, and an invalid index links nothing.
void GModelPhysics::CreateRigidBody(int32 node, int32 drivenNode, uint32 flags, uint16 actorGroup)
{
    FitNodes();
    GPModel& prototype = Model.GetPrototype();
    // The scene never runs its physics on physics hardware.
    GPModelPhysics* data = IsValidNode(node) ? prototype.GetPhysicsData(node, false) : nullptr;
    Platform::GPhysicsScene* scene = PhysicsScene();
    if (data == nullptr || ShapesExhausted() || scene == nullptr)
        return;
    // Comes after the checks above, so a refused call leaves the old body in place. A node whose
    // data holds no mesh at all still loses its old body here.
    ReleaseNodeBody(node);
    if (data->TriangleMesh == nullptr && data->ConvexMeshes.IsEmpty())
        return;

    GEngine& engine = Scene.GetEngine();
    const float s = prototype.Scale;
    const float k = engine.GetPhysicsScale();
    const float density = kDensity * k * k * k;
    // The stored integrals carry the sign of the mesh's winding, which the
    // packer's axis swap (a mirror) turns over: the solid's mass and
    // inertia are their magnitudes.
    const float sign = data->Volume < 0.0f ? -1.0f : 1.0f;
    // Volume grows with the cube of the scale and inertia with its fifth power, as mass times
    // distance squared: at scale 2 the mass is 8 times and the tensor 32 times as large.
    const float mass = density * data->Volume * sign * s * s * s;
    const GVector3 centre(data->Centre.x * s, data->Centre.y * s, data->Centre.z * s);
    float tensor[9];
    for (int i = 0; i < 9; ++i)
        tensor[i] = data->Inertia.m[i] * sign * s * s * s * s * s * density;
    Platform::GPhysicsBodyDesc bodyDesc;
    // The body takes its inertia as three principal moments, so the tensor is split into those and
    // the rotation of their axes, which goes into the mass pose beside the centre of mass.
    Platform::DiagonalizeInertia(tensor, bodyDesc.MassSpaceInertia, bodyDesc.MassLocalPose.Rotation);
    bodyDesc.MassLocalPose.Position[0] = centre.x;
    bodyDesc.MassLocalPose.Position[1] = centre.y;
    bodyDesc.MassLocalPose.Position[2] = centre.z;
    bodyDesc.Mass = mass;
    bodyDesc.Flags = kBodyFlags | ((flags & GModelBody::FlagKinematic) != 0 ? uint32(Platform::PHYSICS_BODY_KINEMATIC) : 0u);

    GModelBody* body = new GModelBody();
    body->MassCentre = centre;
    Bodies[node] = body;

    const bool dynamic = (flags & GModelBody::FlagDynamic) != 0;
    std::vector<Platform::GPhysicsShapeDesc> shapes;
    if (data->TriangleMesh != nullptr)
    {
        Platform::GPhysicsShapeDesc shape;
        shape.Kind = Platform::GPhysicsShapeKind::TriangleMesh;
        shape.TriangleMesh = data->TriangleMesh;
        // A moving triangle mesh collides as its convex hull, so it takes
        // the group of the other moving shapes: as a fixed shape it would
        // fall through the ground.
        shape.Group = dynamic && (flags & GModelBody::FlagKinematic) == 0 ? kGroupDynamic : kGroupFixed;
        shapes.push_back(shape);
    }
    else
        for (Platform::GPhysicsConvexMesh* mesh : data->ConvexMeshes)
        {
            Platform::GPhysicsShapeDesc shape;
            shape.Kind = Platform::GPhysicsShapeKind::Convex;
            shape.ConvexMesh = mesh;
            // Unlike the triangle mesh above, a convex shape joins the dynamic group even when the
            // body is also kinematic.
            shape.Group = dynamic ? kGroupDynamic : kGroupFixed;
            shapes.push_back(shape);
        }

    Platform::GPhysicsActorDesc actorDesc;
    actorDesc.GlobalPose = PoseOf(ModelPose(Model));
    // The description points into local data, the shapes vector and bodyDesc, which must stay
    // alive and unchanged until CreateActor returns.
    actorDesc.Shapes = shapes.data();
    actorDesc.ShapeCount = uint32(shapes.size());
    // With neither flag the actor is made without a body, so the mass and inertia worked out above
    // go unused and the mass pose is not set below.
    actorDesc.Body = (flags & (GModelBody::FlagDynamic | GModelBody::FlagKinematic)) != 0 ? &bodyDesc : nullptr;
    actorDesc.Density = 0.0f;
    // The actor carries a plain pointer to the record, so the record must outlive it;
    // ReleaseNodeBody releases the actor first for this reason.
    actorDesc.UserData = body;
    body->Actor = scene->CreateActor(actorDesc);
    if (body->Actor == nullptr)
        Stop(__LINE__, "GModel::CreateRigidBody", "%s", "Error creating actor");
    body->ShapeCount = int32(shapes.size());
    // ReleaseNodeBody takes the same number off again, so ShapeCount must not change in between.
    engine.AddPhysicsShapes(body->ShapeCount);
    body->Actor->SetActorGroup(actorGroup);
    if (actorDesc.Body != nullptr)
        body->Actor->SetCMassLocalPose(bodyDesc.MassLocalPose);

    if (drivenNode == -1)
        RootBodyNode = node;
    else if (IsValidNode(drivenNode))
        Model.GetNode(drivenNode).BodyOwner = node;
    body->Flags = flags;
}

GMatrix3 GModelPhysics::BoneFrame(int32 node)
{
    // The node matrix contains the model's scale, which a rigid pose cannot hold. Only the nine
    // rotation elements are divided; the translation keeps its scaled position. A scale of zero
    // skips the division.
    GMatrix3 q = Model.GetNodeMatrix(node);
    const float s = Model.GetScale();
    if (s != 0.0f)
        for (int i = 0; i < 9; ++i)
            q.m[i] /= s;
    GMatrix3 frame;
    return InverseAxisMatrix(Model.GetPrototype()).Multiply(frame, q);
}

// Builds the bones in array order, so a parent must come before its children. When a bone fails,
// ReleasePhysics drops every body of the model, including rigid bodies made earlier. An empty list
// succeeds.
bool GModelPhysics::CreateCharacter(const GArray<GCharacterBoneDesc>& bones)
{
    if (PhysicsScene() == nullptr || ShapesExhausted())
        return false;
    FitNodes();
    GArray<GMatrix3> frames;
    frames.Clear(bones.GetCount());
    for (int i = 0; i < bones.GetCount(); ++i)
        if (!CreateBone(bones, i, frames))
        {
            // All or nothing: no bone of a failed character stays.
            ReleasePhysics();
            return false;
        }
    return true;
}

bool GModelPhysics::CreateBone(const GArray<GCharacterBoneDesc>& bones, int i, GArray<GMatrix3>& frames)
{
    const GCharacterBoneDesc& bone = bones[i];
    const int32 start = Model.FindNode(bone.StartNode.CStr());
    if (start < 0)
        Stop(__LINE__, "GModel::CreateCharacter", "Node '%s' not found", bone.StartNode.CStr());
    const GMatrix3 frame = BoneFrame(start);
    frames[i] = frame;
    // A body the node had is released rather than lost.
    ReleaseNodeBody(start);
    GModelBody* body = new GModelBody();
    // Stored before the actor exists, so that if creation fails ReleasePhysics finds the record
    // and deletes it.
    Bodies[start] = body;
    Model.GetNode(start).BodyOwner = start;

    const int32 end = Model.FindNode(bone.EndNode.CStr());
    if (end < 0)
        Stop(__LINE__, "GModel::CreateCharacter", "Node '%s' not found", bone.EndNode.CStr());
    GMatrix3 toFrame;
    frame.Inverse(toFrame);
    // The end node's position seen from the start node's frame: its direction and length give the
    // capsule's axis and height.
    const GVector3 d = toFrame.TransformPoint(BoneFrame(end).GetTranslation());
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);

    GEngine& engine = Scene.GetEngine();
    Platform::GPhysicsShapeDesc capsule;
    capsule.Kind = Platform::GPhysicsShapeKind::Capsule;
    capsule.Radius = bone.Radius * engine.GetWorldScale();
    capsule.Height = length;
    capsule.Group = kGroupCapsule;
    GMatrix3 local;
    local.SetIdentity();
    // Bones of zero length keep the identity rotation, which avoids a division by zero.
    if (length > 0.0f)
        CapsuleRotation(GVector3(d.x / length, d.y / length, d.z / length)).ToMatrix(local);
    // The capsule is centred halfway along the bone. For d = (0,0,4) the height is 4, the centre
    // (0,0,2), and the rotation turns Y onto Z.
    local.SetTranslation(GVector3(d.x * 0.5f, d.y * 0.5f, d.z * 0.5f));
    ToPhysicsPose(local, capsule.LocalPose);

    Platform::GPhysicsBodyDesc bodyDesc;
    bodyDesc.Mass = bone.Mass;
    bodyDesc.Flags = kBodyFlags;
    Platform::GPhysicsActorDesc actorDesc;
    actorDesc.GlobalPose = PoseOf(frame);
    actorDesc.Shapes = &capsule;
    actorDesc.ShapeCount = 1;
    actorDesc.Body = &bodyDesc;
    actorDesc.UserData = body;
    body->Actor = PhysicsScene()->CreateActor(actorDesc);
    if (body->Actor == nullptr)
    {
        Warn(__LINE__, "GModel::CreateCharacter", "Error creating actor");
        return false;
    }
    body->ShapeCount = 1;
    engine.AddPhysicsShapes(1);
    body->Flags = GModelBody::FlagDynamic;
    body->OwnPose = true;

    // A bone with a negative parent is a root and needs no joint.
    if (bone.Parent < 0)
        return true;
    // Parents come first; any other parent has no actor to join.
    GModelBody* parent = bone.Parent < i ? GetNodeBody(Model.FindNode(bones[bone.Parent].StartNode.CStr())) : nullptr;
    Platform::GPhysicsSphericalJointDesc joint;
    joint.Actors[0] = parent != nullptr ? parent->Actor : nullptr;
    joint.Actors[1] = body->Actor;
    // The joint sits at the start of the bone and twists about the X axis of its frame, both in
    // world coordinates. The twist range is symmetric: a TwistLimit of 0.5 allows -0.5 to 0.5.
    const GVector3 anchor = frame.GetTranslation();
    const GVector3 axis = frame.GetXAxis();
    joint.GlobalAnchor[0] = anchor.x;
    joint.GlobalAnchor[1] = anchor.y;
    joint.GlobalAnchor[2] = anchor.z;
    joint.GlobalAxis[0] = axis.x;
    joint.GlobalAxis[1] = axis.y;
    joint.GlobalAxis[2] = axis.z;
    joint.TwistLow = -bone.TwistLimit;
    joint.TwistHigh = bone.TwistLimit;
    joint.SwingLimit = bone.SwingLimit;
    joint.Flags = Platform::PHYSICS_JOINT_TWIST_LIMIT | Platform::PHYSICS_JOINT_SWING_LIMIT;
    // Without a parent actor no joint is made, which fails this bone and through CreateCharacter
    // the whole character.
    body->Joint = joint.Actors[0] != nullptr ? PhysicsScene()->CreateSphericalJoint(joint) : nullptr;
    if (body->Joint == nullptr)
    {
        Warn(__LINE__, "GModel::CreateCharacter", "Error creating joint");
        return false;
    }
    return true;
}

void GModelPhysics::SetNodeBodyFlags(int32 node, uint32 flags)
{
    GModelBody* body = GetNodeBody(node);
    if (body == nullptr)
        return;
    // The exclusive or shows whether the dynamic bit changes; only then does the actor get a new
    // collision group. The other bits are just stored, for SyncNodeBody and GetRootBodyTransform
    // to read.
    if (((body->Flags ^ flags) & GModelBody::FlagDynamic) != 0 && body->Actor != nullptr)
        body->Actor->SetCollisionGroup((flags & GModelBody::FlagDynamic) != 0 ? kGroupDynamic : kGroupFixed);
    body->Flags = flags;
}

// Cuts the node's body loose but keeps it: besides the joint, the root role and the BodyOwner
// links of all nodes that name this one are cleared.
void GModelPhysics::ReleaseNodeJoint(int32 node)
{
    GModelBody* body = GetNodeBody(node);
    if (body == nullptr)
        return;
    if (RootBodyNode == node)
        RootBodyNode = -1;
    for (int32 i = 0; i < Model.GetNodeCount(); ++i)
        if (Model.GetNode(i).BodyOwner == node)
            Model.GetNode(i).BodyOwner = -1;
    if (body->Joint != nullptr && PhysicsScene() != nullptr)
        PhysicsScene()->ReleaseJoint(*body->Joint);
    body->Joint = nullptr;
}

// The order matters: first all joints on the actor, then the actor, then the record its UserData
// points to. An empty slot is left as it is, so releasing twice is harmless.
void GModelPhysics::ReleaseNodeBody(int32 node)
{
    GModelBody* body = GetNodeBody(node);
    if (body == nullptr)
        return;
    ReleaseNodeJoint(node);
    Platform::GPhysicsScene* scene = PhysicsScene();
    if (body->Actor != nullptr && scene != nullptr)
    {
        // Joints of other bones that hang on this actor go with it.
        for (int32 i = 0; i < Bodies.GetCount(); ++i)
        {
            GModelBody* other = Bodies[i];
            if (other != nullptr && other->Joint != nullptr &&
                (other->Joint->GetActor(0) == body->Actor || other->Joint->GetActor(1) == body->Actor))
            {
                scene->ReleaseJoint(*other->Joint);
                other->Joint = nullptr;
            }
        }
        scene->ReleaseActor(*body->Actor);
    }
    Scene.GetEngine().AddPhysicsShapes(-body->ShapeCount);
    delete body;
    Bodies[node] = nullptr;
}

void GModelPhysics::ReleasePhysics()
{
    // A first pass over all joints means that no actor is released while a joint of another bone
    // still holds it.
    for (int32 i = 0; i < Bodies.GetCount(); ++i)
        if (Bodies[i] != nullptr)
            ReleaseNodeJoint(i);
    for (int32 i = 0; i < Bodies.GetCount(); ++i)
        if (Bodies[i] != nullptr)
            ReleaseNodeBody(i);
}

// Returns false and leaves pose unchanged when the node has no actor.
bool GModelPhysics::GetNodeBodyPose(int32 node, GMatrix3& pose) const
{
    const Platform::GPhysicsActor* actor = Actor(node);
    if (actor == nullptr)
        return false;
    Platform::GPhysicsPose physics;
    actor->GetGlobalPose(physics);
    FromPhysicsPose(physics, pose);
    return true;
}

bool GModelPhysics::GetRootBodyTransform(GVector3& position, GQuaternion& rotation) const
{
    const GModelBody* body = GetNodeBody(RootBodyNode);
    GMatrix3 pose;
    // Only an awake body with the follow flag moves the model; a sleeping one returns false and
    // leaves both outputs as they were. A missing root is caught first, since index -1 gives a
    // null body.
    if (body == nullptr || (body->Flags & GModelBody::FlagFollow) == 0 || !IsNodeBodyAwake(RootBodyNode) ||
        !GetNodeBodyPose(RootBodyNode, pose))
        return false;
    position = pose.GetTranslation();
    rotation = QuaternionFromMatrix(pose);
    return true;
}

void GModelPhysics::GetNodeBodyPosition(GVector3& out, int32 node)
{
    GMatrix3 pose;
    // The actor's origin is not its centre of mass, so the stored centre is carried into the world
    // by the pose. Without an actor the node's own position serves.
    if (GetNodeBodyPose(node, pose))
        out = pose.TransformPoint(Bodies[node]->MassCentre);
    else
        out = Model.GetNodeMatrix(node).GetTranslation();
}

void GModelPhysics::AddForce(int32 node, const GVector3& vector, int32 mode)
{
    Platform::GPhysicsActor* actor = Actor(node);
    if (actor == nullptr)
        return;
    const float v[3] = {vector.x, vector.y, vector.z};
    // mode is cast without a check, so it must be a value of GPhysicsForceMode; the four methods
    // below pass the right ones.
    actor->AddForce(v, Platform::GPhysicsForceMode(mode));
}

void GModelPhysics::AddNodeForce(int32 node, const GVector3& force)
{
    AddForce(node, force, int32(Platform::GPhysicsForceMode::Force));
}
void GModelPhysics::AddNodeImpulse(int32 node, const GVector3& impulse)
{
    AddForce(node, impulse, int32(Platform::GPhysicsForceMode::Impulse));
}
void GModelPhysics::AddNodeAcceleration(int32 node, const GVector3& acceleration)
{
    // Acceleration and velocity change act regardless of mass, while force and impulse move a
    // heavy body less than a light one.
    AddForce(node, acceleration, int32(Platform::GPhysicsForceMode::Acceleration));
}
void GModelPhysics::AddNodeVelocityChange(int32 node, const GVector3& change)
{
    AddForce(node, change, int32(Platform::GPhysicsForceMode::VelocityChange));
}

void GModelPhysics::SetNodeLinearVelocity(int32 node, const GVector3& velocity)
{
    if (Platform::GPhysicsActor* actor = Actor(node))
    {
        const float v[3] = {velocity.x, velocity.y, velocity.z};
        actor->SetLinearVelocity(v);
    }
}
void GModelPhysics::SetNodeAngularVelocity(int32 node, const GVector3& velocity)
{
    if (Platform::GPhysicsActor* actor = Actor(node))
    {
        const float v[3] = {velocity.x, velocity.y, velocity.z};
        actor->SetAngularVelocity(v);
    }
}
void GModelPhysics::SetNodeAngularMomentum(int32 node, const GVector3& momentum)
{
    if (Platform::GPhysicsActor* actor = Actor(node))
    {
        // The resulting spin depends on the body's inertia, unlike with SetNodeAngularVelocity.
        const float v[3] = {momentum.x, momentum.y, momentum.z};
        actor->SetAngularMomentum(v);
    }
}

bool GModelPhysics::HasNodeBody(int32 node) const
{
    return Actor(node) != nullptr;
}
bool GModelPhysics::GetNodeTouchedBody(int32 node) const
{
    // The actor test comes first because it also proves that the index is in range for Bodies.
    return Actor(node) != nullptr && Bodies[node]->TouchedBody;
}
bool GModelPhysics::GetNodeTouchedWorld(int32 node) const
{
    return Actor(node) != nullptr && Bodies[node]->TouchedWorld;
}
bool GModelPhysics::IsNodeBodyAwake(int32 node) const
{
    const Platform::GPhysicsActor* actor = Actor(node);
    // A node without an actor counts as not awake.
    return actor != nullptr && !actor->IsSleeping();
}

// Carries the model's transform to the actor, the opposite way to GetRootBodyTransform.
void GModelPhysics::SyncNodeBody(int32 node)
{
    Platform::GPhysicsActor* actor = Actor(node);
    if (actor == nullptr)
        return;
    const Platform::GPhysicsPose pose = PoseOf(ModelPose(Model));
    // A kinematic body is moved towards the pose during the simulation step, so it can push what
    // it meets; any other is placed there at once.
    if ((Bodies[node]->Flags & GModelBody::FlagKinematic) != 0)
        actor->MoveGlobalPose(pose);
    else
        actor->SetGlobalPose(pose);
}

// Adds one point for each vertex, in vertex order, so the proxy mesh's indices fit the points
// directly; the array must therefore come in empty. World z becomes the point's y.
bool GModelPhysics::GroundPoints(const char* nodeName, int32& node, GArray<GVector2>& points)
{
    node = Model.FindNode(nodeName);
    if (node < 0 || !HasCpuMesh(Model.GetPrototype().Nodes[node]))
        return false;
    const GMatrix3 m = Model.GetNodeMatrix(node);
    for (const GVector3& v : Model.GetPrototype().Nodes[node].ProxyMesh->Vertices)
    {
        const GVector3 p = m.TransformPoint(v);
        points.Add(GVector2(p.x, p.z));
    }
    return true;
}

bool GModelPhysics::ComputeCollisionEdgePolys(const char* nodeName)
{
    // The old polygons go at once, so after a failure none remain, while CollisionCircle keeps its
    // former value.
    EdgePolygons.Clear();
    int32 node = -1;
    GArray<GVector2> points;
    if (!GroundPoints(nodeName, node, points))
        return false;
    const GPModel& prototype = Model.GetPrototype();
    GArray<GPolygon> polygons;
    GCircle circle = CollisionCircle;
    if (!ComputeEdgePolygons(points, prototype.Nodes[node].ProxyMesh->Indices, prototype.Name.CStr(),
                             prototype.Nodes[node].Name.CStr(), polygons, circle))
        return false;
    EdgePolygons = polygons;
    CollisionCircle = circle;
    return true;
}

// Null when cellsPerUnit is not positive, the node is not found or it has no proxy vertices;
// otherwise the caller owns the grid.
GBitGrid* GModelPhysics::RasterizeNodeFootprint(int32 cellsPerUnit, const char* nodeName)
{
    int32 node = -1;
    GArray<GVector2> points;
    if (cellsPerUnit <= 0 || !GroundPoints(nodeName, node, points))
        return nullptr;
    return RasterizeFootprint(points, Model.GetPrototype().Nodes[node].ProxyMesh->Indices, cellsPerUnit);
}
