// The rules' frame: once a second in a multiplayer game that is not
// co-operative, then the computer players; the outcome announcements every
// rule uses; the rules' saved state; and the basic rules of every such
// game (unit count, defeat, victory, flag income).

#include "game/logic/frame/Mutators.h"

#include <cstdio>
#include <cstring>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/Stream.h"
#include "game/logic/rules/ComputerPlayers.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/MutatorSupport.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/Target.h"
#include "game/units/unit/Unit.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"

namespace
{
// A game logic no mission serves (tests of the rules alone) has no message
// log, banner or support panel: a rule's message goes to the log only, and
// the supports stay as they are.
class GRuleServicesWithoutMission : public GIRuleServices
{
public:
    void AddRuleMessage(const GBaseString<GWChar>& text, int32) override
    {
        GLogger::Message(1, "Rule message: '%s'", GBaseString<char>(text).CStr());
    }
    void SetRuleInfoText(const GBaseString<GWChar>&) override {}
    void SetBannerLines(const GBaseString<GWChar>&, const GBaseString<GWChar>&, int32, int32) override {}
    // A rule that asks for a number or time text here gets an empty string back, and nothing is
    // reported.
    GBaseString<GWChar> FormatNumberOrTimeText(int32, bool) override { return GBaseString<GWChar>(); }
    void EnableSupport(int32, bool) override {}
    void AllowSupportUnit(const char*, int32, bool) override {}
};
} // namespace

// --- Shared terms ---------------------------------------------------------------

