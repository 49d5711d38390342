// Speech: the event table, voices, the recordings' index, speech requests
// and the attack notification with its music mood.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "game/mission/Mission.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/world/map/MissionVariables.h"
#include "game/world/base/World.h"

using namespace Script;

namespace
{
// One row per speech event. The category steers Speech, which plays 0 to 2 at once in the world
// and queues 3 to 5. The row's position is the event id that calls such as Speech(victim, 4,
// false) use as a bare number, so moving or inserting a row changes what those calls say.
struct SpeechEvent
{
    // Categories 0 and 3 fall silent while UnitAcknowledgementOn is 0; 3 to 5 turn into queue
    // priorities 0 to 2.
    int32 Category;
    // The file name before _N.wav, and also the name by which NamedSpeech finds the event.
    const char* Stem;
    // Least gap between two utterances of the event, in the units of Presentation->Now(); 0 sets
    // no gap.
    int32 TimeOut;
};

// By event id 0..58.
constexpr SpeechEvent kSpeechTable[GMission::kSpeechEvents] = {
    {0, "FC_Idle", 5},        {0, "FC_Combat", 5},       {0, "FC_FireInTheHole", 5}, {1, "FC_LowAmmo", 5},
    {2, "FC_UnderAttack", 5}, {2, "FC_EnemySpotted", 7}, {2, "FC_RPG", 3},           {2, "FC_Grenade", 3},
    {2, "FC_Chopper", 3},     {2, "FC_APC", 3},          {2, "FC_Vehicle", 3},       {2, "FC_Tank", 3},
    {2, "FC_Artillery", 3},   {3, "Ready", 0},           {3, "Click", 0},            {3, "Move", 0},
    {3, "CantMove", 5},       {3, "Attack", 0},          {3, "CantAttack", 5},       {3, "TargetDestroyed", 0},
    {3, "Alpha", 1},          {3, "Bravo", 1},           {3, "Charlie", 1},          {3, "Delta", 1},
    {3, "Echo", 1},           {3, "Foxtrot", 1},         {3, "Gulf", 1},             {3, "Hotel", 1},
    {4, "SquadLost", 0},      {4, "VehicleLost", 0},     {4, "AircraftLost", 0},     {4, "CruiseMissileOTW", 0},
    {4, "AirstrikeOTW", 5},   {4, "SatelliteOTW", 5},    {4, "AirSupportReady", 0},  {4, "ETA10Seconds", 0},
    {4, "NewObjective", 5},   {4, "ObjectiveFailed", 0}, {4, "MissionFailed", 0},    {4, "ConvoyEnRoute", 0},
    {4, "ConvoyArrived", 0},  {4, "ConvoyDestroyed", 0}, {4, "HostageDown", 0},      {4, "Wounded", 5},
    {4, "RangerDeployed", 0}, {4, "SniperDeployed", 0},  {4, "MedicDeployed", 0},    {4, "CommandoDeployed", 0},
    {4, "PilotDeployed", 0},  {4, "VehicleDeployed", 0}, {4, "TransportComplete", 0}, {4, "DeploymentComplete", 0},
    {4, "RepairsComplete", 5}, {5, "Minefield", 5},      {5, "SupportNA", 0},        {5, "UnderGasAttack", 5},
    {5, "PilotDown", 5},      {5, "Aircraft", 5},        {5, "ConvoyUnderAttack", 5},
};

// The position is the faction number used by kRaceFaction, by the variant counts and by the
// prototypes' VoiceFaction.
const char* const kFactionFolders[GMission::kFactions] = {"qzr",       "iraqi",    "afghan", "bosnian",
                                                           "colombian", "somalian", "neutral"};
// The position is the voice number that SpeechPriority tests, for instance 1 for Ranger and 11 for
// _hero_1. Voice 0 also speaks for requests that name no unit.
const char* const kVoiceFolders[GMission::kVoices] = {
    "Narrator", "Ranger", "Soldier", "Medic",  "Commando", "Sniper", "Engineer", "Lightvehicle",
    "Tank",     "Artillery", "Aircraft", "_hero_1", "_hero_2", "_hero_3", "_hero_4", "_hero_5",
    "_hero_6",  "_hero_7", "_hero_8", "_hero_9", "_hero_10", "SupportGunner"};

// The narrator's faction by the local player's race.
constexpr int32 kRaceFaction[7] = {1, 0, 3, 5, 4, 2, 6};

// Callers index the table straight after this call, so they count on Panic not returning.
void InvalidEvent(const char* where)
{
    G_LOG_LOCATION(__FILE__, where);
    GLogger::Panic("%s: Invalid event!", where);
}

// Whoever rides in a container talks from inside it, over the radio: a crew
// answers in the container's own voice, otherwise the most important
// passenger (the first on ties) speaks for it. Returns the radio flag.
int32 ChooseRadioSpeaker(const GMission& mission, GWorld& world, int32 unit, int32& speaker)
{
    // The unit speaks for itself unless a passenger is chosen below, so speaker is set on every
    // return path.
    speaker = unit;
    const GUnit& carrier = *world.GetUnit(unit);
    if (carrier.GetPrototype() == nullptr || !carrier.GetPrototype()->IsContainer())
        return 0;
    // Starting at -1 lets a passenger of priority 0 be chosen too; the strict comparison below
    // keeps the first one on ties.
    int32 best = -1, bestPriority = -1;
    bool crew = false;
    for (const GStoredUnitProperties& stored : static_cast<const GContainerUnit&>(carrier).StoredUnits)
    {
        const GUnit* passenger = world.UnitHeap.IsValidIndex(stored.Idx) ? world.GetUnit(stored.Idx) : nullptr;
        if (passenger == nullptr || passenger->GetPrototype() == nullptr || !passenger->GetPrototype()->IsInfantry())
            continue;
        const int32 priority = mission.SpeechPriority(stored.Idx);
        if (priority > bestPriority)
        {
            best = stored.Idx;
            bestPriority = priority;
            crew = crew || passenger->GetPrototype()->UnitType == UNITTYPE_CREW;
        }
    }
    // The radio flag is set but speaker stays the container, whose prototype then supplies the
    // voice.
    if (crew)
        return 1;
    // No infantry inside: the container answers directly, without the radio.
    if (best < 0)
        return 0;
    speaker = best;
    return 1;
}
} // namespace

