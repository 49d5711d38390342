#pragma once
// The map entities the world keeps beside its units: doodads, road nodes,
// roads and junctions. Each kind lives in a heap of the world and refers to
// the others by slot index (-1 none); the world reaches them through
// GWorld::GetMapEntities.
//
// Differences from the obvious:
// - Maps travel between players: the road section ("RD5S") is checked as it
//   is read. Every count and string is bounded by the bytes left in its
//   chunk, a road's node list and a junction's centre and connection nodes
//   must name used road nodes (else a load error), and a road or junction
//   whose first material variant is missing is dropped with a warning (as
//   the missing-asset answer "drop" would) instead of stopping the game.
// - Two road nodes at one place get the fallback tangent with the warning
//   "Invalid tangent!"; the road is still built.

#include <map>
#include <memory>
#include <string>

#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "engine/terrain/Roads.h"
#include "game/entities/Descriptors.h"
#include "game/entities/Rivers.h"
#include "game/entities/Wires.h"
#include "game/world/map/MapDescription.h"
#include "platform/Types.h"

class GIEffect;
class GIModel;
class GWorld;

// --- Doodads -------------------------------------------------------------------

enum GDoodadObstacleType : int32
{
    OBSTACLE_NONE = 0,
    OBSTACLE_LIGHT = 1,
    OBSTACLE_HEAVY = 2,
    OBSTACLE_ALL = 3,
};
G_RTTI_ENUM(GDoodadObstacleType)

enum GDoodadDemolishType : int32
{
    DEMOLISH_DISAPPEAR = 0,
    DEMOLISH_POST = 1,
    DEMOLISH_FENCE_1 = 2,
    DEMOLISH_FENCE_2 = 3,
};
G_RTTI_ENUM(GDoodadDemolishType)

enum GDoodadAnimationType : int32
{
    ANIMATION_STATIC = 0,
    ANIMATION_BUSH = 1,
    ANIMATION_TREE = 2,
};
G_RTTI_ENUM(GDoodadAnimationType)

// The properties of a doodad model, read from the ".ini" beside it or the
// folder's "default.ini".
class GDoodadProperties
{
public:
    // Reads the text; damaged text throws GError and leaves the record
    // partly read.
    void Read(GStream& stream);
    // Reads a data file; one that cannot be read or parsed stops the
    // program with "Unable to load: %s.".
    void Load(const char* fileName);

    GDoodadObstacleType Obstacle = OBSTACLE_NONE;
    GDoodadDemolishType Demolish = DEMOLISH_DISAPPEAR;
    GBaseString<char> DemolishEffect;
    GBaseString<char> DemolishEffect2;
    float DemolishEffectShift = 0.0f;
    GDoodadAnimationType Animation = ANIMATION_STATIC;
    bool WaterDisplacement = false;
};
G_RTTI_CLASS(GDoodadProperties)

// Type bits of a doodad's obstacle blocks.
enum : uint16
{
    kDoodadBlockLight = 0x100,
    kDoodadBlockHeavy = 0x80,
    kDoodadBlockAll = 0x40,
    kDoodadBlockBush = 0x200,
};

// The model every doodad whose own model does not load shows instead.
constexpr const char* kMissingDoodadModel = "workshop/missing object.4dp";

class GWDoodad : public GADoodad
{
public:
    void InitializeInternal(int32 slot) override;
    void Refresh() override;
    // The model at the ground (the bare terrain under a platform) + Yrel.
    void PlaceModel();
    bool Validate(bool) override { return !Name.IsEmpty(); }
    void RefreshSelection() override;
    float GetRayDistance(const GEntityRay& ray, GVector3& point) const override;
    bool HitTest(const GVector4* planes, int32 count) const override;
    void Tilt(float amount, const GEntity& reference) override;
    GBaseString<char> GetScriptName() const override { return Name; }

    // The block flags from the properties and the "#Block" node.
    void InitBlockFlags();
    // The "#Block" node's outline becomes an obstacle block of the world.
    void AddBlocks();
    void RemoveBlocks();
    void CreateCoverPoints();
    void UpdateCoverPoints();
    // What the world runs before it frees the slot: wire points, cover
    // units, effect prototypes, the model and the blocks go.
    void Destroy();

    // Run-time state; the demolition values are the game logic's.
    GIModel* Model = nullptr;
    int32 DemolitionIdx = -1;
    int32 BlockFlags = 0;
    GDoodadProperties Properties;
    float DemolitionState = 0.0f;
    int32 DemolitionValue = 0;
    float DemolitionParams[3] = {86.0f, 8.0f, 3.0f};
    uint32 DemolishEffects[2] = {};
    float DemolishEffectShift = 0.0f;
    float DemolitionParams2[2] = {5.0f, 0.6f};
    GArray<int32> WirePoints;
    int32 DemolitionIdx2 = -1;
    int32 DemolitionState2[5] = {};
    GArray<int32> CoverUnits;
    bool HasPlatform = false;
    bool Collision = false;
    int32 HeapIndex = -1;
};
G_RELOCATABLE(GWDoodad)

