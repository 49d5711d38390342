// Runs a map's game logic with no window and prints the state hash of
// every logic frame:
//
//     headless MAP FRAMES [--commands FILE] [--restore-at FRAME] [--save-at FRAME[-LAST]] [--until-end] [--hud]
//              [--where LIST] [--skirmish SLOTS [--seed N] [--rules LIST]]
//              [--peers [--peer-commands FILE] [--delay N] [--network [--loss P] [--host-leaves-at FRAME]]]
//              [data folder]
//
// prints "FRAME HASH" (hash in hex) per frame and exits 0; every 100th
// frame (99, 199, ...) the line also carries the digest of the whole saved
// game state: "FRAME HASH DIGEST". A map whose script does not load exits 1
// with the message. --restore-at saves the script and mission state before
// that frame runs, replaces the mission by a fresh one and restores the
// state into it; --save-at saves the whole game state before that frame
// runs and loads it into a fresh game logic and mission, and with a range
// FIRST-LAST before every frame of it, each load going on from the last.
// Neither may change a line of the output.
// The commands
// file feeds the local player's command stream: each line is a logic frame
// number and the bytes (hexadecimal pairs) written before that frame runs;
// lines starting with '#' are comments. The engine starts off screen when
// no display is set (SDL_VIDEODRIVER=offscreen).
// --peers plays a network game of two machines in two processes joined by
// pipes: this one in slot 0 with the commands file, a second one in slot 1
// with the peer commands file. Each machine checks the other's checksums as
// a network game does, the whole saved state's digest among them every
// sixth network frame; a machine that finds one differ stops, and this
// process prints its lines and exits 1, as it does when the second
// machine's state hashes differ from them.
// --delay sets the frame delay of --peers (0 to 10 network frames of two
// logic frames; by default none in a --skirmish game, else three).
// --network carries the frames of --peers over the game's own transport
// on 127.0.0.1 instead of pipes: the first machine hosts the game, the
// second joins it, and the frames go through the host's frame exchange,
// which gives the same lines as the pipes. --loss P makes the
// link a poor one: each datagram is lost with chance P, another P of them
// are held back behind later ones, and every datagram arrives 200 ms late
// (a delay of a few frames keeps such a game moving). --host-leaves-at
// FRAME makes the host leave before that frame: the second machine takes
// the game over and plays on alone; the lines are the host's, then the
// second machine's from there on.
// --skirmish plays the map as a skirmish game set up from host settings:
// SLOTS has one letter per slot from 0, 'h' a human (slot 0, and slot 1 for
// the second machine of --peers), 'c' a computer, '-' an empty slot, each
// optionally followed by a team digit; --seed sets the settings' seed
// (default 1); --rules switches on the listed rule numbers (comma
// separated) with their default parameters, or with the first parameter
// given as RULE:PARAM, besides the default rule and the support rules.
// --until-end stops after the frame that leaves no player 0 to 7 playing
// (human or computer), or without --skirmish after the frame that wins or
// loses the mission's map, and adds the line "end FRAME" with "PLAYER:STATE:
// REASON" for each player who won (state 2) or lost (3), and in a skirmish
// game "held N", the capture buildings some player holds.
// --hud collects the HUD's data after every frame, as the game's view does;
// it may not change a line of the output.
// --tv adds, after each frame that changed the picture-in-picture queue or
// the satellite sweep, a line "tv FRAME QUEUE sweep ACTIVE": QUEUE lists the
// entries' kinds from the head, comma separated ('*' after a started one, a
// unit shot's unit after an '@'), "-" when empty; it may not change the
// other lines.
// --where adds, after the last frame, a line "unit IDX X Z CARRIER" for
// each world index of the comma-separated list: its ground position to a
// tenth and the index of the unit that carries it (-1 none); "unit IDX
// none" when no unit has the index.
// The map's units (and the AI groups they form) come from the unit
// prototypes of the data folder, as in the game. The world loads as the
// game's view loads it, and without --skirmish or --peers the map starts
// as a scenario started from the game's scenario list.


