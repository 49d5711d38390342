#pragma once
// The recording back end's record of one call. Internal to the recording
// back end.

#include <initializer_list>

#include "platform/RecordingDevice.h"

namespace Platform
{
// Records one call into the recording and answers the failure injected
// for it.
class GTrace
{
public:
    GTrace(GRecording* recording, const char* name, std::initializer_list<int64> args);
    bool Active() const { return Index != kNone; }
    // The failure injected for this call, or D3D_OK.
    GResult Injected() const { return InjectedResult; }
    void Floats(const float* values, uint32 count);
    void Data(const void* bytes, uint32 count);
    void Out(int64 value);
    GResult Done(GResult result);

private:
    static constexpr size_t kNone = ~size_t(0);
    GRecording* Recording;
    size_t Index = kNone;
    GResult InjectedResult = D3D_OK;
};
} // namespace Platform