namespace Rules
{
// Slot state 1 is the playing state. AnnounceWin moves a player to 2 and AnnounceLoss to 3, so a
// decided player fails this test from then on, which is what keeps Defeat and Victory from
// announcing the same outcome again a second later. The index p is not range-checked here.
bool IsInPlay(const GWorld& world, int32 p)
{
    const GPlayer& player = world.GetPlayer(p);
    return player.SlotState == 1 &&
           (player.ControllerType == CONTROLLER_HUMAN || player.ControllerType == CONTROLLER_COMPUTER);
}

// Team 0 means no team, so two players who both have team 0 are not allies: the test then falls
// back to q == p. With p on team 2, each q on team 2 is on the side, p included.
bool IsOnSide(const GWorld& world, int32 q, int32 p)
{
    const int32 team = world.GetPlayer(p).Team;
    return team != 0 ? world.GetPlayer(q).Team == team : q == p;
}

// Takes indices that may be out of date, such as saved flag lists, owner links and hero fields,
// and checks them before the heap is asked. A negative value, including the -2 that QueueHeroOrder
// stores, gives null. A dying unit is still returned, so callers that care test Dying themselves.
GUnit* LiveUnit(const GWorld& world, int32 index)
{
    return index >= 0 && world.UnitHeap.IsValidIndex(index) ? world.GetUnit(index) : nullptr;
}

// The downcast is valid only because IsBuilding is tested first. The -1 for other units must stay
// distinct from the real building types, since IsFlag compares against the result.
int32 BuildingTypeOf(const GUnit& unit)
{
    const GPUnit* kind = unit.GetPrototype();
    return kind->IsBuilding() ? int32(static_cast<const GPBuildingUnit*>(kind)->BuildingType) : -1;
}

bool IsFlag(const GUnit& unit) { return BuildingTypeOf(unit) == BUILDINGTYPE_FLAG; }

// Appends to the given list without clearing it. The heap walk starts from -1 and ends at the
// first negative index.
void ListFlags(const GWorld& world, GArray<int32>& flags)
{
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        if (const GUnit* unit = world.GetUnit(i); unit != nullptr && IsFlag(*unit))
            flags.Add(i);
}

// The unit gets the target first and the reference from new is released afterwards. The other
// order could destroy the target before the unit holds it.
void Order(GUnit& unit, GTargetTask task, bool append)
{
    GTarget* target = new GTarget(task);
    unit.AssignTarget(target, append);
    target->Release();
}

// The index is read before the die order, so the removal does not depend on what that order does
// to the unit. Callers must not use the reference after this returns.
void Destroy(GWorld& world, GUnit& unit)
{
    const int32 index = unit.WorldIdx;
    Order(unit, TARGET_TASK_DIE, false);
    world.RemoveUnit(index);
}

// Sixteen characters hold the longest 32-bit number: "-2147483648" takes 11 and the end mark one
// more.
GBaseString<GWChar> Numbered(const char* key, int32 number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    return GLocalizer::Fill(GLocalizer::Get().Lookup(key), GBaseString<GWChar>(GBaseString<char>(digits)));
}

void Message(GGameLogic& logic, const char* key, int32 colour)
{
    logic.GetRuleServices().AddRuleMessage(GLocalizer::Get().Lookup(key), colour);
}

// Writes the low half first, and ReadI64 relies on that order. The value 0x0000000100000002 goes
// out as 2, then 1. Going through uint64 keeps the shift free of sign bits for negative values.
void WriteI64(GStream& stream, int64 value)
{
    stream.WriteU32(uint32(uint64(value)));
    stream.WriteU32(uint32(uint64(value) >> 32));
}

int64 ReadI64(GStream& stream)
{
    const uint64 low = stream.ReadU32();
    // The high half is widened to 64 bits before it is shifted; a shift by 32 on a 32-bit value
    // would be undefined.
    const uint64 high = stream.ReadU32();
    return int64(low | high << 32);
}

// The count goes first so that ReadIndices knows where the list ends. Negative entries survive the
// trip: -1 is written as 0xFFFFFFFF and cast back on reading.
void WriteIndices(GStream& stream, const GArray<int32>& list)
{
    stream.WriteU32(uint32(list.GetCount()));
    for (int32 value : list)
        stream.WriteU32(uint32(value));
}

void ReadIndices(GStream& stream, GArray<int32>& list)
{
    // The 4 is the stored size of one index in bytes and must follow WriteIndices if the entry
    // format changes.
    const int32 count = stream.ReadArrayCount(4);
    list.Clear();
    for (int32 i = 0; i < count; ++i)
        list.Add(int32(stream.ReadU32()));
}

// Splits the value into bytes by shifting, lowest first, so the hash does not depend on the
// machine's byte order. The value 258 folds as 2, 1 and six zeros; a negative value is extended
// with its sign to the full eight bytes.
uint64 Fold(uint64 hash, int64 value)
{
    const uint64 bits = uint64(value);
    uint8 bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8(bits >> (8 * i));
    return GGameLogic::FoldHash(hash, bytes, 8);
}

// The count is folded before the entries so that neighbouring lists cannot blur into each other:
// {1} then {2, 3} hashes a different sequence from {1, 2} then {3}. The order of the entries
// matters too.
uint64 FoldIndices(uint64 hash, const GArray<int32>& list)
{
    hash = Fold(hash, list.GetCount());
    for (int32 value : list)
        hash = Fold(hash, value);
    return hash;
}
} // namespace Rules

// Maps the codes -1 to -8 to the table by -reason - 1, so -3 reads entry 2,
// "KEY_Msg_FailAllUnits". Zero and above share one objective text, and codes below -8 give null,
// which the caller has to test for. A new code needs both a table entry and a wider lower limit.
const char* EndReasonKey(int32 reason)
{
    static const char* const keys[] = {"KEY_Msg_FailMainHero",  "KEY_Msg_SuccAllObjectives", "KEY_Msg_FailAllUnits",
                                       "KEY_Msg_FailAllFlags",  "KEY_Msg_FailPoints",        "KEY_Msg_SuccAllUnits",
                                       "KEY_Msg_SuccAllFlags",  "KEY_Msg_SuccPoints"};
    if (reason >= 0)
        return "KEY_Msg_ObjectiveFailed";
    if (reason < -8)
        return nullptr;
    return keys[-reason - 1];
}

// --- The logic's side ---------------------------------------------------------------

GIRuleServices& GGameLogic::GetRuleServices()
{
    if (RuleServices != nullptr)
        return *RuleServices;
    // The substitute is made at the first request and then kept, so the reference stays valid
    // between calls and the rules need no null test.
    if (!RuleServicesWithoutMission)
        RuleServicesWithoutMission = std::make_unique<GRuleServicesWithoutMission>();
    return *RuleServicesWithoutMission;
}

