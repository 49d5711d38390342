// The rules on the map's flags and ground: capture the flag, clairvoyance,
// heroes ordering only near a flag of their side, and the danger zone that
// closes the open ground ring by ring.

#include "core/io/Stream.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/MutatorSupport.h"
#include "game/logic/frame/Mutators.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
constexpr int32 kCruiseMissile = 15;
// At the 20 frames per second used for the interval below, the warning comes 10 seconds ahead.
constexpr int32 kDangerWarningFrames = 200;

// The owner of every listed flag when one player holds them all, else -1;
// blocked decides which flag ends the search undecided.
template <typename Blocks> int32 SoleOwner(const GWorld& world, const GArray<int32>& flags, Blocks blocked)
{
    // Listed flags that no longer exist are passed over. The result is -1 when no owner was found,
    // and -2 when a blocked flag or a second owner ended the search.
    int32 owner = -1;
    for (int32 index : flags)
    {
        const GUnit* flag = Rules::LiveUnit(world, index);
        if (flag == nullptr || !Rules::IsFlag(*flag))
            continue;
        if (blocked(*flag))
            return -2;
        if (owner == -1)
            owner = flag->Player;
        else if (flag->Player != owner)
            return -2;
    }
    return owner;
}

void SaveActive(GStream& stream, const GArray<int32>& flags, uint8 active)
{
    Rules::WriteIndices(stream, flags);
    stream.WriteU32(active);
}

// Any nonzero word counts as active, so the member only ever becomes 0 or 1 here. The reads must
// keep the order of SaveActive.
void LoadActive(GStream& stream, GArray<int32>& flags, uint8& active)
{
    Rules::ReadIndices(stream, flags);
    active = stream.ReadU32() != 0 ? 1 : 0;
}
} // namespace

// --- Capture the flag ---------------------------------------------------------------

int32 GCTF::GetType() const { return MUTATOR_CTF; }

void GCTF::Start() { Rules::ListFlags(World, Flags); }

// Decides the game once one player holds all the listed flags that are left. A single abandoned
// flag gives -2, which the range check below turns away together with -1.
void GCTF::Refresh()
{
    if (!Active)
        return;
    const int32 owner = SoleOwner(World, Flags, [](const GUnit& flag) { return flag.Abandoned; });
    // No listed flag alive (or one held by no player): no side holds the
    // flags, nothing is decided this second.
    if (owner < 0 || owner >= GGameLogic::kPlayerCount)
        return;
    for (int32 p = 0; p < 8; ++p)
    {
        if (!Rules::IsInPlay(World, p))
            continue;
        // The holder's whole side wins, and every other player still in play loses.
        if (Rules::IsOnSide(World, p, owner))
            Logic.AnnounceWin(p, END_ALL_FLAGS_HELD, "KEY_Msg_Victory");
        else
            Logic.AnnounceLoss(p, END_FLAGS_LOST);
    }
    Logic.RevealAll = 1;
    // Clearing Active makes the decision final: later calls return at once and the messages are
    // not repeated.
    Active = 0;
}

void GCTF::Save(GStream& stream) const { SaveActive(stream, Flags, Active); }

void GCTF::Load(GStream& stream) { LoadActive(stream, Flags, Active); }

uint64 GCTF::Hash(uint64 hash) const { return Rules::FoldIndices(Rules::Fold(hash, Active), Flags); }

// --- Clairvoyance ---------------------------------------------------------------

int32 GClairvoyance::GetType() const { return MUTATOR_CLAIRVOYANCE; }

void GClairvoyance::Start() { Rules::ListFlags(World, Flags); }

void GClairvoyance::Refresh()
{
    if (!Active)
        return;
    // Unlike in the capture rule, an abandoned flag that is already dying does not block the
    // result, though its owner is still compared.
    const int32 owner = SoleOwner(World, Flags, [](const GUnit& flag) { return !flag.Dying && flag.Abandoned; });
    // Only -2 holds the reveal back; -1 goes on.
    if (owner == -2)
        return;
    Rules::Message(Logic, "KEY_Msg_Clairvoyance", 2);
    Logic.RevealAll = 1;
    Active = 0;
}

void GClairvoyance::Save(GStream& stream) const { SaveActive(stream, Flags, Active); }

void GClairvoyance::Load(GStream& stream) { LoadActive(stream, Flags, Active); }

uint64 GClairvoyance::Hash(uint64 hash) const { return Rules::FoldIndices(Rules::Fold(hash, Active), Flags); }

