/*
 * Turns each call into one line of text, a short verb followed by its arguments, and appends it to
 * a public list that a test can read or clear. Nothing is played and no handle is tracked, so
 * calls are accepted in whatever order they come.
 */
#pragma once
// A menu-sound service that writes every call as a line, for the forms
// that play music, speech and interface sounds.
#include <string>
#include <vector>

#include "frontend/MenuMusic.h"

class GRecordingMenuSound : public GIMenuSound
{
public:
    void PreloadStreamingSound(const char* name) override { Calls.push_back(std::string("preload ") + name); }
    uint32 CreateStreamingSound(const char* name, float volume, int value, bool flag) override
    {
        // std::to_string gives a float six decimals and a bool as 0 or 1: name x, volume 0.5,
        // value 2 and true are logged as "create x 0.500000 2 1".
        Calls.push_back(std::string("create ") + name + " " + std::to_string(volume) + " " + std::to_string(value) +
                        " " + std::to_string(flag));
        return 7;
    }
    void DestroyStreamingSound(uint32 handle) override { Calls.push_back("destroy " + std::to_string(handle)); }
    void CollectFinishedSounds() override { Calls.push_back("collect"); }
    void UnloadStreamingSound(const char* name) override { Calls.push_back(std::string("unload ") + name); }
    void SetStreamingSoundVolume(uint32 handle, float volume) override
    {
        Calls.push_back("volume " + std::to_string(handle) + " " + std::to_string(volume));
    }
    uint32 PlaySound2D(const char* name, int channel, float volume) override
    {
        Calls.push_back(std::string("play ") + name + " " + std::to_string(channel) + " " + std::to_string(volume));
        // Differs from the 7 of CreateStreamingSound, so the handle in a later line tells which
        // call it came from.
        return 9;
    }
    void StopSound(uint32 handle) override { Calls.push_back("stop " + std::to_string(handle)); }

    std::vector<std::string> Calls;
};
