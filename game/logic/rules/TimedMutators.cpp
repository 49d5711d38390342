// The rules on a clock: sponsorship payments, supply containers to the
// players in turn, armageddon and sudden death from a set minute, and the
// countdown that ends the game for the side that earned the most.

#include <cstdio>
#include <cstring>

#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/MutatorSupport.h"
#include "game/logic/frame/Mutators.h"
#include "game/navigation/UnitOccupancy.h"
#include "game/network/GameSetup.h"
#include "game/network/FrameExchange.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// Logic frames in a minute, so one second is 20 frames, the divisor the countdown's clock uses
// below. A rule set to 10 minutes gets 12000 frames.
constexpr int64 kFramesPerMinute = 1200;
constexpr int32 kCruiseMissile = 15;
constexpr uint16 kGroundMask = 0x443;
constexpr uint16 kAirMask = 0x421;

int32 TypeOf(const GUnit& unit) { return int32(unit.GetPrototype()->UnitType); }

// Flags and landing zones die and leave the world (armageddon and sudden
// death without permanent flags).
void DestroyCaptureSite(GWorld& world, GUnit& unit)
{
    // Callers pass in whatever is not a mobile vehicle, infantry included, so the building type
    // decides. The Dying test keeps a site from being destroyed again, because the rules walk all
    // units on each frame after their start.
    const int32 type = Rules::BuildingTypeOf(unit);
    if (!unit.Dying && (type == BUILDINGTYPE_FLAG || type == BUILDINGTYPE_LANDING))
        Rules::Destroy(world, unit);
}

// Unload everything, then die.
void UnloadAndDie(GUnit& unit)
{
    Rules::Order(unit, TARGET_TASK_UNLOAD_ALL, false);
    Rules::Order(unit, TARGET_TASK_DIE, true);
}

// Shared by the three rules with a fixed minute. Their Load methods must read the same layout: a
// 64-bit frame, then the flag widened to 32 bits.
void SaveTimed(GStream& stream, int64 frame, uint8 flag)
{
    Rules::WriteI64(stream, frame);
    stream.WriteU32(flag);
}
} // namespace

// --- Sponsorship ---------------------------------------------------------------

GSponsorship::GSponsorship(GGameLogic& logic, GWorld& world, int32 minutes, int32 amount)
    : GMutator(logic, world), Interval(int64(minutes) * kFramesPerMinute), Amount(amount)
{
}

int32 GSponsorship::GetType() const { return MUTATOR_CASH_FLOW; }

// The comparison is strict: with an interval of 1200 and a last payment at frame 1000, frame 2200
// still pays nothing and frame 2201 pays.
void GSponsorship::Refresh()
{
    const int64 frame = Logic.GetFrame();
    if (frame - LastPayment <= Interval)
        return;
    // All eight players are paid, with no test of whether a slot is taken.
    for (int32 p = 0; p < 8; ++p)
        World.GetPlayer(p).AddMoney(Amount, uint32(p));
    // The next interval counts from the frame of this payment, so a late call pays once and does
    // not catch up on missed ones.
    LastPayment = frame;
}

// Interval and Amount are not saved; they come from the constructor, so a loaded game must be set
// up with the same settings first.
void GSponsorship::Save(GStream& stream) const { Rules::WriteI64(stream, LastPayment); }

void GSponsorship::Load(GStream& stream) { LastPayment = Rules::ReadI64(stream); }

// The settings are folded in along with the changing state, so machines that were set up
// differently also get different input to the hash.
uint64 GSponsorship::Hash(uint64 hash) const
{
    return Rules::Fold(Rules::Fold(Rules::Fold(hash, LastPayment), Interval), Amount);
}

// --- Supply containers ---------------------------------------------------------------

GContainerDrop::GContainerDrop(GGameLogic& logic, GWorld& world, int32 minutes)
    : GMutator(logic, world), Interval(int64(minutes) * kFramesPerMinute)
{
}

int32 GContainerDrop::GetType() const { return MUTATOR_SUPPLY; }