// Attaches the services and hands them the support switches that gathered while there were none,
// in the order they were made, so a later switch overrides an earlier one. Passing null detaches
// the services and leaves the gathered list waiting.
void GGameLogic::SetRuleServices(GIRuleServices* services)
{
    RuleServices = services;
    if (services == nullptr)
        return;
    for (const GSupportSwitch& change : SetupSupportSwitches)
    {
        // A change without a name concerns the whole support kind; one with a name concerns a
        // single unit of that kind.
        if (change.Name.empty())
            services->EnableSupport(change.Kind, change.Enabled);
        else
            services->AllowSupportUnit(change.Name.c_str(), change.Kind, change.Enabled);
    }
    // Emptied after the replay, because SwitchSupport calls this function again for each later
    // change and would otherwise repeat the old ones.
    SetupSupportSwitches.clear();
}

// Each change goes through the list, even when services are attached. In that case setting the
// same services again delivers it at once, so there is one path for both early and late changes.
void GGameLogic::SwitchSupport(int32 kind, const char* name, bool enabled)
{
    GSupportSwitch change;
    change.Kind = kind;
    change.Name = name != nullptr ? name : "";
    change.Enabled = enabled;
    SetupSupportSwitches.push_back(change);
    if (RuleServices != nullptr)
        SetRuleServices(RuleServices);
}

void GGameLogic::RefreshRules()
{
    // The rules run in a competitive multiplayer game; computer players
    // there and in a single machine's game of a multiplayer map, whose
    // unplayed sides they take (none in a co-operative game).
    const bool competitive = IsMultiplayer() && !IsCooperative();
    // Frames 0, 20, 40 and so on pass. A co-operative game stops here; a single machine's game
    // goes on, but skips the rules below and runs the computer players alone.
    if ((!competitive && IsMultiplayer()) || Frame % 20 != 0)
        return;
    // The rules run before the computer players, so a side that loses or wins in this pass is
    // already out of slot state 1 when the loop below looks at it.
    if (competitive)
        for (GMutator* mutator : Mutators)
            mutator->Refresh();
    for (GIComputerPlayer* computer : SkirmishAIs)
    {
        const int32 player = computer->GetPlayer();
        if (player >= 0 && player < kPlayerCount && World.GetPlayer(player).SlotState == 1)
            computer->RunStages();
    }
}

// Deletes from the last entry to the first, computer players before rules. Both lists are cleared,
// so a second call finds nothing left to delete.
void GGameLogic::DeleteRules()
{
    for (int32 i = SkirmishAIs.GetCount() - 1; i >= 0; --i)
        delete SkirmishAIs[i];
    SkirmishAIs.Clear();
    for (int32 i = Mutators.GetCount() - 1; i >= 0; --i)
        delete Mutators[i];
    Mutators.Clear();
}

// Only human players keep a mission open: it counts as over once none of the first eight slots is
// a human in state 1, even if computer players are still playing. With no human at all the answer
// is true.
bool GGameLogic::IsMissionOverForAllPlayers() const
{
    for (int32 p = 0; p < 8; ++p)
    {
        const GPlayer& player = World.GetPlayer(p);
        if (player.ControllerType == CONTROLLER_HUMAN && player.SlotState == 1)
            return false;
    }
    return true;
}

