// A game played through the window, replayed with no window: the logic's
// command record gives the headless runner's commands file, and the state
// hash of every logic frame the window ran must equal the runner's line
// for that frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/logic/frame/CommandRecord.h"
#include "game/logic/frame/GameLogic.h"

class GHeadlessReplay
{
public:
    ~GHeadlessReplay() { Stop(); }
    // From now on the local player's command frames are kept.
    void Record()
    {
        SetCommandRecorder([this](int32 frame, const uint8* bytes, uint32 size)
                           { Commands[frame].insert(Commands[frame].end(), bytes, bytes + size); });
    }
    void Stop() { SetCommandRecorder(nullptr); }
    // The hash of the last logic frame run. A paused game applies commands
    // between frames, which no line of the runner shows: those are skipped.
    void Sample(const GGameLogic& logic)
    {
        if (logic.GetSpeed() != 0 && logic.GetFrame() > 0)
            Hashes[logic.GetFrame() - 1] = logic.HashState();
    }
    int32 CommandFrames() const { return int32(Commands.size()); }

    // Runs `headless MAP FRAMES --commands FILE DATA` over every frame
    // sampled and compares; the files go into folder.
    void Check(const std::string& headless, const std::string& map, const std::string& data,
               const std::string& folder) const
    {
        ASSERT_FALSE(Hashes.empty());
        const std::string commands = folder + "/replay_commands.txt";
        const std::string output = folder + "/replay_hashes.txt";
        {
            std::ofstream file(commands);
            file << "# recorded through the game window\n";
            for (const auto& [frame, bytes] : Commands)
            {
                file << frame;
                char pair[4];
                for (const uint8 byte : bytes)
                {
                    std::snprintf(pair, sizeof(pair), " %02x", byte);
                    file << pair;
                }
                file << '\n';
            }
        }
        const int32 frames = Hashes.rbegin()->first + 1;
        const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + headless + "' '" + map +
                                    "' " + std::to_string(frames) + " --commands '" + commands + "' '" + data +
                                    "' > '" + output + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream lines(output);
        std::map<int32, uint64> replayed;
        std::string line;
        while (std::getline(lines, line))
        {
            std::istringstream fields(line);
            int32 frame = -1;
            std::string hash;
            if (fields >> frame >> hash)
                replayed[frame] = std::stoull(hash, nullptr, 16);
        }
        ASSERT_EQ(int32(replayed.size()), frames) << output;
        int32 differing = 0;
        for (const auto& [frame, hash] : Hashes)
            if (replayed[frame] != hash && ++differing <= 3)
                ADD_FAILURE() << "frame " << frame << ": window " << std::hex << hash << ", headless "
                              << replayed[frame];
        EXPECT_EQ(differing, 0) << "of " << Hashes.size() << " frames compared";
    }

private:
    std::map<int32, std::vector<uint8>> Commands;
    std::map<int32, uint64> Hashes;
};
