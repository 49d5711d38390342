// The game logic's script services: the world layer of the object server,
// conditions and unit lists on the world, and the mission actions.

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "game/ai/AIGroups.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionValues.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/world/map/Locations.h"
#include "game/world/base/World.h"

using namespace Script;

using namespace MissionValues;

// Connects a mission's script to the world and the game logic. Construction registers the mission
// with the logic and falls back to its own presentation when given none; destruction takes the
// links back. Scripts read and write world objects by type, index and member, filter unit lists
// and look objects up by name. An action enters at ExecuteAction, and RunMissionAction picks the
// work by opcode, such as paying money, changing support lists or queueing dialogs. The dialog
// queue, switches, support settings and objective states are shared between these steps, and
// HashState folds them into the lock-step hash.
GMission::GMission(GWorld& world, GGameLogic& logic, GIMissionPresentation* presentation)
    : World(world), Logic(logic), Presentation(presentation ? presentation : &OwnPresentation)
{
    Logic.SetMission(this);
    Logic.GetScript().SetServices(this);
    Logic.SetRuleServices(this);
    PreloadSpeechSounds();
    // The logic's sounds of the TV and the supports go through the mission.
    Logic.PlayTVSound = [this](const char* path) { Presentation->PlaySound2D(path, 3); };
    Logic.SatelliteSpeech = [this]() { Speech(-1, 33, false); };
    Logic.SupportSpeech = [this](int32 event) { Speech(-1, event, false); };
}

// The sound and speech callbacks capture this, so they are cleared along with the registrations;
// left in place, they would call into a destroyed mission. The logic is held by reference and must
// still be alive at this point.
GMission::~GMission()
{
    Logic.PlayTVSound = nullptr;
    Logic.SatelliteSpeech = nullptr;
    Logic.SupportSpeech = nullptr;
    Logic.SetRuleServices(nullptr);
    Logic.GetScript().SetServices(nullptr);
    Logic.SetMission(nullptr);
}

bool GMission::LoadScript(std::string& message)
{
    return Logic.LoadScript(*this, message);
}

// A valid heap index is not enough, because the unit pointer behind it is tested too; callers
// dereference GetUnit only after this returns true. Negative numbers, such as the -1 that
// FindNamed gives for no match, are turned away first.
bool GMission::IsUsedUnit(int32 unit) const
{
    return unit >= 0 && World.UnitHeap.IsValidIndex(unit) && World.GetUnit(unit) != nullptr;
}

bool GMission::IsUsedObjective(int32 objective) const
{
    return World.Objectives.IsValidIndex(objective);
}

// --- Object server: the world's objects ------------------------------------