// Tells the local player with the caller's own text and records campaign result 0; AnnounceLoss
// records 1. Other winners are named, a computer by its slot number counted from 1, so slot 2 is
// shown as 3. The change to slot state 2 ends the player's part in the checks of IsInPlay.
void GGameLogic::AnnounceWin(int32 p, int32 reason, const char* key)
{
    GPlayer& player = World.GetPlayer(p);
    if (p == World.GetLocalPlayer())
    {
        Rules::Message(*this, key, 4);
        if (GCampaign* campaign = GetCurrentCampaign())
            campaign->SetMissionResult(0);
    }
    else if (player.ControllerType == CONTROLLER_COMPUTER)
        GetRuleServices().AddRuleMessage(Rules::Numbered("KEY_Msg_ComputerWonTheGame", p + 1), 4);
    else
        GetRuleServices().AddRuleMessage(
            GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_Msg_HasWonTheGame"), GetPlayerDisplayName(p)), 4);
    player.SlotState = 2;
    player.ResultCode = reason;
}

// Slot state 3 also removes the player from the enemies that GBasicMutator::Victory looks for.
// Because Defeat runs before Victory, the last opponent's loss and the winner's announcement fall
// in the same pass.
void GGameLogic::AnnounceLoss(int32 p, int32 reason)
{
    GPlayer& player = World.GetPlayer(p);
    player.SlotState = 3;
    player.ResultCode = reason;
    ClearAcceptedOrders(p);
    if (p == World.GetLocalPlayer())
    {
        Rules::Message(*this, "KEY_Msg_LostTheGame", 1);
        if (GCampaign* campaign = GetCurrentCampaign())
            campaign->SetMissionResult(1);
    }
    else if (player.ControllerType == CONTROLLER_COMPUTER)
        GetRuleServices().AddRuleMessage(Rules::Numbered("KEY_Msg_ComputerLostTheGame", p + 1), 4);
    else
        GetRuleServices().AddRuleMessage(
            GLocalizer::Fill(GLocalizer::Get().Lookup("KEY_Msg_HasLostTheGame"), GetPlayerDisplayName(p)), 4);
}

// Nothing but the order of the fields tells LoadRules what it is reading, so a field added or
// moved here has to be added or moved there as well. Each rule's type precedes its data so that
// the load can notice a different rule before that rule reads a byte.
void GGameLogic::SaveRules(GStream& stream) const
{
    stream.WriteU32(uint32(Mutators.GetCount()));
    for (const GMutator* mutator : Mutators)
    {
        stream.WriteU32(uint32(mutator->GetType()));
        mutator->Save(stream);
    }
    stream.WriteU32(RevealAll);
    // The basic rule's count of this second, read by the unit cap.
    for (int32 count : CountedUnits)
        stream.WriteU32(uint32(count));
    // Who still plays, who won or lost, and who left: the player chunk
    // holds none of it, and the rules and the network step read it.
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        stream.WriteU32(uint32(World.GetPlayer(p).SlotState));
        stream.WriteU32(Present[p]);
    }
    // The computer players, which the set-up made from the same settings.
    // A single machine's game names their sides first: a load into the
    // running map finds those sides already the computer's and makes
    // them again from this list.
    if (!IsMultiplayer())
    {
        stream.WriteU32(uint32(SkirmishAIs.GetCount()));
        for (const GIComputerPlayer* computer : SkirmishAIs)
            stream.WriteU32(uint32(computer->GetPlayer()));
    }
    for (const GIComputerPlayer* computer : SkirmishAIs)
        computer->Save(stream);
    // The heroes the players may buy again: a fallen hero's record.
    for (const GHeroInfo& hero : PlayerHeroes)
        hero.Save(&stream);
}

namespace
{
// A single machine's saved computer players: their sides, checked, and a
// fresh computer player for each, whose state the save then restores.
void RemakeSavedComputerPlayers(GStream& stream, GArray<GIComputerPlayer*>& computers)
{
    // Serves as both the largest count and the exclusive limit for a side's number. Seven entries
    // fill the array below exactly, and sides 0 to 6 are accepted.
    constexpr uint32 kMostSavedComputers = 7;
    const uint32 count = stream.ReadU32();
    if (count > kMostSavedComputers)
        throw GError("Saved game: damaged computer players");
    int32 players[kMostSavedComputers] = {};
    // The whole list is read and checked before the present computer players are deleted, so a
    // damaged list throws while they are still in place.
    for (uint32 i = 0; i < count; ++i)
    {
        players[i] = int32(stream.ReadU32());
        if (players[i] < 0 || players[i] >= int32(kMostSavedComputers))
            throw GError("Saved game: damaged computer players");
    }
    for (int32 i = computers.GetCount() - 1; i >= 0; --i)
        delete computers[i];
    computers.Clear();
    for (uint32 i = 0; i < count; ++i)
    {
        // Made in the saved order, because LoadRules then restores their states one after another
        // in the order of this list.
        GIComputerPlayer* computer = MakeComputerPlayer(players[i]);
        if (computer == nullptr)
            throw GError("Saved game: the computer players cannot be made again");
        computers.Add(computer);
    }
}
} // namespace

