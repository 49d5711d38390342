// Applies one player's command frame. Frames come from other machines:
// whatever a frame holds, a bad command (unknown code, a frame cut short,
// an unknown target type, a float that is no number) ends that sender's
// frame at the same place on every machine, so the games stay in step, and
// the host removes the sender.

#include <cmath>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/LogicUnits.h"
#include "game/network/FrameExchange.h"
#include "core/dstruct/Localizer.h"
#include "game/logic/frame/Mutators.h"
#include "game/units/roster/CommandRights.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitAnimation.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/World.h"

namespace
{
// A command that cannot be read: its text is logged.
struct GBadCommand
{
    const char* Text;
};

uint8 ReadU8(GStream& stream) { return stream.ReadByte(); }
uint16 ReadU16(GStream& stream)
{
    uint8 bytes[2];
    stream.Read(bytes, 2);
    return uint16(bytes[0] | bytes[1] << 8);
}
float ReadFinite(GStream& stream)
{
    const float value = stream.ReadFloat();
    if (!std::isfinite(value))
        throw GBadCommand{"a value that is no finite number"};
    return value;
}
// The gunner type each unit option switches; -1 for the options that
// switch a behaviour or nothing.
int32 OptionGunnerType(int32 option)
{
    // The weapon options are the weapon commands, but for the tank mine,
    // which is no option; the medic's kit is option 9.
    if (option == 9)
        return GUNNERTYPE_MEDIC;
    return option == 35 ? -1 : WeaponCommandGunnerType(option);
}

void ApplyUnitOption(GUnit& unit, int32 option, bool on)
{
    if (const int32 type = OptionGunnerType(option); type >= 0)
        unit.SetGunnerTypeAutoUse(GGunnerType(type), on);
    else if (option == 10)
        unit.SetAutoSupply(on);
    else if (option == 18)
        unit.SetAutoFirePosition(on);
    else if (option == 23)
        unit.SmokeAutoCast = on;
}
// Prices are u32 on the wire; money is signed.
constexpr uint32 kPriceLimit = 0x80000000u;

// What every purchase and support starts with: the player, the building
// or support type, the price and a point on the map.
struct GPurchase
{
    int32 Player;
    uint32 Value;
    uint32 Price;
    GPoint2 Point;
};
GPurchase ReadPurchase(GStream& stream)
{
    GPurchase purchase;
    purchase.Player = int32(stream.ReadU32());
    purchase.Value = stream.ReadU32();
    purchase.Price = stream.ReadU32();
    purchase.Point.x = ReadFinite(stream);
    purchase.Point.y = ReadFinite(stream);
    return purchase;
}
} // namespace

bool GGameLogic::MayActFor(int32 sender, int32 player) const
{
    return player >= 0 && player < kPlayerCount && player == sender;
}

void GGameLogic::ProcessPacket(int32 sender, GStream& stream)
{
    const char* failure = nullptr;
    try
    {
        stream.Rewind();
        const uint32 checksum = stream.ReadU32();
        const uint32 expected = Checksums[Checksums.GetBottom()];
        if (checksum != expected)
        {
            if (ChecksumMismatches++ == 0)
                FirstMismatchFrame = ProcessedFrames;
            GLogger::Message(0, "Inconsistency in frame %d with player %d.", ProcessedFrames, sender);
            if (Exchange != nullptr && Exchange->IsHost())
                Exchange->KickPlayer(sender);
            return;
        }
        for (uint8 code = ReadU8(stream); code != kCmdEnd; code = ReadU8(stream))
            if (!ProcessCommand(sender, code, stream))
                return;
        return;
    }
    catch (const GBadCommand& bad)
    {
        failure = bad.Text;
    }
    catch (const GError&)
    {
        failure = "a frame cut short";
    }
    GLogger::Message(0, "Frame %d of player %d dropped: %s.", ProcessedFrames, sender, failure);
    if (Exchange != nullptr && Exchange->IsHost() && sender != Exchange->GetLocalSlot())
        Exchange->KickPlayer(sender);
}