int GMission::GetMember(uint32 type, int32 index, int32 member, sValue& result)
{
    // The type picks the heap, the index the object and the member the property. The index is
    // checked before the member, so when both are bad the index error is reported. The cases
    // worked out here write result only when they return OK.
    switch (type)
    {
    case VT_Unit:
        if (!IsUsedUnit(index))
            return PARAM_Fail_InvalidUnitIndex;
        return GetUnitMember(*World.GetUnit(index), member, result);
    case VT_Location:
    {
        if (!World.Locations.IsValidIndex(index))
            return PARAM_Fail_InvalidLocationIndex;
        if (member == 0)
        {
            const GWLocation& location = World.Locations[index];
            result = sValue::Point(location.Centre[0], location.Centre[1]);
            return OK;
        }
        // Reading this member may advance the world's random sequence, unlike the fixed centre of
        // member 0. A script must therefore read it on every machine or on none, or later draws
        // would differ between them.
        if (member == 1)
        {
            // Lock-step numbers: every machine draws the same point.
            const GPoint2 point = GLocationRecords::GetRandomPoint(World.Locations[index], [this]()
                                                                   { return int32(World.Random(0x8000)); });
            result = sValue::Point(point.x, point.y);
            return OK;
        }
        return PARAM_Fail_InvalidMemberIndex;
    }
    case VT_Path:
    {
        if (!World.Paths.IsValidIndex(index))
            return PARAM_Fail_InvalidPathIndex;
        if (member != 0 && member != 1)
            return PARAM_Fail_InvalidMemberIndex;
        const GWPath& path = World.Paths[index];
        // An empty path has to be refused before the node is picked, since the last node's
        // position would otherwise be -1. On a path with a single node, members 0 and 1 give the
        // same point.
        if (path.Nodes.GetCount() == 0)
            return PARAM_Fail_InvalidPathIndex;
        const int32 node = path.Nodes[member == 0 ? 0 : path.Nodes.GetCount() - 1];
        // Nodes holds indexes into the world's shared PathNodes, not positions, so the number
        // found there needs a range check of its own.
        if (!World.PathNodes.IsValidIndex(node))
            return PARAM_Fail_InvalidPathIndex;
        result = sValue::Point(World.PathNodes[node].X, World.PathNodes[node].Z);
        return OK;
    }
    case VT_Sector:
        if (!World.Sectors.IsValidIndex(index))
            return PARAM_Fail_InvalidSectorIndex;
        switch (member)
        {
        case 0:
            result = Bool(!World.IsSectorFlag4Set(index));
            return OK;
        case 1:
            result = Bool(World.IsSectorFlag4Set(index));
            return OK;
        case 2:
            result = Bool(World.IsSectorFlag8Set(index));
            return OK;
        default:
            return PARAM_Fail_InvalidMemberIndex;
        }
    case VT_Objective:
    {
        if (!IsUsedObjective(index))
            return PARAM_Fail_InvalidObjectiveIndex;
        // Members and status numbers do not run in the same order: member 2 tests status 3 and
        // member 3 tests status 2. Member 4 is true for either of them, so an objective of status
        // 2 answers true to members 3 and 4.
        const int32 status = World.Objectives[index].Status;
        switch (member)
        {
        case 0:
            result = Bool(status == 0);
            return OK;
        case 1:
            result = Bool(status == 1);
            return OK;
        case 2:
            result = Bool(status == 3);
            return OK;
        case 3:
            result = Bool(status == 2);
            return OK;
        case 4:
            result = Bool(status == 2 || status == 3);
            return OK;
        default:
            return PARAM_Fail_InvalidMemberIndex;
        }
    }
    case VT_AIGroup:
        return GetGroupMember(index, member, result);
    default:
        return Fail_NotImplemented;
    }
}

// Checks run in the same order as in GetMember, the index before the member, and nothing is
// written until all of them pass. Members that can be read but not set still get a different
// answer from members that do not exist.
int GMission::SetMember(uint32 type, int32 index, int32 member, const sValue& value)
{
    switch (type)
    {
    case VT_Unit:
        if (!IsUsedUnit(index))
            return PARAM_Fail_InvalidUnitIndex;
        return SetUnitMember(index, member, value);
    case VT_Location:
        if (!World.Locations.IsValidIndex(index))
            return PARAM_Fail_InvalidLocationIndex;
        // Both known members are answered with Fail_NotImplemented and other numbers with the
        // member error, so a script can tell the two cases apart. Paths below follow the same
        // rule.
        return member == 0 || member == 1 ? int(Fail_NotImplemented) : int(PARAM_Fail_InvalidMemberIndex);
    case VT_Path:
        if (!World.Paths.IsValidIndex(index))
            return PARAM_Fail_InvalidPathIndex;
        return member == 0 || member == 1 ? int(Fail_NotImplemented) : int(PARAM_Fail_InvalidMemberIndex);
    case VT_Sector:
        if (!World.Sectors.IsValidIndex(index))
            return PARAM_Fail_InvalidSectorIndex;
        if (member < 0 || member > 2)
            return PARAM_Fail_InvalidMemberIndex;
        if (value.Type != VT_Bool)
            return PARAM_Fail_InvalidValueType;
        // Members 0 and 1 are opposite views of one switch, so the comparison flips the value for
        // member 1. Setting member 0 to true gives true == true and enables the sector; setting
        // member 1 to true gives true == false and disables it. This mirrors the pair of reads in
        // GetMember.
        if (member == 2)
            World.SetSectorFlag8(index, value.Data != 0);
        else
            World.SetSectorEnabled(index, (value.Data != 0) == (member == 0));
        return OK;
    case VT_Objective:
        if (!IsUsedObjective(index))
            return PARAM_Fail_InvalidObjectiveIndex;
        return member >= 0 && member <= 4 ? int(MEMBER_Fail_ReadOnly) : int(PARAM_Fail_InvalidMemberIndex);
    case VT_AIGroup:
        return SetGroupMember(index, member, value);
    default:
        return Fail_NotImplemented;
    }
}

