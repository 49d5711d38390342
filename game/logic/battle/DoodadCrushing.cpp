// Doodads knocked down by units and explosions: the crushing test, the
// demolition, the fall and bush animations and their saved form. Which
// doodads are demolished and how far each has fallen is lock-step state;
// the direction of a fall and the effects only change what is drawn.

#include <cmath>

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/math/Elementary.h"
#include "core/math/Quaternion.h"
#include "engine/scene/IScene.h"
#include "engine/scene/Model.h"
#include "game/entities/MapEntities.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/ChunkReader.h"
#include "game/world/base/MapStream.h"
#include "game/world/base/World.h"

namespace
{
using GMath::kPi;
// Fall angles are kept in degrees; headings and fall directions are in radians, so only the former
// are multiplied by this.
constexpr float kDegrees = kPi / 180.0f;
// Degrees per call of RefreshDoodadAnimations. A falling doodad whose speed is within this bound,
// in either direction, is put straight at its final angle.
constexpr float kRestSpeed = 1.1f;
constexpr float kBounceSpeed = 0.1f;
// Turns a landing into a rebound at half speed: 6 degrees per call downwards becomes 3 upwards.
constexpr float kBounceFactor = -0.5f;
// Degrees of tilt at or below which a bush stops springing and gives up its record.
constexpr float kBushRest = 0.1f;
// Mode bits a reset keeps.
constexpr uint32 kKeptModeBits = 0x3;
// Lies outside kKeptModeBits, so ResetModeFlags clears it; the load sets it again on trees that
// stand up.
constexpr uint32 kTreeModeBit = 0x40;

// The array reference takes exactly four characters and the terminator, so a literal tag of
// another length does not compile.
uint32 Tag(const char (&text)[5]) { return GStream::MakeTag(text); }

// (-pi, pi]: the remainder by 2 pi, then one step.
float ReduceAngle(float a)
{
    // fmod keeps the sign of its argument and leaves a value strictly between -2 pi and 2 pi,
    // which is why a single step is enough. For example 1.5 pi becomes -0.5 pi, and -1.5 pi
    // becomes 0.5 pi.
    a = std::fmod(a, 2.0f * kPi);
    if (a > kPi)
        a -= 2.0f * kPi;
    else if (a <= -kPi)
        a += 2.0f * kPi;
    return a;
}

float AngularDistance(float a, float b)
{
    float d = std::fabs(a - b);
    return d > kPi ? 2.0f * kPi - d : d;
}

void ResetModeFlags(GIModel& model) { model.SetFlags(model.GetFlags() & kKeptModeBits); }

// Upright at heading dir, tilted by angle (degrees) towards direction.
void Orient(GWDoodad& doodad, float angle, float direction)
{
    // A doodad may have no model; its record still advances, and just the drawing is skipped.
    if (doodad.Model == nullptr)
        return;
    // The tilt is split over two axes through its slope. Direction 0 points along +z and puts the
    // whole angle into tiltX; direction pi/2 points along +x and puts it, negated, into tiltZ.
    const float slope = GMath::Tan(angle * kDegrees);
    const float tiltX = GMath::Atan(GMath::Cos(direction) * slope);
    const float tiltZ = -GMath::Atan(GMath::Sin(direction) * slope);
    GQuaternion rotation;
    rotation.FromEuler(tiltX, doodad.Dir, tiltZ);
    doodad.Model->SetRotation(rotation);
}

// Drawing only, so giving up early changes no shared state. A prototype of 0 stands for no effect,
// and there may be no scene to play it in.
void PlayEffect(GWorld& world, uint32 prototype, float x, float y, float z)
{
    GIScene* scene = GetWorldScene();
    if (prototype == 0 || scene == nullptr || !world.IsTileOpen(x, z))
        return;
    scene->StartEffectAndForget(prototype, GVector3(x, y, z), GVector3(0.0f, 1.0f, 0.0f), 0.0f);
}

// Compares squares to save the root. The test is strict: radii 1 and 2 at distance 3 give 9 < 9,
// so circles that just touch do not overlap.
bool CirclesOverlap(float ax, float az, float ar, float bx, float bz, float br)
{
    const float dx = ax - bx;
    const float dz = az - bz;
    return dx * dx + dz * dz < (ar + br) * (ar + br);
}

// The point in the rectangle centred on (cx, cz), turned to heading dir
// (length along (sin, cos) of dir).
bool InTurnedRect(float px, float pz, float cx, float cz, float dir, float length, float width)
{
    // The offset is projected on the rectangle's own axes, (sin, cos) along the length and (cos,
    // -sin) across it. At heading 0 the length runs along z and the width along x. Points on the
    // edge count as inside.
    const float s = GMath::Sin(dir);
    const float c = GMath::Cos(dir);
    const float dx = px - cx;
    const float dz = pz - cz;
    const float along = dx * s + dz * c;
    const float across = dx * c - dz * s;
    return std::fabs(along) <= 0.5f * length && std::fabs(across) <= 0.5f * width;
}

// The turned rectangle meets the circle.
bool TurnedRectTouchesCircle(float cx, float cz, float dir, float length, float width, float px, float pz, float r)
{
    const float s = GMath::Sin(dir);
    const float c = GMath::Cos(dir);
    const float dx = px - cx;
    const float dz = pz - cz;
    // How far the circle's centre lies beyond each pair of edges; a negative value means between
    // them and is cut to 0 below. With length 4 and the centre 3 ahead, the excess is 1, so a
    // circle of radius 1.5 touches. A centre inside the rectangle gives 0 and touches for any
    // positive radius.
    const float along = std::fabs(dx * s + dz * c) - 0.5f * length;
    const float across = std::fabs(dx * c - dz * s) - 0.5f * width;
    const float ox = along > 0.0f ? along : 0.0f;
    const float oz = across > 0.0f ? across : 0.0f;
    return ox * ox + oz * oz < r * r;
}

// The "DODD" records of the heap; each names a used doodad once.
void ReadDoodadRecords(GStream& stream, GHeap<GGameLogic::GDDoodad>& records, GHeap<GWDoodad>& doodads)
{
    GMapStream::ReadHeap(stream, records, [&doodads](GStream& in, GGameLogic::GDDoodad& record) {
        // Two integers and four floats make the 24 bytes needed. A longer record is accepted, and
        // SkipChunk passes over the rest.
        if (in.BeginReadChunk() != Tag("DODD") || in.GetChunkBytesLeft() < 24)
            throw GError("Expected doodad chunk");
        record.Doodad = in.ReadU32();
        record.Kind = in.ReadU32();
        record.Angle = in.ReadFloat();
        record.Speed = in.ReadFloat();
        record.Acceleration = in.ReadFloat();
        record.Direction = in.ReadFloat();
        // Not part of the saved form, so it starts afresh; Lean is not saved either and is drawn
        // anew by the load for springing bushes.
        record.EffectStarted = 0;
        in.SkipChunk();
        in.EndReadChunk();
        // The caller must have set every DemolitionValue to 0 first. A value other than 0 here
        // then means that an earlier record named the same doodad.
        if (!doodads.IsValidIndex(int32(record.Doodad)) || doodads[int32(record.Doodad)].DemolitionValue != 0)
            throw GError("Saved game: a demolished doodad that is not on the map");
        for (float value : {record.Angle, record.Speed, record.Acceleration, record.Direction})
            if (!std::isfinite(value))
                throw GError("Saved game: a demolished doodad with a value that is not finite");
        // Marked at once so that a second record of the same doodad fails.
        doodads[int32(record.Doodad)].DemolitionValue = 1;
    });
}
} // namespace

