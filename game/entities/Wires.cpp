// Wires, their points and the dynamic wires that replace disturbed ones.
#include "game/entities/Wires.h"

#include <cmath>
#include <cstdio>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

namespace
{
// Gravity in world units per logic frame squared.
constexpr float kGravity = 0.01635f;
constexpr const char* kInvalidIndex = "Invalid index specified.";

class GNoWireOwners : public GIWireOwners
{
public:
    int32 FindPlacedOwner(GWorld&, const char*) override { return -1; }
    GIModel* GetUnitModel(GWorld&, int32) override { return nullptr; }
    bool IsBuilding(GWorld&, int32) override { return false; }
    void AddBuildingWirePoint(GWorld&, int32, int32) override {}
    void CreateBuildingWirePoints(GWorld&) override {}
} g_NoWireOwners;
GIWireOwners* g_WireOwners = &g_NoWireOwners;

GWires& WiresOf(GWorld& world)
{
    return world.GetMapEntities().Wires;
}

const GWires& WiresOf(const GWorld& world)
{
    return const_cast<GWorld&>(world).GetMapEntities().Wires;
}

// The project's own exponential keeps every machine's catenary alike.
float Cosh(float x)
{
    return (GMath::Exp(x) + GMath::Exp(-x)) * 0.5f;
}

float Ground(const GWorld& world, float x, float z)
{
    return world.GetGroundHeight(x, z);
}

// Lifts a point below ground + 0.01 to it.
void KeepAboveGround(const GWorld& world, GVector3& p)
{
    const float floor = Ground(world, p.x, p.z) + 0.01f;
    if (p.y < floor)
        p.y = floor;
}

// A doodad takes precedence over a unit. The result is null for a free point, a doodad slot no
// longer in use or an owner without a model, so each caller tests it.
GIModel* OwnerModel(GWorld& world, const GWWirePoint& point)
{
    if (point.Doodad >= 0)
    {
        GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
        return doodads.IsValidIndex(point.Doodad) ? doodads[point.Doodad].Model : nullptr;
    }
    return point.Unit >= 0 ? g_WireOwners->GetUnitModel(world, point.Unit) : nullptr;
}

float Length(const GVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Rest lengths from the segments, less their pre-load; the tear length is
// the square of the summed segments.
void SettleChain(GDWWire& chain)
{
    float sum = 0.0f;
    for (int32 i = 0; i < chain.Points.GetCount(); ++i)
    {
        // String point i belongs to the segment from point i - 1 to point i, so entry 0 has no
        // segment and gets zero lengths. Both lists must have the same count.
        const float segment = i == 0 ? 0.0f : Length(chain.Points[i] - chain.Points[i - 1]);
        GDWWireStringPt& string = chain.StringPoints[i];
        // Shortening the rest length by PreLoad / Stiffness makes UpdateDWire's spring pull with
        // exactly PreLoad at the present length. With a segment of 1, a PreLoad of 2 and a
        // Stiffness of 10, the rest length is 0.8 and the pull (1 - 0.8) * 10 = 2.
        string.RestLength = i == 0 ? 0.0f : segment - string.PreLoad / chain.Stiffness;
        sum += segment;
    }
    // Kept squared so that the tear test needs no root. Four segments of 2.5 give 10 and a stored
    // 100: the chain tears once its ends are more than 10 apart.
    chain.TearLength2 = sum * sum;
}

// Adds an empty chain and links it with its wire both ways. The wire stays in its heap, since the
// chain finds its end points through it. The caller fills in the points and then calls
// SettleChain.
int32 NewChain(GWorld& world, int32 wire, float sag, float width)
{
    GWires& wires = WiresOf(world);
    const int32 slot = wires.DWires.Add();
    GDWWire& chain = wires.DWires[slot];
    chain = GDWWire();
    chain.Wire = wire;
    chain.Sag = sag;
    chain.Width = width;
    wires.Wires[wire].DynamicWire = slot;
    // Keeps UpdateWire from building the static scene wire again while the chain stands for it.
    // Only the flag changes here; a scene wire already made goes at the next UpdateWire or
    // ShowWire.
    wires.Wires[wire].Visible = false;
    return slot;
}

void WriteVector(GStream& stream, const GVector3& v)
{
    stream.WriteFloat(v.x);
    stream.WriteFloat(v.y);
    stream.WriteFloat(v.z);
}

GVector3 ReadVector(GStream& stream)
{
    GVector3 v;
    v.x = stream.ReadFloat();
    v.y = stream.ReadFloat();
    v.z = stream.ReadFloat();
    return v;
}

// Folds the bytes in one at a time, so the order of the calls and the byte layout of the values
// both count. The product wraps at 64 bits.
uint64 Fold(uint64 hash, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uint8*>(bytes);
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}
} // namespace

void SetWireOwners(GIWireOwners* owners)
{
    g_WireOwners = owners != nullptr ? owners : &g_NoWireOwners;
}

// --- Points and wires ----------------------------------------------------------------

int32 GWireOps::CreateWirePoint(GWorld& world, const GVector3& position)
{
    GWires& wires = WiresOf(world);
    const int32 slot = wires.Points.Add();
    GWWirePoint& point = wires.Points[slot];
    point = GWWirePoint();
    point.NodeName = "\xFF";
    point.Position = position;
    RefreshWirePoint(world, slot);
    return slot;
}

int32 GWireOps::CreateNodeWirePoint(GWorld& world, const char* unitScriptId, int32 unit, int32 doodad,
                                    const char* nodeName)
{
    GWires& wires = WiresOf(world);
    const int32 slot = wires.Points.Add();
    GWWirePoint& point = wires.Points[slot];
    point = GWWirePoint();
    point.UnitScriptID = unitScriptId != nullptr ? unitScriptId : "";
    // A point has one owner at most: unit 7 with doodad 3 is stored as unit -1, doodad 3.
    point.Unit = doodad >= 0 ? -1 : unit;
    point.Doodad = doodad;
    point.NodeName = nodeName;
    // Without a model the node is not looked up, and RefreshWirePoint then leaves the position
    // alone.
    if (GIModel* model = OwnerModel(world, point))
        point.Node = model->FindNode(nodeName);
    RefreshWirePoint(world, slot);
    return slot;
}

void GWireOps::SetWirePointPosition(GWorld& world, int32 point, const GVector3& position)
{
    GWires& wires = WiresOf(world);
    if (!wires.Points.IsValidIndex(point))
        return;
    wires.Points[point].Position = position;
    // The new position lasts only for a point without a node. Where the point has a node and its
    // owner a model, this call reads the node's place back over it.
    RefreshWirePoint(world, point);
}

void GWireOps::AttachWirePoint(GWorld& world, int32 slot, int32 unit, const char* nodeName)
{
    GWires& wires = WiresOf(world);
    if (!wires.Points.IsValidIndex(slot))
        return;
    GWWirePoint& point = wires.Points[slot];
    // Must be cleared before OwnerModel is asked, since a doodad would win over the new unit.
    point.Doodad = -1;
    point.Unit = unit;
    point.NodeName = nodeName;
    GIModel* model = OwnerModel(world, point);
    // With no model the old node index is dropped too, as it belonged to the former owner's model.
    // The point then stays where it was.
    point.Node = model != nullptr ? model->FindNode(nodeName) : -1;
    RefreshWirePoint(world, slot);
}

void GWireOps::RefreshWirePoint(GWorld& world, int32 slot)
{
    GWires& wires = WiresOf(world);
    if (!wires.Points.IsValidIndex(slot))
        return;
    GWWirePoint& point = wires.Points[slot];
    // An attached point follows its node; any other keeps the position it was given. The position
    // has to be settled before the loop below, which rebuilds the wires from it.
    if (point.Node >= 0)
        if (GIModel* model = OwnerModel(world, point))
            point.Position = model->GetNodePosition(point.Node);
    for (int32 w = wires.Wires.FindNextUsed(-1); w >= 0; w = wires.Wires.FindNextUsed(w))
        if (wires.Wires[w].PointA == slot || wires.Wires[w].PointB == slot)
            UpdateWire(world, w);
}

void GWireOps::RemoveWirePoint(GWorld& world, int32 point)
{
    GWires& wires = WiresOf(world);
    if (!wires.Points.IsValidIndex(point))
        return;
    // Wires go before the point, so none is left naming a freed slot. The walk carries on from
    // index w even after that wire is removed.
    for (int32 w = wires.Wires.FindNextUsed(-1); w >= 0; w = wires.Wires.FindNextUsed(w))
        if (wires.Wires[w].PointA == point || wires.Wires[w].PointB == point)
        {
            // RemoveDWire takes the static wire along with the chain, so just one of the two calls
            // is made for a wire.
            if (wires.DWires.IsValidIndex(wires.Wires[w].DynamicWire))
                RemoveDWire(world, wires.Wires[w].DynamicWire);
            else
                RemoveWire(world, w);
        }
    wires.Points.Remove(point);
}

int32 GWireOps::CreateWire(GWorld& world, int32 pointA, int32 pointB, float sag, float width)
{
    GWires& wires = WiresOf(world);
    const int32 slot = wires.Wires.Add();
    GWWire& wire = wires.Wires[slot];
    wire = GWWire();
    wire.PointA = pointA;
    wire.PointB = pointB;
    wire.Sag = sag;
    wire.Width = width;
    // The point indexes are not checked on the way in. UpdateWire makes a scene wire only if both
    // are in use; otherwise the wire exists without being drawn.
    UpdateWire(world, slot);
    return slot;
}

// Rebuilds the scene wire from scratch, so it serves for a moved point as well as for a new wire.
// A bad slot throws here, whereas RemoveWire only logs it.
void GWireOps::UpdateWire(GWorld& world, int32 slot)
{
    GWires& wires = WiresOf(world);
    if (!wires.Wires.IsValidIndex(slot))
        throw GError(kInvalidIndex);
    GWWire& wire = wires.Wires[slot];
    GIScene* scene = GetWorldScene();
    if (scene != nullptr && wire.SceneWire >= 0)
        scene->DestroyWire(wire.SceneWire);
    // Reset before the early return, so that a hidden wire does not keep the handle of a scene
    // wire already destroyed.
    wire.SceneWire = -1;
    if (!wire.Visible || scene == nullptr || !wires.Points.IsValidIndex(wire.PointA) ||
        !wires.Points.IsValidIndex(wire.PointB))
        return;
    wire.SceneWire = scene->CreateWire(wires.Points[wire.PointA].Position, wires.Points[wire.PointB].Position,
                                       wire.Sag, wire.Width);
}

// Leaves a dynamic wire that belongs to the slot untouched. Where there is one, go through
// RemoveDWire, which ends by calling this.
void GWireOps::RemoveWire(GWorld& world, int32 slot)
{
    GWires& wires = WiresOf(world);
    if (!wires.Wires.IsValidIndex(slot))
    {
        GLogger::Warning("%s", kInvalidIndex);
        return;
    }
    if (GIScene* scene = GetWorldScene(); scene != nullptr && wires.Wires[slot].SceneWire >= 0)
        scene->DestroyWire(wires.Wires[slot].SceneWire);
    wires.Wires.Remove(slot);
}

void GWireOps::ShowWire(GWorld& world, int32 point, bool)
{
    // The one caller hides; the flag was never read.
    GWires& wires = WiresOf(world);
    GIScene* scene = GetWorldScene();
    for (int32 w = wires.Wires.FindNextUsed(-1); w >= 0; w = wires.Wires.FindNextUsed(w))
    {
        GWWire& wire = wires.Wires[w];
        if (wire.PointA != point && wire.PointB != point)
            continue;
        // Clearing the flag as well as the scene wire matters: the next RefreshWirePoint would
        // otherwise draw the wire again.
        wire.Visible = false;
        if (scene != nullptr && wire.SceneWire >= 0)
            scene->DestroyWire(wire.SceneWire);
        wire.SceneWire = -1;
    }
}

// --- Dynamic wires -------------------------------------------------------------------

int32 GWireOps::CreateDWire(GWorld& world, int32 wire, float sag, float width, bool rigid, bool torn)
{
    GWires& wires = WiresOf(world);
    if (!wires.Wires.IsValidIndex(wire))
        throw GError(kInvalidIndex);
    // Both point indexes must be valid here; only the wire's own slot has been checked.
    const GVector3 a = wires.Points[wires.Wires[wire].PointA].Position;
    const GVector3 b = wires.Points[wires.Wires[wire].PointB].Position;
    const int32 slot = NewChain(world, wire, sag, width);
    GDWWire& chain = wires.DWires[slot];
    chain.Rigid = rigid;
    chain.Torn = torn;
    const GVector3 d = b - a;
    // Segments come out shorter than one unit: a length of 7.4 gives 8 segments of 0.925 and so 9
    // points. The added one also keeps n above zero when both ends coincide.
    const int32 n = int32(Length(d)) + 1;
    for (int32 i = 0; i <= n; ++i)
    {
        float t = float(i) / float(n);
        GVector3 p;
        if (torn)
        {
            // A torn wire reaches only 60 percent of the way from A to B. The scatter below grows
            // with t, so the first point stays exactly at A and the last strays by up to 0.6 on
            // each axis.
            t *= 0.6f;
            p = a + d * t;
            // A draw of 0 gives -1 and one of 16384 gives 0. Each point draws for x and then for
            // z, so the order of these lines is part of the world's random sequence.
            p.x += t * (2.0f * float(world.Random(0x8000)) / 32768.0f - 1.0f);
            p.z += t * (2.0f * float(world.Random(0x8000)) / 32768.0f - 1.0f);
        }
        else
            p = a + d * t;
        // Comes after the scatter, because the ground height depends on the final x and z.
        KeepAboveGround(world, p);
        chain.Points.Add(p);
        chain.StringPoints.Add(GDWWireStringPt());
    }
    SettleChain(chain);
    return slot;
}

void GWireOps::CreateSaggingWires(GWorld& world, int32 point)
{
    GWires& wires = WiresOf(world);
    for (int32 w = wires.Wires.FindNextUsed(-1); w >= 0; w = wires.Wires.FindNextUsed(w))
    {
        const GWWire wire = wires.Wires[w];
        // A wire that already has a chain is passed over, so calling this again for the same point
        // does not add a second one.
        if ((wire.PointA != point && wire.PointB != point) || wire.DynamicWire >= 0)
            continue;
        if (wire.Sag < 0.1f)
            return;
        const GVector3 a = wires.Points[wire.PointA].Position;
        const GVector3 b = wires.Points[wire.PointB].Position;
        const int32 slot = NewChain(world, w, wire.Sag, wire.Width);
        GDWWire& chain = wires.DWires[slot];
        const GVector3 d = b - a;
        const float length = Length(d);
        const float across = std::sqrt(d.x * d.x + d.z * d.z);
        const int32 n = int32(length) + 1;
        for (int32 i = 0; i <= n; ++i)
        {
            const float t = float(i) / float(n);
            GVector3 p = a + d * t;
            // The drop of a catenary: nothing at t = 0 and t = 1, and (cosh(sag) - 1) * length in
            // the middle. A sag of 0.35 over a length of 10 hangs about 0.62 lower there.
            p.y -= (Cosh(wire.Sag) - Cosh(wire.Sag * (2.0f * t - 1.0f))) * length;
            KeepAboveGround(world, p);
            chain.Points.Add(p);
            chain.StringPoints.Add(GDWWireStringPt());
        }
        // The weight each inner point hangs on its two segments.
        const float w0 = across / float(n);
        for (int32 i = 1; i <= n - 1 && w0 > 0.0f; ++i)
        {
            const float y0 = chain.Points[i - 1].y, y1 = chain.Points[i].y, y2 = chain.Points[i + 1].y;
            // Change of height from one segment to the next, positive where the wire curves
            // upwards. A straight piece gives 0 and is skipped, as no finite tension could carry a
            // weight there.
            const float bend = (y2 - y1) - (y1 - y0);
            if (bend == 0.0f)
                continue;
            // Horizontal tension that balances the point's weight: the slopes differ by bend / w0,
            // and tension times that difference must equal mass * gravity.
            const float load = chain.Mass * kGravity / bend * w0;
            const float s0 = (y1 - y0) / w0, s1 = (y2 - y1) / w0;
            // The root turns horizontal tension into tension along the sloping segment. An inner
            // segment gets a half from each of its two points, while the first and last have one
            // inner point and take it whole. With n = 4, segments 1 and 4 get one full share and
            // segments 2 and 3 two halves.
            chain.StringPoints[i].PreLoad += load * std::sqrt(s0 * s0 + 1.0f) * (i == 1 ? 1.0f : 0.5f);
            chain.StringPoints[i + 1].PreLoad += load * std::sqrt(s1 * s1 + 1.0f) * (i == n - 1 ? 1.0f : 0.5f);
        }
        // Has to follow the loop, since the rest lengths are worked out from the pre-loads
        // gathered there.
        SettleChain(chain);
        // Decides now which end holds should the chain tear later: an odd draw keeps A, an even
        // one B.
        chain.KeepEndA = (world.Random(0x8000) & 1) != 0;
    }
}

void GWireOps::UpdateDWire(GWorld& world, int32 slot)
{
    GWires& wires = WiresOf(world);
    if (!wires.DWires.IsValidIndex(slot))
        throw GError(kInvalidIndex);
    GDWWire& chain = wires.DWires[slot];
    GArray<GVector3>& p = chain.Points;
    const int32 count = p.GetCount();
    const GWWire* wire = wires.Wires.IsValidIndex(chain.Wire) ? &wires.Wires[chain.Wire] : nullptr;
    // False when the wire is gone, when it names another chain or when an end point is missing. A
    // loose chain then falls with no end held, and a rigid one stays as it lies.
    const bool current = wire != nullptr && wire->DynamicWire == slot && wires.Points.IsValidIndex(wire->PointA) &&
                         wires.Points.IsValidIndex(wire->PointB);
    // Rigid chains skip the springs and are laid straight between the end points each time. At
    // least two points are needed, as the step divides by count - 1.
    if (chain.Rigid && current && count >= 2)
    {
        const GVector3 a = wires.Points[wire->PointA].Position, b = wires.Points[wire->PointB].Position;
        for (int32 i = 0; i < count; ++i)
            p[i] = a + (b - a) * (float(i) / float(count - 1));
    }
    else if (!chain.Rigid)
    {
        // All pulls are worked out before any point moves, so the result does not depend on which
        // point is moved first.
        for (int32 i = 1; i < count; ++i)
        {
            const GVector3 d = p[i] - p[i - 1];
            const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            GVector3& pull = chain.StringPoints[i].Pull;
            // Segments shorter than 0.001 have no usable direction, and dividing by their length
            // would blow up, so they pull with nothing.
            if (squared > 1e-6f)
            {
                const float length = std::sqrt(squared);
                // Points from i - 1 towards i while the segment is stretched, and the other way
                // when it is shorter than its rest length, so a squeezed segment pushes.
                pull = d * ((length - chain.StringPoints[i].RestLength) * chain.Stiffness / length);
            }
            else
                pull = GVector3(0.0f, 0.0f, 0.0f);
        }
        for (int32 i = 0; i < count; ++i)
        {
            GVector3& v = chain.StringPoints[i].Velocity;
            const GVector3 next = i + 1 < count ? chain.StringPoints[i + 1].Pull : GVector3(0.0f, 0.0f, 0.0f);
            const GVector3 own = i > 0 ? chain.StringPoints[i].Pull : GVector3(0.0f, 0.0f, 0.0f);
            // The segment ahead draws the point forward and its own segment draws it back, hence
            // the difference. The first and last points have a segment on one side only.
            v = v + (next - own) * chain.InverseMass;
            const float ground = Ground(world, p[i].x, p[i].z);
            // Within 0.02 of the ground gravity is left out, and a point sliding slower than 0.01
            // per frame stops altogether, so that a fallen wire comes to rest.
            if (p[i].y < ground + 0.02f)
            {
                if (v.x * v.x + v.z * v.z < 0.0001f)
                    v = GVector3(0.0f, 0.0f, 0.0f);
            }
            else
                v.y -= kGravity;
            v = v * chain.Damping;
            p[i] = p[i] + v;
            // The height was taken before the move, at the old x and z. Putting the point at 0.01
            // keeps it inside the 0.02 band, so on level ground the next frame still counts it as
            // lying.
            if (p[i].y < ground + 0.02f)
                p[i].y = ground + 0.01f;
        }
        if (current && count >= 1)
        {
            // Ends are put back after the movement, overriding whatever the springs did to them.
            // An untorn chain has both held; a torn one has only A held if KeepEndA is set, and
            // only B if not.
            if (!(chain.Torn && !chain.KeepEndA))
            {
                p[0] = wires.Points[wire->PointA].Position;
                KeepAboveGround(world, p[0]);
            }
            if (!(chain.Torn && chain.KeepEndA))
            {
                p[count - 1] = wires.Points[wire->PointB].Position;
                KeepAboveGround(world, p[count - 1]);
            }
        }
        // Tested once the ends are in place, so an owner moving too far tears the wire. The freed
        // end starts to fall at the next update.
        if (!chain.Torn && count >= 2)
        {
            const GVector3 span = p[count - 1] - p[0];
            if (span.x * span.x + span.y * span.y + span.z * span.z > chain.TearLength2)
                chain.Torn = true;
        }
    }
    GIScene* scene = GetWorldScene();
    if (scene == nullptr)
        return;
    // The scene wire is made at the first update that finds a scene; later ones only move its
    // points.
    if (chain.SceneWire < 0)
        chain.SceneWire = scene->CreateWireFromPoints(p, chain.Sag, chain.Width);
    else
        scene->UpdateWire(chain.SceneWire, p);
}

// Removes the static wire as well as the chain, so the slots of both are free afterwards.
void GWireOps::RemoveDWire(GWorld& world, int32 slot)
{
    GWires& wires = WiresOf(world);
    if (!wires.DWires.IsValidIndex(slot))
    {
        GLogger::Warning("%s", kInvalidIndex);
        return;
    }
    if (GIScene* scene = GetWorldScene(); scene != nullptr && wires.DWires[slot].SceneWire >= 0)
        scene->DestroyWire(wires.DWires[slot].SceneWire);
    // Read before the chain's slot is given up, because the wire can be found only through it.
    const int32 wire = wires.DWires[slot].Wire;
    wires.DWires.Remove(slot);
    if (wires.Wires.IsValidIndex(wire))
        RemoveWire(world, wire);
}

void GWireOps::RemoveUnitWirePoints(GWorld& world, int32 unit)
{
    // Points without a unit carry a negative one, so a negative argument would match them and take
    // them away.
    if (unit < 0)
        return;
    GHeap<GWWirePoint>& points = WiresOf(world).Points;
    for (int32 i = points.FindNextUsed(-1); i >= 0; i = points.FindNextUsed(i))
        if (points[i].Doodad < 0 && points[i].Unit == unit)
            RemoveWirePoint(world, i);
}

void GWireOps::UpdateDWires(GWorld& world)
{
    // Points on units first: a dynamic wire's ends take their places below.
    GHeap<GWWirePoint>& points = WiresOf(world).Points;
    for (int32 i = points.FindNextUsed(-1); i >= 0; i = points.FindNextUsed(i))
    {
        const GWWirePoint& point = points[i];
        if (point.Doodad >= 0 || point.Unit < 0 || point.Node < 0)
            continue;
        GIModel* model = g_WireOwners->GetUnitModel(world, point.Unit);
        if (model == nullptr)
            continue;
        const GVector3 at = model->GetNodePosition(point.Node);
        // An exact comparison is enough: wires are rebuilt only when the node has really moved,
        // which spares the walk through all wires for units standing still.
        if (at.x != point.Position.x || at.y != point.Position.y || at.z != point.Position.z)
            RefreshWirePoint(world, i);
    }
    GHeap<GDWWire>& chains = WiresOf(world).DWires;
    for (int32 i = chains.FindNextUsed(-1); i >= 0; i = chains.FindNextUsed(i))
        UpdateDWire(world, i);
}

// Walks from the first point and returns the x and z at which the chain first comes down to the
// height. An unknown or empty chain gives (0, 0).
GVector2 GWireOps::GetDWirePointAtHeight(const GWorld& world, int32 slot, float height)
{
    const GWires& wires = WiresOf(world);
    if (!wires.DWires.IsValidIndex(slot) || wires.DWires[slot].Points.IsEmpty())
        return GVector2(0.0f, 0.0f);
    const GArray<GVector3>& p = wires.DWires[slot].Points;
    GVector2 at(p[0].x, p[0].z);
    if (p[0].y < height || p.GetCount() < 2)
        return at;
    for (int32 i = 1; i < p.GetCount(); ++i)
        if (p[i].y <= height)
        {
            const float span = p[i - 1].y - p[i].y;
            // Between heights 5 and 3, a height of 4.5 gives t = 0.25. The span is zero only if
            // the first two points both lie exactly at the height, and the second is taken then.
            const float t = span > 0.0f ? (p[i - 1].y - height) / span : 1.0f;
            return GVector2(p[i - 1].x + (p[i].x - p[i - 1].x) * t, p[i - 1].z + (p[i].z - p[i - 1].z) * t);
        }
    // The chain never comes down that far, so the answer is its first point, not its lowest.
    return at;
}

GArray<int32> GWireOps::CreateModelWirePoints(GWorld& world, GIModel& model, const char* unitScriptId, int32 unit,
                                              int32 doodad)
{
    GArray<int32> points;
    // Nodes must be numbered from 1 without a gap: a model with wire1, wire2 and wire4 gets two
    // points.
    for (int32 n = 1;; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof name, "wire%d", int(n));
        if (model.FindNode(name) < 0)
            break;
        points.Add(CreateNodeWirePoint(world, unitScriptId, unit, doodad, name));
    }
    return points;
}