// The legacy doodad record ("DOOD", "v100"): name, x, Yrel, z, Dir, TiltX,
// TiltZ. Throws "Expected doodad chunk" or "Unsupported doodad version".
void ReadLegacyDoodad(GStream& stream, GADoodad& doodad);
void WriteLegacyDoodad(GStream& stream, const GADoodad& doodad);

// --- Roads and junctions ----------------------------------------------------------

enum GRoadNodeType : int32
{
    kRoadNodeFree = 0,
    kRoadNodeJunctionCentre = 1,
    kRoadNodeOfRoad = 2,
};

struct GWRoadNode
{
    // Tangent = (sin angle, cos angle).
    void Refresh();

    int32 Type = kRoadNodeFree;
    int32 Owner = -1;
    float X = 0.0f, Z = 0.0f;
    float Angle = 0.0f;
    float TangentX = 0.0f, TangentZ = 1.0f;
    // Junction connections set it to the opposite of their reversed flag.
    uint8 EndByte = 0;
    // Bit 0: the tangent is fixed.
    int32 Flags = 0;
    int32 SelectionFlags = 0;
};
G_RELOCATABLE(GWRoadNode)

// One material variant of a road or junction ("<Name>_<i>.mat").
struct GRoadVariant
{
    uint32 Material = 0;
    float UScale = 0.0f, VScale = 0.0f, UInset = 0.0f, VInset = 0.0f;
    bool Align = false;
};
G_RELOCATABLE(GRoadVariant)

struct GWRoadTessNode
{
    float X = 0.0f, Z = 0.0f;
    float TangentX = 0.0f, TangentZ = 0.0f;
    float Distance = 0.0f;
};
G_RELOCATABLE(GWRoadTessNode)

struct GWRoadConnection
{
    int32 CentreNode = -1;
    float OffsetX = 0.0f, OffsetZ = 0.0f;
    float X = 0.0f, Z = 0.0f;
    float AngleOffset = 0.0f;
    float Angle = 0.0f;
    bool Reversed = false;
    int32 RoadEndNode = -1;
    int32 SelectionFlags = 0;
    // Set when the connection touches a connection of another junction.
    bool Contact = false;
};
G_RELOCATABLE(GWRoadConnection)

struct GWRoadJunction
{
    int32 CentreNode = -1;
    int32 TerrainJunction = -1;
    bool Changed = false;
    GArray<GWRoadConnection> Connections;
    GArray<GRoadVariant> Materials;
    GBaseString<char> Name;
    int32 Variant = 0;
    int32 Flags = 0;
};
G_RELOCATABLE(GWRoadJunction)

struct GWRoad
{
    int32 TerrainRoad = -1;
    bool Changed = false;
    GArray<GRoadNodeRecord> TerrainNodes;
    GArray<int32> Nodes;
    GArray<GWRoadTessNode> Tessellation;
    GArray<GRoadVariant> Materials;
    GBaseString<char> Name;
    int32 Variant = 0;
    int32 Flags = 0;
};
G_RELOCATABLE(GWRoad)

// Loads "<name>_1.mat" ... "<name>_8.mat" into variants and picks one with
// the process's random numbers; false (nothing held) when the first is
// missing. checkBothScales: a junction's variants must match the first in
// both scales, a road's in the v scale (else the warning "Invalid
// material.").
bool LoadRoadVariants(const char* name, bool checkBothScales, bool copyAlign, GArray<GRoadVariant>& variants,
                      int32& variant);
void ReleaseRoadVariants(GArray<GRoadVariant>& variants);

// Computes the automatic tangents of the nodes (fixed nodes keep theirs).
void ComputeRoadTangents(GHeap<GWRoadNode>& nodes, const GArray<int32>& road);
// The Hermite samples of the road, about one per world unit, and the last
// node as an end sample (distance 0).
void TessellateRoad(const GHeap<GWRoadNode>& nodes, const GArray<int32>& road, GArray<GWRoadTessNode>& out);

// --- Lakes -------------------------------------------------------------------------------

// A lake: the scene floods the terrain from its point (the terrain height
// plus Yrel) with its water material. A water material that does not load
// creates no scene lake (with a warning); the map still loads. The world
// writes the lake's level into its water map itself, scene or none.
class GWLake : public GALake
{
public:
    void InitializeInternal(int32 slot) override;
    // Marks the scene lake for rebuilding.
    void Refresh() override;
    // Rebuilds the scene lake when marked: however often it was refreshed,
    // once.
    void UpdateSceneLake();
    // The flood's level into the world's water map, at the corners of every
    // cell it wets; the models that keep water out of the scene's lake do
    // not count here, so every machine has the same water.
    void WriteWaterLevel(GWorld& world) const;
    // The scene lake and the water material released.
    void Destroy();

    uint32 WaterMaterial = 0;
    bool Changed = true;
    int32 SceneLake = -1;
};
G_RELOCATABLE(GWLake)