// Fells one standing doodad away from (x, z), the place of the unit or blast; the height is
// ignored. This is the last gate for both callers: an invalid index, a doodad already demolished,
// or an obstacle type other than light or heavy changes nothing. RefreshDoodadAnimations then
// plays out the record made here.
void GGameLogic::KnockDownDoodad(int32 index, float x, float, float z)
{
    GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
    if (!doodads.IsValidIndex(index))
        return;
    GWDoodad& d = doodads[index];
    const GDoodadObstacleType obstacle = d.Properties.Obstacle;
    if (d.DemolitionValue != 0 || (obstacle != OBSTACLE_LIGHT && obstacle != OBSTACLE_HEAVY))
        return;
    d.DemolitionValue = 1;
    // A fallen doodad no longer blocks the way. The load takes the same two steps for each doodad
    // it restores as demolished.
    d.RemoveBlocks();
    d.BlockFlags = 0;
    // Its wires fall: each becomes a chain sagging from its other end.
    const GArray<int32> wirePoints = d.WirePoints;
    // Walks a copy, so the loop does not depend on what the wire calls do to the doodad's own
    // list.
    for (int32 point : wirePoints)
    {
        GWireOps::ShowWire(World, point, false);
        GWireOps::CreateSaggingWires(World, point);
    }

    // Pos is a point on the map plane: its y is the world's z.
    const float ground = World.GetGroundHeight(d.Pos.x, d.Pos.y);
    // A doodad that still holds a valid slot reuses it rather than getting a second record.
    int32 slot = DoodadAnimations.IsValidIndex(d.DemolitionIdx) ? d.DemolitionIdx : DoodadAnimations.Add();
    GDDoodad& record = DoodadAnimations[slot];
    record = GDDoodad{};
    record.Doodad = uint32(index);
    // This kind has no fall: the model is hidden at once. The record is kept all the same, because
    // the save writes the records and would otherwise not list the doodad as demolished.
    if (d.Properties.Demolish == DEMOLISH_DISAPPEAR)
    {
        PlayEffect(World, d.DemolishEffects[0], d.Pos.x, ground + d.DemolishEffectShift, d.Pos.y);
        if (d.Model != nullptr)
            d.Model->SetVisible(false);
        record.EffectStarted = 1;
        d.DemolitionIdx = slot;
        return;
    }
    if (d.Model != nullptr)
    {
        // Atan2 of (x, z) offsets gives a heading with 0 along +z, the convention Orient expects.
        // Pushed from (10, 10), a doodad at (12, 10) gets pi/2 and falls along +x.
        const GVector3 at = d.Model->GetPosition();
        ResetModeFlags(*d.Model);
        record.Direction = GMath::Atan2(at.x - x, at.z - z);
    }
    else
        record.Direction = GMath::Atan2(d.Pos.x - x, d.Pos.y - z);
    if (d.Properties.Demolish == DEMOLISH_FENCE_1)
    {
        // This fence falls square to its heading, to whichever side is nearer the push. At heading
        // 0, a push towards 0.25 pi fells it to 0.5 pi, and one towards -0.25 pi, which is 0.75 pi
        // away from that side, to -0.5 pi.
        const float side = ReduceAngle(d.Dir + 0.5f * kPi);
        record.Direction = AngularDistance(side, record.Direction) < 0.5f * kPi ? d.Dir + 0.5f * kPi
                                                                                : d.Dir - 0.5f * kPi;
    }
    else if (d.Properties.Demolish == DEMOLISH_FENCE_2)
    {
        // This fence falls along its heading, forwards or backwards. At heading 0, a push towards
        // 0.75 pi is more than a quarter turn off, so the fence falls towards pi.
        const float along = ReduceAngle(d.Dir);
        record.Direction = AngularDistance(along, record.Direction) < 0.5f * kPi ? d.Dir : d.Dir + kPi;
    }
    if (d.Properties.Animation == ANIMATION_BUSH)
    {
        // A bush goes the other way round from a fall: it starts at its full tilt and shrinks
        // back, so it needs no speed or acceleration.
        record.Angle = d.DemolitionParams2[0];
        // Presentation only: the process's generator, kept beside the
        // saved direction rather than in it.
        record.Lean = RandomFloat(1.0f) * 0.5f * kPi - 0.25f * kPi;
        record.Kind = kDoodadSpringing;
    }
    else
    {
        // A fall starts upright. The final angle, DemolitionParams[0], is not copied into the
        // record; the refresh reads it from the doodad.
        record.Angle = 0.0f;
        record.Speed = d.DemolitionParams[1];
        record.Acceleration = d.DemolitionParams[2];
        record.Kind = kDoodadFalling;
    }
    if (d.DemolishEffects[0] != 0)
    {
        // Also holds back the landing effect: the refresh plays DemolishEffects[1] only while this
        // flag is 0.
        record.EffectStarted = 1;
        PlayEffect(World, d.DemolishEffects[0], d.Pos.x, ground + d.DemolishEffectShift, d.Pos.y);
    }
    // Doodad and record now name each other; the link is dropped when the record is removed or the
    // heap is cleared.
    d.DemolitionIdx = slot;
}