void GWireOps::CreateDoodadWirePoints(GWorld& world, int32 doodad)
{
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    // A doodad that already has points is left alone, which lets LoadWires call this for every
    // doodad without doubling those read from the stream.
    if (!doodads.IsValidIndex(doodad) || !doodads[doodad].WirePoints.IsEmpty() || doodads[doodad].Model == nullptr)
        return;
    const GArray<int32> points = CreateModelWirePoints(world, *doodads[doodad].Model, "", -1, doodad);
    for (int32 point : points)
        world.GetMapEntities().Doodads[doodad].WirePoints.Add(point);
}

// --- Stored form ------------------------------------------------------------------------

void GWireOps::RemoveAllWires(GWorld& world)
{
    GWires& wires = WiresOf(world);
    GIScene* scene = GetWorldScene();
    // Scene wires go first, since their handles are lost once the heaps are cleared.
    if (scene != nullptr)
    {
        for (int32 i = wires.DWires.FindNextUsed(-1); i >= 0; i = wires.DWires.FindNextUsed(i))
            if (wires.DWires[i].SceneWire >= 0)
                scene->DestroyWire(wires.DWires[i].SceneWire);
        for (int32 i = wires.Wires.FindNextUsed(-1); i >= 0; i = wires.Wires.FindNextUsed(i))
            if (wires.Wires[i].SceneWire >= 0)
                scene->DestroyWire(wires.Wires[i].SceneWire);
    }
    wires.DWires.Clear();
    wires.Wires.Clear();
    wires.Points.Clear();
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    // These lists hold indexes into the cleared points. Left filled, they would also make
    // CreateDoodadWirePoints skip the doodad.
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
        doodads[i].WirePoints.Clear();
}