// A point must pass two tests: the container's circle against the ground mask, then the
// helicopter's circle against the air mask. x and z are overwritten by each draw, even when the
// result is false, so they mean something only after true.
bool GContainerDrop::FindDropPoint(float boxSize, float heliSize, float& x, float& z)
{
    // The same bounded number of draws on every machine; a drop that finds
    // no free point within it is skipped.
    for (int32 draw = 0; draw < kMaxDropPointDraws; ++draw)
    {
        // Two separate statements fix which draw becomes x and which z; inside one expression C++
        // may leave that order open, and machines could disagree. A draw of 16384 on a map 1000
        // wide gives x = 500.
        const float r1 = float(World.Random(32768));
        const float r2 = float(World.Random(32768));
        x = r1 * float(World.GetWidth()) / 32768.0f;
        z = r2 * float(World.GetHeight()) / 32768.0f;
        GArray<int32> near;
        const GCircle ground(GVector2(x, z), boxSize * 0.5f);
        // Units are gathered from a radius 10 larger than the tested circle: a box of size 4 is
        // tested with radius 2 and gathered with 12.
        World.GetUnitsInArea(x, z, boxSize * 0.5f + 10.0f, false, nullptr, near, true);
        if (IsCircleOccupied(World, ground, kGroundMask, near, false))
            continue;
        // The list is reused for the air query, so the results of the ground query have to go
        // first.
        near.Clear();
        const GCircle air(GVector2(x, z), heliSize * 0.5f);
        World.GetUnitsInArea(x, z, heliSize * 0.5f + 10.0f, true, nullptr, near, true);
        if (IsCircleOccupied(World, air, kAirMask, near, false))
            continue;
        return true;
    }
    return false;
}

// Moves Recipient to the next slot held by a computer or a player in the game. Twelve steps over
// eight slots pass the current one as well, so a sole participant gets the turn again. When no
// slot qualifies, or there is no frame exchange, the turn ends four slots on: from 2 to 6.
void GContainerDrop::NextRecipient()
{
    const GIFrameExchange* exchange = Logic.GetFrameExchange();
    int32 next = Recipient;
    for (int32 step = 0; step < 12; ++step)
    {
        next = (next + 1) % 8;
        const uint8 flags = exchange != nullptr ? exchange->GetSlotFlags(next) : 0;
        if ((flags & (GIFrameExchange::kSlotComputer | GIFrameExchange::kSlotInGame)) != 0)
        {
            Recipient = next;
            return;
        }
    }
    Recipient = next;
}

void GContainerDrop::Refresh()
{
    const int64 frame = Logic.GetFrame();
    if (frame - LastDrop <= Interval)
        return;
    const GGameVariables& variables = GetGameVariables();
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const GBaseString<char> heliName = Logic.GetRaceUnitName(Recipient, GGameLogic::kRaceTransportHeli);
    const GPUnit* box = prototypes != nullptr && !variables.EquipmentBox.IsEmpty()
                            ? prototypes->FindPrototype(variables.EquipmentBox.CStr(), false, true)
                            : nullptr;
    const GPUnit* heli = prototypes != nullptr && !heliName.IsEmpty()
                             ? prototypes->FindPrototype(heliName.CStr(), false, true)
                             : nullptr;
    // FindDropPoint stands last in the condition below, so random numbers are drawn only once the
    // container, the helicopter and the equipment are known to exist.
    float x = 0.0f;
    float z = 0.0f;
    // Without a container, a helicopter, equipment or a free point the drop
    // is skipped and the turn passes on.
    if (box != nullptr && heli != nullptr && !variables.DropEquipments.IsEmpty() &&
        FindDropPoint(box->UnitSize, heli->UnitSize, x, z))
    {
        // The order is a plane position: its Y takes the world's z.
        GAcceptedOrder order;
        order.X = x;
        order.Y = z;
        order.Player = Recipient;
        order.AIGroup = -1;
        GOrderElement line;
        line.UnitName = variables.EquipmentBox;
        line.Count = 1;
        line.Filled = 1;
        order.VehicleLines.Add(line);
        // The gear list belongs to the single vehicle line added above, both being the first entry
        // of their arrays. The reference is into GearLists, so nothing more may be added there
        // while it is in use.
        GArray<GBaseString<char>>& gear = order.GearLists[order.GearLists.AddEmpty()];
        // The cast is valid only after IsContainer. Any other prototype gets capacity 0 and is
        // delivered without gear.
        const int32 capacity = box->IsContainer() ? static_cast<const GPContainerUnit*>(box)->StorageCapacity : 0;
        // The count is capped before it is narrowed to 16 bits; 70000 entries would otherwise wrap
        // to 4464, and 65536 to 0. Entries beyond the cap are never drawn.
        const uint16 choices = uint16(variables.DropEquipments.GetCount() > 65535 ? 65535
                                                                                    : variables.DropEquipments.GetCount());
        // One draw for each storage place, so the same equipment can come up several times. The
        // list is not empty here, as the condition above checked.
        for (int32 i = 0; i < capacity; ++i)
            gear.Add(variables.DropEquipments[int32(World.Random(choices))]);
        // This must come before NextRecipient, which changes the index used here.
        Logic.OrderQueues[Recipient].Add(order);
    }
    NextRecipient();
    Rules::Message(Logic, "KEY_Msg_Container", 1);
    // Set after a skipped drop too, so the next attempt waits a full interval and is not repeated
    // on the following frame.
    LastDrop = frame;
}