// --- Conditions and unit lists --------------------------------------------

int GMission::FilterUnits(uint32 filter, int32 value, bool matching, const std::vector<int>& units,
                          std::vector<int>& kept)
{
    // The cast to unsigned folds both ends of the range into one comparison: -1 becomes 4294967295
    // and fails just as 4 does. The same idiom guards player and support numbers further down.
    if (filter == 0 && uint32(value) > 3)
        return PARAM_Fail_InvalidValue;
    if (filter == 1 && uint32(value) >= uint32(GGameLogic::kPlayerCount))
        return PARAM_Fail_InvalidVariableIndex;
    const char* name = nullptr;
    if (filter == 2)
    {
        // The type number is turned into a prototype file name once, ahead of the loop, because
        // units are compared by that name. Missing and empty names get different errors.
        name = UnitTypeName(value);
        if (name == nullptr)
            return PARAM_Fail_InvalidUnitTypeIndex;
        if (*name == 0)
            return PARAM_Fail_InvalidVariableIndex;
    }
    // The whole list is checked before any unit is tested, so a bad index leaves kept as it was.
    // Without this first pass, a failure halfway would hand back a partial list.
    for (int unit : units)
        if (!IsUsedUnit(unit))
            return PARAM_Fail_InvalidUnitIndex;
    for (int index : units)
    {
        const GUnit& unit = *World.GetUnit(index);
        // A unit without a prototype can still match by player, but never by class or type. It
        // counts as not matching there, so a request with matching set to false keeps it.
        const GPUnit* prototype = unit.GetPrototype();
        bool match = false;
        if (filter == 1)
            match = unit.Player == value;
        else if (prototype == nullptr)
            match = false;
        else if (filter == 2)
            match = strcasecmp(prototype->FileName.CStr(), name) == 0;
        else if (value == 0)
            match = prototype->IsInfantry();
        else if (value == 1)
            match = prototype->IsVehicle();
        else if (value == 3)
            match = prototype->IsBuilding();
        else
            match = prototype->UnitType == UNITTYPE_TRANSPORT_HELICOPTER ||
                    prototype->UnitType == UNITTYPE_ASSAULT_HELICOPTER ||
                    prototype->UnitType == UNITTYPE_TRANSPORT_AIRPLANE ||
                    prototype->UnitType == UNITTYPE_ASSAULT_AIRPLANE ||
                    prototype->UnitType == UNITTYPE_ANTITANK_AIRPLANE;
        // Units are appended in the order of the input list, and kept is not cleared first. With
        // matching false the same test selects the complement: for filter 1 and value 0, the units
        // of the other players.
        if (match == matching)
            kept.push_back(index);
    }
    return OK;
}

int32 GMission::Random(uint16 range)
{
    return int32(World.Random(range));
}

// Adds up the frames left over the whole queue, pauses included, at 20 frames a second. Two
// entries with 70 and 10 frames left give 80 * 1000 / 20 = 4000 ms; an empty queue gives 0.
int32 GMission::DialogWaitMs()
{
    uint32 frames = 0;
    for (const GDialogPool& entry : DialogQueue)
        frames += entry.Remaining;
    return int32(frames * 1000u / 20u);
}