// Field order and widths must match LoadWires. Nothing written here says whether chains follow, so
// the reader has to pass the same withDynamic. Unit and node indexes are not stored; loading finds
// them again by script id and node name.
void GWireOps::SaveWires(const GWires& wires, GStream& stream, bool withDynamic)
{
    using namespace GMapStream;
    WriteHeap(stream, wires.Points, [](GStream& s, const GWWirePoint& point) {
        WriteVector(s, point.Position);
        WriteI32(s, point.Doodad);
        WriteString(s, point.NodeName.CStr() != nullptr ? point.NodeName.CStr() : "");
        // The script id is present only for points without a doodad, and the reader makes the same
        // test on the value it has just read.
        if (point.Doodad < 0)
            WriteString(s, point.UnitScriptID.CStr() != nullptr ? point.UnitScriptID.CStr() : "");
    });
    WriteHeap(stream, wires.Wires, [](GStream& s, const GWWire& wire) {
        WriteI32(s, wire.PointA);
        WriteI32(s, wire.PointB);
        s.WriteFloat(wire.Sag);
        s.WriteFloat(wire.Width);
        WriteByte(s, wire.Visible ? 1 : 0);
    });
    if (!withDynamic)
        return;
    WriteHeap(stream, wires.DWires, [](GStream& s, const GDWWire& chain) {
        WriteI32(s, chain.Wire);
        s.WriteU32(uint32(chain.Points.GetCount()));
        for (const GVector3& p : chain.Points)
            WriteVector(s, p);
        s.WriteU32(uint32(chain.StringPoints.GetCount()));
        for (const GDWWireStringPt& string : chain.StringPoints)
        {
            WriteVector(s, string.Pull);
            WriteVector(s, string.Velocity);
            s.WriteFloat(string.PreLoad);
            s.WriteFloat(string.RestLength);
        }
        for (float value : {chain.Stiffness, chain.Mass, chain.Damping, chain.TearLength2, chain.Sag, chain.Width})
            s.WriteFloat(value);
        s.WriteU32(chain.Torn ? 1 : 0);
        s.WriteU32(chain.KeepEndA ? 1 : 0);
    });
}