int32 GMission::GetSpeechEventType(int32 event)
{
    if (event < 0 || event >= kSpeechEvents)
        InvalidEvent("GGameLogic::GetSpeechEventType()");
    return kSpeechTable[event].Category;
}

const char* GMission::GetSpeechEventStr(int32 event)
{
    if (event < 0 || event >= kSpeechEvents)
        InvalidEvent("GGameLogic::GetSpeechEventType()");
    return kSpeechTable[event].Stem;
}

// Exact, case-sensitive search. Null and unknown names give -1, so callers can test a name without
// reaching the fatal check of the getters.
int32 GMission::FindSpeechEvent(const char* stem)
{
    for (int32 event = 0; stem != nullptr && event < kSpeechEvents; ++event)
        if (std::strcmp(kSpeechTable[event].Stem, stem) == 0)
            return event;
    return -1;
}

void GMission::NamedSpeech(int32 unit, const char* event)
{
    const int32 number = FindSpeechEvent(event);
    if (number >= 0)
        Speech(unit, number, false);
    else
        GLogger::Warning("Speech: unknown event \"%s\"", event);
}

int32 GMission::GetSpeechEventTimeOut(int32 event)
{
    if (event < 0 || event >= kSpeechEvents)
        InvalidEvent("GGameLogic::GetSpeechEventTimeOut()");
    return kSpeechTable[event].TimeOut;
}