// Reads what SaveRules wrote, in the same order, into a game whose rules are already set up. Rules
// are matched by count, type and position but not created here; a difference throws GError.
void GGameLogic::LoadRules(GStream& stream)
{
    // The set-up made the rules from the same settings: the saved ones
    // must be the same list.
    if (int32(stream.ReadU32()) != Mutators.GetCount())
        throw GError("Saved game: the rules differ from the game's settings");
    for (GMutator* mutator : Mutators)
    {
        if (int32(stream.ReadU32()) != mutator->GetType())
            throw GError("Saved game: the rules differ from the game's settings");
        mutator->Load(stream);
    }
    RevealAll = stream.ReadU32() != 0 ? 1 : 0;
    for (int32& count : CountedUnits)
        count = int32(stream.ReadU32());
    // States and presence flags are collected first and applied only after each one has passed its
    // check, so a damaged entry changes no player. States 0 to 4 are accepted, and a flag must be
    // 0 or 1.
    int32 states[kPlayerCount];
    uint8 present[kPlayerCount];
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        states[p] = int32(stream.ReadU32());
        const uint32 flag = stream.ReadU32();
        if (states[p] < 0 || states[p] > 4 || flag > 1)
            throw GError("Saved game: damaged player states");
        present[p] = uint8(flag);
    }
    for (int32 p = 0; p < kPlayerCount; ++p)
    {
        World.GetPlayer(p).SlotState = states[p];
        Present[p] = present[p];
    }
    // A multiplayer save holds no list of sides, so the computer players made at set-up stay and
    // just take over their saved states.
    if (!IsMultiplayer())
        RemakeSavedComputerPlayers(stream, SkirmishAIs);
    for (GIComputerPlayer* computer : SkirmishAIs)
        computer->Load(stream);
    // Older saves end here.
    if (stream.IsInChunk() ? stream.IsChunkEnd() : stream.GetBytesLeft() == 0)
        return;
    // Loaded into a local array first, so an error while reading leaves PlayerHeroes untouched. A
    // save that ends before this point leaves the hero records as the set-up made them.
    GHeroInfo heroes[kPlayerCount];
    for (GHeroInfo& hero : heroes)
        hero.Load(&stream);
    for (int32 p = 0; p < kPlayerCount; ++p)
        PlayerHeroes[p] = heroes[p];
}

// Passes one running value through the rules, the computer players and the hero records. The
// result depends on the order of these steps, so two machines get equal hashes only if they fold
// the same fields in the same order.
uint64 GGameLogic::HashRules(uint64 hash) const
{
    hash = Rules::Fold(hash, Mutators.GetCount());
    for (const GMutator* mutator : Mutators)
        hash = mutator->Hash(Rules::Fold(hash, mutator->GetType()));
    // The factor's bits are copied as they are, so even the smallest difference between two
    // machines shows; converting the number to an integer would hide it. The bits fill the low
    // half of the folded value and RevealAll the high half.
    uint32 bounty = 0;
    std::memcpy(&bounty, &BountyFactor, 4);
    // The world's reveal flag is what this machine's player sees, not
    // shared state: it stays out of the hash.
    hash = Rules::Fold(hash, int64(bounty) | int64(RevealAll) << 32);
    for (const GIComputerPlayer* computer : SkirmishAIs)
        hash = computer->Hash(hash);
    for (const GHeroInfo& record : PlayerHeroes)
    {
        // Experience and skill points share one folded value: 5 and 2 give 0x200000005. The name
        // is folded character by character, and the loop accepts a null pointer as an empty name.
        const GHeroBaseInfo& hero = record.Hero;
        hash = Rules::Fold(hash, int64(hero.XP) | int64(hero.SkillPoints) << 32);
        hash = Rules::Fold(hash, hero.Rank);
        for (const char* c = hero.UnitName.CStr(); c != nullptr && *c != 0; ++c)
            hash = Rules::Fold(hash, *c);
        for (const GKnownTreeBranch& branch : hero.KnownSkills)
            for (bool known : branch.KnownSkills)
                hash = Rules::Fold(hash, known ? 1 : 0);
    }
    return hash;
}

