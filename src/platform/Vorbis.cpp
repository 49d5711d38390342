/*
 * Decodes Ogg Vorbis from a GVorbisSource through libvorbisfile and encodes 16-bit samples to a
 * GVorbisSink through libvorbis and libogg. The three Source functions adapt the source to the C
 * callbacks of libvorbisfile, so the decoder's constructor, Decode and Rewind all move the one
 * read position of that source. EncodeVorbis keeps its codec state in a GVorbisEncoder, sends the
 * header pages first and then turns the fed samples into blocks, packets and pages, which
 * WritePage hands to the sink.
 */
#include "platform/Vorbis.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

namespace Platform
{
namespace
{
// Works like fread: the result counts whole items, so 30 bytes read for items of 4 give 7. The
// zero test keeps the division defined.
size_t SourceRead(void* buffer, size_t size, size_t count, void* context)
{
    if (size == 0)
        return 0;
    return static_cast<GVorbisSource*>(context)->Read(buffer, size * count) / size;
}

int SourceSeek(void* context, ogg_int64_t offset, int whence)
{
    GVorbisSource& source = *static_cast<GVorbisSource*>(context);
    int64 base = 0;
    if (whence == SEEK_CUR)
        base = int64(source.Tell());
    else if (whence == SEEK_END)
        base = int64(source.Size());
    // Signed arithmetic lets a negative offset work: -10 at position 4 gives -6, which is refused
    // before the cast to unsigned could turn it into a huge position.
    const int64 target = base + int64(offset);
    if (target < 0)
        return -1;
    return source.Seek(uint64(target)) ? 0 : -1;
}

long SourceTell(void* context)
{
    return long(static_cast<GVorbisSource*>(context)->Tell());
}
} // namespace

struct GVorbisDecoder::GState
{
    OggVorbis_File File;
};

GVorbisDecoder::GVorbisDecoder(GVorbisSource& source)
    : State(new GState)
{
    // libvorbisfile folds "no data", "not Ogg" and "not Vorbis" into one
    // code; the first bytes tell them apart for the message.
    char magic[4] = {};
    const size_t got = source.Read(magic, sizeof magic);
    if (got == 0)
        throw GVorbisError{kVorbisEmpty};
    if (got < sizeof magic || std::memcmp(magic, "OggS", 4) != 0)
        throw GVorbisError{kVorbisNotOgg};
    // The probe moved the source four bytes on, and ov_open_callbacks reads from where it stands,
    // so it goes back first.
    if (!source.Seek(0))
        throw GVorbisError{kVorbisNotOgg};

    // The close callback is null, so ov_clear leaves the source open for its owner.
    const ov_callbacks callbacks = {SourceRead, SourceSeek, nullptr, SourceTell};
    const int result = ov_open_callbacks(&source, &State->File, nullptr, 0, callbacks);
    if (result != 0)
    {
        // A failed open has already cleared the file.
        if (result == OV_ENOTVORBIS)
            throw GVorbisError{kVorbisNotVorbis};
        if (result == OV_EBADHEADER)
            throw GVorbisError{kVorbisBadHeader};
        throw GVorbisError{kVorbisShortHeaders};
    }
    const vorbis_info* info = ov_info(&State->File, -1);
    if (info == nullptr || info->channels <= 0)
    {
        // A constructor that throws gets no destructor call, so the opened file is cleared here.
        ov_clear(&State->File);
        throw GVorbisError{kVorbisNotVorbis};
    }
    Channels = info->channels;
    Rate = int(info->rate);
    NominalBitrate = info->bitrate_nominal;
}

GVorbisDecoder::~GVorbisDecoder()
{
    ov_clear(&State->File);
}

int GVorbisDecoder::Decode(const float* const** planar, int maxFrames, int& holes)
{
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&State->File, &pcm, maxFrames, &section);
        if (frames == OV_HOLE)
        {
            ++holes;
            continue;
        }
        // Zero is the end of the stream; the remaining negative codes end it too, with *planar
        // left untouched.
        if (frames <= 0)
            return 0;
        // A chained stream whose later link has another channel count would
        // hand out arrays the caller does not expect: it ends here.
        const vorbis_info* info = ov_info(&State->File, section);
        if (info == nullptr || info->channels != Channels)
            return 0;
        *planar = pcm;
        return int(frames);
    }
}

bool GVorbisDecoder::Rewind()
{
    return ov_pcm_seek(&State->File, 0) == 0;
}

