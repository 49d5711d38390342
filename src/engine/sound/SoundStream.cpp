// Streaming sounds: the preloaded records, the decoders and the sound
// system's streaming operations.

#include "engine/sound/SoundStream.h"

#include <cstring>
#include <memory>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/Stream.h"
#include "engine/sound/SoundSys.h"

namespace
{
constexpr const char* kSoundStreamSource = "sound/SoundStream";
// Frames asked for per block; at 44100 Hz, 4096 frames last about 93 ms.
constexpr int kBlockFrames = 4096;
} // namespace

// The length is measured once, by seeking to the end, and the stream is then put back where it
// stood. Seek and Size rely on this value afterwards, so the stream must not change its length
// while the source lives.
GStreamVorbisSource::GStreamVorbisSource(GStream& stream)
    : Stream(stream)
{
    const uint64 position = Stream.Seek(0, GStream::SeekCurrent);
    Length = Stream.Seek(0, GStream::SeekEnd);
    Stream.Seek(int64(position), GStream::SeekStart);
}

// A request is cut to 1 GiB so that the cast to 32 bits loses nothing. A stream error comes out as
// 0 bytes, the same answer as at the end of the data, so no GError leaves through the decoder.
size_t GStreamVorbisSource::Read(void* buffer, size_t count)
{
    try
    {
        return Stream.ReadSome(buffer, uint32(count > 0x40000000u ? 0x40000000u : count));
    }
    catch (const GError&)
    {
        return 0;
    }
}

bool GStreamVorbisSource::Seek(uint64 position)
{
    // A position equal to Length is accepted, since that is where a reader stands after the last
    // byte.
    if (position > Length)
        return false;
    try
    {
        Stream.Seek(int64(position), GStream::SeekStart);
        return true;
    }
    catch (const GError&)
    {
        return false;
    }
}

uint64 GStreamVorbisSource::Tell()
{
    try
    {
        return Stream.Seek(0, GStream::SeekCurrent);
    }
    catch (const GError&)
    {
        return 0;
    }
}

uint64 GStreamVorbisSource::Size()
{
    return Length;
}

size_t GMemoryVorbisSource::Read(void* buffer, size_t count)
{
    // Near the end only the remainder is copied: with a Length of 1000 and a Position of 900, a
    // request for 200 bytes yields 100 and the next one yields 0.
    const uint64 left = Position < Length ? Length - Position : 0;
    const size_t n = count < left ? count : size_t(left);
    std::memcpy(buffer, Data + Position, n);
    Position += n;
    return n;
}

bool GMemoryVorbisSource::Seek(uint64 position)
{
    if (position > Length)
        return false;
    Position = position;
    return true;
}

GStreamingSound::~GStreamingSound()
{
    GFree(Data);
}

// The order matters: the decoder reads through Source, and Source may refer to OwnStream, so each
// goes before the thing it uses. For a preloaded sound OwnStream is null and the record owns the
// bytes.
GStreamingDecoder::~GStreamingDecoder()
{
    Decoder.reset();
    Source.reset();
    delete OwnStream;
}

int GStreamingDecoder::DecodeNext()
{
    // The old block is dropped before decoding, so when nothing more comes out the stream is left
    // with an empty block instead of stale frames.
    BlockPosition = 0;
    BlockFrames = 0;
    int holes = 0;
    const float* const* planar = nullptr;
    const int frames = Decoder->Decode(&planar, kBlockFrames, holes);
    for (int h = 0; h < holes; ++h)
        GLogger::Message(1, "Corrupt or missing data in bitstream; continuing...");
    if (frames <= 0)
        return 0;
    // Block borrows the decoder's planar channel pointers, one array per channel; the samples are
    // not copied.
    Block = planar;
    BlockFrames = frames;
    return frames;
}

// The remaining frames of the current block are discarded too, so that playback goes on with the
// first block decoded after the rewind.
bool GStreamingDecoder::Rewind()
{
    BlockFrames = BlockPosition = 0;
    return Decoder->Rewind();
}