// Returns the index of the first match in heap or row order, or -1 when nothing matches or the
// type has no names to search. Comparison is exact, including case, so of several objects sharing
// a name only the lowest index can be reached.
int32 GMission::FindNamed(uint32 type, const std::string& name)
{
    // Works on any heap whose entries have a Name. FindNextUsed(-1) starts the walk and a negative
    // result ends it. Units and objectives need loops of their own because they compare ScriptID
    // and ShortName instead.
    auto find = [&name](const auto& heap) -> int32 {
        for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
            if (name == heap[i].Name.CStr())
                return i;
        return -1;
    };
    switch (type)
    {
    case VT_Unit:
        // The first used unit whose script name matches exactly.
        for (int32 i = World.UnitHeap.FindNextUsed(-1); i >= 0; i = World.UnitHeap.FindNextUsed(i))
            if (name == World.UnitHeap[i]->ScriptID.CStr())
                return i;
        return -1;
    case VT_Location:
        return find(World.Locations);
    case VT_Path:
        return find(World.Paths);
    case VT_Sector:
        return find(World.Sectors);
    case VT_Objective:
        for (int i = World.Objectives.FindNextUsed(-1); i >= 0; i = World.Objectives.FindNextUsed(i))
            if (name == World.Objectives[i].ShortName.CStr())
                return i;
        return -1;
    case VT_AIGroup:
        return find(GetAIGroupSet().Groups);
    case VT_CameraCurve:
        return find(World.CameraCurves);
    case VT_MissionText:
    {
        // Row keys are wide; a script's name is bytes, each byte one unit.
        const GLocalizer& localizer = GLocalizer::Get();
        for (int32 row = 0; row < localizer.GetMissionRowCount(); ++row)
        {
            const GBaseString<GWChar>& key = localizer.GetMissionRow(row).Key;
            if (key.GetLength() != name.size())
                continue;
            uint32 at = 0;
            // The step through uint8 matters where char is signed: byte 0xE9 would otherwise widen
            // as a negative number and miss the key unit 0x00E9. Equal lengths were checked above,
            // so name[at] stays in range.
            while (at < key.GetLength() && key.CStr()[at] == GWChar(uint8(name[at])))
                ++at;
            if (at == key.GetLength())
                return row;
        }
        return -1;
    }
    default:
        return -1;
    }
}

// --- Switches, money and supports -------------------------------------------

int GMission::SetCheat(int32 kind, bool flag, int32 player)
{
    if (uint32(player) >= uint32(GGameLogic::kPlayerCount))
        return PARAM_Fail_InvalidValue;
    // Kind 0 is a one-time payment rather than a switch, so the flag plays no part in it. Kinds 1
    // and 2 store the flag for the given player as 0 or 1, which HashState relies on when it packs
    // both into one number.
    switch (kind)
    {
    case 0:
        World.GetPlayer(player).Money += 1000;
        return OK;
    case 1:
        OneShotKill[player] = flag ? 1 : 0;
        return OK;
    case 2:
        Shield[player] = flag ? 1 : 0;
        return OK;
    default:
        return PARAM_Fail_InvalidValue;
    }
}

int GMission::GiveMoney(int32 player, int32 amount)
{
    if (uint32(player) >= uint32(GGameLogic::kPlayerCount))
        return PARAM_Fail_InvalidVariableIndex;
    GPlayer& record = World.GetPlayer(player);
    // The player's income factor scales rewards and penalties alike: an amount of 500 with a
    // factor of 1.5 pays 750, and -200 with the same factor costs 300. The sign of the rounded
    // result, not of the amount, chooses the branch.
    const int32 result = RoundEven(float(amount) * record.IncomeFactor);
    if (result > 0)
        record.AddMoney(result, uint32(player));
    else
    {
        // A penalty may leave the money below 0.
        record.Money -= -result;
        record.TotalGiven += -result;
    }
    // The money has already changed by now, on whichever machine runs this. Only the messages are
    // limited to the machine of the player concerned, and a result of 0 is not announced.
    if (player != World.GetLocalPlayer() || result == 0)
        return OK;
    AddMoneyLines(result);
    return OK;
}