void GContainerDrop::Save(GStream& stream) const
{
    Rules::WriteI64(stream, LastDrop);
    stream.WriteU32(uint32(Recipient));
}

void GContainerDrop::Load(GStream& stream)
{
    LastDrop = Rules::ReadI64(stream);
    const int32 recipient = int32(stream.ReadU32());
    // Recipient indexes the order queues and players, so only 0 to 7 may pass. A stored value
    // above the signed range turns negative in the cast and is refused as well.
    if (recipient < 0 || recipient >= 8)
        throw GError("Saved game: invalid container recipient");
    Recipient = recipient;
}

uint64 GContainerDrop::Hash(uint64 hash) const
{
    return Rules::Fold(Rules::Fold(Rules::Fold(hash, LastDrop), Interval), Recipient);
}

// --- Armageddon ---------------------------------------------------------------

GArmageddon::GArmageddon(GGameLogic& logic, GWorld& world, int32 minutes, uint8 permFlags)
    : GMutator(logic, world), StartFrame(int64(minutes) * kFramesPerMinute), PermFlags(permFlags)
{
}

int32 GArmageddon::GetType() const { return MUTATOR_ARMAGEDDON; }

// Acts on every frame after StartFrame, not just once, so vehicles that arrive later are caught
// too. With 10 minutes the first active frame is 12001. First limits the support switches, the
// reveal and the message to a single time.
void GArmageddon::Refresh()
{
    if (Logic.GetFrame() <= StartFrame)
        return;
    if (First)
    {
        for (int32 kind : {8, 1, 3, 2})
            Logic.GetRuleServices().EnableSupport(kind, false);
        Logic.RevealAll = 1;
    }
    // The walk goes by heap index: -1 asks for the first used slot and a negative result ends it.
    // No unit pointer is carried over to the next step, which matters because units may be
    // destroyed on the way.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr)
            continue;
        if (unit->GetPrototype()->IsMobileVehicle())
        {
            // Both attack airplane types, cruise missiles and transport helicopters are spared, as
            // are units already dying, which need no new orders.
            const int32 type = TypeOf(*unit);
            if (unit->Dying || type == UNITTYPE_ASSAULT_AIRPLANE || type == UNITTYPE_ANTITANK_AIRPLANE ||
                type == kCruiseMissile || type == UNITTYPE_TRANSPORT_HELICOPTER)
                continue;
            UnloadAndDie(*unit);
        }
        else if (!PermFlags)
            DestroyCaptureSite(World, *unit);
    }
    if (First)
    {
        Rules::Message(Logic, "KEY_Msg_Armageddon", 1);
        // Cleared only at the end, since the block before the walk and this one both depend on it.
        First = 0;
    }
}

void GArmageddon::Save(GStream& stream) const { SaveTimed(stream, StartFrame, First); }

void GArmageddon::Load(GStream& stream)
{
    // Read only to move the stream past it; StartFrame stays as the constructor computed it from
    // the minutes.
    Rules::ReadI64(stream);
    First = stream.ReadU32() != 0 ? 1 : 0;
}

uint64 GArmageddon::Hash(uint64 hash) const
{
    // The shift binds tighter than the or, so First keeps the low byte and PermFlags sits above
    // it: 1 and 1 give 257.
    return Rules::Fold(Rules::Fold(hash, StartFrame), First | PermFlags << 8);
}

// --- Sudden death ---------------------------------------------------------------

GSuddenDeath::GSuddenDeath(GGameLogic& logic, GWorld& world, int32 minutes, int32 healthPercent, uint8 permFlags)
    : GMutator(logic, world), StartFrame(int64(minutes) * kFramesPerMinute), PermFlags(permFlags),
      HealthCap(float(healthPercent) * 0.01f)
{
}