bool GMission::BuildSpeechPath(int32 faction, int32 voice, int32 radio, int32 event, int32 variant, std::string& out)
{
    out.clear();
    // The unsigned casts turn negative numbers into huge ones, so one comparison rejects both ends
    // of the range.
    if (uint32(faction) >= uint32(kFactions) || uint32(voice) >= uint32(kVoices) || uint32(radio) > 1 ||
        uint32(event) >= uint32(kSpeechEvents))
        return false;
    char path[256];
    // Faction 1, voice 2, radio 1, event 13 and variant 3 give
    // sounds/speech/iraqi/Soldier/radio/Ready_3.wav.
    std::snprintf(path, sizeof path, radio ? "sounds/speech/%s/%s/radio/%s_%d.wav" : "sounds/speech/%s/%s/%s_%d.wav",
                  kFactionFolders[faction], kVoiceFolders[voice], kSpeechTable[event].Stem, variant);
    out = path;
    return true;
}

int32 GMission::GetVariantCount(int32 faction, int32 voice, int32 radio, int32 event) const
{
    // Before the recordings are indexed the answer is 0, which Speech takes as nothing to say.
    if (VariantCounts.empty() || uint32(faction) >= uint32(kFactions) || uint32(voice) >= uint32(kVoices) ||
        uint32(radio) > 1 || uint32(event) >= uint32(kSpeechEvents))
        return 0;
    // Same layout as in CountSpeechVariants; the two must change together. With 22 voices and 59
    // events, faction 1, voice 2, radio 0, event 13 lands at ((1 * 22 + 2) * 2 + 0) * 59 + 13 =
    // 2845.
    return VariantCounts[((size_t(faction) * kVoices + size_t(voice)) * 2 + size_t(radio)) * kSpeechEvents +
                         size_t(event)];
}

std::vector<uint8> GMission::CountSpeechVariants(const std::vector<std::string>& files)
{
    // Which variant numbers exist per (faction, voice, radio, event); the
    // count is the unbroken run from 1, as probing 1, 2, ... would find.
    const size_t slots = size_t(kFactions) * kVoices * 2 * kSpeechEvents;
    // One 64-bit mask per slot, where bit N means that variant N exists. Files may therefore come
    // in any order, and duplicates do no harm.
    std::vector<uint64> present(slots, 0);
    for (const std::string& file : files)
    {
        // FACTION/VOICE/[radio/]STEM_N.wav
        const size_t first = file.find('/');
        // A path without a first slash carries npos on to second, so one test drops paths with
        // fewer than two folders.
        const size_t second = first == std::string::npos ? first : file.find('/', first + 1);
        if (second == std::string::npos)
            continue;
        int32 faction = -1, voice = -1;
        for (int32 f = 0; f < kFactions; ++f)
            if (file.compare(0, first, kFactionFolders[f]) == 0 && std::strlen(kFactionFolders[f]) == first)
                faction = f;
        for (int32 v = 0; v < kVoices; ++v)
            if (file.compare(first + 1, second - first - 1, kVoiceFolders[v]) == 0 &&
                std::strlen(kVoiceFolders[v]) == second - first - 1)
                voice = v;
        // Folder names must match the tables exactly, case included; other folders are passed
        // over.
        if (faction < 0 || voice < 0)
            continue;
        std::string name = file.substr(second + 1);
        int32 radio = 0;
        if (name.compare(0, 6, "radio/") == 0)
        {
            radio = 1;
            name = name.substr(6);
        }
        // The last underscore separates the number, since stems such as FC_Idle contain one
        // themselves.
        const size_t underscore = name.rfind('_');
        if (underscore == std::string::npos || name.size() < 4 || name.compare(name.size() - 4, 4, ".wav") != 0)
            continue;
        // The name is known to end in .wav, so the underscore lies before the extension and the
        // length cannot drop below zero; FC_Idle_.wav gives an empty number and is skipped.
        const std::string number = name.substr(underscore + 1, name.size() - 4 - underscore - 1);
        if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int32 variant = std::atoi(number.c_str());
        // Variant 63 is the highest bit of the mask, and variant 0 would never be counted because
        // the run starts at 1.
        if (variant < 1 || variant > 63)
            continue;
        const std::string stem = name.substr(0, underscore);
        for (int32 e = 0; e < kSpeechEvents; ++e)
            if (stem == kSpeechTable[e].Stem)
                present[((size_t(faction) * kVoices + size_t(voice)) * 2 + size_t(radio)) * kSpeechEvents + size_t(e)] |=
                    uint64(1) << variant;
    }
    std::vector<uint8> counts(slots, 0);
    for (size_t i = 0; i < slots; ++i)
    {
        uint8 count = 0;
        // Files numbered 1, 2 and 4 give a count of 2: bit 3 is missing, so variant 4 stays
        // unreachable. Speech can then pick any number from 1 to the count and find a file. The
        // limit of 63 keeps the shift within the 64 bits.
        while (count < 63 && (present[i] >> (count + 1) & 1) != 0)
            ++count;
        counts[i] = count;
    }
    return counts;
}

