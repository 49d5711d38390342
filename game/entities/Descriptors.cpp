/*
 * Implements how map entities are moved, turned and raised, and lists which of their members are
 * stored. The edits compute a new position or heading through a few shared helpers, write it to
 * the descriptor and then call the virtual Refresh, through which the world object follows. Move
 * works from the entity's own position, while the other edits work from a reference entity.
 * Clipped moves depend on the bounds set through SetEntityBounds. The reflection records in the
 * second half each name their base first and then their own members.
 */
#include "game/entities/Descriptors.h"

#include <cfloat>
#include <cmath>

#include "core/math/Elementary.h"
#include "game/world/base/GameVariables.h"

namespace
{
// Not owned: whoever sets the bounds must clear them with null before the object goes away.
const GIEntityBounds* g_EntityBounds = nullptr;

using GMath::kHalfPi;

// Zero gives 0, so a stepped move along one axis leaves the other axis without a step.
float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

float Whole(float value)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
    // 4.
    return std::nearbyint(value);
}

// The new position of a Move, or false when a clipped move would leave
// the map.
bool MoveTarget(const GPoint2& from, const GVector2& offset, bool step, bool round, bool clip, GPoint2& to)
{
    float dx = offset.x, dz = offset.y;
    // A step ignores the size of the offset. From (10.4, 5) an offset of (7.3, -0.2) becomes (1,
    // -1), giving (11.4, 4), which is then rounded to (11, 4).
    if (step)
    {
        dx = Sign(dx);
        dz = Sign(dz);
    }
    to = GPoint2(from.x + dx, from.y + dz);
    if (step || round)
        to = GPoint2(Whole(to.x), Whole(to.y));
    if (clip)
    {
        if (g_EntityBounds == nullptr)
            return false;
        float width, height;
        g_EntityBounds->GetMapSize(width, height);
        // The lower edges belong to the map and the upper ones do not: with width 512, x = 0
        // passes and x = 512 is refused. Written as a negated test, it also refuses a NaN
        // position. The output is already set by then, so callers must drop it when the result is
        // false.
        if (!(to.x >= 0.0f && to.x < width && to.y >= 0.0f && to.y < height))
            return false;
    }
    return true;
}

GPoint2 Placed(const GPoint2& base, const GVector2& offset, bool whole)
{
    GPoint2 to(base.x + offset.x, base.y + offset.y);
    if (whole)
        to = GPoint2(Whole(to.x), Whole(to.y));
    return to;
}

GPoint2 Turned(const GPoint2& centre, float angle, const GPoint2& from)
{
    // Positive angles turn +z towards +x: around (0, 0) a quarter turn takes (0, 1) to (1, 0).
    // That is the sense of a heading measured as atan2(x, z), so the same angle can be added to
    // Dir.
    const float dx = from.x - centre.x;
    const float dz = from.y - centre.y;
    const float c = GMath::Cos(angle);
    const float s = GMath::Sin(angle);
    return GPoint2(centre.x + c * dx + s * dz, centre.y - s * dx + c * dz);
}
} // namespace

void SetEntityBounds(const GIEntityBounds* bounds)
{
    g_EntityBounds = bounds;
}

float GEntity::GetRayDistance(const GEntityRay& ray, GVector3& point) const
{
    (void)ray;
    (void)point;
    // The largest float loses against any real distance, so a kind without its own test is not
    // picked. The point is left unwritten.
    return FLT_MAX;
}

bool GEntity::HitTest(const GVector4* planes, int32 count) const
{
    (void)planes;
    (void)count;
    return false;
}

bool GEntity::NameDiffersFrom(const GEntity& other) const
{
    return Name.Compare(other.Name, false) != 0;
}

// An entity kind without a position, height or heading ignores the matching edits, so callers can
// apply them to a mixed selection without asking for the kind.
void GEntity::Move(const GVector2&, bool, bool, bool) {}
void GEntity::Transform(const GVector2&, const GEntity&, bool, bool) {}
void GEntity::TransformAround(const GVector2&, bool, bool) {}
void GEntity::Rotate(float, const GEntity&, bool) {}
void GEntity::RotateAround(const GPoint2&, float, const GEntity&) {}
void GEntity::Raise(float, const GEntity&) {}
void GEntity::Tilt(float, const GEntity&) {}