// Knocks down what a ground unit is standing on. Doodads of the unit's cell are first filtered by
// what the unit's type can crush, then by a circle test, and for vehicles by the turned hull as
// well. A unit that is neither infantry nor vehicle crushes nothing.
void GGameLogic::DemolishDoodad(int32 unitIndex)
{
    const GUnit* unit = World.GetUnit(unitIndex);
    if (unit == nullptr)
        return;
    const GPUnit* prototype = unit->GetPrototype();
    if (prototype->IsAircraft())
        return;
    const float x = unit->Pos.x;
    const float z = unit->Pos.z;
    // Written as a negation so that a position that is not a number is refused too, before it is
    // cast to a cell index.
    if (!(x > 0.0f && x < float(World.GetWidth()) && z > 0.0f && z < float(World.GetHeight())))
    {
        GLogger::Warning("GGameLogic::DemolishDoodad(): \"%s\": Invalid unit position.",
                         unit->ScriptID.CStr() != nullptr ? unit->ScriptID.CStr() : "");
        return;
    }
    // Whole cells of 16 only. On a map 40 wide there are 2 columns, so a unit at x = 35 falls in
    // cell 2 and is turned away below, as is any unit while the cell table does not match the
    // map's size.
    const int32 columns = World.GetWidth() / 16;
    const int32 rows = World.GetHeight() / 16;
    const int32 cx = int32(x / 16.0f);
    const int32 cz = int32(z / 16.0f);
    if (cx >= columns || cz >= rows || DoodadCellHeads.GetCount() != columns * rows)
        return;
    const float unitRadius = prototype->UnitSize * 0.5f;
    GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
    // Knocking down never changes the chains: the walk is safe.
    for (int32 e = DoodadCellHeads[cz * columns + cx]; e >= 0; e = DoodadChains[e].Next)
    {
        const int32 index = DoodadChains[e].Doodad;
        GWDoodad& d = doodads[index];
        const GDoodadObstacleType obstacle = d.Properties.Obstacle;
        if (d.DemolitionValue != 0 || d.DemolitionIdx >= 0 || obstacle == OBSTACLE_ALL)
            continue;
        bool crushable;
        // The comparisons rely on the obstacle types being numbered in rising order, so whatever a
        // medium unit crushes a heavy one does too. Other units crush nothing but bushes.
        switch (prototype->DemolishType)
        {
        case DEMOLISH_MEDIUM:
            crushable = obstacle <= OBSTACLE_LIGHT;
            break;
        case DEMOLISH_HEAVY:
            crushable = obstacle <= OBSTACLE_HEAVY;
            break;
        default:
            crushable = d.Properties.Animation == ANIMATION_BUSH;
            break;
        }
        if (!crushable)
            continue;
        // A positive value is the doodad's own crushing radius. Otherwise the model's bounds are
        // used, and a doodad with neither is not crushed by units.
        const float r = d.DemolitionState;
        bool crushed = false;
        if (r > 0.0f)
        {
            // For infantry the circles decide. A vehicle's hull must also contain the doodad's
            // centre once grown by r on every side: length 6 with r = 0.5 is tested as 7.
            if (CirclesOverlap(x, z, unitRadius, d.Pos.x, d.Pos.y, r))
                crushed = prototype->IsInfantry() ||
                          (prototype->IsVehicle() && InTurnedRect(d.Pos.x, d.Pos.y, x, z, unit->Dir,
                                                                  prototype->UnitLength + 2.0f * r,
                                                                  prototype->UnitWidth + 2.0f * r));
        }
        else if (d.Model != nullptr)
        {
            GBox3 box;
            d.Model->GetBounds(box);
            const float bx = 0.5f * (box.x0 + box.x1);
            const float bz = 0.5f * (box.z0 + box.z1);
            const float hx = 0.5f * (box.x1 - box.x0);
            const float hz = 0.5f * (box.z1 - box.z0);
            // Half the diagonal, so the circle encloses the box's ground plan: a box of 6 by 8
            // gives radius 5.
            const float br = std::sqrt(hx * hx + hz * hz);
            if (CirclesOverlap(x, z, unitRadius, bx, bz, br))
                crushed = prototype->IsInfantry() ||
                          (prototype->IsVehicle() && TurnedRectTouchesCircle(x, z, unit->Dir, prototype->UnitLength,
                                                                             prototype->UnitWidth, bx, bz, br));
        }
        if (crushed)
            KnockDownDoodad(index, x, unit->Pos.y, z);
    }
}

