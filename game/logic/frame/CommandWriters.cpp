// The command stream: the frame every player action is written into, its
// checksum of the game state, and the writers of each command.

#include <bit>
#include <cstring>

#include "game/entities/Wires.h"
#include "game/logic/frame/CommandCodes.h"
#include "game/logic/frame/GameLogic.h"
#include "game/network/FrameExchange.h"
#include "game/units/unit/Driver.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/base/AIGroupServices.h"
#include "game/world/base/World.h"

namespace
{
void WriteByte(GStream& stream, uint8 value) { stream.Write(&value, 1); }
void WriteU16(GStream& stream, uint16 value)
{
    const uint8 bytes[2] = {uint8(value), uint8(value >> 8)};
    stream.Write(bytes, 2);
}
uint32 Fold(uint32 h, uint32 value) { return ((h << 1) | (h >> 31)) ^ value; }
} // namespace

void GGameLogic::BeginCommandFrame()
{
    delete CommandStream;
    CommandStream = new GStreamBuffer();
    uint32 checksum = ComputeChecksum();
    // In a network game the frame begun now is number Frame / 2 + 1; every
    // kSharedDigestInterval-th one also covers the whole saved state. Alone
    // the own frame is the only one compared, so the digest is not made.
    if (IsMultiplayer() && (Frame / 2 + 1) % kSharedDigestInterval == 0)
    {
        const uint64 digest = DigestSharedState();
        checksum ^= uint32(digest) ^ uint32(digest >> 32);
    }
    Checksums[Checksums.AddTop()] = checksum;
    CommandStream->WriteU32(checksum);
}

uint32 GGameLogic::ComputeChecksum() const
{
    uint32 h = uint32(Frame);
    // Floats enter as bit patterns: any difference on any machine shows.
    auto bits = [](float value) {
        uint32 pattern;
        std::memcpy(&pattern, &value, 4);
        return pattern;
    };
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit == nullptr)
            continue;
        h = Fold(h, uint32(i));
        h = Fold(h, uint32(unit->Player));
        h = Fold(h, bits(unit->Pos.x));
        h = Fold(h, bits(unit->Pos.y));
        h = Fold(h, bits(unit->Pos.z));
        h = Fold(h, bits(unit->Dir));
        h = Fold(h, bits(unit->HP));
        h = Fold(h, unit->SyncedSelection);
    }
    return Fold(h, uint32(World.GetRandomSeed()));
}

uint64 GGameLogic::HashState() const
{
    // FNV-1a over every value of the game state this object and the player
    // records hold, in a fixed order.
    uint64 h = 0xcbf29ce484222325ull;
    auto add = [&h](uint32 value) {
        for (int i = 0; i < 4; ++i)
        {
            h ^= uint8(value >> (8 * i));
            h *= 0x100000001b3ull;
        }
    };
    add(uint32(Frame));
    // In a network game the applied command frames are the exchange's
    // schedule. Alone they also count the rendered frames spent paused
    // (commands still apply then), which are no state of the game: two
    // games alike but for how long they were paused would part, and a
    // saved game paused before it was saved could not come back.
    if (IsMultiplayer())
        add(uint32(ProcessedFrames));
    add(ComputeChecksum());
    // Where each unit's route ends and its next point: a route planned
    // otherwise shows here long before the unit stands elsewhere.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if (const GDriver* driver = World.UnitHeap[i]->GetActiveDriver())
        {
            const GArray<GGlobalRoutePoint>& route = driver->GlobalRoutePoints;
            const GPoint2 next = route.IsEmpty() ? GPoint2(0.0f, 0.0f) : route[0].Pos;
            for (float value : {driver->GlobalRouteTargetPoint.x, driver->GlobalRouteTargetPoint.y, next.x, next.y})
                add(std::bit_cast<uint32>(value));
            add(uint32(route.GetCount()));
        }
    // Hidden units and movement masks: a sector switched off hides its
    // buildings and a sector step refreshes the terrain-edge bit.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.UnitHeap[i];
        add(uint32(unit->Hidden) | uint32(unit->HiddenModelVisible) << 1 | uint32(unit->MovementMask) << 16);
    }
    for (int32 i = World.Sectors.FindNextUsed(-1); i >= 0; i = World.Sectors.FindNextUsed(i))
        add(uint32(World.Sectors[i].Flags));
    // Experience and what heroes learnt with it: a learn command that took
    // effect on one machine only shows here before it shows in a fight.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.UnitHeap[i];
        if (unit->XP == 0.0f && unit->SkillPoints == 0 && unit->Skills.Branches.IsEmpty())
            continue;
        add(uint32(i));
        add(std::bit_cast<uint32>(unit->XP));
        add(uint32(unit->SkillPoints));
        for (const GSkillTreeBranch& branch : unit->Skills.Branches)
        {
            uint32 learnt = 0;
            for (int32 s = 0; s < branch.Skills.GetCount() && s < 32; ++s)
                learnt |= uint32(branch.Skills[s].Available) << s;
            add(learnt);
        }
    }
    // Buildings: who holds them, their flags, their delivery delay and
    // whether they stand or lie in ruins.
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if (const auto* building = dynamic_cast<const GBuildingUnit*>(World.UnitHeap[i]))
        {
            add(uint32(i));
            add(uint32(building->Abandoned) | uint32(building->Dying) << 1 | uint32(building->Dead) << 2);
            add(std::bit_cast<uint32>(building->FlagHeight));
            add(uint32(building->FlagMovement));
            add(uint32(building->Delay));
        }
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        const GPlayer& player = World.GetPlayer(p);
        for (int32 value : {player.Money, player.TotalEarned, player.TotalSpent, player.TotalGiven, player.HeroUnit,
                            player.Team, player.ControllerType, player.SlotState, player.Race})
            add(uint32(value));
        add(uint32(Present[p]) | uint32(player.SharedControl) << 8);
        // The two terms of the network game's unit cap: nothing else reads
        // them, and saved games (never of a network game) do not hold them.
        if (Exchange != nullptr)
        {
            add(uint32(UnitsOnOrder[p]));
            add(uint32(CountedUnits[p]));
        }
    }
    return HashRules(
        GetAIGroups().HashGroups(HashPurchases(HashSight(HashScript(HashMovementGroups(HashTV(HashSweep(GWireOps::HashWires(World, h)))))))));
}