void GWireOps::LoadWires(GWorld& world, GStream& stream, bool withDynamic)
{
    using namespace GMapStream;
    // Old wires go before anything is read, so a failed load leaves the world with none rather
    // than with the former ones.
    RemoveAllWires(world);
    GWires& wires = WiresOf(world);
    try
    {
        ReadHeap(stream, wires.Points, [](GStream& s, GWWirePoint& point) {
            point = GWWirePoint();
            point.Position = ReadVector(s);
            point.Doodad = ReadI32(s);
            ReadString(s, point.NodeName);
            if (point.Doodad < 0)
                ReadString(s, point.UnitScriptID);
        });
        ReadHeap(stream, wires.Wires, [withDynamic](GStream& s, GWWire& wire) {
            wire = GWWire();
            wire.PointA = ReadI32(s);
            wire.PointB = ReadI32(s);
            wire.Sag = s.ReadFloat();
            wire.Width = s.ReadFloat();
            uint8 visible = 0;
            s.Read(&visible, 1);
            wire.Visible = visible != 0;
            // A map's wires sag alike; a saved game's keep theirs (a rope's
            // own), as the running game had them.
            if (!withDynamic)
                wire.Sag = 0.35f;
        });
        if (withDynamic)
            ReadHeap(stream, wires.DWires, [](GStream& s, GDWWire& chain) {
                chain = GDWWire();
                chain.Wire = ReadI32(s);
                // The 12 matches the three floats of a point, and the 32 further down the eight
                // floats of a string point. Both must change along with the stored layout.
                const int32 points = ReadCount(s, 12);
                for (int32 i = 0; i < points; ++i)
                    chain.Points.Add(ReadVector(s));
                const int32 strings = ReadCount(s, 32);
                for (int32 i = 0; i < strings; ++i)
                {
                    GDWWireStringPt string;
                    string.Pull = ReadVector(s);
                    string.Velocity = ReadVector(s);
                    string.PreLoad = s.ReadFloat();
                    string.RestLength = s.ReadFloat();
                    chain.StringPoints.Add(string);
                }
                for (float* value : {&chain.Stiffness, &chain.Mass, &chain.Damping, &chain.TearLength2, &chain.Sag,
                                     &chain.Width})
                    *value = s.ReadFloat();
                // Not stored but derived. A mass of zero gives zero, so the springs then do not
                // move the chain and nothing is divided by zero.
                chain.InverseMass = chain.Mass != 0.0f ? 1.0f / chain.Mass : 0.0f;
                chain.Torn = s.ReadU32() != 0;
                chain.KeepEndA = s.ReadU32() != 0;
            });
    }
    catch (...)
    {
        // Clears what was read up to the failure, so no half-filled heaps remain, and passes the
        // error on.
        RemoveAllWires(world);
        throw;
    }
    // A chain and its wire name each other; a chain whose point and string
    // lists disagree, or that names no wire, goes.
    for (int32 i = wires.DWires.FindNextUsed(-1); i >= 0; i = wires.DWires.FindNextUsed(i))
    {
        GDWWire& chain = wires.DWires[i];
        // UpdateDWire and HashWires index the string points by the point count, so unequal lists
        // would be read past their end.
        if (!wires.Wires.IsValidIndex(chain.Wire) || chain.Points.GetCount() != chain.StringPoints.GetCount())
        {
            wires.DWires.Remove(i);
            continue;
        }
        // If two chains name the same wire, the one in the higher slot wins; UpdateDWire then
        // finds the other not current and holds none of its ends.
        wires.Wires[chain.Wire].DynamicWire = i;
    }

    // The owners: a doodad slot, or the placed unit or building of the
    // script id; then the node on the owner's model.
    GHeap<GWDoodad>& doodads = world.GetMapEntities().Doodads;
    for (int32 i = wires.Points.FindNextUsed(-1); i >= 0; i = wires.Points.FindNextUsed(i))
    {
        GWWirePoint& point = wires.Points[i];
        bool valid = true;
        if (point.Doodad >= 0)
            valid = doodads.IsValidIndex(point.Doodad);
        else if (!point.UnitScriptID.IsEmpty())
        {
            point.Unit = g_WireOwners->FindPlacedOwner(world, point.UnitScriptID.CStr());
            if (point.Unit < 0)
            {
                GLogger::Warning("GWWirePoint::Load(): UnitIdx < 0, sID = %s; the point and its wires are dropped",
                                 point.UnitScriptID.CStr());
                valid = false;
            }
            else if (!withDynamic && !g_WireOwners->IsBuilding(world, point.Unit))
            {
                GLogger::Warning("Not a building!");
                valid = false;
            }
        }
        // An owned point needs its node on the model. A free point skips this test and keeps the
        // stored position.
        if (valid && (point.Doodad >= 0 || point.Unit >= 0))
        {
            GIModel* model = OwnerModel(world, point);
            point.Node = model != nullptr ? model->FindNode(point.NodeName.CStr()) : -1;
            if (point.Node < 0)
            {
                GLogger::Message(1, "GWWirePoint::Load(): MeshIdx < 0");
                valid = false;
            }
        }
        if (!valid)
        {
            wires.Points.Remove(i);
            continue;
        }
        // Entered in the doodad's list before CreateDoodadWirePoints runs below, which would
        // otherwise make the same points again.
        if (point.Doodad >= 0)
            doodads[point.Doodad].WirePoints.Add(i);
        else if (point.Unit >= 0 && g_WireOwners->IsBuilding(world, point.Unit))
            g_WireOwners->AddBuildingWirePoint(world, point.Unit, i);
    }
    // Dropped points take their wires and chains with them. The heaps are edited directly, since
    // the scene wires are made only further down.
    for (int32 w = wires.Wires.FindNextUsed(-1); w >= 0; w = wires.Wires.FindNextUsed(w))
        if (!wires.Points.IsValidIndex(wires.Wires[w].PointA) || !wires.Points.IsValidIndex(wires.Wires[w].PointB))
        {
            if (wires.DWires.IsValidIndex(wires.Wires[w].DynamicWire))
                wires.DWires.Remove(wires.Wires[w].DynamicWire);
            wires.Wires.Remove(w);
        }
    // Runs after the faulty wires are gone. It moves owned points to their nodes and builds the
    // scene wires, so a wire is built once for each of its ends.
    for (int32 i = wires.Points.FindNextUsed(-1); i >= 0; i = wires.Points.FindNextUsed(i))
        RefreshWirePoint(world, i);
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
        CreateDoodadWirePoints(world, i);
    g_WireOwners->CreateBuildingWirePoints(world);
    if (GIScene* scene = GetWorldScene())
        for (int32 i = wires.DWires.FindNextUsed(-1); i >= 0; i = wires.DWires.FindNextUsed(i))
            wires.DWires[i].SceneWire = scene->CreateWireFromPoints(wires.DWires[i].Points, wires.DWires[i].Sag,
                                                                    wires.DWires[i].Width);
}