bool GEntity::DiffersFrom(const GEntity& other) const
{
    (void)other;
    // Nothing is compared here: unless a kind overrides this, two entities count as different even
    // when their members are equal.
    return true;
}

void GPositionEntity::Move(const GVector2& offset, bool step, bool refresh, bool clip)
{
    // The target goes to a local first, so a refused move leaves Pos untouched and skips Refresh.
    GPoint2 to;
    if (!MoveTarget(Pos, offset, step, false, clip, to))
        return;
    Pos = to;
    if (refresh)
        Refresh();
}

void GPositionEntity::Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh)
{
    // The result depends on the reference and not on the entity's own Pos, so repeating the call
    // with a growing offset does not add up. With the reference at (10, 20), an offset of (1.4, 0)
    // and whole set, Pos becomes (11, 20) each time.
    Pos = Placed(reference.GetPosition(), offset, whole);
    if (refresh)
        Refresh();
}

void GPositionEntity::TransformAround(const GVector2& position, bool whole, bool refresh)
{
    // The reference is a temporary entity of the family at (0, 0).
    GPositionEntity origin;
    // Transform is virtual, so a derived kind's own placement rule applies here too.
    Transform(position, origin, whole, refresh);
}

void GPositionEntity::RotateAround(const GPoint2& centre, float angle, const GEntity& reference)
{
    // Only the position turns at this level. GSpaceDirEntity overrides this to turn the heading as
    // well.
    Pos = Turned(centre, angle, reference.GetPosition());
    Refresh();
}

void GSpaceEntity::Raise(float amount, const GEntity& reference)
{
    // The new height is the reference's plus the amount, replacing the entity's own. A reference
    // without a height counts as 0.
    const GSpaceEntity* space = dynamic_cast<const GSpaceEntity*>(&reference);
    Yrel = (space != nullptr ? space->Yrel : 0.0f) + amount;
    Refresh();
}

namespace
{
float HeadingOf(const GEntity& entity)
{
    // A reference that has no heading counts as facing 0.
    const GSpaceDirEntity* directed = dynamic_cast<const GSpaceDirEntity*>(&entity);
    return directed != nullptr ? directed->Dir : 0.0f;
}
} // namespace

void GSpaceDirEntity::Rotate(float angle, const GEntity& reference, bool snap)
{
    Dir = HeadingOf(reference) + angle;
    // Snapping applies to the final heading, not to the angle turned: 1.0 is 0.64 quarter turns
    // and becomes one full quarter, while 0.7 is 0.45 and becomes 0.
    if (snap)
        Dir = Whole(Dir / kHalfPi) * kHalfPi;
    Refresh();
}

void GSpaceDirEntity::RotateAround(const GPoint2& centre, float angle, const GEntity& reference)
{
    // Position and heading turn by the same angle, so the entity keeps its side towards the
    // centre, as part of a rigidly turned group would.
    Pos = Turned(centre, angle, reference.GetPosition());
    Dir = HeadingOf(reference) + angle;
    Refresh();
}

void GADecal::Move(const GVector2& offset, bool step, bool refresh, bool clip)
{
    GPoint2 to;
    // Rounding is asked for even without a step, because the casts below cut off the fraction: 4.7
    // has to become 5 first, or it would end as 4.
    if (!MoveTarget(GetPosition(), offset, step, true, clip, to))
        return;
    X = int32(to.x);
    Z = int32(to.y);
    if (refresh)
        Refresh();
}

void GADecal::Transform(const GVector2& offset, const GEntity& reference, bool whole, bool refresh)
{
    (void)whole;
    // The caller's choice of whole is ignored, since a decal's coordinates are integers and must
    // be rounded before the casts.
    const GPoint2 to = Placed(reference.GetPosition(), offset, true);
    X = int32(to.x);
    Z = int32(to.y);
    if (refresh)
        Refresh();
}