// Searches each faction, voice and radio folder in turn and returns paths relative to
// sounds/speech/, the form CountSpeechVariants takes apart.
std::vector<std::string> GMission::ListSpeechRecordings()
{
    std::vector<std::string> files;
    GArray<GFoundFile> found;
    for (int32 faction = 0; faction < kFactions; ++faction)
        for (int32 voice = 0; voice < kVoices; ++voice)
            for (int32 radio = 0; radio < 2; ++radio)
            {
                std::string folder = std::string(kFactionFolders[faction]) + "/" + kVoiceFolders[voice] + "/";
                if (radio)
                    folder += "radio/";
                found.Clear();
                GetFileSystem().FindFiles(("sounds/speech/" + folder + "*.wav").c_str(), found);
                for (int32 i = 0; i < found.GetCount(); ++i)
                    files.push_back(folder + found[i].Name.CStr());
            }
    return files;
}

void GMission::PreloadSpeechSounds()
{
    if (!Presentation->HasSound())
        return;
    IndexSpeechRecordings(ListSpeechRecordings());
    // Clears the busy time, the time-outs and the repeat count together, so that nothing from
    // earlier speech holds back or alters the first lines.
    SpeechBusyUntil = 0.0;
    for (double& time : LastSpeechTime)
        time = 0.0;
    LastAcknowledgementEvent = LastAcknowledgementUnit = -1;
    AcknowledgementRepeats = 0;
}

// Fifteen bits, the same range as World.Random(0x8000), so Speech can scale either number alike.
// Use this for choices that only this machine makes, as it leaves the World generator untouched.
int32 GMission::DrawPresentationRandom()
{
    return Presentation->Random15() & 0x7FFF;
}

int GMission::ScriptSpeech(int32 event, int32 unit, bool synchronised)
{
    // A script's event or unit never reaches the fatal table lookup.
    if (event < 0 || event >= kSpeechEvents)
        return PARAM_Fail_InvalidValue;
    if (unit >= 0 && !IsUsedUnit(unit))
        return PARAM_Fail_InvalidUnitIndex;
    // Negative units are folded into -1, so the repeat check in Speech sees one single number for
    // the narrator.
    Speech(unit < 0 ? -1 : unit, event, synchronised);
    return OK;
}