#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/2d/Layout.h"
#include "core/base/Error.h"
#include "engine/include/Engine.h"
#include "engine/scene/Scene.h"
#include "game/GameParts.h"
#include "game/GameServices.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/frame/RunningGame.h"
#include "game/mission/Mission.h"
#include "game/network/FrameLink.h"
#include "game/network/LocalFrameExchange.h"
#include "game/network/MultiplayerGame.h"
#include "game/network/NetworkFrameExchange.h"
#include "game/network/NetworkGameSession.h"
#include "platform/Clock.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitKinds.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/mission/HudData.h"
#include "game/view/mission/ViewMission.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/World.h"
#include "tools/preview/PreviewKinds.h"
#include "tools/headless/HeadlessMachines.h"

namespace
{
int Usage()
{
    std::fprintf(stderr,
                 "usage: headless MAP FRAMES [--commands FILE] [--restore-at FRAME] [--save-at FRAME[-LAST]] [--until-end] [--hud]\n"
                 "                [--tv] [--where LIST] [--skirmish SLOTS [--seed N] [--rules LIST]]\n"
                 "                [--peers [--peer-commands FILE] [--delay N] [--network [--loss P] [--host-leaves-at FRAME]]]\n"
                 "                [data folder]\n");
    return 2;
}

// frame -> bytes; false (with a message) on the first bad line.
bool ReadCommands(const char* path, std::map<int32, std::vector<uint8>>& commands)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "headless: cannot open %s\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        long frame = -1;
        std::string hex;
        if (!(words >> frame) || frame < 0 || frame > 0x7FFFFFFF)
        {
            std::fprintf(stderr, "headless: %s:%d: expected a frame number\n", path, number);
            return false;
        }
        std::vector<uint8>& bytes = commands[int32(frame)];
        while (words >> hex)
        {
            if (hex.size() != 2 || !std::isxdigit(uint8(hex[0])) || !std::isxdigit(uint8(hex[1])))
            {
                std::fprintf(stderr, "headless: %s:%d: '%s' is not a byte in hex\n", path, number, hex.c_str());
                return false;
            }
            bytes.push_back(uint8(std::strtoul(hex.c_str(), nullptr, 16)));
        }
    }
    return true;
}

// The script and every part of the mission's own state through their
// saved forms into a fresh mission; false when a part does not load back.
// The objectives' states live in the world, which stays.
bool SaveAndRestore(GWorld& world, GGameLogic& logic, std::unique_ptr<GMission>& mission)
{
    GStreamBuffer saved;
    if (!logic.SaveScript(saved))
        return false;
    auto eachPart = [](auto&& use) {
        for (int32 part = 0; part < GISavedMission::kPartCount; ++part)
            if (part != GISavedMission::kObjectives)
                use(GISavedMission::Part(part));
    };
    // Each part in a chunk of its own: the readers bound their counts by it.
    eachPart([&](GISavedMission::Part part) {
        saved.BeginWriteChunk(GStream::MakeTag("PART"));
        mission->SaveMissionPart(part, saved);
        saved.EndWriteChunk();
    });
    mission.reset();
    mission = std::make_unique<GMission>(world, logic, nullptr);
    saved.Rewind();
    if (!logic.RestoreScript(saved))
        return false;
    try
    {
        eachPart([&](GISavedMission::Part part) {
            saved.BeginReadChunk();
            mission->LoadMissionPart(part, saved);
            saved.EndReadChunk();
        });
    }
    catch (const GError& error)
    {
        std::fprintf(stderr, "headless: %s\n", error.What());
        return false;
    }
    return true;
}

// The whole game state saved into memory and loaded into a fresh game logic
// and mission over the same world; false (with the reason) when it does not
// load back.
bool SaveAndLoad(GWorld& world, std::unique_ptr<GGameLogic>& logic, std::unique_ptr<GMission>& mission,
                 GIFrameExchange* exchange, GILogicSteps* steps)
{
    GStreamBuffer saved;
    try
    {
        saved.BeginWriteChunk(GStream::MakeTag("SAVE"));
        logic->SaveGameState(saved);
        saved.EndWriteChunk();
        mission.reset();
        logic.reset();
        logic = std::make_unique<GGameLogic>(world, exchange, steps, nullptr);
        mission = std::make_unique<GMission>(world, *logic, nullptr);
        saved.Rewind();
        if (saved.BeginReadChunk() != GStream::MakeTag("SAVE"))
            throw GError("not a saved state");
        logic->LoadGameState(saved);
        saved.EndReadChunk();
    }
    catch (const GError& error)
    {
        std::fprintf(stderr, "headless: %s\n", error.What());
        return false;
    }
    return true;
}


