#pragma once
// Entity descriptors: the stored properties of every entity a map places.
// A descriptor (GA...) is what the map's entity archive holds, its member
// names are the archive's keys, and the world object of the same kind
// (GW...) derives from it and adds the run-time state.
//
// One chain of bases adds a name, a ground position, a height and a
// heading; the chain carries the virtual operations through which the
// loaders and the world objects move, rotate, select and query any entity
// alike. GAEntity itself declares the first five (GAObjective,
// GARiverConnection and the weather preset use only those); GEntity adds
// the rest. Objects refer to each other only by heap slot index, never by
// address (-1 is none).
//
// Every class here, GAObjectiveTarget included, has a reflection record;
// its create and construct callbacks run the constructors below, so a
// member that an archive text omits keeps its constructor value.

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Relocatable.h"
#include "game/world/base/Entity.h"
#include "game/world/base/Objective.h"
#include "game/world/base/Weather.h"
#include "platform/Types.h"

// The root (the first five operations and Active), the objective and the
// weather preset are the world's; their reflection records are here.
G_RTTI_CLASS(GAEntity)
G_RELOCATABLE(GAEntity)
G_RTTI_STRUCT(GAObjectiveTarget)
G_RTTI_CLASS(GAObjective)
G_RELOCATABLE(GAObjective)
G_RTTI_CLASS(GAWeather)
G_RELOCATABLE(GAWeather)

// A ray for picking: an origin and a direction.
struct GEntityRay
{
    GVector3 Origin;
    GVector3 Direction;
};

class GEntity : public GAEntity
{
public:
    enum : uint32
    {
        FlagSelected = 1,
    };

    virtual bool IsSelectable() const { return true; }
    virtual bool IsVisible() const { return true; }
    virtual bool IsPickable() const { return true; }
    virtual bool IsSelected() const { return (Flags & FlagSelected) != 0; }
    virtual void RefreshSelection() {}
    virtual void PropagateSelection() {}
    virtual void ClearChildSelection() {}
    virtual bool IsSelectionPending() const { return false; }
    // The distance along the ray to the entity and the point hit; the
    // largest float when it is not hit.
    virtual float GetRayDistance(const GEntityRay& ray, GVector3& point) const;
    // Whether the entity lies inside the convex volume of the planes.
    virtual bool HitTest(const GVector4* planes, int32 count) const;
    // True when the two names differ, letter case counting.
    virtual bool NameDiffersFrom(const GEntity& other) const;
    virtual GPoint2 GetPosition() const { return GPoint2(0.0f, 0.0f); }
    // Moves by offset. With step each component of the offset becomes its
    // sign and the result is rounded to whole units; with clip a move that
    // would leave the map is refused (nothing changes, no refresh).
    virtual void Move(const GVector2& offset, bool step, bool refresh, bool clip);
    // Places the entity at the reference's position plus offset.
    virtual void Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh);
    // Places the entity at position.
    virtual void TransformAround(const GVector2& position, bool whole, bool refresh);
    virtual void Rotate(float angle, const GEntity& reference, bool snap);
    virtual void RotateAround(const GPoint2& centre, float angle, const GEntity& reference);
    virtual void Raise(float amount, const GEntity& reference);
    virtual void Tilt(float amount, const GEntity& reference);
    virtual void Select() {}
    virtual void CreateWirePoints() {}
    virtual bool DiffersFrom(const GEntity& other) const;
    virtual GBaseString<char> GetScriptName() const { return Name; }

    GBaseString<char> Name;
    // Not stored; bit 0 = selected.
    uint32 Flags = 0;
};
G_RTTI_CLASS(GEntity)
G_RELOCATABLE(GEntity)

class GPositionEntity : public GEntity
{
public:
    GPoint2 GetPosition() const override { return Pos; }
    void Move(const GVector2& offset, bool step, bool refresh, bool clip) override;
    void Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh) override;
    void TransformAround(const GVector2& position, bool whole, bool refresh) override;
    void RotateAround(const GPoint2& centre, float angle, const GEntity& reference) override;

    // Ground position (x, z) in world units.
    GPoint2 Pos{0.0f, 0.0f};
};
G_RTTI_CLASS(GPositionEntity)
G_RELOCATABLE(GPositionEntity)

class GSpaceEntity : public GPositionEntity
{
public:
    void Raise(float amount, const GEntity& reference) override;

    // Height relative to the ground.
    float Yrel = 0.0f;
};
G_RTTI_CLASS(GSpaceEntity)
G_RELOCATABLE(GSpaceEntity)

class GSpaceDirEntity : public GSpaceEntity
{
public:
    void Rotate(float angle, const GEntity& reference, bool snap) override;
    void RotateAround(const GPoint2& centre, float angle, const GEntity& reference) override;

    // Heading in radians.
    float Dir = 0.0f;
};
G_RTTI_CLASS(GSpaceDirEntity)
G_RELOCATABLE(GSpaceDirEntity)

// Unit behaviour values of GAUnit::Behavior.
enum GBehavior : int32
{
    UNIT_BEHAVIOR_FREEMOVE = 0,
    UNIT_BEHAVIOR_HOLDMOVE = 1,
    UNIT_BEHAVIOR_GUARD = 2,
    UNIT_BEHAVIOR_PARTISAN = 3,
    UNIT_BEHAVIOR_FANATIC = 4,
};