// Compares names exactly, including case, and needs a non-null name. Index 0 is a valid record
// here, which is why the search starts from -1 and failure is -1. The table is read without
// locking, so the callers hold Lock.
int GSoundSys::FindStreamingRecord(const char* fileName) const
{
    for (int i = StreamingRecords.FindNextUsed(-1); i >= 0; i = StreamingRecords.FindNextUsed(i))
        if (std::strcmp(StreamingRecords[i]->Name.CStr(), fileName) == 0)
            return i;
    return -1;
}

// A repeated preload only adds a use to the record. The file is opened and read outside the lock,
// so that slow input does not hold up the mixer, and the record enters the table only once it is
// complete.
void GSoundSys::PreloadStreamingSound(const char* fileName)
{
    if (fileName == nullptr)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const int found = FindStreamingRecord(fileName);
        if (found >= 0)
        {
            GLogger::Message(1, "GSoundSys::PreloadStreamingSounds(): \"%s\" Already preloaded.", fileName);
            // This also revives a record whose count fell to 0 but which Update has not yet
            // removed.
            ++StreamingRecords[found]->UseCount;
            return;
        }
    }
    std::unique_ptr<GStream> stream(OpenAsset(fileName));
    if (stream == nullptr)
    {
        G_LOG_LOCATION(kSoundStreamSource, "GSoundSys::PreloadStreamingSound");
        GLogger::Warning("GSoundSys::PreloadStreamingSounds(): \"%s\" Failed!", fileName);
        return;
    }
    GLogger::Message(1, "GSoundSys::PreloadStreamingSounds(): \"%s\" Preloading...", fileName);
    GStreamingSound* record = new GStreamingSound;
    record->Name = fileName;
    try
    {
        const uint64 size = stream->Seek(0, GStream::SeekEnd);
        // The limit is 2 GiB less one byte, which keeps the size within the 32-bit field.
        if (size > 0x7FFFFFFFu)
            throw GError("file too large");
        stream->Seek(0, GStream::SeekStart);
        record->Size = uint32(size);
        // An empty file still asks for one byte, so a null result can only mean that the
        // allocation failed.
        record->Data = static_cast<uint8*>(GAlloc(size > 0 ? size_t(size) : 1));
        if (record->Data == nullptr)
            throw GError("out of memory");
        stream->Read(record->Data, record->Size);
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kSoundStreamSource, "GSoundSys::PreloadStreamingSound");
        GLogger::Warning("GSoundSys::PreloadStreamingSounds(): \"%s\" Failed! (%s)", fileName, error.What());
        // The record is not in the table yet, so it can be deleted without the lock; its
        // destructor frees Data.
        delete record;
        return;
    }
    stream.reset();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const int slot = StreamingRecords.Add();
    StreamingRecords[slot] = record;
}

// Gives back one preload. Nothing is freed here: Update deletes the record once both its uses and
// its readers are 0. While a decoder reads the record the call is refused and the count stays as
// it was.
void GSoundSys::UnloadStreamingSound(const char* fileName)
{
    if (fileName == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const int found = FindStreamingRecord(fileName);
    if (found < 0)
        return;
    GStreamingSound& record = *StreamingRecords[found];
    if (record.Readers > 0)
    {
        GLogger::Message(1, "GSoundSys::UnloadStreamingSound(): \"%s\" Can't unload!", fileName);
        return;
    }
    GLogger::Message(1, "GSoundSys::UnloadStreamingSound(): \"%s\" Unloading...", fileName);
    if (record.UseCount > 0)
        --record.UseCount;
}

// A result of -1 means no such record, while 0 means one that is unloaded but still waiting for
// Update.
int GSoundSys::GetStreamingRecordUseCount(const char* fileName)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const int found = FindStreamingRecord(fileName);
    return found >= 0 ? StreamingRecords[found]->UseCount : -1;
}

void GSoundSys::SetStreamingBlend(float blend)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    StreamingBlend = blend;
}