// The skirmish game asked for on the command line.
struct GSkirmishOptions
{
    bool On = false;
    std::string Slots;
    int32 Seed = 1;
    std::vector<int32> Rules;
    // Rule number to its first parameter, where given.
    std::map<int32, int32> Param1;
    bool UntilEnd = false;
    // Collect the HUD's data every frame (--hud).
    bool CollectHud = false;
    // Report the TV queue and the sweep when they change (--tv).
    bool ReportTV = false;
    // Units whose places end the output (--where).
    std::vector<int32> Where;
    // The frame delay of a --peers game (--delay); -1 keeps the default
    // (none in a skirmish game, three network frames otherwise).
    int32 Delay = -1;
};

// The game is decided when no player 0 to 7 is still in play, a mission
// when its campaign map is won or lost; the line then names each player's
// outcome.
bool GameDecided(const GWorld& world, bool skirmish, int32 frame, std::string& line)
{
    const GCampaign* campaign = GetCurrentCampaign();
    if (!skirmish && (campaign == nullptr || (campaign->MapState != GCampaign::MapCompleted &&
                                              campaign->MapState != GCampaign::MapFailed)))
        return false;
    std::string outcomes;
    for (int32 p = 0; p < 8; ++p)
    {
        const GPlayer& player = world.GetPlayer(p);
        const bool playing = player.ControllerType == CONTROLLER_HUMAN || player.ControllerType == CONTROLLER_COMPUTER;
        if (skirmish && playing && player.SlotState == 1)
            return false;
        if (player.SlotState == 2 || player.SlotState == 3)
            outcomes += " " + std::to_string(p) + ":" + std::to_string(player.SlotState) + ":" +
                        std::to_string(player.ResultCode);
    }
    if (skirmish)
    {
        int32 held = 0;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            if (const auto* building = dynamic_cast<const GBuildingUnit*>(world.UnitHeap[i]))
                held += building->IsCaptureBuilding() && !building->Abandoned ? 1 : 0;
        outcomes += " held " + std::to_string(held);
    }
    line = "end " + std::to_string(frame) + outcomes + "\n";
    return true;
}

// The settings of a skirmish game from the slot list: human slots ('h':
// slot 0, and slot 1 when a second machine plays), computers and empty
// slots, the rules from the game variables' defaults; the computers'
// slots in computers. False (with a message) for a malformed slot list.
bool MakeSkirmishSetup(const GSkirmishOptions& options, int32 humans, GMultiplayerSetup& setup,
                       std::vector<int32>& computers)
{
    setup.Seed = options.Seed;
    const GGameVariables& variables = GetGameVariables();
    for (int32 k = 0; k < GMultiplayerSetup::kRuleCount; ++k)
    {
        setup.Rules[k].Param1 = variables.MutatorDefaults[k].Param1;
        setup.Rules[k].Param2 = variables.MutatorDefaults[k].Param2;
    }
    for (int32 k : {MUTATOR_RF_TCS, MUTATOR_RF_HELIDROP, MUTATOR_RF_LZ, MUTATOR_RF_AIRCRAFT, MUTATOR_RF_STRIKE})
        setup.Rules[k].On = 1;
    for (int32 k : options.Rules)
        setup.Rules[k].On = 1;
    for (const auto& [k, param] : options.Param1)
        setup.Rules[k].Param1 = param;
    // A network game runs only while a connected player plays, so this
    // machine always plays a human slot (computers fight each other beside
    // an idle human on a team of his own).
    int32 slot = 0;
    for (size_t i = 0; i < options.Slots.size(); ++i)
    {
        const char letter = options.Slots[i];
        if (slot >= GMultiplayerSetup::kSlotCount || (letter == 'h') != (slot < humans) ||
            (letter != 'h' && letter != 'c' && letter != '-'))
        {
            std::fprintf(stderr, "headless: bad skirmish slots '%s'\n", options.Slots.c_str());
            return false;
        }
        if (letter == 'c')
            computers.push_back(slot);
        setup.Slots[slot].Colour = slot;
        setup.Slots[slot].Side = slot % 2;
        if (i + 1 < options.Slots.size() && std::isdigit(uint8(options.Slots[i + 1])))
            setup.Slots[slot].Team = options.Slots[++i] - '0';
        ++slot;
    }
    if (slot < humans)
    {
        std::fprintf(stderr, "headless: bad skirmish slots '%s'\n", options.Slots.c_str());
        return false;
    }
    // One machine alone against the computers plays a skirmish.
    setup.Skirmish = humans <= 1 ? 1 : 0;
    return true;
}

