#pragma once
// Wires: power lines and ropes stretched between wire points. A point hangs
// on a named node of a doodad's or a unit's model and follows it, or stands
// free. The scene draws a wire as a sagging curve. A disturbed wire (its
// pole demolished, a rope under a vehicle) is replaced by a dynamic wire: a
// chain of mass points on springs, simulated once per logic frame under
// gravity, lying on the ground where it touches it and tearing off one end
// when its ends are pulled apart farther than its length.
//
// Dynamic wires and the points on units are lock-step state: they change
// only in logic frames (UpdateDWires), draw only the world's generator, are
// saved with the game ("WIR5" with the dynamic heap; a point on a unit by
// its owner's script id) and hashed (HashWires). A point on a unit follows
// the unit's node every logic frame and goes with the unit.
//
// Differences from the obvious:
// - Maps travel: a stored point whose owner's script id names no placed
//   unit or building is dropped with its wires and a warning (instead of
//   stopping the game); counts and strings are bounded by the bytes left.
// - A saved game keeps a point on any unit its script id finds (a map's
//   point on a unit that is no building is dropped with "Not a building!"):
//   loading the game must not change what the running game had.
// - A saved game's wires keep their sag (a map's all sag 0.35): loading
//   must not change a rope's wire.
// - A zero height difference between neighbouring slopes adds no pre-load
//   (the load divides by it), never NaN points.
// - The end a torn sagging wire keeps is drawn from the world's generator:
//   it is simulation state, and a process's own generator differs between
//   peers.
// - Kept as they are: ShowWire always hides; a sag below 0.1 stops the scan
//   of CreateSaggingWires.

#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "platform/Types.h"

class GIModel;
class GWorld;

struct GWWirePoint
{
    int32 Doodad = -1;
    int32 Unit = -1;
    // The node on the owner's model; -1 for a free point.
    int32 Node = -1;
    GBaseString<char> UnitScriptID;
    GBaseString<char> NodeName;
    GVector3 Position{0.0f, 0.0f, 0.0f};
};
G_RELOCATABLE(GWWirePoint)

struct GWWire
{
    int32 PointA = -1, PointB = -1;
    int32 SceneWire = -1;
    int32 DynamicWire = -1;
    float Sag = 0.35f;
    float Width = 0.0f;
    bool Visible = true;
};
G_RELOCATABLE(GWWire)

struct GDWWireStringPt
{
    GVector3 Pull{0.0f, 0.0f, 0.0f};
    GVector3 Velocity{0.0f, 0.0f, 0.0f};
    float PreLoad = 0.0f;
    float RestLength = 0.0f;
};
G_RELOCATABLE(GDWWireStringPt)

struct GDWWire
{
    int32 Wire = -1;
    int32 SceneWire = -1;
    GArray<GVector3> Points;
    GArray<GDWWireStringPt> StringPoints;
    float Stiffness = 0.3f;
    float Mass = 0.5f;
    float InverseMass = 2.0f;
    float Damping = 0.85f;
    float TearLength2 = 0.0f;
    float Sag = 0.0f, Width = 0.0f;
    bool Rigid = false;
    bool Torn = false;
    bool KeepEndA = true;
};
G_RELOCATABLE(GDWWire)

// How wire points on units find their owners; installed by the units (the
// stand-in finds none: such points are dropped at load).
class GIWireOwners
{
public:
    // The live unit of the placed unit or building with the script id
    // (letter case counting), -1 for none.
    virtual int32 FindPlacedOwner(GWorld& world, const char* scriptId) = 0;
    virtual GIModel* GetUnitModel(GWorld& world, int32 unit) = 0;
    virtual bool IsBuilding(GWorld& world, int32 unit) = 0;
    // The point joins the building's list of wire points.
    virtual void AddBuildingWirePoint(GWorld& world, int32 unit, int32 point) = 0;
    // Every placed building's live unit that has no wire points yet makes
    // one for each model node "wire%d" from 0 up to the first number
    // without a node, labelled with its script id.
    virtual void CreateBuildingWirePoints(GWorld& world) = 0;

protected:
    ~GIWireOwners() = default;
};
void SetWireOwners(GIWireOwners* owners);

struct GWires
{
    GHeap<GWWirePoint> Points;
    GHeap<GWWire> Wires;
    GHeap<GDWWire> DWires;
};

namespace GWireOps
{
int32 CreateWirePoint(GWorld& world, const GVector3& position);
int32 CreateNodeWirePoint(GWorld& world, const char* unitScriptId, int32 unit, int32 doodad, const char* nodeName);
void SetWirePointPosition(GWorld& world, int32 point, const GVector3& position);
// The used point hangs on the live unit's named node from now on (a point
// read from a saved game without an owner's script id comes back free).
void AttachWirePoint(GWorld& world, int32 point, int32 unit, const char* nodeName);
void RemoveWirePoint(GWorld& world, int32 point);
void RefreshWirePoint(GWorld& world, int32 point);
int32 CreateWire(GWorld& world, int32 pointA, int32 pointB, float sag, float width);
void UpdateWire(GWorld& world, int32 wire);
void RemoveWire(GWorld& world, int32 wire);
void ShowWire(GWorld& world, int32 point, bool show);
int32 CreateDWire(GWorld& world, int32 wire, float sag, float width, bool rigid, bool torn);
void CreateSaggingWires(GWorld& world, int32 point);
void UpdateDWire(GWorld& world, int32 dwire);
void RemoveDWire(GWorld& world, int32 dwire);
// The logic frame's step: every point on a unit moves to its node (and
// its wires follow), then every dynamic wire in slot order.
void UpdateDWires(GWorld& world);
// The points on the unit go, with their wires and dynamic wires (the unit
// leaves the world).
void RemoveUnitWirePoints(GWorld& world, int32 unit);
// The horizontal place (x, z) on the chain at the height.
GVector2 GetDWirePointAtHeight(const GWorld& world, int32 dwire, float height);
// A doodad without wire points makes one for each "wire%d" node from 1 up.
void CreateDoodadWirePoints(GWorld& world, int32 doodad);
// One point for each node "wire1", "wire2", ... of the model up to the
// first number without a node, owned as CreateNodeWirePoint says; their
// slots in node order.
GArray<int32> CreateModelWirePoints(GWorld& world, GIModel& model, const char* unitScriptId, int32 unit,
                                    int32 doodad);

// "WIR5": the point and wire heaps, and with dynamic wires their heap.
// Damaged data throws GError (after removing every wire of the world).
void SaveWires(const GWires& wires, GStream& stream, bool withDynamic);
void LoadWires(GWorld& world, GStream& stream, bool withDynamic);
// Everything gone (scene wires too).
void RemoveAllWires(GWorld& world);
// Folds the points on units (their positions) and the dynamic wires
// (points, velocities, flags) into the hash.
uint64 HashWires(const GWorld& world, uint64 hash);
} // namespace GWireOps