void GMission::AddMoneyLines(int32 amount)
{
    const GLocalizer& localizer = GLocalizer::Get();
    const int32 colour = amount > 0 ? 4 : 1;
    char text[32];
    // The sign is dropped from the number because the heading and the colour already tell a reward
    // from a penalty: -300 is shown as "$ 300 K".
    std::snprintf(text, sizeof text, "$ %d K", amount > 0 ? amount : -amount);
    AddMessage(localizer.Lookup(amount > 0 ? "KEY_Msg_GrantedReward" : "KEY_Msg_PayPenalty"), colour);
    AddMessage(GMissionText(GBaseString<char>(text)), colour);
    AddMessage(localizer.Lookup(""), 0);
}

// Clearing both lists matters as much as setting the switch: an old entry would otherwise still
// override the new setting in IsUnitTypeAllowed. Exceptions therefore have to be added after this
// call, not before it. SetSupportEnabled does the same for a single kind.
void GMission::SetAllSupportsEnabled(bool flag)
{
    for (int32 kind = 0; kind < kSupportKinds; ++kind)
    {
        SupportEnabled[kind] = flag ? 1 : 0;
        SupportAllowed[kind].clear();
        SupportDenied[kind].clear();
    }
}

int GMission::SetSupportEnabled(int32 kind, bool flag)
{
    if (uint32(kind) >= uint32(kSupportKinds))
        return PARAM_Fail_InvalidValue;
    SupportEnabled[kind] = flag ? 1 : 0;
    SupportAllowed[kind].clear();
    SupportDenied[kind].clear();
    return OK;
}

int GMission::SetSupportUnitAllowed(const std::string& name, int32 kind, bool flag)
{
    if (uint32(kind) >= uint32(kSupportKinds))
        return PARAM_Fail_InvalidValue;
    // A name moves from one list to the other, so it stands in at most one of them. It is added
    // only if absent, ignoring case, which is why removing the first match from the opposite list
    // is enough. Repeating the same call changes nothing.
    std::vector<std::string>& add = flag ? SupportAllowed[kind] : SupportDenied[kind];
    std::vector<std::string>& remove = flag ? SupportDenied[kind] : SupportAllowed[kind];
    auto same = [&name](const std::string& entry) { return strcasecmp(entry.c_str(), name.c_str()) == 0; };
    bool present = false;
    for (const std::string& entry : add)
        present = present || same(entry);
    if (!present)
        add.push_back(name);
    for (auto it = remove.begin(); it != remove.end(); ++it)
        if (same(*it))
        {
            remove.erase(it);
            break;
        }
    return OK;
}

bool GMission::IsUnitTypeAllowed(int32 kind, const char* name) const
{
    if (uint32(kind) >= uint32(kSupportKinds))
        return false;
    // The kind's switch is the starting answer and the lists hold exceptions to it. A name in
    // SupportAllowed passes even when the kind is off, and a name in SupportDenied fails even when
    // it is on. Without a name, only the switch counts.
    bool verdict = SupportEnabled[kind] != 0;
    if (name == nullptr)
        return verdict;
    auto listed = [name](const std::vector<std::string>& list)
    {
        for (const std::string& entry : list)
            if (strcasecmp(entry.c_str(), name) == 0)
                return true;
        return false;
    };
    if (listed(SupportAllowed[kind]))
        verdict = true;
    return verdict && !listed(SupportDenied[kind]);
}

// --- Texts and dialogs --------------------------------------------------------

GMissionText GMission::FormatNumberOrTime(int32 number, bool asTime)
{
    char text[32];
    if (!asTime)
        std::snprintf(text, sizeof text, "%d", number);
    else
    {
        // Times are held within what two digits of minutes below an hour can show: 125 becomes
        // 02:05, 4000 becomes 59:59 and -5 becomes 00:00.
        const int32 seconds = number < 0 ? 0 : number > 3599 ? 3599 : number;
        std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    }
    return GMissionText(GBaseString<char>(text));
}