class GAUnit : public GSpaceDirEntity
{
public:
    // XP starts at the game variable XpLevel_2.
    GAUnit();
    GBaseString<char> GetScriptName() const override { return ScriptID; }

    int32 Player = 0;
    float XP = 0.0f;
    // Fractions of the prototype's maximum.
    float HP = 1.0f;
    float Ammo = 1.0f;
    float Cargo = 1.0f;
    int32 Behavior = UNIT_BEHAVIOR_HOLDMOVE;
    int32 ActiveUnitState = 0;
    GBaseString<char> OwnedGear;
    bool Hidden = false;
    bool IsRelaxing = false;
    bool UnloadAtCriticalDamage = false;
    GBaseString<char> ScriptID;
    // Slots of the placed-unit heap (cover unit, stored units) and of the
    // AI groups.
    int32 CoverWUnitIdx = -1;
    int32 AIGroup = -1;
    GArray<int32> StoredUnits;
};
G_RTTI_CLASS(GAUnit)
G_RELOCATABLE(GAUnit)

class GADoodad : public GSpaceDirEntity
{
public:
    float TiltX = 0.0f;
    float TiltZ = 0.0f;
};
G_RTTI_CLASS(GADoodad)
G_RELOCATABLE(GADoodad)

class GAEffect : public GSpaceDirEntity
{
public:
    float TiltX = 0.0f;
    float TiltZ = 0.0f;
};
G_RTTI_CLASS(GAEffect)
G_RELOCATABLE(GAEffect)

class GAAmbient : public GSpaceEntity
{
public:
    float Volume = 0.0f;
    float MinRange = 0.0f;
    float MaxRange = 0.0f;
};
G_RTTI_CLASS(GAAmbient)
G_RELOCATABLE(GAAmbient)

class GALake : public GSpaceEntity
{
public:
    GBaseString<char> WaterMaterialName;
};
G_RTTI_CLASS(GALake)
G_RELOCATABLE(GALake)

class GARoadNode : public GSpaceEntity
{
};
G_RTTI_CLASS(GARoadNode)
G_RELOCATABLE(GARoadNode)

class GARiverNode : public GPositionEntity
{
public:
    int32 WorldIdx = -1;
    int32 WRiverIdx = -1;
    int32 ConnRiverIdx = -1;
    int32 ConnRiverConnIdx = -1;
};
G_RTTI_CLASS(GARiverNode)
G_RELOCATABLE(GARiverNode)

class GANavPoint : public GPositionEntity
{
};
G_RTTI_CLASS(GANavPoint)
G_RELOCATABLE(GANavPoint)

class GARiverConnection : public GAEntity
{
public:
    int32 WRiverIdx = -1;
    int32 WRiverNodeIdx = -1;
    int32 ConnNodeIdx = -1;
};
G_RTTI_CLASS(GARiverConnection)
G_RELOCATABLE(GARiverConnection)

class GARiver : public GEntity
{
public:
    int32 WorldIdx = -1;
    GArray<int32> WRiverNodeIndices;
    GArray<GARiverConnection> AConnections;
    GBaseString<char> WaterMaterialName;
    float Altitude = 0.0f;
    float FlowSpeed = 0.025f;
    bool Waterfall = false;
    GTexCoords TexOffset{0.0f, 0.0f};
};
G_RTTI_CLASS(GARiver)
G_RELOCATABLE(GARiver)

// Position and heading as whole numbers; YRel is the decal's stacking
// number among the decals.
class GADecal : public GEntity
{
public:
    GPoint2 GetPosition() const override { return GPoint2(float(X), float(Z)); }
    void Move(const GVector2& offset, bool step, bool refresh, bool clip) override;
    void Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh) override;
    void TransformAround(const GVector2& position, bool whole, bool refresh) override;

    int32 X = 0;
    int32 Z = 0;
    int32 Dir = 0;
    int32 YRel = 0;
};
G_RTTI_CLASS(GADecal)
G_RELOCATABLE(GADecal)

class GARoad : public GEntity
{
};
G_RTTI_CLASS(GARoad)
G_RELOCATABLE(GARoad)

class GARoadJunction : public GEntity
{
};
G_RTTI_CLASS(GARoadJunction)
G_RELOCATABLE(GARoadJunction)

class GAAIGroup : public GEntity
{
public:
    // MaxDefenseRange starts at the game variable AIGRoupDefenseRadius.
    GAAIGroup();

    uint32 Color = 0x0000FF00;
    int32 Tactic = 0;
    int32 Bravery = 1;
    float MaxDefenseRange = 0.0f;
    uint32 HelpTypes = 3;
    float MaxHelpRange = 400.0f;
    int32 MaxHelpCount = 1;
    // A slot of the world's locations.
    int32 FallbackLocation = -1;
    bool EnableAdvancedVehicleUsage = false;
    bool EnableAdvancedBuildingUsage = false;
    bool ShareVision = false;
    bool Empty = false;
};
G_RTTI_CLASS(GAAIGroup)
G_RELOCATABLE(GAAIGroup)

// The map extent (width, height in world units) that a clipped Move keeps
// an entity inside; the world answers it for the map it holds.
class GIEntityBounds
{
public:
    virtual void GetMapSize(float& width, float& height) const = 0;

protected:
    ~GIEntityBounds() = default;
};
// The bounds in use (null: no map, every clipped move is refused).
void SetEntityBounds(const GIEntityBounds* bounds);