// The local exchange of a skirmish game for the machine in localSlot, the
// second machine (slot 1) linked when there is a link.
bool MakeSkirmishExchange(const GSkirmishOptions& options, int32 localSlot, GIFrameLink* link,
                          std::unique_ptr<GLocalFrameExchange>& exchange)
{
    const int32 humans = link != nullptr ? 2 : 1;
    GMultiplayerSetup setup;
    std::vector<int32> computers;
    exchange = std::make_unique<GLocalFrameExchange>(localSlot);
    exchange->SetLatency(options.Delay >= 0 ? options.Delay : 0);
    if (!MakeSkirmishSetup(options, humans, setup, computers))
        return false;
    for (const int32 slot : computers)
        exchange->AddComputerSlot(slot);
    for (int32 slot = 0; slot < humans; ++slot)
        if (slot != localSlot)
            exchange->AddLinkedPeer(slot, *link);
    exchange->SetGameSetup(setup);
    return true;
}

// A frame number option's value; -1 when it is not one.
long FrameOption(const char* text)
{
    char* end = nullptr;
    const long frame = std::strtol(text, &end, 10);
    return *text == 0 || *end != 0 || frame < 0 || frame > 0x7FFFFFFF ? -1 : frame;
}

// What the game's view collects for its HUD after a frame; the view only
// reads the logic, so the hashes must not change.
void CollectHud(const GWorld& world, const GGameLogic& logic, GMission& mission, bool skirmish)
{
    GHudSources sources;
    sources.World = &world;
    sources.Logic = &logic;
    sources.ObjectivesChanged = &mission.ObjectivesChanged;
    sources.Skirmish = skirmish;
    GHudState state;
    GArray<GMissionObjectiveInfo> objectives;
    int32 count = 0;
    CollectHudData(sources, state, objectives, count);
}

// The TV queue and the sweep as --tv reports them.
std::string TVAndSweep(const GGameLogic& logic)
{
    std::string queue;
    for (const GTVPool& entry : logic.TVPool)
    {
        queue += std::to_string(entry.Kind) + (entry.Started ? "*" : "");
        if (entry.Kind == kTVUnitShot)
            queue += "@" + std::to_string(entry.Unit);
        queue += ',';
    }
    if (queue.empty())
        queue = "-,";
    queue.back() = ' ';
    return queue + "sweep " + (logic.IsSatelliteSweepActive() ? "1" : "0");
}

// The "unit" lines of --where.
std::string UnitPlaces(GWorld& world, const std::vector<int32>& indices)
{
    std::string lines;
    for (const int32 index : indices)
    {
        char line[96];
        if (const GUnit* unit = world.GetUnit(index))
            std::snprintf(line, sizeof(line), "unit %d %.1f %.1f %d\n", int(index), double(unit->Pos.x),
                          double(unit->Pos.z), int(unit->Stored ? unit->OwnerUnitIdx : -1));
        else
            std::snprintf(line, sizeof(line), "unit %d none\n", int(index));
        lines += line;
    }
    return lines;
}