// --- Heroes near flags ---------------------------------------------------------------

int32 GVietnam::GetType() const { return MUTATOR_VIETNAM; }

// Heroes start without permission to give orders, and Refresh grants it by distance. Hero kinds
// that are buildings are left as they are here.
void GVietnam::Start()
{
    Rules::ListFlags(World, Flags);
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if (GUnit* unit = World.GetUnit(i); unit != nullptr && unit->GetPrototype()->IsHero() &&
                                            !unit->GetPrototype()->IsBuilding())
            unit->OrderingAllowed = 0;
}

// Works out each living hero's permission afresh on each call, so it is lost as soon as he leaves
// the range or the flag changes sides.
void GVietnam::Refresh()
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* hero = World.GetUnit(i);
        if (hero == nullptr || hero->Dying || !hero->GetPrototype()->IsHero())
            continue;
        // A hero aboard another unit is measured from that unit's position.
        GPoint3 at = hero->Pos;
        if (const GUnit* carrier = Rules::LiveUnit(World, hero->OwnerUnitIdx))
            at = carrier->Pos;
        // Only infantry heroes have an order range. Others get 0, and since the comparison below
        // is strict they are never allowed.
        const float range = hero->GetPrototype()->IsInfantry()
                                ? static_cast<const GPInfantryUnit*>(hero->GetPrototype())->OrderRange
                                : 0.0f;
        uint8 allowed = 0;
        for (int32 index : Flags)
        {
            const GUnit* flag = Rules::LiveUnit(World, index);
            if (flag == nullptr || !Rules::IsFlag(*flag) || flag->Dying || flag->Abandoned ||
                !World.AreAllies(flag->Player, hero->Player))
                continue;
            const float dx = flag->Pos.x - at.x;
            const float dy = flag->Pos.y - at.y;
            const float dz = flag->Pos.z - at.z;
            // Squares are compared, which saves the root. With a range of 30, a flag 18 and 24
            // away on two axes gives 324 + 576 = 900, which is not below 900: the exact range is
            // already outside.
            if (dx * dx + dy * dy + dz * dz < range * range)
            {
                allowed = 1;
                break;
            }
        }
        hero->OrderingAllowed = allowed;
    }
}

void GVietnam::Save(GStream& stream) const { Rules::WriteIndices(stream, Flags); }

void GVietnam::Load(GStream& stream) { Rules::ReadIndices(stream, Flags); }

// Each hero folds one value, with the unit index above the low eight bits: unit 3 with permission
// 1 gives 3 * 256 + 1 = 769.
uint64 GVietnam::Hash(uint64 hash) const
{
    hash = Rules::FoldIndices(hash, Flags);
    // The heroes' permissions live on the units; the rule owns them.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if (const GUnit* unit = World.GetUnit(i); unit != nullptr && unit->GetPrototype()->IsHero())
            hash = Rules::Fold(hash, int64(i) << 8 | unit->OrderingAllowed);
    return hash;
}

// --- Danger zone ---------------------------------------------------------------

GBlackHole::GBlackHole(GGameLogic& logic, GWorld& world, int32 seconds)
    : GMutator(logic, world), Interval(int64(seconds) * 20)
{
}

int32 GBlackHole::GetType() const { return MUTATOR_DANGER_ZONE; }

// Sets up the grid and the sector that closed tiles will be assigned to, then finds the first
// ring. It has to run before Load, which checks saved tiles against Width and Height.
void GBlackHole::Start()
{
    // A tile covers 16 world units, and fractions are cut off: a width of 2040 gives 127.5 and so
    // 127 tiles.
    Width = int32(float(World.GetWidth()) * 0.0625f);
    Height = int32(float(World.GetHeight()) * 0.0625f);
    // The grid never reaches past the tiles the world has.
    Width = Width < World.Tiles.GetWidth() ? Width : World.Tiles.GetWidth();
    Height = Height < World.Tiles.GetHeight() ? Height : World.Tiles.GetHeight();
    DangerSector = World.Sectors.Add();
    GSector& sector = World.Sectors[DangerSector];
    sector.Name = GBaseString<char>();
    sector.Reset();
    // The flag is set after Reset, so it holds whatever Reset leaves in Flags.
    sector.Flags |= kSectorDisabled;
    RebuildFrontier();
}