// Turns a request into a recording: it settles who speaks, picks a variant and checks the
// time-out. Categories 0 to 2 then sound at once at the unit's position, while the rest wait in
// SpeechQueue for RefreshSpeechQueue. A negative unit means the narrator of the local player's
// faction. An event outside the table is fatal, so input that may be out of range goes through
// ScriptSpeech.
void GMission::Speech(int32 unit, int32 event, bool synchronised)
{
    // A synchronised request draws its one lock-step number before anything
    // this machine alone decides (sound system, acknowledgements, variants),
    // so every machine draws alike.
    const int32 r = synchronised ? int32(World.Random(0x8000)) : DrawPresentationRandom();
    if (!Presentation->HasSound())
        return;
    const int32 category = GetSpeechEventType(event);
    if (UnitAcknowledgementOn == 0 && (category == 0 || category == 3))
        return;
    // A dialog line that has started and has a sound silences speech; the request is dropped, not
    // postponed.
    if (!DialogQueue.empty() && DialogQueue.front().Started && !DialogQueue.front().Sound.empty())
        return;
    int32 faction = 0, voice = 0, radio = 0, speakerIdx = unit;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (unit >= 0)
    {
        if (!IsUsedUnit(unit))
            return;
        const GUnit& requested = *World.GetUnit(unit);
        // This machine's own requests never give away an unseen enemy.
        const int32 local = World.GetLocalPlayer();
        if (!synchronised && requested.Player != local &&
            !(uint32(local) < uint32(kPlayerCount) && requested.SeenByPlayer[local]))
            return;
        // The position is that of the unit asked for, even when a passenger inside it turns out to
        // be the speaker.
        x = requested.Pos.x;
        y = requested.Pos.y;
        z = requested.Pos.z;
        radio = ChooseRadioSpeaker(*this, World, unit, speakerIdx);
        GUnit& speaker = *World.GetUnit(speakerIdx);
        const GPUnit* prototype = speaker.GetPrototype();
        // A negative voice faction or voice unit marks a prototype without a voice.
        if (prototype == nullptr || prototype->VoiceFaction < 0 || prototype->VoiceUnit < 0)
            return;
        faction = int32(prototype->VoiceFaction);
        voice = int32(prototype->VoiceUnit);
        speaker.LastSpeechVoice = voice;
        speaker.LastSpeechFrame = Logic.GetFrame();
        if (event != 0)
            speaker.ScheduleIdleSpeech();
    }
    else
    {
        const int32 race = World.GetPlayer(World.GetLocalPlayer()).Race;
        // kRaceFaction has seven entries, so other races stay silent instead of reading past it.
        if (race < 0 || race > 6)
            return;
        faction = kRaceFaction[race];
    }
    // Repeated Ready requests to one unit turn into Click. The first request sets the count to 0
    // and the next five raise it to 5, so the sixth in a row becomes event 14, provided recordings
    // exist. LastAcknowledgementEvent stays 13, so further requests give Click as well until
    // RefreshSpeechQueue takes one from the queue and resets the count.
    if (event == 13 && LastAcknowledgementEvent == 13 && LastAcknowledgementUnit == unit)
    {
        ++AcknowledgementRepeats;
        if (AcknowledgementRepeats >= 5 && GetVariantCount(faction, voice, radio, 14) > 0)
            event = 14;
    }
    else
    {
        LastAcknowledgementEvent = event;
        LastAcknowledgementUnit = unit;
        AcknowledgementRepeats = 0;
    }
    const int32 n = GetVariantCount(faction, voice, radio, event);
    if (n == 0)
        return;
    // Scales the 15-bit number to 1..n without a modulo. For n = 3, r = 16384 gives 49152 >> 15 =
    // 1 and so variant 2; the largest r, 32767, gives variant 3.
    const int32 variant = int32((uint32(r) * uint32(n)) >> 15) + 1;
    // The second idle line does not suit snowy maps.
    if (event == 0 && variant == 2 && GetMissionVariables().MapClime == CLIME_SNOWY)
        return;
    const double now = Presentation->Now();
    // The time-out belongs to the event, not to the unit: after FC_EnemySpotted at 100, no unit
    // says it again before 107.
    if (LastSpeechTime[event] + GetSpeechEventTimeOut(event) > now)
        return;
    LastSpeechTime[event] = now;
    std::string path;
    if (!BuildSpeechPath(faction, voice, radio, event, variant, path))
        return;
    // These are tied to a moment and a place, so they neither wait for the queue nor set
    // SpeechBusyUntil.
    if (category <= 2)
    {
        Presentation->PlaySound3D(path.c_str(), x, y, z);
        return;
    }
    GSpeechQueueItem item;
    item.Path = path;
    item.Unit = unit;
    item.Speaker = speakerIdx;
    item.Faction = faction;
    item.Voice = voice;
    item.Radio = radio;
    item.Event = event;
    item.Variant = variant;
    // Acknowledgements get 0, category 4 gets 1 and category 5 gets 2; the higher number speaks
    // first.
    item.Priority = category - 3;
    item.Synchronised = synchronised ? 1 : 0;
    item.Time = float(now);
    SpeechQueue.push_back(item);
}