// --- Basic rules ---------------------------------------------------------------

GBasicMutator::GBasicMutator(GGameLogic& logic, GWorld& world, uint8 permFlags, int32 flagIncome)
    : GMutator(logic, world), PermFlags(permFlags), FlagIncome(flagIncome)
{
}

// Fills each flag with the stock that PayFlags draws on and remembers its index. To be run once
// per game: the list is not cleared here, so a second run would enter each flag twice and pay it
// twice a second.
void GBasicMutator::Start()
{
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
        if (GUnit* unit = World.GetUnit(i); unit != nullptr && Rules::IsFlag(*unit))
        {
            unit->Cargo = GetGameVariables().FlagFuel;
            Flags.Add(i);
        }
}

// The order matters. Defeat reads the counts CountUnits has just made, and Victory must already
// see this second's losers as out. PayFlags comes last and still pays a player who has just won.
void GBasicMutator::Refresh()
{
    CountUnits();
    Defeat();
    Victory();
    PayFlags();
}

// Recounts from nothing each time: infantry that is neither a hero nor dying, whether on foot or
// inside something. Heroes are left out because Defeat tests them separately.
void GBasicMutator::CountUnits()
{
    for (int32& count : Logic.CountedUnits)
        count = 0;
    for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
    {
        const GUnit* unit = World.GetUnit(i);
        if (unit == nullptr || unit->Dying)
            continue;
        const GPUnit* kind = unit->GetPrototype();
        if (!kind->IsInfantry() || kind->IsHero())
            continue;
        // Pilots aboard these four aircraft types do not count, so such an aircraft alone neither
        // keeps its owner in the game nor uses up the unit cap. A transport plane with two pilots
        // and three other infantry aboard adds 3. A pilot on foot or in another carrier counts.
        if (kind->UnitType == UNITTYPE_PILOT)
            if (const GUnit* carrier = Rules::LiveUnit(World, unit->OwnerUnitIdx))
            {
                const GUnitType type = carrier->GetPrototype()->UnitType;
                if (type == UNITTYPE_TRANSPORT_AIRPLANE || type == UNITTYPE_TRANSPORT_HELICOPTER ||
                    type == UNITTYPE_ASSAULT_AIRPLANE || type == UNITTYPE_ANTITANK_AIRPLANE)
                    continue;
            }
        // Units may belong to nobody or to an owner outside the player range; they must not index
        // the array.
        if (unit->Player >= 0 && unit->Player < GGameLogic::kPlayerCount)
            ++Logic.CountedUnits[unit->Player];
    }
}

// A side stays as long as one member has a counted unit or a live hero, so a player with nothing
// left is carried by a teammate. When the last unit of a team is gone, its members lose together.
void GBasicMutator::Defeat()
{
    for (int32 p = 0; p < 8; ++p)
    {
        if (!Rules::IsInPlay(World, p))
            continue;
        bool stays = false;
        for (int32 q = 0; q < 8 && !stays; ++q)
            stays = Rules::IsOnSide(World, q, p) &&
                    (Logic.CountedUnits[q] > 0 || Rules::LiveUnit(World, World.GetPlayer(q).HeroUnit) != nullptr);
        if (!stays)
            Logic.AnnounceLoss(p, END_ALL_UNITS_LOST);
    }
}

