#pragma once
// A world with a game logic over it: a recording presentation, recording
// logic steps, and an optional local frame exchange.

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "game/logic/frame/GameLogic.h"
#include "game/network/LocalFrameExchange.h"

// The little-endian pieces of a command as the frames carry it, and their
// concatenation: Cat({{11}, U32(hero), U32(skill)}).
inline std::vector<uint8> F32(float value)
{
    uint8 bytes[4];
    std::memcpy(bytes, &value, 4);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}
inline std::vector<uint8> U32(uint32 v) { return {uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)}; }
inline std::vector<uint8> U16(int32 v) { return {uint8(v), uint8(v >> 8)}; }
inline std::vector<uint8> Cat(std::initializer_list<std::vector<uint8>> parts)
{
    std::vector<uint8> all;
    for (const std::vector<uint8>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct RecordingPresentation : GILogicPresentation
{
    int Physics = 0;
    int64 SceneTime = 0;
    int Camera = 0;
    int Dialogs = 0;
    // Each pause (true) or its end (false) handed over.
    std::vector<bool> Pauses;
    void StepPhysics(int64) override { ++Physics; }
    void AdvanceSceneTime(int64 microseconds) override { SceneTime += microseconds; }
    void UpdateCamera() override { ++Camera; }
    void RefreshDialogQueue() override { ++Dialogs; }
    void FollowPause(bool paused) override { Pauses.push_back(paused); }
};

struct RecordingSteps : GILogicSteps
{
    std::vector<std::pair<Step, int32>> Calls;
    void Run(Step step, int32 frame) override { Calls.emplace_back(step, frame); }
};

class LogicTest : public WorldTest
{
protected:
    void TearDown() override
    {
        Logic.reset();
        WorldTest::TearDown();
    }
    GGameLogic& MakeLogic(GIFrameExchange* exchange = nullptr)
    {
        WorldWithMap(8, 8);
        Logic = std::make_unique<GGameLogic>(World(), exchange, &Steps, &Presentation);
        return *Logic;
    }
    // The bytes of the frame being written.
    std::vector<uint8> Written()
    {
        GStreamBuffer& stream = Logic->GetCommandStream();
        std::vector<uint8> bytes(stream.GetSize());
        stream.Rewind();
        if (!bytes.empty())
            stream.Read(bytes.data(), uint32(bytes.size()));
        return bytes;
    }
    // The bytes written after the checksum.
    std::vector<uint8> Commands()
    {
        std::vector<uint8> bytes = Written();
        return std::vector<uint8>(bytes.begin() + 4, bytes.end());
    }

    RecordingPresentation Presentation;
    RecordingSteps Steps;
    std::unique_ptr<GGameLogic> Logic;
};
