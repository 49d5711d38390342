// The movie maker: our own movies are lossless FFV1 pictures (and 16-bit
// PCM sound) in an AVI container, written into memory.

#include <cstring>

#include "platform/Movie.h"
#include "platform/MovieDetail.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace Platform
{
namespace
{
using MovieDetail::kIoBufferSize;

// The state the muxer's I/O callbacks share. The position is kept apart from the vector's end
// because the AVI muxer seeks back to fill in sizes it could not know when it wrote the headers.
struct GMemoryFile
{
    std::vector<uint8>* Bytes;
    size_t Position = 0;
};

int WriteMemory(void* opaque, uint8_t* buffer, int size)
{
    GMemoryFile& file = *static_cast<GMemoryFile*>(opaque);
    // Grows only when the write passes the end, so a write after a seek back replaces bytes in
    // place. With 100 bytes held, 8 bytes at position 96 resize the vector to 104.
    if (file.Bytes->size() < file.Position + size_t(size))
        file.Bytes->resize(file.Position + size_t(size));
    std::memcpy(file.Bytes->data() + file.Position, buffer, size_t(size));
    file.Position += size_t(size);
    return size;
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence)
{
    GMemoryFile& file = *static_cast<GMemoryFile*>(opaque);
    const int64 size = int64(file.Bytes->size());
    // AVSEEK_SIZE is a question, not a move: it returns the size and leaves the position alone.
    if (whence & AVSEEK_SIZE)
        return size;
    // AVSEEK_FORCE can be or-ed into the origin, so it is stripped before the origin is compared.
    whence &= ~AVSEEK_FORCE;
    const int64 base = whence == SEEK_CUR ? int64(file.Position) : whence == SEEK_END ? size : 0;
    // Only a target before the start is refused, with the position kept. One past the end is
    // accepted, and the next write fills the gap with zeros through resize.
    if (base + offset < 0)
        return AVERROR(EINVAL);
    file.Position = size_t(base + offset);
    return int64(file.Position);
}

// Good for one Run, which overwrites the pointers below without freeing them. Any step may simply
// return false: the destructor releases what was made so far, and the rest is still null.
class GEncoder
{
public:
    ~GEncoder()
    {
        avcodec_free_context(&Video);
        avcodec_free_context(&Audio);
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        // Frees the streams too, so they have no call of their own. It goes before Io, which
        // Format still points to.
        avformat_free_context(Format);
        MovieDetail::FreeIo(Io);
    }

    bool Run(const GMovieSpec& spec, const GMoviePainter& painter, std::vector<uint8>& bytes,
             const std::vector<int16>& sound)
    {
        Track = &sound;
        Memory.Bytes = &bytes;
        bytes.clear();
        // A zero FrameRate would also divide by zero in samplesPerFrame below.
        if (spec.Width == 0 || spec.Height == 0 || spec.Frames == 0 || spec.FrameRate == 0 ||
            spec.FrameRateDivisor == 0)
            return Fail("empty movie");
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        Io = buffer != nullptr ? avio_alloc_context(buffer, kIoBufferSize, 1, &Memory, nullptr, WriteMemory, SeekMemory)
                               : nullptr;
        if (Io == nullptr)
        {
            // The buffer is still ours when no context took it over. From then on it is freed
            // through Io, because FFmpeg may replace it with another one.
            av_free(buffer);
            return Fail("out of memory");
        }
        if (avformat_alloc_output_context2(&Format, nullptr, "avi", nullptr) < 0)
            return Fail("no AVI muxer");
        Format->pb = Io;
        Format->flags |= AVFMT_FLAG_CUSTOM_IO;
        Frame = av_frame_alloc();
        Packet = av_packet_alloc();
        // AddAudio runs only with an AudioRate, so a null Audio means "no sound" in the rest of
        // Run.
        if (Frame == nullptr || Packet == nullptr || !AddVideo(spec) || (spec.AudioRate != 0 && !AddAudio(spec)))
            return false;
        // Both streams must exist by now, since the header describes them. This call may also
        // change their time bases, which is why Collect rescales.
        if (avformat_write_header(Format, nullptr) < 0)
            return Fail("cannot write the header");
        std::vector<uint32> pixels(size_t(spec.Width) * spec.Height);
        // Sound is sent in one block per picture: 44100 Hz at 25/1 gives 44100 * 1 / 25 = 1764
        // samples, so picture 2 starts at sample 3528. The 64-bit product cannot overflow.
        const uint64 samplesPerFrame = uint64(spec.AudioRate) * spec.FrameRateDivisor / spec.FrameRate;
        for (uint32 index = 0; index < spec.Frames; ++index)
        {
            painter(index, pixels.data());
            if (!SendPicture(spec, index, pixels) ||
                (Audio != nullptr && !SendSound(index * samplesPerFrame, int(samplesPerFrame))))
                return false;
        }
        // The encoders may still hold packets, and these have to be in the file before the trailer
        // closes it.
        if (!Drain(Video, VideoStream) || (Audio != nullptr && !Drain(Audio, AudioStream)))
            return false;
        if (av_write_trailer(Format) < 0)
            return Fail("cannot finish the file");
        return true;
    }

    std::string Error;

private:
    bool AddVideo(const GMovieSpec& spec)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        if (codec == nullptr)
            return Fail("no FFV1 encoder");
        VideoStream = avformat_new_stream(Format, nullptr);
        Video = avcodec_alloc_context3(codec);
        if (VideoStream == nullptr || Video == nullptr)
            return Fail("out of memory");
        Video->width = int(spec.Width);
        Video->height = int(spec.Height);
        // Bytes B, G, R, X: the painter's 0x00RRGGBB values as they lie in memory.
        Video->pix_fmt = AV_PIX_FMT_BGR0;
        // One tick lasts one picture, so the picture's index serves as its timestamp: at 25/1,
        // index 50 is 2 seconds.
        Video->time_base = AVRational{int(spec.FrameRateDivisor), int(spec.FrameRate)};
        Video->framerate = AVRational{int(spec.FrameRate), int(spec.FrameRateDivisor)};
        Video->thread_count = 1;
        // Version 3 with a checksum per slice, so damage is found on decoding.
        Video->level = 3;
        av_opt_set_int(Video->priv_data, "slicecrc", 1, 0);
        return OpenEncoder(Video, codec, VideoStream);
    }

    bool AddAudio(const GMovieSpec& spec)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (codec == nullptr)
            return Fail("no PCM encoder");
        AudioStream = avformat_new_stream(Format, nullptr);
        Audio = avcodec_alloc_context3(codec);
        if (AudioStream == nullptr || Audio == nullptr)
            return Fail("out of memory");
        Audio->sample_rate = int(spec.AudioRate);
        Audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&Audio->ch_layout, 1);
        // One tick is one sample, which lets SendSound use the first sample's number as the
        // timestamp.
        Audio->time_base = AVRational{1, int(spec.AudioRate)};
        return OpenEncoder(Audio, codec, AudioStream);
    }

    bool OpenEncoder(AVCodecContext* context, const AVCodec* codec, AVStream* stream)
    {
        // Must be set before the encoder opens. The parameters are copied after opening, because
        // only then is the extradata filled in, where FFV1 version 3 keeps its header.
        if (Format->oformat->flags & AVFMT_GLOBALHEADER)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(context, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(stream->codecpar, context) < 0)
            return Fail(std::string("cannot open the ") + codec->name + " encoder");
        stream->time_base = context->time_base;
        return true;
    }

    bool SendPicture(const GMovieSpec& spec, uint32 index, const std::vector<uint32>& pixels)
    {
        // The frame is shared by pictures and sound. Dropping its old buffer gives every block a
        // fresh one, as the encoder may still refer to the last, but it also resets the fields, so
        // they are all set again.
        av_frame_unref(Frame);
        Frame->format = Video->pix_fmt;
        Frame->width = Video->width;
        Frame->height = Video->height;
        if (av_frame_get_buffer(Frame, 0) < 0)
            return Fail("out of memory");
        // Copied row by row because linesize may include padding: 10 pixels take 40 bytes, while
        // the frame's row can be longer.
        for (uint32 y = 0; y < spec.Height; ++y)
            std::memcpy(Frame->data[0] + size_t(y) * size_t(Frame->linesize[0]), pixels.data() + size_t(y) * spec.Width,
                        size_t(spec.Width) * 4);
        Frame->pts = index;
        return Send(Video, VideoStream, Frame);
    }

    // The given track's samples, silence past its end; without a track a
    // quiet 440 Hz tone, so the track has content to decode.
    bool SendSound(uint64 firstSample, int count)
    {
        if (count <= 0)
            return true;
        av_frame_unref(Frame);
        Frame->format = Audio->sample_fmt;
        Frame->nb_samples = count;
        Frame->sample_rate = Audio->sample_rate;
        if (av_channel_layout_copy(&Frame->ch_layout, &Audio->ch_layout) < 0 || av_frame_get_buffer(Frame, 0) < 0)
            return Fail("out of memory");
        int16_t* samples = reinterpret_cast<int16_t*>(Frame->data[0]);
        // The tone is a square wave: 44100 / 440 + 1 = 101 samples, the first 51 at 600 and the
        // other 50 at -600. The added 1 keeps the period above zero for rates under 440. Counting
        // from the track's start keeps the wave unbroken across blocks.
        const uint64 period = uint64(Audio->sample_rate) / 440 + 1;
        for (int i = 0; i < count; ++i)
        {
            const uint64 at = firstSample + uint64(i);
            if (Track->empty())
                samples[i] = (at % period) * 2 < period ? 600 : -600;
            else
                samples[i] = at < Track->size() ? (*Track)[size_t(at)] : 0;
        }
        Frame->pts = int64(firstSample);
        return Send(Audio, AudioStream, Frame);
    }

    bool Send(AVCodecContext* context, AVStream* stream, AVFrame* frame)
    {
        if (avcodec_send_frame(context, frame) < 0)
            return Fail("the encoder refused a frame");
        return Collect(context, stream);
    }

    // A null frame tells the encoder that no more input comes, so Collect then runs until
    // AVERROR_EOF. Nothing can be sent to this encoder afterwards.
    bool Drain(AVCodecContext* context, AVStream* stream)
    {
        avcodec_send_frame(context, nullptr);
        return Collect(context, stream);
    }

    bool Collect(AVCodecContext* context, AVStream* stream)
    {
        for (;;)
        {
            const int result = avcodec_receive_packet(context, Packet);
            // Both are normal ends: EAGAIN means the encoder wants another frame first, EOF that
            // it is fully drained.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return Fail("the encoder failed");
            av_packet_rescale_ts(Packet, context->time_base, stream->time_base);
            Packet->stream_index = stream->index;
            // Takes over the packet's data and leaves Packet blank, even on an error, so it is
            // reused without an unref.
            if (av_interleaved_write_frame(Format, Packet) < 0)
                return Fail("cannot write a packet");
        }
    }

    bool Fail(const std::string& text)
    {
        Error = text;
        return false;
    }

    GMemoryFile Memory;
    const std::vector<int16>* Track = nullptr;
    AVIOContext* Io = nullptr;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Video = nullptr;
    AVCodecContext* Audio = nullptr;
    AVStream* VideoStream = nullptr;
    AVStream* AudioStream = nullptr;
    AVFrame* Frame = nullptr;
    AVPacket* Packet = nullptr;
};
} // namespace

bool EncodeMovie(const GMovieSpec& spec, const GMoviePainter& painter, std::vector<uint8>& bytes,
                 std::string* failure, const std::vector<int16>& sound)
{
    GEncoder encoder;
    if (encoder.Run(spec, painter, bytes, sound))
        return true;
    if (failure != nullptr)
        *failure = encoder.Error;
    // A run that failed half way may have left part of a file here.
    bytes.clear();
    return false;
}
} // namespace Platform
