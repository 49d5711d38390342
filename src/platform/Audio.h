#pragma once
// The system's sound output: one SDL2 audio device at 44,100 Hz, 16-bit,
// 2, 4 or 6 channels, played from a ring of 8,192 frames that the mixer
// fills behind the play position, as a looping hardware buffer would be
// filled. The audio callback only reads the ring; the mixer only writes
// it; the two positions are atomic, so neither waits for the other.
//
// A ring the mixer did not fill in time plays as silence (it is not played
// twice), and the play position never overtakes the write position.

#include <atomic>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace Platform
{
class GAudioOutput
{
public:
    static constexpr uint32 kRingFrames = 8192;
    static constexpr int kRate = 44100;

    GAudioOutput() = default;
    ~GAudioOutput();
    GAudioOutput(const GAudioOutput&) = delete;
    GAudioOutput& operator=(const GAudioOutput&) = delete;

    // Opens the default output with channels (2, 4 or 6) and starts it on a
    // silent ring. False, with the reason in GetError, when SDL's audio
    // cannot start or refuses the format.
    bool Open(int channels);
    void Close();
    bool IsOpen() const { return Device != 0; }
    const std::string& GetError() const { return Error; }
    int GetChannels() const { return Channels; }

    // Frames the mixer may write now: the whole ring less what is written
    // and not yet played, rounded down to a multiple of 4.
    uint32 FramesFree() const;

    // The ring's room for the next frames (at most FramesFree): up to two
    // interleaved regions, the second when the range wraps.
    struct GRegion
    {
        int16* First = nullptr;
        uint32 FirstFrames = 0;
        int16* Second = nullptr;
        uint32 SecondFrames = 0;
    };
    GRegion Lock(uint32 frames);
    // Hands the frames of the last Lock to the player.
    void Unlock(uint32 frames);

    // Frames the callback has played (silence for an empty ring included).
    uint64 FramesPlayed() const { return Played.load(); }

private:
    static void Callback(void* self, uint8* stream, int length);
    void Fill(int16* out, uint32 frames);

    uint32 Device = 0;
    bool SubsystemStarted = false;
    int Channels = 0;
    std::string Error;
    std::vector<int16> Ring;
    // Frames written and frames read from the ring since the start; their
    // difference is what waits to be played.
    std::atomic<uint64> Written{0};
    std::atomic<uint64> Read{0};
    std::atomic<uint64> Played{0};
};
} // namespace Platform
