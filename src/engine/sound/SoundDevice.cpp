/*
 * Carries the mixer's float output to the system's sound output, to nowhere, or to a WAV file. A
 * pass first asks the device how many frames it takes, then hands them to UpdateBuffer, which
 * turns blocked floats into interleaved 16-bit samples with a kernel from the owner's table. In
 * the system output and the recorder, LastQuery ties the two calls together and a mismatch is
 * logged. Shutdown can be repeated, because the destructors call it too. The recorder derives its
 * frame counts from elapsed time and updates the file's sizes after each write.
 */
#include "engine/sound/SoundDevice.h"

#include <cstdlib>
#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/time/Timer.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "core/io/WaveHeader.h"
#include "engine/sound/SoundSys.h"
#include "platform/Audio.h"

namespace
{
constexpr const char* kSoundDeviceSource = "sound/SoundDevice";
constexpr int kRate = 44100;
constexpr int kBits = 16;

// The memory is uninitialised and released with std::free. aligned_alloc wants a multiple of the
// alignment, which the counts used here give: 512 stereo frames are 2048 bytes.
int16* AllocFrames(int frames, int channels)
{
    return static_cast<int16*>(std::aligned_alloc(32, size_t(frames) * size_t(channels) * sizeof(int16)));
}

[[noreturn]] void Fatal(int line, const char* function, const char* text)
{
    GLogger::SetLocation(kSoundDeviceSource, line, function);
    GLogger::Panic("%s", text);
}

// Without a timer the clock stands at 0, so a recorder on real time asks for no frames.
uint64 TimerMicroseconds()
{
    return GTimerInstance != nullptr ? uint64(GTimerInstance->GetTimeH()) : 0;
}

} // namespace

// The old samples are freed, not copied. The capacity must be a multiple of 4, because Clear
// rounds up to whole blocks.
void GMixBuffer::Make(int capacity, int channels)
{
    FreeSoundBuffer(Samples);
    Capacity = capacity;
    Channels = channels;
    Samples = AllocSoundBuffer(capacity * channels);
    Clear(capacity);
}

void GMixBuffer::Clear(int frames)
{
    // A block holds 4 frames, 4 values per channel in turn, so a part block is cleared whole: 5
    // stereo frames clear 8, which is 64 bytes.
    std::memset(Samples, 0, size_t((frames + 3) & ~3) * size_t(Channels) * sizeof(float));
}

GSoundDevice::GSoundDevice(GSoundSys* owner, int format)
    : Owner(owner)
    , Format(format == 0 ? SoundFormatStereo : format)
{
}

void GSoundDevice::AdvanceTime(uint64)
{
    Fatal(__LINE__, "GSoundDevice::AdvanceTime", "Invalid call.");
}

void GSoundDevice::Record(uint8)
{
    Fatal(__LINE__, "GSoundDevice::Record", "Invalid call.");
}

void GSoundDevice::Record2(const char*)
{
    Fatal(__LINE__, "GSoundDevice::Record2", "Invalid call.");
}

void GSoundDevice::SetProperties(int outputChannels, int channels3D)
{
    OutputChannels = outputChannels;
    Channels3D = channels3D;
    SampleRate = kRate;
    BitsPerSample = kBits;
    BytesPerFrame = outputChannels * kBits / 8;
}

GSoundKernels::ConvertFn GSoundDevice::Converter(int channels) const
{
    const GSoundKernels& kernels = Owner->GetKernels();
    // The table holds the kernels for 2, 4 and 6 channels in that order. Any other count gets the
    // 6-channel one, so callers must check theirs.
    return kernels.Convert[channels == 2 ? 0 : channels == 4 ? 1 : 2];
}

// The system output.

GSoundDevice_DSound::GSoundDevice_DSound(GSoundSys* owner, int format)
    : GSoundDevice(owner, format)
{
}

GSoundDevice_DSound::~GSoundDevice_DSound()
{
    Shutdown();
}