// The legacy lake record ("LAKE", "v100" to "v102"): its old water names
// become "water/greenwater.fluid". Throws "Expected lake chunk" or
// "Unsupported lake version".
void ReadLegacyLake(GStream& stream, GALake& lake);

// An ambient sound: looping from the world's sound system once the world
// starts its ambients, positioned at the ground + Yrel unless its sound is
// stereo (played in 2D at volume 1). Without a sound system it plays
// nothing and stays an entity.
class GWAmbient : public GAAmbient
{
public:
    void InitializeInternal(int32 slot) override;
    // Volume and, for positioned sounds, place and ranges of a playing sound.
    void Refresh() override;
    void Start();
    // The sound stopped and released, and the prototype.
    void Destroy();

    bool Positional = true;
    uint32 SoundPrototype = 0;
    uint32 Sound = 0;
};
G_RELOCATABLE(GWAmbient)

// An effect placed on the map (smoke over a chimney, a fire): started on
// the world's scene when the map loads, at the ground + Yrel pointing along
// its tilt, and kept until the world lets it go. Presentation only; without
// a scene that shows effects it stays an entity.
class GWEffect : public GAEffect
{
public:
    void InitializeInternal(int32 slot) override;
    // The live effect follows the record's place and tilt.
    void Refresh() override;
    // The effect stopped and released, and the prototype.
    void Destroy();

    uint32 EffectPrototype = 0;
    GIEffect* Live = nullptr;
};
G_RELOCATABLE(GWEffect)

// A decal laid on the terrain: its material at (X, Z), turned by Dir,
// stacked by YRel among the decals.
class GWDecal : public GADecal
{
public:
    bool Validate(bool) override { return !Name.IsEmpty(); }
    void InitializeInternal(int32 slot) override;
    void Refresh() override;
    void RefreshSelection() override;
    // The terrain decal gone and the material released.
    void Destroy();

    uint32 Material = 0;
    int32 TerrainDecal = -1;
};
G_RELOCATABLE(GWDecal)

// A navigation point: a place the search graphs of the map's movers pass
// through. Nothing of it is shown in the game (its marker is the editor's).
class GWNavPoint : public GANavPoint
{
};
G_RELOCATABLE(GWNavPoint)

// --- The world's map entities ---------------------------------------------------

struct GMapEntities
{
    // The properties each doodad model resolved to, read once per model.
    std::map<std::string, GDoodadProperties> DoodadProperties;
    GHeap<GWDoodad> Doodads;
    GHeap<GWLake> Lakes;
    GHeap<GWAmbient> Ambients;
    GHeap<GWEffect> Effects;
    GHeap<GWNavPoint> NavPoints;
    GHeap<GWDecal> Decals;
    // The stacking numbers of the decals in use: the archive gives them, and
    // every decal of an older map section is stacked on top.
    int32 DecalMinYRel = 0;
    int32 DecalMaxYRel = 0;
    GHeap<GWRoadNode> RoadNodes;
    GHeap<GWRoadJunction> Junctions;
    GHeap<GWRoad> Roads;
    GHeap<GWRiverNode> RiverNodes;
    GHeap<GWRiver> Rivers;
    GWires Wires;
};

// The stored sections of map entities, for the map writer: "RD5S" from the
// described roads and junctions, "DODS" from legacy doodad records.
struct GMapRoadNode
{
    int32 Type = kRoadNodeOfRoad;
    int32 Owner = -1;
    float X = 0.0f, Z = 0.0f, Angle = 0.0f;
    int32 Flags = 0;
};
struct GMapJunctionConnection
{
    int32 CentreNode = -1;
    float OffsetX = 0.0f, OffsetZ = 0.0f, AngleOffset = 0.0f;
    bool Reversed = false;
    int32 RoadEndNode = -1;
};
struct GMapJunction
{
    int32 CentreNode = -1;
    GBaseString<char> Name;
    int32 Flags = 0;
    GArray<GMapJunctionConnection> Connections;
};
struct GMapRoad
{
    GArray<int32> Nodes;
    GBaseString<char> Name;
    int32 Flags = 0;
};
G_RELOCATABLE(GMapRoadNode)
G_RELOCATABLE(GMapJunctionConnection)
G_RELOCATABLE(GMapJunction)
G_RELOCATABLE(GMapRoad)

struct GMapRoads
{
    GArray<GMapRoadNode> Nodes;
    GArray<GMapJunction> Junctions;
    GArray<GMapRoad> Roads;
};

namespace GMapEntitySections
{
// The "RD5S" section of the roads (every slot used).
GMapSection WriteRoads(const GMapRoads& roads);
// The "DODS" section of legacy doodads (every slot used).
GMapSection WriteLegacyDoodads(const GArray<GADoodad>& doodads);
// The "WIR5" section of the points and wires (no dynamic wires).
GMapSection WriteWires(const GWires& wires);
} // namespace GMapEntitySections