// Clears the mode bits, the tree bit among them, on trees that are down and have a model. Standing
// trees are left as they are, and calling it again changes nothing more.
void GGameLogic::RefreshDoodadModes()
{
    GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
    {
        GWDoodad& d = doodads[i];
        if (d.Properties.Animation == ANIMATION_TREE && d.Model != nullptr && d.DemolitionValue != 0)
            ResetModeFlags(*d.Model);
    }
}

// Moves each record on by one step. No elapsed time enters, so speeds are per call and peers must
// call this equally often for their angles to agree.
void GGameLogic::RefreshDoodadAnimations()
{
    GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
    for (int32 i = DoodadAnimations.FindNextUsed(-1); i >= 0; i = DoodadAnimations.FindNextUsed(i))
    {
        GDDoodad& record = DoodadAnimations[i];
        if (!doodads.IsValidIndex(int32(record.Doodad)))
            continue;
        GWDoodad& d = doodads[int32(record.Doodad)];
        if (record.Kind == kDoodadFalling)
        {
            const float maxAngle = d.DemolitionParams[0];
            // The fall is over. The record stays in the heap so that the save still lists the
            // doodad.
            if (!(record.Angle < maxAngle))
                continue;
            // This also ends a bounce. If a rebound starts at -3 and each call adds 1, the speed
            // goes to -2 and then -1, which is within the bound, and the next call lays the doodad
            // at its final angle.
            if (std::fabs(record.Speed) <= kRestSpeed)
                record.Angle = maxAngle;
            else
            {
                // The top reaches the ground within two frames.
                if (d.DemolishEffects[1] != 0 && record.EffectStarted == 0 &&
                    record.Angle + 2.0f * record.Speed > maxAngle)
                {
                    record.EffectStarted = 1;
                    // Here the shift is a distance along the ground, out to where the top lands;
                    // in KnockDownDoodad the same value is a height.
                    const float tx = d.Pos.x + GMath::Sin(record.Direction) * d.DemolishEffectShift;
                    const float tz = d.Pos.y + GMath::Cos(record.Direction) * d.DemolishEffectShift;
                    PlayEffect(World, d.DemolishEffects[1], tx, World.GetGroundHeight(tx, tz), tz);
                }
                // The pull grows with the lean: an acceleration of 2 adds 1 at 30 degrees and
                // nothing at 0, so the starting speed alone sets an upright doodad moving. Speed
                // is updated before angle; swapping the two would change the shared result.
                record.Speed += GMath::Sin(record.Angle * kDegrees) * record.Acceleration;
                record.Angle += record.Speed;
                if (record.Angle >= maxAngle && record.Speed > kBounceSpeed)
                {
                    // Held just short of the final angle, because a record that reaches it is
                    // skipped by the test at the top and would never bounce.
                    record.Angle = maxAngle - 0.001f;
                    record.Speed *= kBounceFactor;
                }
            }
            Orient(d, record.Angle, record.Direction);
        }
        else if (record.Kind == kDoodadSpringing)
        {
            if (record.Angle > kBushRest)
            {
                // Shrinks by a constant factor, which must be below 1 for the bush to come to
                // rest. From 20 degrees at 0.5 the tilt goes 10, 5, 2.5 and so on, and after eight
                // calls it is about 0.08.
                record.Angle *= d.DemolitionParams2[1];
                Orient(d, record.Angle, record.Direction + record.Lean);
            }
            else
            {
                // Upright again: the bush keeps its last small tilt and
                // stays demolished.
                d.DemolitionIdx = -1;
                // The doodad's link was cleared first, since a later Add may give this slot to
                // another doodad.
                DoodadAnimations.Remove(i);
            }
        }
    }
}