// Raises script event 3 first, so triggers hear of the attack even if either unit is no longer in
// use. After that it lifts the music mood and may let the victim or the narrator speak.
void GMission::OnUnitAttacked(int32 victim, int32 attacker)
{
    cEvent attacked(3);
    attacked.AddParam(VT_Unit, victim);
    attacked.AddParam(VT_Unit, attacker);
    Logic.GetScript().RaiseEvent(attacked);
    if (!IsUsedUnit(attacker))
        return;
    if (World.GetUnit(attacker)->Player == World.GetLocalPlayer())
    {
        // The mood only rises here: attacks by the local player lead to 2 and the full fade value,
        // other attacks lead from 0 to 1 and 0.3, and a mood of 2 is not pulled down by them.
        if (MusicMood < 2)
        {
            MusicMood = 2;
            StartVolumeFade(1.0f, 1.0f);
        }
    }
    else if (MusicMood == 0)
    {
        MusicMood = 1;
        StartVolumeFade(0.3f, 1.0f);
    }
    SecondsSinceAttack = 0;
    if (!IsUsedUnit(victim))
        return;
    const int32 local = World.GetLocalPlayer();
    const int32 owner = World.GetUnit(victim)->Player;
    // Only a human local player hears about hits, and only when the attacker belongs to someone
    // else.
    if (owner != local || World.GetPlayer(local).ControllerType != CONTROLLER_HUMAN ||
        World.GetUnit(attacker)->Player == local)
        return;
    const int32 frame = Logic.GetFrame();
    // The 64-bit difference cannot overflow. After a report at frame 1000 the next one comes at
    // 1201 at the earliest; hits in between leave the stamp alone, so a long fight is reported
    // again and again.
    if (int64(frame) - int64(LastUnderAttackFrame) > 200)
    {
        LastUnderAttackFrame = frame;
        Speech(victim, 4, false);
    }
    else if (DrawPresentationRandom() % 5 == 0)
        Speech(victim, 1, false);
    else if (DrawPresentationRandom() % 10 == 0)
        Speech(-1, 43, false);
}

// Ranks speakers for ChooseRadioSpeaker and RefreshSpeechQueue. The values matter by their order
// and by the border at 100: below it, radio speech is preferred over rank.
int32 GMission::SpeechPriority(int32 unit) const
{
    if (!IsUsedUnit(unit) || World.GetUnit(unit)->GetPrototype() == nullptr)
        return 0;
    const GPUnit& prototype = *World.GetUnit(unit)->GetPrototype();
    if (prototype.IsMobileVehicle())
        return 200;
    if (!prototype.IsInfantry())
        return 0;
    const int32 voice = int32(prototype.VoiceUnit);
    // The voice is tested before IsHero, so a hero with voice 11 gets 130 and not 100.
    if (voice == 11)
        return 130;
    if (voice >= 12 && voice <= 20)
        return 120;
    if (prototype.IsHero())
        return 100;
    switch (voice)
    {
    case 1:
    case 2:
        return 70;
    case 4:
        return 60;
    case 5:
        return 50;
    case 3:
        return 40;
    case 6:
        return 30;
    default:
        return 0;
    }
}