int GMission::FormatMissionText(int32 row, int32 first, bool firstTime, int32 second, bool secondTime,
                                GMissionText& out)
{
    const GLocalizer& localizer = GLocalizer::Get();
    if (row < 0 || row >= localizer.GetMissionRowCount())
        return PARAM_Fail_InvalidValue;
    const GMissionText format = localizer.Find(localizer.GetMissionRow(row).Key);
    // Texts come from locale files: placeholders are filled, never used as
    // a format.
    if (first == kNoNumber && second == kNoNumber)
        out = format;
    else if (second == kNoNumber)
        out = GLocalizer::Fill(format, FormatNumberOrTime(first, firstTime));
    else
        out = GLocalizer::Fill(format, first == kNoNumber ? GMissionText() : FormatNumberOrTime(first, firstTime),
                               FormatNumberOrTime(second, secondTime));
    return OK;
}

int GMission::PlayDialog(int32 row, const std::string& speaker)
{
    const GLocalizer& localizer = GLocalizer::Get();
    if (row < 0 || row >= localizer.GetMissionRowCount())
        return PARAM_Fail_InvalidValue;
    // The speaker is optional, but a given name must have a prototype. This is settled before an
    // entry is built, so a refused dialog leaves the queue untouched.
    if (!speaker.empty())
    {
        GIUnitPrototypes* prototypes = GetUnitPrototypes();
        if (prototypes == nullptr || prototypes->FindPrototype(speaker.c_str(), false, true) == nullptr)
            return PARAM_Fail_InvalidValue;
    }
    const GLocaleRow& text = localizer.GetMissionRow(row);
    GDialogPool entry;
    entry.Sound = "sounds/dialog/" + std::string(GBaseString<char>(text.Key).CStr()) + ".wav";
    entry.Speaker = speaker;
    entry.TextRow = uint32(row);
    // With more than one machine the duration is lock-step state: it comes
    // from what every peer shares (the first language column's length),
    // never from a local voice file or the local language. Alone, the
    // voice file's header decides, whether or not this machine has sound,
    // so a replay without sound keeps the same frames.
    float seconds = 0.0f;
    // One second is added to the voice file's length before converting at 20 frames a second, so
    // 2.5 seconds give 3.5 * 20 = 70 frames. If the length cannot be read, the text decides as it
    // does in multiplayer.
    if (!Logic.IsMultiplayer() && Presentation->GetSoundLength(entry.Sound.c_str(), seconds))
        entry.Duration = uint32(int32((seconds + 1.0f) * 20.0f));
    else
    {
        const int32 characters =
            int32(Logic.IsMultiplayer() ? text.Text[0].GetLength() : localizer.Find(text.Key).GetLength());
        const int32 frames = 2 * characters;
        // Two frames per character, held between 40 and 160, which is 2 to 8 seconds: 10
        // characters give 40 frames, 60 give 120 and 100 give 160.
        entry.Duration = uint32(frames < 40 ? 40 : frames > 160 ? 160 : frames);
    }
    entry.Remaining = entry.Duration;
    DialogQueue.push_back(entry);
    return OK;
}

int GMission::DialogPause(int32 ms)
{
    if (ms == 0)
        return OK;
    GDialogPool entry;
    entry.Wait = 1;
    // A pause is a queue entry with Wait set and no text or sound, so it keeps its place between
    // dialogs and counts in DialogWaitMs. At 20 frames a second 500 ms become 10 frames. The
    // product is formed in 64 bits so that long pauses do not overflow.
    entry.Duration = entry.Remaining = uint32(int64(ms) * 20 / 1000);
    DialogQueue.push_back(entry);
    return OK;
}

// --- Actions --------------------------------------------------------------------

int GMission::ExecuteAction(const sContext& context, const cAction& action)
{
    // The handled flag is separate from the result because a known opcode may itself return
    // Fail_NotImplemented. Only an opcode that nothing took is logged; other errors go back to the
    // script unchanged.
    bool handled = true;
    const int result = RunMissionAction(context, action, handled);
    if (!handled)
    {
        GLogger::Message(2, "Script action %u: unknown to the mission, refused", action.Opcode);
        return Fail_NotImplemented;
    }
    // A done action goes on along its true branch.
    return result == OK ? int(COND_OK_True) : result;
}