void GADecal::TransformAround(const GVector2& position, bool whole, bool refresh)
{
    // A fresh decal stands at (0, 0), so the offset given to Transform is the position itself.
    GADecal origin;
    Transform(position, origin, whole, refresh);
}

// Overrides the 0 in the class declaration. The game variables are read at construction, so a
// later change to them does not reach existing descriptors.
GAUnit::GAUnit() : XP(float(GetGameVariables().XpLevel_2)) {}

// As with the unit's XP, the value is taken from the game variables once, at construction.
GAAIGroup::GAAIGroup() : MaxDefenseRange(GetGameVariables().AIGRoupDefenseRadius) {}

// Reflection records: the stored members in stored order.

G_RTTI_DESCRIBE(GAEntity) {}

G_RTTI_DESCRIBE(GEntity)
{
    // Flags has no entry here, so the selection does not survive saving and loading.
    rtti.Base<GAEntity>();
    G_RTTI_MEMBER(Name);
}

G_RTTI_DESCRIBE(GPositionEntity)
{
    rtti.Base<GEntity>();
    G_RTTI_MEMBER(Pos);
}

G_RTTI_DESCRIBE(GSpaceEntity)
{
    rtti.Base<GPositionEntity>();
    G_RTTI_MEMBER(Yrel);
}

G_RTTI_DESCRIBE(GSpaceDirEntity)
{
    rtti.Base<GSpaceEntity>();
    G_RTTI_MEMBER(Dir);
}

G_RTTI_DESCRIBE(GAUnit)
{
    rtti.Base<GSpaceDirEntity>();
    G_RTTI_MEMBER(Player);
    G_RTTI_MEMBER(XP);
    G_RTTI_MEMBER(HP);
    G_RTTI_MEMBER(Ammo);
    G_RTTI_MEMBER(Cargo);
    G_RTTI_MEMBER(Behavior);
    G_RTTI_MEMBER(ActiveUnitState);
    G_RTTI_MEMBER(OwnedGear);
    G_RTTI_MEMBER(Hidden);
    G_RTTI_MEMBER(IsRelaxing);
    G_RTTI_MEMBER(UnloadAtCriticalDamage);
    G_RTTI_MEMBER(ScriptID);
    G_RTTI_MEMBER(CoverWUnitIdx);
    G_RTTI_MEMBER(AIGroup);
    G_RTTI_MEMBER(StoredUnits);
}

G_RTTI_DESCRIBE(GADoodad)
{
    rtti.Base<GSpaceDirEntity>();
    G_RTTI_MEMBER(TiltX);
    G_RTTI_MEMBER(TiltZ);
}

G_RTTI_DESCRIBE(GAEffect)
{
    rtti.Base<GSpaceDirEntity>();
    G_RTTI_MEMBER(TiltX);
    G_RTTI_MEMBER(TiltZ);
}

G_RTTI_DESCRIBE(GAAmbient)
{
    rtti.Base<GSpaceEntity>();
    G_RTTI_MEMBER(Volume);
    G_RTTI_MEMBER(MinRange);
    G_RTTI_MEMBER(MaxRange);
}

G_RTTI_DESCRIBE(GALake)
{
    rtti.Base<GSpaceEntity>();
    G_RTTI_MEMBER(WaterMaterialName);
}

G_RTTI_DESCRIBE(GARoadNode)
{
    rtti.Base<GSpaceEntity>();
}

G_RTTI_DESCRIBE(GARiverNode)
{
    rtti.Base<GPositionEntity>();
    // The declared defaults repeat the constructor's -1 for no link. Change the two together.
    G_RTTI_MEMBER(WorldIdx).Default(-1);
    G_RTTI_MEMBER(WRiverIdx).Default(-1);
    G_RTTI_MEMBER(ConnRiverIdx).Default(-1);
    G_RTTI_MEMBER(ConnRiverConnIdx).Default(-1);
}

G_RTTI_DESCRIBE(GANavPoint)
{
    rtti.Base<GPositionEntity>();
}