// Adds to Frontier each open tile that touches a border or disabled tile on any of its eight
// sides. The scan order is fixed and matters, because Hash and Save take the points in list order.
void GBlackHole::RebuildFrontier()
{
    const GTile* tiles = World.Tiles.GetData();
    const int32 stride = World.Tiles.GetWidth();
    // Marks the tiles already in Frontier so that none is added twice. Its rows are Width long,
    // while the tile array's rows are stride long; the two indices must not be mixed.
    GArray<uint8> listed;
    listed.Resize(Width * Height);
    for (int32 i = 0; i < listed.GetCount(); ++i)
        listed[i] = 0;
    for (const GSectorPoint& point : Frontier)
        listed[point.y * Width + point.x] = 1;
    auto isOpen = [&](int32 x, int32 y) { return IsTileOpen(tiles[y * stride + x]); };
    static const int32 steps[8][2] = {{-1, 0}, {-1, -1}, {-1, 1}, {1, 0}, {1, -1}, {1, 1}, {0, -1}, {0, 1}};
    for (int32 x = 0; x < Width; ++x)
        for (int32 y = 0; y < Height; ++y)
        {
            if ((tiles[y * stride + x].Flags & (kTileBorder | kTileDisabledSector)) == 0)
                continue;
            for (const auto& step : steps)
            {
                const int32 nx = x + step[0];
                const int32 ny = y + step[1];
                if (nx < 0 || ny < 0 || nx >= Width || ny >= Height || !isOpen(nx, ny) || listed[ny * Width + nx])
                    continue;
                listed[ny * Width + nx] = 1;
                GSectorPoint point;
                point.x = nx;
                point.y = ny;
                Frontier.Add(point);
            }
        }
    // Spreading ends when every open tile is already in the frontier, so the last ring is never
    // closed. Of an open square of 5 by 5 tiles, the 16 outer ones close first, then 8, and the
    // middle one stays open.
    bool openLeft = false;
    for (int32 y = 0; y < Height && !openLeft; ++y)
        for (int32 x = 0; x < Width && !openLeft; ++x)
            openLeft = isOpen(x, y) && !listed[y * Width + x];
    if (!openLeft)
        CanSpread = 0;
}

// Units and buildings on closed ground are removed here, each after a chain of exemptions.
// Buildings are destroyed directly, while other units are ordered to die.
void GBlackHole::KillOutsideOpenGround()
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Dying)
            continue;
        const GPUnit* kind = unit->GetPrototype();
        if (!(kind->IsInfantry() || kind->IsVehicle() || kind->IsBuilding()) || World.IsTileOpen(unit->Pos.x, unit->Pos.z))
            continue;
        const int32 type = int32(kind->UnitType);
        if (type == UNITTYPE_ASSAULT_AIRPLANE || type == UNITTYPE_ANTITANK_AIRPLANE || type == kCruiseMissile ||
            type == UNITTYPE_TRANSPORT_AIRPLANE || type == UNITTYPE_TRANSPORT_HELICOPTER)
            continue;
        // An assault helicopter is spared only while it takes off or is actually moving under a
        // move order.
        if (type == UNITTYPE_ASSAULT_HELICOPTER && unit->PrimaryTarget != nullptr &&
            (unit->PrimaryTarget->Task == TARGET_TASK_TAKEOFF ||
             (unit->PrimaryTarget->Task == TARGET_TASK_MOVE && unit->IsMoving())))
            continue;
        // A unit carried by a living one is left alone; only the carrier is judged by its
        // position.
        if (Rules::LiveUnit(World, unit->OwnerUnitIdx) != nullptr)
            continue;
        if (kind->IsBuilding())
        {
            // Of the buildings only flags and landing buildings fall; all others stay standing on
            // closed ground.
            const int32 building = Rules::BuildingTypeOf(*unit);
            if (building != BUILDINGTYPE_FLAG && building != BUILDINGTYPE_LANDING)
                continue;
            Rules::Destroy(World, *unit);
        }
        else
            Rules::Order(*unit, TARGET_TASK_DIE, false);
    }
}