int GMission::RunMissionAction(const sContext& context, const cAction& action, bool& handled)
{
    sValue p[5];
    // Resolves the first n parameters, each required.
    auto need = [&](size_t n) -> int {
        // Stops at the first parameter that fails and returns its error. The cases call this
        // before they act, so an action with a bad required parameter changes nothing.
        for (size_t i = 0; i < n; ++i)
            if (int r = ResolveActionParam(context, action, i, p[i]); r != OK)
                return r;
        return OK;
    };
    auto optional = [&](size_t index, const sValue& fallback) {
        return ResolveOptional(context, action.Params, index, fallback);
    };
    // The optional boolean of 78, 123 and 104 follows the parameter count.
    auto countedFlag = [&](size_t index) {
        if (action.Params.size() <= index)
            return true;
        sValue value;
        if (action.Params[index].Resolve(context, value) != OK)
            return true;
        return value.Data != 0;
    };
    switch (action.Opcode)
    {
    case 78:
    case 123:
        if (int r = need(1); r != OK)
            return r;
        // The optional flag is resolved as the action asks but not used.
        countedFlag(1);
        return ActivateObjective(p[0].Data, action.Opcode == 123);
    case 79:
        if (int r = need(1); r != OK)
            return r;
        return FailObjective(p[0].Data);
    case 80:
        if (int r = need(1); r != OK)
            return r;
        return CompleteObjective(p[0].Data);
    case 104:
        if (int r = need(2); r != OK)
            return r;
        countedFlag(2);
        return ShowObjectiveTarget(p[0].Data, p[1].Data);
    case 81:
        if (int r = need(2); r != OK)
            return r;
        return HideObjectiveTargets(p[0].Data, p[1].Data);
    case 160:
        if (int r = need(1); r != OK)
            return r;
        ShowObjectiveMessages = p[0].Data != 0 ? 1 : 0;
        return OK;
    case 126:
    case 127:
    {
        if (int r = need(1); r != OK)
            return r;
        // kNoNumber stands for a number the script left out, which lets a real 0 still be printed.
        // FormatMissionText tests for the same value.
        const sValue none = sValue::Make(VT_Int, kNoNumber);
        const sValue no = sValue::Make(VT_Bool, 0);
        GMissionText text;
        if (int r = FormatMissionText(p[0].Data, optional(1, none).Data, optional(2, no).Data != 0,
                                      optional(3, none).Data, optional(4, no).Data != 0, text);
            r != OK)
            return r;
        if (action.Opcode == 126)
            SetInfoText(text);
        else
            AddMessage(text, 0);
        return OK;
    }
    case 141:
        ClearInfoText();
        return OK;
    case 125:
    {
        if (int r = need(1); r != OK)
            return r;
        const int32 type = optional(1, sValue::Make(VT_Int, -1)).Data;
        std::string speaker;
        if (type != -1)
        {
            // The null test comes first because assigning a null pointer to a std::string is
            // undefined. A type of -1 skips this and leaves the speaker empty, which PlayDialog
            // accepts.
            if (UnitTypeName(type) == nullptr)
                return PARAM_Fail_InvalidUnitTypeIndex;
            speaker = UnitTypeName(type);
        }
        return PlayDialog(p[0].Data, speaker);
    }
    case 144:
        if (int r = need(1); r != OK)
            return r;
        return DialogPause(p[0].Data);
    case 163:
        if (int r = need(1); r != OK)
            return r;
        return ScriptSpeech(p[0].Data, optional(1, sValue::Make(VT_Unit, -1)).Data,
                            optional(2, sValue::Make(VT_Bool, 0)).Data != 0);
    case 102:
    case 103:
        if (int r = need(2); r != OK)
            return r;
        // Both opcodes share GiveMoney, and 103 passes the amount negated. The negation is done in
        // unsigned arithmetic because negating the smallest int32 directly would overflow, which
        // is undefined for signed numbers.
        return GiveMoney(p[1].Data, action.Opcode == 102 ? p[0].Data : int32(0u - uint32(p[0].Data)));
    case 130:
        if (int r = need(1); r != OK)
            return r;
        SetAllSupportsEnabled(p[0].Data != 0);
        return OK;
    case 131:
        if (int r = need(2); r != OK)
            return r;
        return SetSupportEnabled(p[0].Data, p[1].Data != 0);
    case 132:
        if (int r = need(3); r != OK)
            return r;
        if (UnitTypeName(p[0].Data) == nullptr)
            return PARAM_Fail_InvalidUnitTypeIndex;
        return SetSupportUnitAllowed(UnitTypeName(p[0].Data), p[1].Data, p[2].Data != 0);
    case 99:
        if (int r = need(1); r != OK)
            return r;
        GunnerRule = p[0].Data != 0 ? 1 : 0;
        return OK;
    case 100:
        if (int r = need(3); r != OK)
            return r;
        return SetCheat(p[0].Data, p[1].Data != 0, p[2].Data);
    case 137:
        return need(2);
    case 38:
    case 50:
    case 51:
    case 82:
    case 83:
    case 84:
    case 85:
    case 86:
        if (int r = need(2); r != OK)
            return r;
        return RunAIGroupAction(action.Opcode, p[0], p[1]);
    default:
    {
        // Each group returns true if the opcode is its own and leaves the outcome in result, which
        // may be an error. The chain stops at the first group that takes the action; if none does,
        // handled tells ExecuteAction to refuse it.
        int result = OK;
        if (RunUnitOrderAction(context, action, result) || RunUnitServiceAction(context, action, result) ||
            RunPresentationAction(context, action, result))
            return result;
        handled = false;
        return Fail_NotImplemented;
    }
    }
}