int RunMap(GEngine& engine, const char* mapName, int32 frames, const std::map<int32, std::vector<uint8>>& commands,
           int32 restoreAt, int32 saveAt, int32 saveLast, const GSkirmishOptions& skirmish, const Machine& machine,
           std::string& out)
{
    uint32 root = 0;
    engine.GetLayoutObject()->AllocFrame(root, 64, 64, 0);
    int code = 0;
    {
        // The world's services as the game in a window has them.
        const GRunningGameServices services;
        GWorld world(0u, root, 0u, 0);
        // No frame is ever drawn here: effects would never end.
        if (GIScene* scene = GetWorldScene())
            static_cast<GScene*>(scene)->SetEffectsDrawn(false);
        // The world loads as in the game's view.
        GViewMissionLoad load;
        load.MapPath = mapName;
        std::string failure;
        if (!LoadMissionWorld(world, load, failure))
        {
            std::fprintf(stderr, "headless: cannot load %s\n", failure.c_str());
            code = 1;
        }
        else
        {
            std::unique_ptr<GLocalFrameExchange> exchange;
            // --network: the machine's sockets, its multiplayer game and the
            // frame exchange through the host.
            std::unique_ptr<GHeadlessNetwork> network;
            std::unique_ptr<GMultiplayerGame> networkGame;
            std::unique_ptr<GNetworkGameSession> networkSession;
            GNetworkFrameExchange* networkExchange = nullptr;
            const int32 localSlot = machine.IsPeer() ? machine.Slot : 0;
            // The units' figures, the armies and the rule defaults.
            GGameVariables::Load();
            if (machine.Networked)
            {
                GMultiplayerSetup setup;
                std::vector<int32> computers;
                if (skirmish.On && !MakeSkirmishSetup(skirmish, 2, setup, computers))
                {
                    code = 2;
                    frames = 0;
                }
                else
                {
                    network = std::make_unique<GHeadlessNetwork>(machine.Poor, 1000 + uint64(machine.Slot));
                    networkGame = std::make_unique<GMultiplayerGame>(machine.Slot == 0 ? u"first" : u"second",
                                                                     GMultiplayer::ModeInternet, GMultiplayer::kVersion,
                                                                     *network, machine.Port);
                    networkGame->Reset();
                    // The session listens before the game starts: the other
                    // machine's first frame may come before this one has met it.
                    networkSession = std::make_unique<GNetworkGameSession>(*networkGame, *network);
                    networkExchange = &networkSession->GetExchange();
                    if (!MeetOverNetwork(*networkGame, *network, machine, computers))
                    {
                        code = 1;
                        frames = 0;
                    }
                    // As over pipes: no delay in a skirmish game unless asked.
                    networkSession->Begin(skirmish.On ? &setup : nullptr,
                                          skirmish.Delay >= 0 ? skirmish.Delay : skirmish.On ? 0 : 3);
                    networkExchange->SetLocalMapLoaded();
                }
            }
            else if (skirmish.On)
            {
                if (!MakeSkirmishExchange(skirmish, localSlot, machine.Link, exchange))
                {
                    code = 2;
                    frames = 0;
                }
            }
            else if (machine.Link != nullptr)
            {
                exchange = std::make_unique<GLocalFrameExchange>(machine.Slot);
                exchange->AddLinkedPeer(1 - machine.Slot, *machine.Link);
                if (skirmish.Delay >= 0)
                    exchange->SetLatency(skirmish.Delay);
            }
            if (machine.IsPeer())
                world.SetLocalPlayer(machine.Slot);
            GIFrameExchange* const frameExchange =
                networkExchange != nullptr ? static_cast<GIFrameExchange*>(networkExchange) : exchange.get();
            GGameLogicSteps steps(world);
            auto logic = std::make_unique<GGameLogic>(world, frameExchange, &steps, nullptr);
            auto mission = std::make_unique<GMission>(world, *logic, nullptr);
            std::string message;
            if (!logic->GetSetupRefusal().empty())
            {
                std::fprintf(stderr, "headless: settings refused: %s\n", logic->GetSetupRefusal().c_str());
                code = 1;
                frames = 0;
            }
            else if (!mission->LoadScript(message))
            {
                std::fprintf(stderr, "headless: %s: %s\n", mapName, message.c_str());
                code = 1;
                frames = 0;
            }
            else if (!skirmish.On && !machine.IsPeer())
            {
                // A scenario starts as from the game's scenario list: the
                // campaign the game's services make for the map meets it,
                // and its mission runs.
                ReplaceCurrentCampaign(GetGameServices().CreateCampaign(GCampaign::KindScenario, mapName));
                StartCampaignOnMap(*logic);
                if (GCampaign* campaign = GetCurrentCampaign())
                    campaign->StartCurrentMap();
                logic->SetSpeed(1);
            }
            std::string lastTV = TVAndSweep(*logic);
            bool left = false;
            for (int32 frame = 0; frame < frames; ++frame)
            {
                if (networkGame != nullptr && machine.Slot == 0 && frame == machine.LeaveAt)
                {
                    // The host leaves: its logout goes out and its port closes,
                    // so the next host may open it.
                    networkGame->Disconnect();
                    networkGame->GetTransport()->Shutdown();
                    left = true;
                    break;
                }
                if ((frame == restoreAt && !SaveAndRestore(world, *logic, mission)) ||
                    (saveAt >= 0 && frame >= saveAt && frame <= saveLast &&
                     !SaveAndLoad(world, logic, mission, frameExchange, &steps)))
                {
                    std::fprintf(stderr, "headless: the saved state did not load back\n");
                    code = 1;
                    break;
                }
                const auto due = commands.find(frame);
                if (due != commands.end() && !due->second.empty())
                    logic->GetCommandStream().Write(due->second.data(), uint32(due->second.size()));
                logic->Update(2 * GGameLogic::kStepMicroseconds);
                // Over the network the frame may wait for the other machine.
                if (networkSession != nullptr &&
                    !networkSession->WaitForFrame([&logic] { logic->Update(0); }, kHeadlessNetworkPatienceMs))
                {
                    std::fprintf(stderr, "headless: machine %d: frame %d never came\n", int(machine.Slot), int(frame));
                    code = 1;
                }
                if (code != 0)
                    break;
                // A peer's frame whose checksum (every so often over the
                // whole saved state) differs from this machine's.
                if (logic->GetChecksumMismatches() > 0)
                {
                    std::fprintf(stderr, "headless: machine %d: the checksums differ from network frame %d\n",
                                 int(machine.Slot), int(logic->GetFirstMismatchFrame()));
                    code = 1;
                    break;
                }
                if (skirmish.CollectHud)
                    CollectHud(world, *logic, *mission, skirmish.On);
                char line[64];
                std::snprintf(line, sizeof(line), "%d %016llx", frame,
                              static_cast<unsigned long long>(logic->HashState()));
                out += line;
                if (frame % 100 == 99)
                {
                    std::snprintf(line, sizeof(line), " %016llx",
                                  static_cast<unsigned long long>(logic->DigestSavedState()));
                    out += line;
                }
                out += '\n';
                if (skirmish.ReportTV)
                {
                    const std::string tv = TVAndSweep(*logic);
                    if (tv != lastTV)
                        out += "tv " + std::to_string(frame) + " " + tv + "\n";
                    lastTV = tv;
                }
                std::string end;
                if (skirmish.UntilEnd && GameDecided(world, skirmish.On, frame, end))
                {
                    out += end;
                    break;
                }
            }
            if (code == 0)
                out += UnitPlaces(world, skirmish.Where);
            if (networkExchange != nullptr && code == 0 && !left)
                ServeUntilPeerDone(*networkExchange, *network, machine);
        }
    }
    ReplaceCurrentCampaign(nullptr);
    engine.GetLayoutObject()->FreeFrame(root);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const long frames = FrameOption(argv[2]);
    if (frames < 0)
        return Usage();
    std::map<int32, std::vector<uint8>> commands;
    std::map<int32, std::vector<uint8>> peerCommands;
    long restoreAt = -1;
    long saveAt = -1;
    long saveLast = -1;
    bool peers = false;
    Machine networked;
    GSkirmishOptions skirmish;
    int next = 3;
    for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next)
    {
        const char* option = argv[next];
        if (std::strcmp(option, "--peers") == 0)
        {
            peers = true;
            continue;
        }
        if (std::strcmp(option, "--network") == 0)
        {
            networked.Networked = true;
            continue;
        }
        if (std::strcmp(option, "--until-end") == 0)
        {
            skirmish.UntilEnd = true;
            continue;
        }
        if (std::strcmp(option, "--hud") == 0)
        {
            skirmish.CollectHud = true;
            continue;
        }
        if (std::strcmp(option, "--tv") == 0)
        {
            skirmish.ReportTV = true;
            continue;
        }
        if (next + 1 >= argc)
            return Usage();
        const char* value = argv[++next];
        if (std::strcmp(option, "--skirmish") == 0)
        {
            skirmish.On = true;
            skirmish.Slots = value;
        }
        else if (std::strcmp(option, "--seed") == 0)
        {
            const long seed = FrameOption(value);
            if (seed < 0 || !skirmish.On)
                return Usage();
            skirmish.Seed = int32(seed);
        }
        else if (std::strcmp(option, "--rules") == 0)
        {
            if (!skirmish.On)
                return Usage();
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
            {
                const size_t colon = item.find(':');
                const long rule = FrameOption(item.substr(0, colon).c_str());
                const long param = colon == std::string::npos ? 0 : FrameOption(item.substr(colon + 1).c_str());
                if (rule < 0 || rule >= GMultiplayerSetup::kRuleCount || param < 0)
                    return Usage();
                skirmish.Rules.push_back(int32(rule));
                if (colon != std::string::npos)
                    skirmish.Param1[int32(rule)] = int32(param);
            }
        }
        else if (std::strcmp(option, "--commands") == 0 || std::strcmp(option, "--peer-commands") == 0)
        {
            if (!ReadCommands(value, option[2] == 'c' ? commands : peerCommands))
                return 2;
        }
        else if (std::strcmp(option, "--host-leaves-at") == 0)
        {
            const long frame = FrameOption(value);
            if (frame < 0)
                return Usage();
            networked.LeaveAt = int32(frame);
        }
        else if (std::strcmp(option, "--delay") == 0)
        {
            const long delay = FrameOption(value);
            if (delay < 0 || delay > GNetworkFrameExchange::kMaxDelay)
                return Usage();
            skirmish.Delay = int32(delay);
        }
        else if (std::strcmp(option, "--loss") == 0)
        {
            char* end = nullptr;
            const double loss = std::strtod(value, &end);
            if (*value == 0 || *end != 0 || !(loss >= 0 && loss < 1))
                return Usage();
            networked.Poor.Loss = loss;
            networked.Poor.Reordering = loss;
            networked.Poor.DelayMs = 200;
        }
        else if (std::strcmp(option, "--where") == 0)
        {
            std::istringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
            {
                const long index = FrameOption(item.c_str());
                if (index < 0 || index > 0xFFFF)
                    return Usage();
                skirmish.Where.push_back(int32(index));
            }
        }
        else if (std::strcmp(option, "--restore-at") == 0)
        {
            if ((restoreAt = FrameOption(value)) < 0)
                return Usage();
        }
        else if (std::strcmp(option, "--save-at") == 0)
        {
            const char* dash = std::strchr(value, '-');
            const std::string first = dash != nullptr ? std::string(value, dash) : std::string(value);
            saveAt = FrameOption(first.c_str());
            saveLast = dash != nullptr ? FrameOption(dash + 1) : saveAt;
            if (saveAt < 0 || saveLast < saveAt)
                return Usage();
        }
        else
            return Usage();
    }
    if (argc > next + 1 || (!peers && !peerCommands.empty()) || (!peers && networked.Networked) ||
        (!peers && skirmish.Delay >= 0) ||
        (!networked.Networked && (networked.Poor.DelayMs != 0 || networked.LeaveAt >= 0)))
        return Usage();
    if (networked.Networked)
    {
        // A free port of 127.0.0.1 for the host, found and held before the
        // machines part.
        networked.Port = HoldHostSocket();
        if (networked.Port == 0)
        {
            std::fprintf(stderr, "headless: no free port for the network game\n");
            return 1;
        }
    }
    const std::string data = std::filesystem::absolute(argc > next ? argv[next] : "data").string();
    // As the game: the map's stored search graphs and AI groups are read as
    // it loads, before the logic starts.
    InstallGameParts();
    auto run = [&](const Machine& machine, std::string& lines) {
        const auto& own = machine.Slot == 1 ? peerCommands : commands;
        return RunWithEngine(data, "headless", [&](GEngine& engine) {
            // The map's placed units come alive from the game's own
            // prototypes, as in a game started from the menus.
            GUnitPrototypeRegistry prototypes(engine);
            SetUnitPrototypes(&prototypes);
            const int code = RunMap(engine, argv[1], int32(frames), own, int32(restoreAt), int32(saveAt),
                                    int32(saveLast), skirmish, machine, lines);
            SetUnitPrototypes(nullptr);
            return code;
        });
    };
    if (peers)
        return RunTwoMachines(run, networked);
    std::string lines;
    const int code = run(Machine{}, lines);
    std::fputs(lines.c_str(), stdout);
    return code;
}
