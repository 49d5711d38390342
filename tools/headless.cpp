// Runs a map's game logic with no window and prints the state hash of
// every logic frame:
//
//     headless MAP FRAMES [--commands FILE] [--restore-at FRAME] [--save-at FRAME]
//              [--skirmish SLOTS [--seed N] [--rules LIST]] [data folder]
//
// prints "FRAME HASH" (hash in hex) per frame and exits 0; every 100th
// frame (99, 199, ...) the line also carries the digest of the whole saved
// game state: "FRAME HASH DIGEST". A map whose script does not load exits 1
// with the message. --restore-at saves the script and mission state before
// that frame runs, replaces the mission by a fresh one and restores the
// state into it; --save-at saves the whole game state before that frame
// runs and loads it into a fresh game logic and mission. Neither may change
// a line of the output.
// The commands
// file feeds the local player's command stream: each line is a logic frame
// number and the bytes (hexadecimal pairs) written before that frame runs;
// lines starting with '#' are comments. The engine starts off screen when
// no display is set (SDL_VIDEODRIVER=offscreen).
// --skirmish plays the map as a skirmish game set up from host settings:
// SLOTS has one letter per slot from 0, 'h' the local human (slot 0 only),
// 'c' a computer, '-' an empty slot, each optionally followed by a team
// digit; --seed sets the settings' seed (default 1); --rules switches on
// the listed rule numbers (comma separated) with their default
// parameters, besides the default rule and the support rules.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/2d/Layout.h"
#include "core/base/Error.h"
#include "engine/include/Engine.h"
#include "game/ai/AIGroups.h"
#include "game/logic/GameLogic.h"
#include "game/mission/Mission.h"
#include "game/navigation/Navigation.h"
#include "game/network/LocalFrameExchange.h"
#include "game/world/GameVariables.h"
#include "game/world/World.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
int Usage()
{
    std::fprintf(stderr,
                 "usage: headless MAP FRAMES [--commands FILE] [--restore-at FRAME] [--save-at FRAME]\n"
                 "                [--skirmish SLOTS [--seed N] [--rules LIST]] [data folder]\n");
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
                 GIFrameExchange* exchange)
{
    GStreamBuffer saved;
    try
    {
        saved.BeginWriteChunk(GStream::MakeTag("SAVE"));
        logic->SaveGameState(saved);
        saved.EndWriteChunk();
        mission.reset();
        logic.reset();
        logic = std::make_unique<GGameLogic>(world, exchange, nullptr, nullptr);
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
};

// The local exchange of a skirmish game: slot 0 the local human, the
// others computers or empty, the settings from the game variables'
// defaults. False (with a message) for a malformed slot list.
bool MakeSkirmishExchange(const GSkirmishOptions& options, std::unique_ptr<GLocalFrameExchange>& exchange)
{
    GMultiplayerSetup setup;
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
    exchange = std::make_unique<GLocalFrameExchange>(0);
    exchange->SetLatency(0);
    int32 slot = 0;
    for (size_t i = 0; i < options.Slots.size(); ++i)
    {
        const char letter = options.Slots[i];
        if (slot >= GMultiplayerSetup::kSlotCount || (letter == 'h') != (slot == 0) ||
            (letter != 'h' && letter != 'c' && letter != '-'))
        {
            std::fprintf(stderr, "headless: bad skirmish slots '%s'\n", options.Slots.c_str());
            return false;
        }
        if (letter == 'c')
            exchange->AddComputerSlot(slot);
        setup.Slots[slot].Colour = slot;
        setup.Slots[slot].Side = slot % 2;
        if (i + 1 < options.Slots.size() && std::isdigit(uint8(options.Slots[i + 1])))
            setup.Slots[slot].Team = options.Slots[++i] - '0';
        ++slot;
    }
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

int RunMap(GEngine& engine, const char* mapName, int32 frames, const std::map<int32, std::vector<uint8>>& commands,
           int32 restoreAt, int32 saveAt, const GSkirmishOptions& skirmish)
{
    uint32 root = 0;
    engine.GetLayoutObject()->AllocFrame(root, 64, 64, 0);
    int code = 0;
    {
        GWorld world(0u, root, 0u, 0);
        if (!LoadMapWorld(world, mapName))
        {
            std::fprintf(stderr, "headless: cannot load %s\n", mapName);
            code = 1;
        }
        else
        {
            std::unique_ptr<GLocalFrameExchange> exchange;
            // The armies and rule defaults of a skirmish game.
            if (skirmish.On)
                GGameVariables::Load();
            if (skirmish.On && !MakeSkirmishExchange(skirmish, exchange))
            {
                code = 2;
                frames = 0;
            }
            auto logic = std::make_unique<GGameLogic>(world, exchange.get(), nullptr, nullptr);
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
            for (int32 frame = 0; frame < frames; ++frame)
            {
                if ((frame == restoreAt && !SaveAndRestore(world, *logic, mission)) ||
                    (frame == saveAt && !SaveAndLoad(world, logic, mission, exchange.get())))
                {
                    std::fprintf(stderr, "headless: the saved state did not load back\n");
                    code = 1;
                    break;
                }
                const auto due = commands.find(frame);
                if (due != commands.end() && !due->second.empty())
                    logic->GetCommandStream().Write(due->second.data(), uint32(due->second.size()));
                logic->Update(2 * GGameLogic::kStepMicroseconds);
                std::printf("%d %016llx", frame, static_cast<unsigned long long>(logic->HashState()));
                if (frame % 100 == 99)
                    std::printf(" %016llx", static_cast<unsigned long long>(logic->DigestSavedState()));
                std::printf("\n");
            }
        }
    }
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
    int next = 3;
    if (argc > next + 1 && std::strcmp(argv[next], "--commands") == 0)
    {
        if (!ReadCommands(argv[next + 1], commands))
            return 2;
        next += 2;
    }
    long restoreAt = -1;
    if (argc > next + 1 && std::strcmp(argv[next], "--restore-at") == 0)
    {
        if ((restoreAt = FrameOption(argv[next + 1])) < 0)
            return Usage();
        next += 2;
    }
    long saveAt = -1;
    if (argc > next + 1 && std::strcmp(argv[next], "--save-at") == 0)
    {
        if ((saveAt = FrameOption(argv[next + 1])) < 0)
            return Usage();
        next += 2;
    }
    GSkirmishOptions skirmish;
    if (argc > next + 1 && std::strcmp(argv[next], "--skirmish") == 0)
    {
        skirmish.On = true;
        skirmish.Slots = argv[next + 1];
        next += 2;
        if (argc > next + 1 && std::strcmp(argv[next], "--seed") == 0)
        {
            const long seed = FrameOption(argv[next + 1]);
            if (seed < 0)
                return Usage();
            skirmish.Seed = int32(seed);
            next += 2;
        }
        if (argc > next + 1 && std::strcmp(argv[next], "--rules") == 0)
        {
            std::istringstream list(argv[next + 1]);
            std::string item;
            while (std::getline(list, item, ','))
            {
                const long rule = FrameOption(item.c_str());
                if (rule < 0 || rule >= GMultiplayerSetup::kRuleCount)
                    return Usage();
                skirmish.Rules.push_back(int32(rule));
            }
            next += 2;
        }
    }
    const std::string data = std::filesystem::absolute(argc > next ? argv[next] : "data").string();
    // The map's stored search graphs are read as it loads, before the logic
    // starts navigation.
    InstallNavigationMapReaders();
    InstallAIGroups();
    return RunWithEngine(data, "headless", [&](GEngine& engine)
                         { return RunMap(engine, argv[1], int32(frames), commands, int32(restoreAt), int32(saveAt), skirmish); });
}