// --- State hash ---------------------------------------------------------------

uint64 GMission::HashState(uint64 hash) const
{
    // Lock-step state only: the switches, supports, the dialog queue and
    // the objectives. Music, messages and speech are what one machine shows.
    auto add = [&hash](uint32 value) {
        // The number is split by shifts, lowest byte first, so the hash does not depend on the
        // byte order of the machine. Values must also be added in the same order everywhere.
        const uint8 bytes[4] = {uint8(value), uint8(value >> 8), uint8(value >> 16), uint8(value >> 24)};
        hash = GGameLogic::FoldHash(hash, bytes, 4);
    };
    add(uint32(QueueScriptOrders) | uint32(ShowObjectiveMessages) << 8 | uint32(GunnerRule) << 16);
    add(uint32(FlightStartFrame));
    add(uint32(FlightMs));
    for (int32 p = 0; p < GGameLogic::kPlayerCount; ++p)
        add(uint32(OneShotKill[p]) | uint32(Shield[p]) << 8);
    // Three values share one number: the switch in the low byte, the allowed count from bit 8 and
    // the denied count from bit 20. An enabled kind with two allowed names and one denied gives 1
    // + 512 + 1048576 = 1049089.
    for (int32 kind = 0; kind < kSupportKinds; ++kind)
        add(uint32(SupportEnabled[kind]) | uint32(SupportAllowed[kind].size()) << 8 |
            uint32(SupportDenied[kind].size()) << 20);
    // The length goes in ahead of the entries, so an empty queue also leaves its mark on the hash.
    add(uint32(DialogQueue.size()));
    for (const GDialogPool& entry : DialogQueue)
    {
        add(uint32(entry.Wait) | uint32(entry.Started) << 8);
        add(entry.TextRow);
        add(entry.Duration);
        add(entry.Remaining);
    }
    // The index is folded in with the status, so the same status on a different objective gives
    // different input. Unused slots are skipped.
    for (int i = World.Objectives.FindNextUsed(-1); i >= 0; i = World.Objectives.FindNextUsed(i))
    {
        add(uint32(i));
        add(uint32(World.Objectives[i].Status));
    }
    return hash;
}