bool GSoundDevice_DSound::Initialize(GWindowHandle window)
{
    Window = window;
    int channels3D;
    switch (Format)
    {
    case SoundFormatStereo:
        SetProperties(2, 2);
        channels3D = 2;
        break;
    case SoundFormatQuad:
        channels3D = 4;
        SetProperties(4, 4);
        break;
    case SoundFormat51:
        // 5.1 has four 3D channels, not six: Combine51 adds them to the front and back pairs and
        // leaves centre and LFE to the 2D mix.
        channels3D = 4;
        SetProperties(6, 4);
        break;
    default:
        Fatal(__LINE__, "GSoundDevice_DSound::Initialize", "GSoundDevice_DSound: Unsupported output format.");
    }
    (void)channels3D;
    Output = std::make_unique<Platform::GAudioOutput>();
    if (!Output->Open(OutputChannels))
    {
        G_LOG_LOCATION(kSoundDeviceSource, "GSoundDevice_DSound::Initialize");
        GLogger::Message(0, "GSoundDevice_DSound: Cannot open the sound output: %s", Output->GetError().c_str());
        Shutdown();
        return false;
    }
    GLogger::Message(0, "GSoundDevice_DSound: Output: %d channels, %d Hz, %d bits", OutputChannels, SampleRate,
                     BitsPerSample);
    Scratch = AllocFrames(kRingFrames, OutputChannels);
    GLogger::Message(0, "GSoundDevice_DSound: Initialized.");
    return true;
}

void GSoundDevice_DSound::Shutdown()
{
    if (Output == nullptr)
        return;
    // Read before the object goes, so an output that failed to open is not reported as destroyed.
    const bool wasOpen = Output->IsOpen();
    Output.reset();
    std::free(Scratch);
    Scratch = nullptr;
    LastQuery = 0;
    if (wasOpen)
        GLogger::Message(0, "GSoundDevice_DSound: Destroyed.");
}

int GSoundDevice_DSound::QueryUpdateBufferNumSamples()
{
    if (Output == nullptr || !Output->IsOpen())
        return 0;
    const int n = int(Output->FramesFree());
    // A fully free ring gives 8192, which is still accepted. Outside 0 to 8192 the mixer is told
    // to make nothing this pass.
    if (n < 0 || n >= kRingFrames + 1)
    {
        GLogger::Message(0, "GSoundDevice_DSound: QueryUpdateBufferNumSamples(): Invalid value.");
        return 0;
    }
    LastQuery = n;
    return n;
}

bool GSoundDevice_DSound::UpdateBuffer(const GMixBuffer& buffer, int frames)
{
    if (frames != LastQuery)
        GLogger::Message(0, "GSoundDevice_DSound: UpdateBuffer(): Invalid num_samples.");
    if (buffer.Channels != OutputChannels || BitsPerSample != 16 || Output == nullptr || !Output->IsOpen())
    {
        GLogger::Message(0, "GSoundDevice_DSound: UpdateBuffer(): Invalid buffer format.");
        return false;
    }
    // A lock that crosses the ring's end comes back in two parts. With 100 stereo frames before
    // the end and 28 after it, the second part reads from float 200 on.
    const Platform::GAudioOutput::GRegion region = Output->Lock(uint32(frames));
    const GSoundKernels::ConvertFn convert = Converter(OutputChannels);
    // The ring's wrap falls on a block boundary (frames and positions are
    // multiples of 4), so each region converts whole blocks in place.
    if (region.FirstFrames > 0)
        convert(region.First, buffer.Samples, int(region.FirstFrames));
    if (region.SecondFrames > 0)
        convert(region.Second, buffer.Samples + size_t(region.FirstFrames) * size_t(OutputChannels),
                int(region.SecondFrames));
    Output->Unlock(region.FirstFrames + region.SecondFrames);
    // Cleared so that a second update without a new query is logged.
    LastQuery = 0;
    return true;
}

void* GSoundDevice_DSound::GetDirectSound()
{
    return Output.get();
}

// The silent device.

GSoundDevice_Null::GSoundDevice_Null(GSoundSys* owner)
    : GSoundDevice(owner, SoundFormatStereo)
{
}

GSoundDevice_Null::~GSoundDevice_Null()
{
    Shutdown();
}

bool GSoundDevice_Null::Initialize(GWindowHandle)
{
    SetProperties(2, 2);
    GLogger::Message(0, "GSoundDevice_Null: Output: %d channels, %d Hz, %d bits", OutputChannels, SampleRate,
                     BitsPerSample);
    GLogger::Message(0, "GSoundDevice_Null: Initialized.");
    Scratch1 = AllocFrames(1536, 2);
    Scratch2 = AllocFrames(512, 2);
    return true;
}

void GSoundDevice_Null::Shutdown()
{
    // Scratch1 doubles as the mark of an initialised device, so a second call does nothing.
    if (Scratch1 == nullptr)
        return;
    std::free(Scratch1);
    std::free(Scratch2);
    Scratch1 = Scratch2 = nullptr;
    GLogger::Message(0, "GSoundDevice_Null: Destroyed.");
}