namespace
{
// The encoder's state, cleared in the order libvorbis expects whatever
// way the encoding ends.
struct GVorbisEncoder
{
    vorbis_info Info;
    vorbis_comment Comment;
    vorbis_dsp_state Dsp;
    vorbis_block Block;
    ogg_stream_state Stream;
    // Each flag is set right after its part is initialised, so the destructor clears just the
    // parts that exist, in reverse order. Info needs no flag because the constructor initialises
    // it.
    bool HasComment = false;
    bool HasDsp = false;
    bool HasBlock = false;
    bool HasStream = false;

    GVorbisEncoder() { vorbis_info_init(&Info); }
    ~GVorbisEncoder()
    {
        if (HasStream)
            ogg_stream_clear(&Stream);
        if (HasBlock)
            vorbis_block_clear(&Block);
        if (HasDsp)
            vorbis_dsp_clear(&Dsp);
        if (HasComment)
            vorbis_comment_clear(&Comment);
        vorbis_info_clear(&Info);
    }
    GVorbisEncoder(const GVorbisEncoder&) = delete;
    GVorbisEncoder& operator=(const GVorbisEncoder&) = delete;
};

void WritePage(GVorbisSink sink, void* context, const ogg_page& page)
{
    sink(context, page.header, uint32(page.header_len));
    sink(context, page.body, uint32(page.body_len));
}
} // namespace

bool EncodeVorbis(GVorbisSink sink, void* sinkContext, const int16* samples, uint32 frames, int channels,
                  int rate, int serial, uint32 feedFrames, GVorbisFeedObserver observer, void* observerContext)
{
    GVorbisEncoder encoder;
    if (vorbis_encode_init_vbr(&encoder.Info, channels, rate, 0.5f) != 0)
        return false;
    vorbis_comment_init(&encoder.Comment);
    encoder.HasComment = true;
    vorbis_comment_add_tag(&encoder.Comment, "VERSION", "1");
    vorbis_analysis_init(&encoder.Dsp, &encoder.Info);
    encoder.HasDsp = true;
    vorbis_block_init(&encoder.Dsp, &encoder.Block);
    encoder.HasBlock = true;
    ogg_stream_init(&encoder.Stream, serial);
    encoder.HasStream = true;

    ogg_packet identification, comment, setup;
    vorbis_analysis_headerout(&encoder.Dsp, &encoder.Comment, &identification, &comment, &setup);
    ogg_stream_packetin(&encoder.Stream, &identification);
    ogg_stream_packetin(&encoder.Stream, &comment);
    ogg_stream_packetin(&encoder.Stream, &setup);
    ogg_page page;
    // A flush gives out pages that are not yet full, so the first audio packet starts on a new
    // page.
    while (ogg_stream_flush(&encoder.Stream, &page) != 0)
        WritePage(sink, sinkContext, page);

    uint32 frame = 0;
    bool endOfData = false;
    while (!endOfData)
    {
        if (frame < frames)
        {
            float** buffer = vorbis_analysis_buffer(&encoder.Dsp, int(feedFrames));
            // feedFrames must be at least 1, or frame would not advance. 2500 frames fed by 1024
            // go in as 1024, 1024 and 452, and the next pass signals the end.
            const uint32 n = frames - frame < feedFrames ? frames - frame : feedFrames;
            // Interleaved to planar: in stereo, frame 3 of channel 1 is sample 7. Dividing by
            // 32768 maps -32768 to -1.0 and 32767 to just below 1.0.
            for (uint32 f = 0; f < n; ++f)
                for (int c = 0; c < channels; ++c)
                    buffer[c][f] = float(samples[(size_t(frame) + f) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&encoder.Dsp, int(n));
            frame += n;
            if (observer != nullptr)
                observer(observerContext, n);
        }
        else
        {
            // A count of 0 tells libvorbis that the input is over; the loop below still runs once
            // more to drain the last blocks.
            vorbis_analysis_wrote(&encoder.Dsp, 0);
            endOfData = true;
            if (observer != nullptr)
                observer(observerContext, 0);
        }
        while (vorbis_analysis_blockout(&encoder.Dsp, &encoder.Block) == 1)
        {
            vorbis_analysis(&encoder.Block, nullptr);
            vorbis_bitrate_addblock(&encoder.Block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&encoder.Dsp, &packet) != 0)
            {
                ogg_stream_packetin(&encoder.Stream, &packet);
                // Normally gives out full pages only. The last packet carries the end-of-stream
                // mark, on which libogg also releases a partly filled page, so no final flush is
                // needed.
                while (ogg_stream_pageout(&encoder.Stream, &page) != 0)
                    WritePage(sink, sinkContext, page);
            }
        }
    }
    return true;
}
} // namespace Platform