// Starts at most one queued recording per call, and only once the previous one has run its length.
// Requests of priority 1 and 2 stay queued until their turn, while acknowledgements live for a
// single call.
void GMission::RefreshSpeechQueue()
{
    if (!Presentation->HasSound())
        return;
    // Drops requests whose unit has died or gone since; the narrator's have no unit and stay.
    std::erase_if(SpeechQueue, [this](const GSpeechQueueItem& item) {
        if (item.Unit < 0)
            return false;
        return !IsUsedUnit(item.Unit) || World.GetUnit(item.Unit)->Dying || World.GetUnit(item.Unit)->Dead;
    });
    if (SpeechQueue.empty())
        return;
    const double now = Presentation->Now();
    if (now >= SpeechBusyUntil)
    {
        size_t chosen = 0;
        for (size_t i = 1; i < SpeechQueue.size(); ++i)
        {
            const GSpeechQueueItem& item = SpeechQueue[i];
            const GSpeechQueueItem& best = SpeechQueue[chosen];
            // Higher priority first, then the older request.
            if (item.Priority > best.Priority || (item.Priority == best.Priority && item.Time < best.Time))
                chosen = i;
        }
        // The best priority being 0 means that the queue holds nothing but acknowledgements, so
        // the second search may compare them all by speaker.
        if (SpeechQueue[chosen].Priority == 0)
        {
            // Acknowledgements: the most important speaker; radio speech
            // wins among the lower ranks.
            for (GSpeechQueueItem& item : SpeechQueue)
                item.SpeakerPriority = SpeechPriority(item.Speaker);
            chosen = 0;
            for (size_t i = 1; i < SpeechQueue.size(); ++i)
            {
                const GSpeechQueueItem& item = SpeechQueue[i];
                const GSpeechQueueItem& best = SpeechQueue[chosen];
                bool replace = false;
                // A louder rank does not displace radio speech below 100: a Ranger of 70 without
                // radio leaves a Medic of 40 on the radio in place, but a speaker of 130 takes
                // over. The other branch lets that Medic displace the Ranger if he comes later in
                // the queue. On full ties the earlier item stays.
                if (item.SpeakerPriority > best.SpeakerPriority)
                    replace = !(item.SpeakerPriority < 100 && !item.Radio && best.Radio);
                else
                    replace = item.Radio && !best.Radio &&
                              (item.SpeakerPriority == best.SpeakerPriority || item.SpeakerPriority < 100);
                if (replace)
                    chosen = i;
            }
        }
        // Copied, because the erase below would invalidate a reference into the queue.
        const GSpeechQueueItem item = SpeechQueue[chosen];
        SpeechQueue.erase(SpeechQueue.begin() + long(chosen));
        if (item.Event == 14)
            AcknowledgementRepeats = 0;
        float length = 0.0f;
        // A recording whose length cannot be had is dropped without blocking the next one.
        if (Presentation->GetSoundLength(item.Path.c_str(), length))
        {
            static const char* const kClick = "sounds/speech/radioclick_1.wav";
            static const char* const kNoise[2] = {"sounds/speech/noiseclick_1.wav", "sounds/speech/noiseclick_2.wav"};
            float unused = 0.0f, noiseLength[2] = {};
            // The radio effects are used only if all three files can be measured, as the chosen
            // noise's length may replace that of the speech.
            const bool radioSounds = Presentation->GetSoundLength(kClick, unused) &&
                                     Presentation->GetSoundLength(kNoise[0], noiseLength[0]) &&
                                     Presentation->GetSoundLength(kNoise[1], noiseLength[1]);
            // Ready, Click, Move and Attack.
            const bool order = item.Event == 13 || item.Event == 14 || item.Event == 15 || item.Event == 17;
            bool speak = true;
            if (item.Radio && order && radioSounds)
            {
                // Sixty percent of radio orders get a click along with the voice. Of the remaining
                // forty, six in a hundred, about 2.4 percent overall, are replaced by noise, and
                // the queue is then busy for the noise's length.
                if (DrawPresentationRandom() % 100 < 60)
                    Presentation->PlaySound2D(kClick, 2);
                else if (DrawPresentationRandom() % 100 < 6)
                {
                    const int32 noise = DrawPresentationRandom() % 100 > 50 ? 0 : 1;
                    Presentation->PlaySound2D(kNoise[noise], 2);
                    length = noiseLength[noise];
                    speak = false;
                }
            }
            if (speak)
                Presentation->PlaySound2D(item.Path.c_str(), 2);
            SpeechBusyUntil = now + double(length);
        }
    }
    // Runs even while a recording is still playing, so an acknowledgement that cannot start now is
    // never heard late.
    std::erase_if(SpeechQueue, [](const GSpeechQueueItem& item) { return item.Priority == 0; });
}