// Covers points on units and all chains, but not static wires, free points or doodad points. Slot
// indexes are folded in too, so equal content in different slots gives a different hash.
uint64 GWireOps::HashWires(const GWorld& world, uint64 hash)
{
    const GHeap<GWWirePoint>& points = WiresOf(world).Points;
    for (int32 i = points.FindNextUsed(-1); i >= 0; i = points.FindNextUsed(i))
        if (points[i].Doodad < 0 && points[i].Unit >= 0)
        {
            hash = Fold(hash, &i, sizeof i);
            hash = Fold(hash, &points[i].Unit, sizeof(int32));
            // Raw float bytes are hashed, so even the smallest difference in a position changes
            // the result.
            hash = Fold(hash, &points[i].Position, sizeof(GVector3));
        }
    const GHeap<GDWWire>& chains = WiresOf(world).DWires;
    for (int32 i = chains.FindNextUsed(-1); i >= 0; i = chains.FindNextUsed(i))
    {
        const GDWWire& chain = chains[i];
        hash = Fold(hash, &i, sizeof i);
        for (int32 k = 0; k < chain.Points.GetCount(); ++k)
        {
            hash = Fold(hash, &chain.Points[k], sizeof(GVector3));
            hash = Fold(hash, &chain.StringPoints[k].Velocity, sizeof(GVector3));
        }
        // Copied into plain bytes of 0 or 1, so the hash does not depend on how the chain lays out
        // its flags.
        const uint8 flags[3] = {uint8(chain.Torn), uint8(chain.KeepEndA), uint8(chain.Rigid)};
        hash = Fold(hash, flags, sizeof flags);
    }
    return hash;
}