void GGameLogic::WriteOrderHead(uint8 task, uint8 targetByte)
{
    WriteByte(*CommandStream, kCmdOrder);
    WriteByte(*CommandStream, task);
    WriteByte(*CommandStream, targetByte);
}

void GGameLogic::CmdOrder(uint8 task, bool queue) { WriteOrderHead(task, kTargetNone | (queue ? kTargetQueue : 0)); }

void GGameLogic::CmdOrderByte(uint8 task, uint8 value, bool queue)
{
    CmdOrder(task, queue);
    WriteByte(*CommandStream, value);
}

void GGameLogic::CmdOrderUnit(uint8 task, uint32 unit, bool queue)
{
    WriteOrderHead(task, kTargetUnit | (queue ? kTargetQueue : 0));
    CommandStream->WriteU32(unit);
}

void GGameLogic::CmdOrderUnitByte(uint8 task, uint32 unit, uint8 gunnerType, bool queue)
{
    WriteOrderHead(task, kTargetUnit | kTargetGunner | (queue ? kTargetQueue : 0));
    CommandStream->WriteU32(unit);
    WriteByte(*CommandStream, gunnerType);
}

void GGameLogic::CmdOrderPoint(uint8 task, float x, float y, bool queue)
{
    WriteOrderHead(task, kTargetPoint | (queue ? kTargetQueue : 0));
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
}

void GGameLogic::CmdOrderPointByte(uint8 task, float x, float y, uint8 gunnerType, bool queue)
{
    WriteOrderHead(task, kTargetPoint | kTargetGunner | (queue ? kTargetQueue : 0));
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
    WriteByte(*CommandStream, gunnerType);
}

void GGameLogic::CmdOrderPointDir(uint8 task, float x, float y, float dir, bool queue)
{
    WriteOrderHead(task, kTargetPointDir | (queue ? kTargetQueue : 0));
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
    CommandStream->WriteFloat(dir);
}

void GGameLogic::CmdOrderDir(uint8 task, float dir, bool queue)
{
    WriteOrderHead(task, kTargetDir | (queue ? kTargetQueue : 0));
    CommandStream->WriteFloat(dir);
}

void GGameLogic::CmdMoveBackwardToPoint(float x, float y, bool queue)
{
    WriteOrderHead(TARGET_TASK_MOVE, kTargetPoint | kTargetBackward | (queue ? kTargetQueue : 0));
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
}

void GGameLogic::CmdMoveBackwardToPointDir(float x, float y, float dir, bool queue)
{
    WriteOrderHead(TARGET_TASK_MOVE, kTargetPointDir | kTargetBackward | (queue ? kTargetQueue : 0));
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
    CommandStream->WriteFloat(dir);
}

void GGameLogic::WriteIndex16(uint8 code, int32 unit)
{
    WriteByte(*CommandStream, code);
    WriteU16(*CommandStream, uint16(unit));
}

void GGameLogic::CmdSelectUnit(int32 unit) { WriteIndex16(kCmdSelect, unit); }
void GGameLogic::CmdDeselectUnit(int32 unit) { WriteIndex16(kCmdDeselect, unit); }
void GGameLogic::CmdToggleDirectControl(int32 unit) { WriteIndex16(kCmdDirectControl, unit); }