int32 GSuddenDeath::GetType() const { return MUTATOR_SUDDEN_DEATH; }

// Runs on every frame after StartFrame, so a unit healed above the cap is cut back on the next
// pass. HealthCap is a fraction: 25 percent becomes 0.25.
void GSuddenDeath::Refresh()
{
    if (Logic.GetFrame() <= StartFrame)
        return;
    if (First)
    {
        // The same kinds as in armageddon, plus kind 0.
        for (int32 kind : {8, 1, 3, 2, 0})
            Logic.GetRuleServices().EnableSupport(kind, false);
        Logic.RevealAll = 1;
    }
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        GUnit* unit = World.GetUnit(i);
        if (unit == nullptr)
            continue;
        const GPUnit* kind = unit->GetPrototype();
        if (kind->IsMobileVehicle() || kind->IsInfantry())
        {
            // Unlike in armageddon, transport helicopters are not spared here; they fall through
            // to the health cap, as infantry other than medics does.
            const int32 type = TypeOf(*unit);
            if (unit->Dying || type == UNITTYPE_ASSAULT_AIRPLANE || type == UNITTYPE_ANTITANK_AIRPLANE ||
                type == kCruiseMissile)
                continue;
            if (type == UNITTYPE_TCS)
                UnloadAndDie(*unit);
            else if (type == UNITTYPE_MEDIC)
                Rules::Order(*unit, TARGET_TASK_DIE, false);
            else if (unit->HP > HealthCap)
                unit->HP = HealthCap;
        }
        else if (!PermFlags)
            DestroyCaptureSite(World, *unit);
    }
    if (First)
    {
        Rules::Message(Logic, "KEY_Msg_SuddenDeath", 1);
        First = 0;
    }
}

void GSuddenDeath::Save(GStream& stream) const { SaveTimed(stream, StartFrame, First); }

void GSuddenDeath::Load(GStream& stream)
{
    Rules::ReadI64(stream);
    First = stream.ReadU32() != 0 ? 1 : 0;
}

uint64 GSuddenDeath::Hash(uint64 hash) const
{
    uint32 cap = 0;
    // The float's bits are hashed as they are. A conversion to an integer would drop the fraction
    // and turn 0.25 and 0.5 both into 0.
    std::memcpy(&cap, &HealthCap, 4);
    return Rules::Fold(Rules::Fold(Rules::Fold(hash, StartFrame), First | PermFlags << 8), cap);
}

// --- Countdown ---------------------------------------------------------------

GCountdown::GCountdown(GGameLogic& logic, GWorld& world, int32 minutes)
    : GMutator(logic, world), EndFrame(int64(minutes) * kFramesPerMinute)
{
}

int32 GCountdown::GetType() const { return MUTATOR_COUNTDOWN; }

// Builds one entry per side, best first. Take player 0 (team 1, earned 100), player 1 (team 2,
// 250) and player 2 (team 1, 200): sharing gives 300, 250 and 300, player 2's entry is dropped,
// and player 0 leads with 300 to 250. The additions need a new entry's Score to start at zero.
void GCountdown::Rank(GArray<PlayerCTDRank>& ranking) const
{
    ranking.Clear();
    for (int32 p = 0; p < 8; ++p)
        if (World.GetPlayer(p).SlotState == 1)
        {
            PlayerCTDRank entry;
            entry.Player = p;
            entry.Team = World.GetPlayer(p).Team;
            ranking.Add(entry);
        }
    for (int32 i = 0; i < ranking.GetCount(); ++i)
    {
        const int32 earned = World.GetPlayer(ranking[i].Player).TotalEarned;
        ranking[i].Score += earned;
        // Each player's earnings also go to every teammate's entry. Team 0 means no team: the
        // comparison by player then matches no other entry, so nothing is shared.
        for (int32 j = 0; j < ranking.GetCount(); ++j)
            if (j != i && (ranking[i].Team != 0 ? ranking[j].Team == ranking[i].Team : ranking[j].Player == ranking[i].Player))
                ranking[j].Score += earned;
    }
    // The lowest-numbered player stays as the team's entry. The inner loop runs backwards so that
    // a removal does not make it skip an entry.
    for (int32 i = 0; i < ranking.GetCount(); ++i)
        if (ranking[i].Team != 0)
            for (int32 j = ranking.GetCount() - 1; j > i; --j)
                if (ranking[j].Team == ranking[i].Team)
                    ranking.Remove(j);
    // Highest first; equal scores keep player order on every machine.
    for (int32 i = 1; i < ranking.GetCount(); ++i)
        for (int32 j = i; j > 0 && ranking[j].Score > ranking[j - 1].Score; --j)
        {
            const PlayerCTDRank moved = ranking[j];
            ranking[j] = ranking[j - 1];
            ranking[j - 1] = moved;
        }
}