G_RTTI_DESCRIBE(GARiverConnection)
{
    rtti.Base<GAEntity>();
    G_RTTI_MEMBER(WRiverIdx);
    G_RTTI_MEMBER(WRiverNodeIdx);
    G_RTTI_MEMBER(ConnNodeIdx);
}

G_RTTI_DESCRIBE(GARiver)
{
    rtti.Base<GEntity>();
    G_RTTI_MEMBER(WorldIdx);
    G_RTTI_MEMBER(WRiverNodeIndices);
    G_RTTI_MEMBER(AConnections);
    G_RTTI_MEMBER(WaterMaterialName);
    G_RTTI_MEMBER(Altitude);
    G_RTTI_MEMBER(FlowSpeed);
    G_RTTI_MEMBER(Waterfall);
    G_RTTI_MEMBER(TexOffset);
}

G_RTTI_DESCRIBE(GADecal)
{
    rtti.Base<GEntity>();
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Z);
    G_RTTI_MEMBER(Dir);
    G_RTTI_MEMBER(YRel);
}

G_RTTI_DESCRIBE(GARoad)
{
    rtti.Base<GEntity>();
}

G_RTTI_DESCRIBE(GARoadJunction)
{
    rtti.Base<GEntity>();
}

G_RTTI_DESCRIBE(GAAIGroup)
{
    rtti.Base<GEntity>();
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Tactic);
    G_RTTI_MEMBER(Bravery);
    G_RTTI_MEMBER(MaxDefenseRange);
    G_RTTI_MEMBER(HelpTypes);
    G_RTTI_MEMBER(MaxHelpRange);
    G_RTTI_MEMBER(MaxHelpCount);
    G_RTTI_MEMBER(FallbackLocation);
    G_RTTI_MEMBER(EnableAdvancedVehicleUsage);
    G_RTTI_MEMBER(EnableAdvancedBuildingUsage);
    G_RTTI_MEMBER(ShareVision);
    G_RTTI_MEMBER(Empty);
}

G_RTTI_DESCRIBE(GAObjectiveTarget)
{
    G_RTTI_MEMBER(Indx);
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Visible);
}

G_RTTI_DESCRIBE(GAObjective)
{
    rtti.Base<GAEntity>();
    G_RTTI_MEMBER(ShortName);
    G_RTTI_MEMBER(Description);
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Status);
    G_RTTI_MEMBER(Reward);
    G_RTTI_MEMBER(Targets);
}

G_RTTI_DESCRIBE(GAWeather)
{
    rtti.Base<GAEntity>();
    // GAWeather derives from GAEntity directly, whose record is empty, so it has to list its own
    // Name.
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(AmbientHue);
    G_RTTI_MEMBER(AmbientSat);
    G_RTTI_MEMBER(AmbientVal);
    G_RTTI_MEMBER(SunHue);
    G_RTTI_MEMBER(SunSat);
    G_RTTI_MEMBER(SunVal);
    G_RTTI_MEMBER(SunDir);
    G_RTTI_MEMBER(SunElev);
    G_RTTI_MEMBER(FogHue);
    G_RTTI_MEMBER(FogSat);
    G_RTTI_MEMBER(FogVal);
    G_RTTI_MEMBER(FogStart);
    G_RTTI_MEMBER(FogEnd);
    G_RTTI_MEMBER(FogStartVal);
    G_RTTI_MEMBER(FogEndVal);
    G_RTTI_MEMBER(FogSkyBox);
    G_RTTI_MEMBER(WindDir);
    G_RTTI_MEMBER(WindSpeed);
    G_RTTI_MEMBER(WindRandom);
    G_RTTI_MEMBER(Rain);
    G_RTTI_MEMBER(Thunder);
    G_RTTI_MEMBER(Snow);
    G_RTTI_MEMBER(Clouds);
    G_RTTI_MEMBER(Sandstorm);
    G_RTTI_MEMBER(SandstormSize);
    G_RTTI_MEMBER(DetectionMod);
}