// Field order and sizes must match ReadDoodadRecords, which takes six values of four bytes each.
// Lean and EffectStarted are left out.
void GGameLogic::SaveDemolishedDoodads(GStream& stream) const
{
    GMapStream::WriteHeap(stream, DoodadAnimations, [](GStream& out, const GDDoodad& record) {
        out.BeginWriteChunk(Tag("DODD"));
        out.WriteU32(record.Doodad);
        out.WriteU32(record.Kind);
        for (float value : {record.Angle, record.Speed, record.Acceleration, record.Direction})
            out.WriteFloat(value);
        out.EndWriteChunk();
    });
}

// Works in three passes: stand up whatever is down, read and check the records, then lay the named
// doodads down again. The order matters, as the reader takes a doodad marked as demolished for a
// duplicate.
void GGameLogic::LoadDemolishedDoodads(GStream& stream)
{
    GHeap<GWDoodad>& doodads = World.GetMapEntities().Doodads;
    // Every doodad demolished so far stands again.
    for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
    {
        GWDoodad& d = doodads[i];
        if (d.DemolitionValue == 0 && d.DemolitionIdx < 0)
            continue;
        if (d.Model != nullptr)
        {
            if (d.Properties.Demolish == DEMOLISH_DISAPPEAR)
                d.Model->SetVisible(true);
            Orient(d, 0.0f, 0.0f);
            if (d.Properties.Animation == ANIMATION_TREE)
            {
                // A standing tree gets this bit alone, unlike other models, which keep their low
                // mode bits. The sway phase is drawn at random and affects the picture only.
                d.Model->SetFlags(kTreeModeBit);
                d.Model->SetSwayPhase(RandomFloat(100.0f));
            }
            else
                ResetModeFlags(*d.Model);
        }
        // Undoes the zeroed flags and removed blocks of KnockDownDoodad: the flags are set up
        // first, then the blocks go back.
        d.InitBlockFlags();
        d.DemolitionIdx = -1;
        d.AddBlocks();
        d.DemolitionValue = 0;
    }
    DoodadAnimations.Clear();
    World.SetUpdateFlags(0xFE0);

    try
    {
        ReadDoodadRecords(stream, DoodadAnimations, doodads);
    }
    catch (...)
    {
        // Nothing of a damaged chunk stays: every doodad stands.
        for (int32 i = doodads.FindNextUsed(-1); i >= 0; i = doodads.FindNextUsed(i))
            doodads[i].DemolitionValue = 0;
        // Models and blocks were already restored by the first pass, so the marks and the records
        // are all that is left to undo before the error goes on to the caller.
        DoodadAnimations.Clear();
        throw;
    }

    for (int32 i = DoodadAnimations.FindNextUsed(-1); i >= 0; i = DoodadAnimations.FindNextUsed(i))
    {
        GDDoodad& record = DoodadAnimations[i];
        // The index needs no check here; the reader has refused records that name no used doodad.
        GWDoodad& d = doodads[int32(record.Doodad)];
        // A bush still springing back leans a way of this machine's own.
        if (record.Kind == kDoodadSpringing)
            record.Lean = RandomFloat(1.0f) * 0.5f * kPi - 0.25f * kPi;
        if (d.Model != nullptr)
        {
            if (d.Properties.Demolish == DEMOLISH_DISAPPEAR)
                d.Model->SetVisible(false);
            ResetModeFlags(*d.Model);
            // Poses the doodad at its saved angle, so an unfinished fall or spring goes on from
            // there at the next refresh.
            Orient(d, record.Angle, record.Direction + record.Lean);
        }
        // The link is rebuilt from the slot the record was read into, as the saved record does not
        // hold it.
        d.DemolitionIdx = i;
        d.RemoveBlocks();
        d.BlockFlags = 0;
        d.DemolitionValue = 1;
    }
}