// Each ring runs through a warning and then the closing. At 60 seconds Interval is 1200, so the
// warning comes once more than 1000 frames have passed since LastStep, and the ring closes after
// more than 1200.
void GBlackHole::Refresh()
{
    const int64 frame = Logic.GetFrame();
    // This check comes before the test of CanSpread, so closed ground stays deadly after the last
    // ring.
    if (frame % 10 == 0)
        KillOutsideOpenGround();
    if (!CanSpread)
        return;
    if (frame - LastStep > Interval - kDangerWarningFrames && WarningPending)
    {
        if (!Frontier.IsEmpty())
        {
            // The count is capped because Random takes 16 bits. Pick does not choose a tile to
            // close: any valid value lets the whole ring close, and -1 prevents it.
            Pick = int32(World.Random(uint16(Frontier.GetCount() > 65535 ? 65535 : Frontier.GetCount())));
            Rules::Message(Logic, "KEY_Msg_DangerZone", 2);
            for (const GSectorPoint& point : Frontier)
                Logic.AddMinimapParcelBlink(point.x, point.y);
        }
        else
            Pick = -1;
        WarningPending = 0;
    }
    if (frame - LastStep > Interval)
    {
        Logic.ClearMinimapParcelBlinks();
        if (Pick >= 0 && Pick < Frontier.GetCount())
        {
            GTile* tiles = World.Tiles.GetData();
            const int32 stride = World.Tiles.GetWidth();
            for (const GSectorPoint& point : Frontier)
                tiles[point.y * stride + point.x].Value = DangerSector;
            // The flags must be refreshed before RebuildFrontier, which reads them to find the
            // edge of the newly closed ground. Frontier is emptied in between, since its tiles are
            // no longer open.
            World.RefreshTileSectorFlags();
            World.SetSectorsChanged();
            Frontier.Clear();
            RebuildFrontier();
        }
        // Without this reset the pick would outlive its ring. Counting from the current frame
        // gives the next ring its full interval.
        Pick = -1;
        WarningPending = 1;
        LastStep = frame;
    }
}

void GBlackHole::Save(GStream& stream) const
{
    Rules::WriteI64(stream, LastStep);
    // Two flags share one word, the warning in the low byte and the spreading in the next: both
    // set give 257.
    stream.WriteU32(uint32(WarningPending) | uint32(CanSpread) << 8);
    stream.WriteU32(uint32(DangerSector));
    stream.WriteU32(uint32(Pick));
    stream.WriteU32(uint32(Frontier.GetCount()));
    for (const GSectorPoint& point : Frontier)
    {
        stream.WriteU32(uint32(point.x));
        stream.WriteU32(uint32(point.y));
    }
}

// Apart from LastStep, the members are set only after all values have been read and checked, so a
// bad tile or sector does not leave a half-loaded zone behind.
void GBlackHole::Load(GStream& stream)
{
    LastStep = Rules::ReadI64(stream);
    const uint32 flags = stream.ReadU32();
    const int32 sector = int32(stream.ReadU32());
    const int32 pick = int32(stream.ReadU32());
    const int32 count = stream.ReadArrayCount(8);
    GArray<GSectorPoint> frontier;
    for (int32 i = 0; i < count; ++i)
    {
        GSectorPoint point;
        point.x = int32(stream.ReadU32());
        point.y = int32(stream.ReadU32());
        // Tiles index the world's grid: one outside it is damage.
        if (point.x < 0 || point.y < 0 || point.x >= Width || point.y >= Height)
            throw GError("Saved game: danger zone tile outside the map");
        frontier.Add(point);
    }
    // A pick of -1 means none and is valid. It must lie below the number of tiles, so an empty
    // list allows only -1.
    if (!World.Sectors.IsValidIndex(sector) || pick < -1 || pick >= count)
        throw GError("Saved game: invalid danger zone");
    WarningPending = (flags & 0xFF) != 0 ? 1 : 0;
    CanSpread = (flags >> 8 & 0xFF) != 0 ? 1 : 0;
    // The set-up made a sector of its own; the saved sectors name the one
    // the saved zone used.
    DangerSector = sector;
    Pick = pick;
    Frontier = frontier;
}

uint64 GBlackHole::Hash(uint64 hash) const
{
    hash = Rules::Fold(Rules::Fold(Rules::Fold(hash, Interval), LastStep), WarningPending | CanSpread << 8);
    hash = Rules::Fold(Rules::Fold(Rules::Fold(Rules::Fold(hash, Width), Height), DangerSector), Pick);
    hash = Rules::Fold(hash, Frontier.GetCount());
    // The column goes into the high half and the row into the low half. The cast to unsigned keeps
    // the row from spilling its sign into the column's bits.
    for (const GSectorPoint& point : Frontier)
        hash = Rules::Fold(hash, int64(point.x) << 32 | uint32(point.y));
    return hash;
}