// The clock and the banner are refreshed on each call, even after the game is decided; only the
// part behind the EndFrame test ends the game. With nobody to rank, nothing is shown or decided.
void GCountdown::Refresh()
{
    GArray<PlayerCTDRank> ranking;
    Rank(ranking);
    if (ranking.IsEmpty())
        return;
    const int64 frame = Logic.GetFrame();
    GIRuleServices& services = Logic.GetRuleServices();
    // Frames become whole seconds, rounded towards zero. During overtime the number is negative:
    // 40 frames past the end give -2.
    services.SetRuleInfoText(services.FormatNumberOrTimeText(int32((EndFrame - frame) / 20), true));

    // Index of the entry for the banner's second line; 0 means there is none. It starts at the
    // runner-up, and the loop below moves it to the local player's side when that side is not
    // leading.
    int32 o = ranking.GetCount() >= 2 ? 1 : 0;
    const int32 local = World.GetLocalPlayer();
    // The local player may lie outside the player range, so the index is checked before use. Such
    // a viewer counts as team 0, matches no entry below and sees the runner-up.
    const int32 localTeam = local >= 0 && local < GGameLogic::kPlayerCount ? World.GetPlayer(local).Team : 0;
    for (int32 i = 0; i < ranking.GetCount(); ++i)
    {
        if (localTeam != 0 && ranking[0].Team != localTeam && ranking[i].Team == localTeam)
        {
            o = i;
            break;
        }
        if (localTeam == 0 && ranking[0].Player != local && ranking[i].Player == local)
        {
            o = i;
            break;
        }
    }
    auto line = [this](int32 place, const PlayerCTDRank& entry) {
        // Sixteen characters hold any 32-bit number: at most eleven with the sign, plus the
        // terminator.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", place);
        char score[16];
        std::snprintf(score, sizeof score, "%d", entry.Score);
        GBaseString<GWChar> text = GLocalizer::Get().Lookup("KEY_GUI_MoneyEarned");
        text = GLocalizer::Fill(text, GBaseString<GWChar>(GBaseString<char>(digits)),
                                Logic.GetPlayerDisplayName(entry.Player));
        return GLocalizer::Fill(text, GBaseString<GWChar>(GBaseString<char>(score)));
    };
    // With o at 0 the second colour is simply the leader's, a valid index beside an empty line.
    services.SetBannerLines(line(1, ranking[0]), o != 0 ? line(2, ranking[o]) : GBaseString<GWChar>(),
                            World.GetPlayer(ranking[0].Player).Colour, World.GetPlayer(ranking[o].Player).Colour);

    if (frame <= EndFrame || !Active)
        return;
    const int32 leader = ranking[0].Player;
    // A tie with another side puts the decision off. The test repeats on each frame, so the game
    // goes on until one side is ahead: 300 to 300 continues, 301 to 300 ends it.
    for (int32 i = 1; i < ranking.GetCount(); ++i)
        if (!Rules::IsOnSide(World, ranking[i].Player, leader) && ranking[i].Score == ranking[0].Score)
            return;
    for (int32 p = 0; p < 8; ++p)
    {
        if (!Rules::IsInPlay(World, p))
            continue;
        if (Rules::IsOnSide(World, p, leader))
            Logic.AnnounceWin(p, END_MOST_POINTS, "KEY_Msg_Victory");
        else
            Logic.AnnounceLoss(p, END_FEWER_POINTS);
    }
    // The result is announced once. The flag is saved, so a game loaded after the decision does
    // not announce it again.
    Active = 0;
}

void GCountdown::Save(GStream& stream) const { SaveTimed(stream, EndFrame, Active); }

void GCountdown::Load(GStream& stream)
{
    // The saved end frame is skipped; EndFrame comes from the constructor.
    Rules::ReadI64(stream);
    Active = stream.ReadU32() != 0 ? 1 : 0;
}

uint64 GCountdown::Hash(uint64 hash) const { return Rules::Fold(Rules::Fold(hash, EndFrame), Active); }