bool GSoundDevice_Null::UpdateBuffer(const GMixBuffer& buffer, int frames)
{
    if (buffer.Channels != 2 || BitsPerSample != 16)
        Fatal(__LINE__, "GSoundDevice_Null::UpdateBuffer", "GSoundDevice_Null: UpdateBuffer(): Invalid buffer format.");
    // The conversion costs what real output would, so the game runs the
    // same with and without a sound card.
    const GSoundKernels::ConvertFn convert = Converter(2);
    const int first = frames < 1536 ? frames : 1536;
    convert(Scratch1, buffer.Samples, first);
    // Frames beyond 2048 are left unconverted: 3000 give 1536 and 512, while 1000 give 1000 and 0.
    // As 1536 is a multiple of 4, the second part starts on a block.
    const int rest = frames - first < 512 ? frames - first : 512;
    if (rest > 0)
        convert(Scratch2, buffer.Samples + size_t(first) * 2, rest);
    return false;
}

// The WAV recorder.

GSoundDevice_WavRecorder::GSoundDevice_WavRecorder(GSoundSys* owner, int format, bool manualClock)
    : GSoundDevice(owner, format)
    , ManualClock(manualClock)
{
    // The file's header is right even before Initialize.
    SetProperties(2, 2);
}

GSoundDevice_WavRecorder::~GSoundDevice_WavRecorder()
{
    Shutdown();
}

bool GSoundDevice_WavRecorder::Initialize(GWindowHandle window)
{
    if (Format != SoundFormatStereo)
        return false;
    // Record2 with a file name belongs after this call, since an open file stops the program here.
    if (File != nullptr)
        Fatal(__LINE__, "GSoundDevice_WavRecorder::Initialize", "GSoundDevice_WavRecorder::Initialize(): Invalid call.");
    Window = window;
    Initialized = true;
    SetProperties(2, 2);
    // Both times start from one reading, so the first query measures from here; a manual clock
    // adds to this base.
    CurrentTime = LastUpdateTime = TimerMicroseconds();
    Scratch = AllocFrames(kMaxFrames, 2);
    return true;
}

void GSoundDevice_WavRecorder::Shutdown()
{
    // Closed first so that the sizes get written. CloseFile and free both accept null, so the call
    // can be repeated.
    CloseFile();
    std::free(Scratch);
    Scratch = nullptr;
    Initialized = false;
}

void GSoundDevice_WavRecorder::AdvanceTime(uint64 microseconds)
{
    if (ManualClock)
        CurrentTime += microseconds;
}

void GSoundDevice_WavRecorder::Record(uint8 on)
{
    // Pausing leaves the file open. Frames that arrive meanwhile are left out of it, not written
    // as silence.
    Recording = on;
}

void GSoundDevice_WavRecorder::Record2(const char* fileName)
{
    // The current file is finished first, since OpenFile overwrites the pointer; a null name
    // therefore just stops.
    CloseFile();
    if (fileName != nullptr)
        OpenFile(fileName);
}

int GSoundDevice_WavRecorder::QueryUpdateBufferNumSamples()
{
    if (!Initialized)
        Fatal(__LINE__, "GSoundDevice_WavRecorder::QueryUpdateBufferNumSamples",
              "GSoundDevice_WavRecorder::QueryUpdateBufferNumSamples(): Invalid call.");
    if (!ManualClock)
        CurrentTime = TimerMicroseconds();
    // A clock that runs back gives 0 instead of a huge unsigned difference.
    const uint64 elapsed = CurrentTime > LastUpdateTime ? CurrentTime - LastUpdateTime : 0;
    // Rounded down to whole blocks: 20 ms is 882 frames and becomes 880.
    int64 n = int64(elapsed * uint64(SampleRate) / 1000000u) & ~int64(3);
    if (n >= kMaxFrames)
    {
        G_LOG_LOCATION(kSoundDeviceSource, "GSoundDevice_WavRecorder::QueryUpdateBufferNumSamples");
        GLogger::Message(0, "GSoundDevice_WavRecorder::QueryUpdateBufferNumSamples(): Skip! UpdateBufferNumSamples = %d",
                         int(n > 0x7FFFFFFF ? 0x7FFFFFFF : n));
        // Whole stretches of 8192 are dropped and the remainder kept: 300 ms, or 13228 frames,
        // leaves 5036, and exactly 8192 leaves 0. The remainder is again a multiple of 4.
        const int64 kept = n % kMaxFrames;
        GLogger::Message(0, "GSoundDevice_WavRecorder: %lld frames dropped.", (long long)(n - kept));
        n = kept;
    }
    LastQuery = int(n);
    return LastQuery;
}