void GGameLogic::WriteSelectedUnits()
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if ((World.UnitHeap[i]->ClientSelection & 1) != 0)
            WriteU16(*CommandStream, uint16(i));
    WriteU16(*CommandStream, 0xFFFF);
}

void GGameLogic::CmdSetFormation(int32 formation)
{
    // Only a whole numbered group takes a formation.
    int32 info[12];
    if (World.GetGroupInfo(info) != 10 || info[0] == 0)
        return;
    WriteByte(*CommandStream, kCmdFormation);
    CommandStream->WriteU32(uint32(formation));
    CommandStream->WriteFloat(World.GetCameraState().Yaw);
    WriteSelectedUnits();
}

void GGameLogic::CmdDirectControlInput(int32 unit, float forward, float turn, float strafe)
{
    WriteIndex16(kCmdDirectInput, unit);
    CommandStream->WriteFloat(forward);
    CommandStream->WriteFloat(turn);
    CommandStream->WriteFloat(strafe);
}

void GGameLogic::CmdBuyHero(int32 building, uint32 price, float x, float y)
{
    const int32 local = World.GetLocalPlayer();
    // Nothing while the player has a hero or one on order.
    if (World.GetPlayer(local).HeroUnit != -1)
        return;
    WriteByte(*CommandStream, kCmdBuyHero);
    CommandStream->WriteU32(uint32(local));
    CommandStream->WriteU32(uint32(building));
    CommandStream->WriteU32(price);
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
}

void GGameLogic::CmdCallSupport(uint32 kind, float x, float y, uint32 price)
{
    WriteByte(*CommandStream, kCmdSupport);
    CommandStream->WriteU32(uint32(World.GetLocalPlayer()));
    CommandStream->WriteU32(kind);
    CommandStream->WriteU32(price);
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
}

void GGameLogic::CmdAssignEquipment(const char* name, uint8 flag)
{
    WriteByte(*CommandStream, kCmdEquipment);
    CommandStream->WriteU32(uint32(World.GetLocalPlayerField()));
    GBaseString<char>(name).Save(*CommandStream);
    WriteByte(*CommandStream, flag);
}

void GGameLogic::CmdLearnSkill(uint32 hero, uint32 skill)
{
    WriteByte(*CommandStream, kCmdLearnSkill);
    CommandStream->WriteU32(hero);
    CommandStream->WriteU32(skill);
}

void GGameLogic::CmdSetNetworkLatency(uint8 latency)
{
    WriteByte(*CommandStream, kCmdLatency);
    WriteByte(*CommandStream, latency);
}

void GGameLogic::CmdAnimationPhase1Done(uint32 unit, const GVector3& point)
{
    WriteByte(*CommandStream, kCmdPhase1Done);
    CommandStream->WriteU32(unit);
    CommandStream->WriteFloat(point.x);
    CommandStream->WriteFloat(point.y);
    CommandStream->WriteFloat(point.z);
}

void GGameLogic::CmdAnimationPhase2Done(uint32 unit, const GVector3& point)
{
    WriteByte(*CommandStream, kCmdPhase2Done);
    CommandStream->WriteU32(unit);
    CommandStream->WriteFloat(point.x);
    CommandStream->WriteFloat(point.y);
    CommandStream->WriteFloat(point.z);
}

void GGameLogic::CmdMinimapSignal(float x, float y)
{
    WriteByte(*CommandStream, kCmdMinimapSignal);
    CommandStream->WriteFloat(x);
    CommandStream->WriteFloat(y);
    CommandStream->WriteU32(uint32(World.GetLocalPlayer()));
}

void GGameLogic::CmdSetShareVision(bool on)
{
    WriteByte(*CommandStream, kCmdShareVision);
    WriteByte(*CommandStream, on ? 1 : 0);
}

bool GGameLogic::CanPlayerOrderUnits(int32 player, int32 n) const
{
    if (player < 0 || player >= kPlayerCount)
        return false;
    if (Exchange == nullptr)
        return true;
    return n <= kUnitCap - UnitsOnOrder[player] - CountedUnits[player];
}

bool GGameLogic::CanLocalPlayerOrderUnits(int32 n) const
{
    if (Exchange == nullptr)
        return true;
    const int32 p = World.GetLocalPlayer();
    return n <= kUnitCap - UnitsOnOrder[p] - CountedUnits[p] - LocalPendingUnits;
}

void GGameLogic::CmdSetUnitOption(int32 option, bool on)
{
    WriteByte(*CommandStream, kCmdUnitOption);
    CommandStream->WriteU32(uint32(option));
    WriteByte(*CommandStream, on ? 1 : 0);
    WriteSelectedUnits();
}