// Raises script event 8 for the sighting and, when a unit of the local player spots someone
// else's, announces the kind of enemy. The returned flag tells whether triggers would run for the
// event, whatever the speech does.
bool GMission::OnEnemySpotted(int32 spotted, int32 spotter)
{
    if (Logic.GetFrame() == 0)
        return false;
    cEvent sighting(8);
    sighting.AddParam(VT_Unit, spotted);
    sighting.AddParam(VT_Unit, spotter);
    // The speech below changes nothing a sighting reads.
    const bool answered = Logic.GetScript().WouldRunTriggers(sighting.Kind);
    // WouldRunTriggers is asked before this call, so the answer describes the state that the
    // sighting met.
    Logic.GetScript().RaiseEvent(sighting);
    if (!IsUsedUnit(spotted) || !IsUsedUnit(spotter))
        return answered;
    const int32 local = World.GetLocalPlayer();
    if (World.GetUnit(spotted)->Player == local || World.GetUnit(spotter)->Player != local)
        return answered;
    const int32 frame = Logic.GetFrame();
    // Unlike in OnUnitAttacked, a sighting within the pause renews the stamp. Sightings at frames
    // 1000, 1200 and 1400 are therefore announced once, and more than 300 quiet frames must pass
    // before the next announcement.
    if (int64(frame) - int64(LastEnemySpottedFrame) <= 300)
    {
        LastEnemySpottedFrame = frame;
        return answered;
    }
    LastEnemySpottedFrame = frame;
    const GPUnit* prototype = World.GetUnit(spotted)->GetPrototype();
    if (prototype == nullptr)
        return answered;
    // Something that is neither infantry nor a mobile vehicle raises the event but is not
    // announced.
    if (prototype->IsInfantry())
        Speech(spotter, 5, false);
    else if (prototype->IsMobileVehicle())
    {
        switch (prototype->UnitType)
        {
        case UNITTYPE_TANK:
            Speech(spotter, 11, false);
            break;
        case UNITTYPE_ARTILLERY:
            Speech(spotter, 12, false);
            break;
        case UNITTYPE_APC:
            Speech(spotter, 9, false);
            break;
        case UNITTYPE_TRANSPORT_HELICOPTER:
        case UNITTYPE_ASSAULT_HELICOPTER:
            Speech(spotter, 8, false);
            break;
        case UNITTYPE_TRANSPORT_AIRPLANE:
        case UNITTYPE_ASSAULT_AIRPLANE:
        case UNITTYPE_ANTITANK_AIRPLANE:
            // Airplanes are reported by the narrator through the queue; the other kinds are called
            // out at the spotter's position.
            Speech(-1, 57, false);
            break;
        default:
            Speech(spotter, 10, false);
            break;
        }
    }
    return answered;
}