bool GSoundDevice_WavRecorder::UpdateBuffer(const GMixBuffer& buffer, int frames)
{
    if (frames != LastQuery)
        GLogger::Message(0, "GSoundDevice_WavRecorder::UpdateBuffer(): %d frames given, %d asked for.", frames,
                         LastQuery);
    if (buffer.Channels != OutputChannels || BitsPerSample != 16 ||
        (File != nullptr && Format != SoundFormatStereo))
        Fatal(__LINE__, "GSoundDevice_WavRecorder::UpdateBuffer",
              "GSoundDevice_WavRecorder::UpdateBuffer(): Invalid buffer format.");
    if (frames > kMaxFrames)
        frames = kMaxFrames;
    bool wrote = false;
    if (File != nullptr && Recording != 0 && frames > 0)
    {
        // The kernel fills whole blocks, so up to 3 extra frames land in Scratch; kMaxFrames is a
        // multiple of 4 and leaves room for them.
        Converter(2)(Scratch, buffer.Samples, frames);
        // 16-bit little-endian samples, whatever the machine's order.
        uint8 bytes[kMaxFrames * 4];
        for (int i = 0; i < frames * 2; ++i)
            StoreU16(bytes + i * 2, uint16(Scratch[i]));
        try
        {
            File->Write(bytes, uint32(frames) * 4);
            // Counted after Write returns, so that a write that throws is not included in the
            // sizes.
            DataBytes += uint32(frames) * 4;
            WriteSizes();
            wrote = true;
        }
        catch (const GError& error)
        {
            // A full disk ends the recording; what was written stays playable.
            G_LOG_LOCATION(kSoundDeviceSource, "GSoundDevice_WavRecorder::UpdateBuffer");
            GLogger::Warning("GSoundDevice_WavRecorder: recording stopped: %s", error.What());
            // Deleted directly, because CloseFile would write to the failed file again. Later
            // passes find no file and return false.
            delete File;
            File = nullptr;
            DataBytes = 0;
        }
    }
    // Frames and time count even when nothing was written, so a pause does not pile up frames for
    // the next query.
    TotalFrames += uint64(frames);
    LastUpdateTime = CurrentTime;
    LastQuery = 0;
    return wrote;
}

void GSoundDevice_WavRecorder::OpenFile(const char* fileName)
{
    File = GetFileSystem().OpenWrite(fileName, nullptr);
    if (File == nullptr)
        return; // OpenWrite has logged why
    DataBytes = 0;
    uint8 header[kHeaderSize];
    StoreWaveHeader(header, uint16(OutputChannels), uint32(SampleRate), uint16(BitsPerSample), 0);
    try
    {
        File->Write(header, kHeaderSize);
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kSoundDeviceSource, "GSoundDevice_WavRecorder::OpenFile");
        GLogger::Warning("GSoundDevice_WavRecorder: cannot write %s: %s", fileName, error.What());
        delete File;
        File = nullptr;
    }
}

// Needs an open file and may throw; both callers catch. The RIFF size covers what follows its own
// field, 44 - 8 = 36 header bytes plus the data: 880 stereo frames store 3556 at offset 4 and 3520
// at offset 40.
void GSoundDevice_WavRecorder::WriteSizes()
{
    uint8 size[4];
    File->Seek(4, GStream::SeekStart);
    StoreU32(size, DataBytes + 36);
    File->Write(size, 4);
    File->Seek(40, GStream::SeekStart);
    StoreU32(size, DataBytes);
    File->Write(size, 4);
    // The next samples must be appended, not written over the header.
    File->Seek(0, GStream::SeekEnd);
}

void GSoundDevice_WavRecorder::CloseFile()
{
    if (File == nullptr)
        return;
    // Errors end here because the destructor reaches this code through Shutdown; the file is
    // deleted either way.
    try
    {
        WriteSizes();
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kSoundDeviceSource, "GSoundDevice_WavRecorder::CloseFile");
        GLogger::Warning("GSoundDevice_WavRecorder: cannot finish the file: %s", error.What());
    }
    delete File;
    File = nullptr;
    DataBytes = 0;
}