bool GGameLogic::ProcessCommand(int32 sender, uint8 code, GStream& stream)
{
    const bool coop = IsCooperative();
    // Players of purchases and supports: the sender's own, or 0 from either
    // machine of a co-operative game, at a price signed money can hold.
    auto mayActAs = [&](int32 player) {
        return MayActFor(sender, player) || (coop && player == 0 && (sender == 0 || sender == 7));
    };
    auto mayBuy = [&](const GPurchase& purchase) { return mayActAs(purchase.Player) && purchase.Price < kPriceLimit; };
    // A unit list names units of any side: the sender acts only on those
    // it may command.
    auto readCommandable = [&](GUnitGroup& group) {
        ReadUnitGroup(group, stream);
        for (int32 i = group.Members.GetCount() - 1; i >= 0; --i)
            if (!MayCommandUnit(*World.GetUnit(group.Members[i]), sender))
                group.Members.Remove(i);
        ComputeUnitGroupCentre(group);
    };
    switch (code)
    {
    case kCmdOrder:
    {
        const uint8 task = ReadU8(stream);
        const uint8 targetByte = ReadU8(stream);
        GTarget* target = new GTarget(GTargetTask(task));
        target->MouseTarget = true;
        try
        {
            switch (targetByte & kTargetTypeMask)
            {
            case kTargetNone:
                if (task == TARGET_TASK_CHANGE_BEHAVIOR)
                    target->Behavior = GBehavior(ReadU8(stream));
                else if (task == TARGET_TASK_CHANGE_UNITSTATE)
                    target->UnitState = GUnitState(ReadU8(stream));
                break;
            case kTargetUnit:
                target->SetUnit(int32(stream.ReadU32()));
                break;
            case kTargetPoint:
            {
                const float x = ReadFinite(stream);
                const float y = ReadFinite(stream);
                target->SetGroundPoint(World, GPoint2(x, y));
                break;
            }
            case kTargetPointDir:
            {
                const float x = ReadFinite(stream);
                const float y = ReadFinite(stream);
                target->SetGroundPointAndDir(World, GPoint2(x, y), ReadFinite(stream));
                break;
            }
            case kTargetDir:
                target->SetDir(ReadFinite(stream));
                break;
            default:
                throw GBadCommand{"an unknown target type"};
            }
            if (targetByte & kTargetGunner)
                target->GunnerType = GGunnerType(ReadU8(stream));
        }
        catch (...)
        {
            target->Release();
            throw;
        }
        if (targetByte & kTargetBackward)
            target->MoveBackward = true;
        // A task number no unit knows is read whole and given to nobody.
        if (task < TARGET_TASK_COUNT)
        {
            GUnitGroup group;
            CollectSelectedUnits(group, sender);
            if (group.Members.GetCount() > 0)
                OrderGroup(group, target, (targetByte & kTargetQueue) != 0);
        }
        target->Release();
        return true;
    }
    case kCmdSelect:
    case kCmdDeselect:
    {
        // Signed: a negative index names no unit. The selection is the
        // units' own lock-step state: the sender's bit, which the orders
        // of the same sender collect. A peer marks only units it may
        // command; it may always drop a mark.
        const int32 index = int16(ReadU16(stream));
        if (GUnit* unit = World.GetUnit(index); unit != nullptr && (code == kCmdDeselect || MayCommandUnit(*unit, sender)))
        {
            const uint32 bit = 1u << (sender & 31);
            unit->SyncedSelection = code == kCmdSelect ? unit->SyncedSelection | bit : unit->SyncedSelection & ~bit;
        }
        return true;
    }
    case kCmdDirectControl:
    {
        // A player steers units of its own side only, of the kinds that can
        // be steered, one at a time, and never takes one another player
        // steers.
        GUnit* unit = World.GetUnit(int16(ReadU16(stream)));
        if (unit == nullptr || !World.AreAllies(unit->Player, sender) || !unit->CanBeDirectlyControlled())
            return true;
        if (unit->DirectController == sender)
            unit->SetDirectController(-1);
        else if (unit->DirectController < 0)
            unit->SetDirectController(sender);
        return true;
    }
    case kCmdDirectInput:
    {
        const int32 index = ReadU16(stream);
        const float forward = ReadFinite(stream);
        const float turn = ReadFinite(stream);
        const float strafe = ReadFinite(stream);
        // Only the player who steers the unit moves it: another peer's
        // inputs for it are read and dropped.
        if (GUnit* unit = World.GetUnit(index); unit != nullptr && unit->DirectController == sender)
        {
            unit->Direct_Control_Forward = forward;
            unit->Direct_Control_Turn = turn;
            unit->Direct_Control_Strafe = strafe;
        }
        return true;
    }
    case kCmdBuyUnit:
    {
        const GPurchase purchase = ReadPurchase(stream);
        GBaseString<char> name;
        name.Load(stream);
        const uint8 filled = ReadU8(stream);
        if (!mayBuy(purchase))
            return true;
        CreateUnitForPlayer(purchase.Player, int32(purchase.Value), int32(purchase.Price), name, filled != 0);
        return true;
    }
    case kCmdReinforcements:
        return ProcessReinforcements(stream, mayBuy);
    case kCmdBuyHero:
    {
        const GPurchase purchase = ReadPurchase(stream);
        if (!mayBuy(purchase))
            return true;
        GPlayer& record = World.GetPlayer(purchase.Player);
        // A hero that exists or is on order ends the sender's frame.
        if (record.HeroUnit != -1)
            return false;
        record.HeroUnit = -2;
        // Short of money the order is dropped and the hero stays on order.
        if (record.Money >= int32(purchase.Price))
            QueueHeroOrder(purchase.Player, int32(purchase.Price), purchase.Point.x, purchase.Point.y);
        return true;
    }
    case kCmdSupport:
    {
        const GPurchase purchase = ReadPurchase(stream);
        if (!mayBuy(purchase))
            return true;
        CreateSupportUnit(purchase.Player, int32(purchase.Value), &purchase.Point, int32(purchase.Price), true,
                          nullptr);
        return true;
    }
    case kCmdEquipment:
    {
        const int32 player = int32(stream.ReadU32());
        GBaseString<char> name;
        name.Load(stream);
        const uint8 flag = ReadU8(stream);
        // Only the sender's own player, with the sender's own selection.
        if (!MayActFor(sender, player))
            return true;
        GArray<int32> units;
        CollectSelectedUnits(player, units);
        AssignEquipment(player, units, name, flag != 0);
        return true;
    }
    case kCmdLearnSkill:
    {
        const int32 index = int32(stream.ReadU32());
        const uint32 skill = stream.ReadU32();
        GUnit* unit = World.GetUnit(index);
        // Only the hero's own player spends his points.
        if (unit == nullptr || !unit->GetPrototype()->IsInfantry() || !mayActAs(unit->Player))
            return true;
        auto* hero = dynamic_cast<GInfantryUnit*>(unit);
        const int32 branch = int32(skill / 3), position = int32(skill % 3);
        if (hero != nullptr && hero->SkillPoints > 0 && hero->CanLearnSkill(branch, position))
            hero->LearnSkill(branch, position);
        return true;
    }
    case kCmdLatency:
    {
        // Written only in a network game; nothing to read otherwise.
        if (Exchange == nullptr)
            return true;
        const uint8 latency = ReadU8(stream);
        if (sender == Exchange->GetHostSlot())
        {
            Exchange->SetLatency(latency);
            // Network frames of two logic frames of 50 ms each.
            const GBaseString<GWChar> ms(std::to_string(int32(latency) * 100).c_str());
            GetRuleServices().AddRuleMessage(
                GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_Msg_SettingNetworkLatency"), ms), 0);
        }
        return true;
    }
    case kCmdFormation:
    {
        // Any formation number is read: one without a layout (the view's
        // "break formation", -1) leaves the offsets as they are.
        const int32 formation = int32(stream.ReadU32());
        const float yaw = ReadFinite(stream);
        GUnitGroup group;
        readCommandable(group);
        OrderGroupMoveToPoint(group, formation, yaw);
        return true;
    }
    case kCmdUnitOption:
    {
        const int32 option = int32(stream.ReadU32());
        const bool on = ReadU8(stream) != 0;
        GUnitGroup group;
        readCommandable(group);
        for (int32 index : group.Members)
            if (GUnit* unit = World.GetUnit(index))
                ApplyUnitOption(*unit, option, on);
        return true;
    }
    case kCmdPhase1Done:
    case kCmdPhase2Done:
    {
        const int32 index = int32(stream.ReadU32());
        GPoint3 point;
        point.x = ReadFinite(stream);
        point.y = ReadFinite(stream);
        point.z = ReadFinite(stream);
        // Only the machine that speaks for the unit moves its wreck, and
        // never off the map; the controller ignores a phase it has left.
        GUnit* unit = World.GetUnit(index);
        const bool fromHost = Exchange != nullptr && sender == Exchange->GetHostSlot();
        if (unit == nullptr || unit->GetAnimation() == nullptr || !World.IsInsideMap(point.x, point.z) ||
            !SendsWreckPhases(*this, World, sender, fromHost, unit->Player))
            return true;
        if (code == kCmdPhase1Done)
            unit->GetAnimation()->MoveToPointAndLand(point);
        else
            unit->GetAnimation()->FinishWreckLanding(point);
        return true;
    }
    case kCmdMinimapSignal:
    {
        const float x = ReadFinite(stream);
        const float y = ReadFinite(stream);
        const int32 player = int32(stream.ReadU32());
        // Each ally's newest signal replaces its last; enemies see none.
        // What a machine shows is no lock-step state.
        if (!mayActAs(player))
            return true;
        if (World.AreAllies(player, World.GetLocalPlayer()))
        {
            // Only the player's last signal: objective targets share the
            // owner numbers and stay.
            for (int32 i = MinimapTargets.GetCount() - 1; i >= 0; --i)
                if (MinimapTargets[i].Signal && MinimapTargets[i].Owner == player)
                {
                    ReleaseMinimapTarget(MinimapTargets[i]);
                    MinimapTargets.Remove(i);
                }
            AddMinimapTarget(GVector2(x, y), player);
        }
        return true;
    }
    case kCmdShareVision:
    {
        const uint8 shared = ReadU8(stream) != 0 ? 1 : 0;
        if (GPlayer* record = World.FindPlayer(sender))
            record->SharedControl = shared;
        return true;
    }
    default:
        throw GBadCommand{"an unknown command"};
    }
}

template <typename MayBuy> bool GGameLogic::ProcessReinforcements(GStream& stream, const MayBuy& mayBuy)
{
    GPurchase head;
    head.Player = int32(stream.ReadU32());
    stream.ReadU32();
    stream.ReadU32();
    head.Point.x = ReadFinite(stream);
    head.Point.y = ReadFinite(stream);
    const uint32 total = stream.ReadU32();
    // Entries follow until their counts make the total; each has a count.
    if (total == 0 || total > uint32(kUnitCap))
        throw GBadCommand{"a reinforcement order of no units or above the cap"};
    GArray<GReinforcement> entries;
    for (uint32 counted = 0; counted < total;)
    {
        GReinforcement& entry = entries[entries.AddEmpty()];
        entry.UnitName.Load(stream);
        entry.Count = stream.ReadU32();
        entry.Flag = ReadU8(stream);
        const uint32 names = stream.ReadU32();
        if (entry.Count == 0 || entry.Count > total - counted || names > uint32(kUnitCap))
            throw GBadCommand{"a reinforcement entry that does not fit its order"};
        for (uint32 i = 0; i < names; ++i)
            entry.Names[entry.Names.AddEmpty()].Load(stream);
        counted += entry.Count;
    }
    head.Price = stream.ReadU32();
    if (!mayBuy(head))
        return true;
    const int32 player = head.Player;
    if (!QueueReinforcementOrder(player, entries, int32(head.Price), head.Point.x, head.Point.y, -1))
        return true;
    if (World.IsLocalPlayer(player))
        LocalPendingUnits = std::max(0, LocalPendingUnits - int32(total));
    return true;
}