// A player wins when no human or computer slot off their side remains outside states 3 and 4. A
// winner's state 2 still counts as an enemy to others, so two opposing sides cannot both win here.
// If players 0 and 1 share a team and player 2 has lost, both win in one pass.
void GBasicMutator::Victory()
{
    for (int32 p = 0; p < 8; ++p)
    {
        if (!Rules::IsInPlay(World, p))
            continue;
        bool enemy = false;
        for (int32 q = 0; q < 8 && !enemy; ++q)
        {
            const GPlayer& other = World.GetPlayer(q);
            enemy = (other.ControllerType == CONTROLLER_HUMAN || other.ControllerType == CONTROLLER_COMPUTER) &&
                    other.SlotState != 3 && other.SlotState != 4 && !Rules::IsOnSide(World, q, p);
        }
        if (!enemy)
            Logic.AnnounceWin(p, END_ENEMIES_DEFEATED, "KEY_Msg_EnemiesDefeated");
    }
}

void GBasicMutator::PayFlags()
{
    for (int32 i = 0; i < Flags.GetCount();)
    {
        GUnit* flag = Rules::LiveUnit(World, Flags[i]);
        // Such an entry stays in the list unpaid, since an abandoned flag may be taken again. The
        // flag test is repeated because a heap index can pass to another unit once the flag is
        // gone.
        if (flag == nullptr || flag->Abandoned || flag->Dying || !Rules::IsFlag(*flag))
        {
            ++i;
            continue;
        }
        if (flag->Cargo <= 0)
        {
            Rules::Destroy(World, *flag);
            // The index i is not advanced here, because another entry now stands at this place and
            // would be skipped.
            Flags.Remove(i);
            continue;
        }
        ++i;
        const int32 owner = flag->Player;
        if (owner < 0 || owner >= 8)
            continue;
        const int32 team = World.GetPlayer(owner).Team;
        int32 recipient = -1;
        if (team != 0)
        {
            // Decides which teammates share the income: those still playing or already winners,
            // who also take part or are computer players.
            auto counts = [this, team](int32 q) {
                const GPlayer& player = World.GetPlayer(q);
                return player.Team == team && (player.SlotState == 1 || player.SlotState == 2) &&
                       (player.Participant != 0 || player.ControllerType == CONTROLLER_COMPUTER);
            };
            int32 n = 0;
            for (int32 q = 0; q < GGameLogic::kPlayerCount; ++q)
                n += counts(q) ? 1 : 0;
            if (n > 0)
            {
                // The income goes to one teammate at a time, in turn. At frame 100 with three
                // sharing, 100 / 20 = 5 and 5 % 3 = 2, so the third of them is paid, and the first
                // at frame 120. In the loop below k drops only at players who share, because it is
                // tested after counts(q).
                int32 k = (Logic.GetFrame() / 20) % n;
                for (int32 q = 0; q < GGameLogic::kPlayerCount && recipient < 0; ++q)
                    if (counts(q) && k-- == 0)
                        recipient = q;
            }
        }
        else if (World.GetPlayer(owner).SlotState == 1 || World.GetPlayer(owner).SlotState == 2)
            recipient = owner;
        // With nobody to pay, the flag keeps its stock.
        if (recipient < 0)
            continue;
        World.GetPlayer(recipient).AddMoney(FlagIncome, uint32(-1));
        // Without PermFlags each payment uses up stock. A stock of 100 with an income of 30 pays
        // at 100, 70, 40 and 10, falls to -20, and the next pass removes the flag. With PermFlags
        // the stock is left alone.
        if (!PermFlags)
            flag->Cargo -= FlagIncome;
    }
}

// Saves the list alone: the two settings come from the constructor, and the stock belongs to the
// flag units.
void GBasicMutator::Save(GStream& stream) const { Rules::WriteIndices(stream, Flags); }

// Replaces the list Start made, so flags removed before the save do not come back into it.
void GBasicMutator::Load(GStream& stream) { Rules::ReadIndices(stream, Flags); }

// The settings share one value, PermFlags in the low eight bits and the income above: 1 and 5 give
// 1281. The stock is folded as well because it decides when a flag disappears; entries without a
// live unit add just their index.
uint64 GBasicMutator::Hash(uint64 hash) const
{
    hash = Rules::FoldIndices(Rules::Fold(hash, PermFlags | int64(FlagIncome) << 8), Flags);
    for (int32 index : Flags)
        if (const GUnit* flag = Rules::LiveUnit(World, index))
            hash = Rules::Fold(hash, flag->Cargo);
    return hash;
}