// Builds the decoder completely before entering it in Streams, so the mixer never meets a
// half-made one. A preloaded name reads from memory; other names fall back to a file stream owned
// by the decoder, with a warning. If that file cannot be opened or decoded, the call panics.
GStreamingHandle GSoundSys::CreateStreamingSound(const char* fileName, float volume, bool loop, bool play)
{
    GStreamingDecoder* decoder = new GStreamingDecoder;
    int record = -1;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        record = FindStreamingRecord(fileName != nullptr ? fileName : "");
        if (record >= 0)
        {
            GStreamingSound& r = *StreamingRecords[record];
            // The reader is counted under the same lock as the lookup. Otherwise Update could
            // delete an unloaded record while the decoder is being opened on its bytes.
            ++r.Readers;
            decoder->Source = std::make_unique<GMemoryVorbisSource>(r.Data, r.Size);
        }
    }
    if (record < 0)
    {
        G_LOG_LOCATION(kSoundStreamSource, "GSoundSys::CreateStreamingSound");
        GLogger::Warning("CreateStreamingSound(): \"%s\" sound is not preloaded!", fileName != nullptr ? fileName : "");
        decoder->OwnStream = fileName != nullptr ? OpenAsset(fileName) : nullptr;
        if (decoder->OwnStream == nullptr)
        {
            G_LOG_LOCATION(kSoundStreamSource, "GSoundSys::CreateStreamingSound");
            GLogger::Panic("Error loading \"%s\"", fileName != nullptr ? fileName : "");
        }
        decoder->Source = std::make_unique<GStreamVorbisSource>(*decoder->OwnStream);
    }
    try
    {
        decoder->Decoder = std::make_unique<Platform::GVorbisDecoder>(*decoder->Source);
    }
    catch (const Platform::GVorbisError& error)
    {
        G_LOG_LOCATION(kSoundStreamSource, "GSoundSys::CreateStreamingSound");
        GLogger::Panic("Error loading \"%s\": %s", fileName, error.Text);
    }
    decoder->Loop = loop ? 1 : 0;
    decoder->Volume = volume;
    decoder->Playing = play ? 1 : 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Stays -1 for a file stream, which tells FreeStreamingDecoder that there is no reader to give
    // back.
    decoder->Record = record;
    const int slot = Streams.Add();
    Streams[slot] = decoder;
    return GStreamingHandle(uint32(slot));
}

// Needs Lock held: the reader count drops before the decoder is gone, and the lock keeps Update
// from deleting the record's bytes in between.
void GSoundSys::FreeStreamingDecoder(GStreamingDecoder* decoder)
{
    if (decoder->Record >= 0 && StreamingRecords.IsValidIndex(decoder->Record))
        --StreamingRecords[decoder->Record]->Readers;
    delete decoder;
}

void GSoundSys::DestroyStreamingSound(GStreamingHandle stream)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    GStreamingDecoder* decoder = FindStream(stream);
    if (decoder == nullptr)
        return;
    // The slot is cleared at once, so the handle stops working even when the decoder itself lives
    // on until the mixer is done with it.
    Streams.Remove(int(stream.Value));
    // The mixer frees a decoder it is decoding when it hands it back.
    if (decoder->Busy)
        decoder->Destroyed = true;
    else
        FreeStreamingDecoder(decoder);
}

bool GSoundSys::IsStreamingSoundPlaying(GStreamingHandle stream)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const GStreamingDecoder* decoder = FindStream(stream);
    return decoder != nullptr && decoder->Playing != 0;
}

// Only the pause mark changes; Playing is left alone, so a paused stream still counts as playing
// in IsStreamingSoundPlaying.
void GSoundSys::ResumeStreamingSound(GStreamingHandle stream, bool play)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (GStreamingDecoder* decoder = FindStream(stream))
        decoder->Paused = play ? 0 : 1;
}

void GSoundSys::SetStreamingSoundVolume(GStreamingHandle stream, float volume)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (GStreamingDecoder* decoder = FindStream(stream))
        decoder->Volume = volume;
}
