#include "platform/Movie.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include "platform/MovieDetail.h"

namespace Platform
{
namespace
{
using MovieDetail::FreeIo;
using MovieDetail::kIoBufferSize;

// A header claiming more pictures than this is taken as damaged (about
// 18 hours at 25 pictures a second).
constexpr int64 kMaxFrames = int64(1) << 24;

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

int ReadSource(void* opaque, uint8_t* buffer, int size)
{
    const int64 got = static_cast<GMovieSource*>(opaque)->Read(buffer, uint32(size));
    if (got < 0)
        return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t SeekSource(void* opaque, int64_t offset, int whence)
{
    GMovieSource& source = *static_cast<GMovieSource*>(opaque);
    if (whence & AVSEEK_SIZE)
        return source.GetSize() >= 0 ? source.GetSize() : AVERROR(ENOSYS);
    const int origin = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? 1 : (whence & ~AVSEEK_FORCE) == SEEK_END ? 2 : 0;
    const int64 position = source.Seek(offset, origin);
    return position < 0 ? AVERROR(EIO) : position;
}

// Movie data may name other files (playlists, references); they are never
// opened.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

class GFFmpegMovie final : public GMovie
{
public:
    ~GFFmpegMovie() override
    {
        sws_freeContext(Scaler);
        av_frame_free(&Picture);
        av_frame_free(&Scratch);
        av_packet_free(&Packet);
        avcodec_free_context(&Video);
        avcodec_free_context(&Audio);
        avformat_close_input(&Format);
        FreeIo(Io);
    }

    bool Open(GMovieSource& source, std::string& failure)
    {
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        Io = buffer != nullptr ? avio_alloc_context(buffer, kIoBufferSize, 0, &source, ReadSource, nullptr, SeekSource)
                               : nullptr;
        Format = avformat_alloc_context();
        Picture = av_frame_alloc();
        Scratch = av_frame_alloc();
        Packet = av_packet_alloc();
        if (Io == nullptr)
            av_free(buffer);
        if (Io == nullptr || Format == nullptr || Picture == nullptr || Scratch == nullptr || Packet == nullptr)
        {
            failure = "out of memory";
            return false;
        }
        Format->pb = Io;
        Format->flags |= AVFMT_FLAG_CUSTOM_IO;
        Format->io_open = RefuseOpen;
        int result = avformat_open_input(&Format, nullptr, nullptr, nullptr);
        if (result < 0)
        {
            failure = "not a movie (" + AvErrorText(result) + ")";
            return false; // the context was freed by the failed open
        }
        result = avformat_find_stream_info(Format, nullptr);
        if (result < 0)
        {
            failure = "unreadable stream information (" + AvErrorText(result) + ")";
            return false;
        }
        VideoIndex = av_find_best_stream(Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (VideoIndex < 0)
        {
            failure = "no picture stream";
            return false;
        }
        AVStream* stream = Format->streams[VideoIndex];
        if (!ReadHeader(*stream, failure))
            return false;
        Video = OpenDecoder(*stream->codecpar);
        if (Video == nullptr)
        {
            failure = "no decoder for the pictures";
            return false;
        }
        // A sound track we cannot decode only means a silent movie.
        AudioIndex = av_find_best_stream(Format, AVMEDIA_TYPE_AUDIO, -1, VideoIndex, nullptr, 0);
        if (AudioIndex >= 0)
            Audio = OpenDecoder(*Format->streams[AudioIndex]->codecpar);
        return true;
    }

    bool ReadSoundTrack(GMovieSound& sound, std::string* failure) override
    {
        sound = GMovieSound();
        const auto refuse = [failure, &sound](const std::string& text) {
            sound = GMovieSound();
            if (failure != nullptr)
                *failure = text;
            return false;
        };
        if (!Error.empty())
            return refuse(Error);
        if (Audio == nullptr)
            return refuse(AudioIndex >= 0 ? "no decoder for the sound track" : "no sound track");
        const int channels = Audio->ch_layout.nb_channels;
        const AVSampleFormat format = Audio->sample_fmt;
        if (Audio->sample_rate <= 0 || channels <= 0 || av_get_bytes_per_sample(format) <= 0 ||
            av_sample_fmt_is_planar(format) < 0)
            return refuse("a sound track without a usable rate, channel count or sample format");
        sound.Rate = uint32(Audio->sample_rate);
        sound.Channels = channels > 2 ? 1 : uint32(channels);
        const size_t most = size_t(sound.Rate) * sound.Channels * MaxSoundSeconds;
        if (!Rewind())
            return refuse(Error);
        const auto take = [&]() {
            while (avcodec_receive_frame(Audio, Scratch) == 0)
            {
                // A frame whose layout changed mid-track is left out.
                if (Scratch->ch_layout.nb_channels == channels && Scratch->format == format)
                    AppendSound(*Scratch, sound);
                av_frame_unref(Scratch);
            }
        };
        bool tooLong = false;
        while (!tooLong && av_read_frame(Format, Packet) >= 0)
        {
            if (Packet->stream_index == AudioIndex && avcodec_send_packet(Audio, Packet) >= 0)
                take();
            av_packet_unref(Packet);
            tooLong = sound.Samples.size() > most;
        }
        if (!tooLong)
        {
            avcodec_send_packet(Audio, nullptr);
            take();
            tooLong = sound.Samples.size() > most;
        }
        if (!Rewind())
            return refuse(Error);
        if (tooLong)
            return refuse("a sound track longer than " + std::to_string(MaxSoundSeconds) + " seconds");
        if (sound.Samples.empty())
            return refuse("an empty sound track");
        return true;
    }

protected:
    bool DecodeThrough(uint32 frame) override
    {
        if (frame < Decoded && !Rewind())
            return false;
        while (Decoded < frame)
        {
            const int result = avcodec_receive_frame(Video, Scratch);
            if (result == 0)
            {
                if (uint32(Scratch->width) != Header.Width || uint32(Scratch->height) != Header.Height)
                    return Fail("picture " + std::to_string(Decoded + 1) + " has another size");
                av_frame_unref(Picture);
                av_frame_move_ref(Picture, Scratch);
                ++Decoded;
                continue;
            }
            if (result == AVERROR_EOF)
                return Fail("the movie ends at picture " + std::to_string(Decoded) + " of " +
                            std::to_string(Header.Frames));
            if (result != AVERROR(EAGAIN))
                return Fail("damaged picture " + std::to_string(Decoded + 1) + " (" + AvErrorText(result) + ")");
            if (!FeedDecoder())
                return false;
        }
        return true;
    }

    bool ConvertPicture(void* buffer, uint32 pitch) const override
    {
        Scaler = sws_getCachedContext(Scaler, Picture->width, Picture->height, AVPixelFormat(Picture->format),
                                      int(Header.Width), int(Header.Height), AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                      nullptr, nullptr);
        if (Scaler == nullptr)
            return false;
        // The scaler's vector code writes past the end of a row, so it
        // fills a padded picture of its own and only whole rows are copied.
        const size_t row = size_t(Header.Width) * 4;
        const size_t stride = (row + 63) & ~size_t(63);
        Converted.resize(stride * (Header.Height + 1));
        uint8_t* planes[4] = {Converted.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(stride), 0, 0, 0};
        if (sws_scale(Scaler, Picture->data, Picture->linesize, 0, Picture->height, planes, strides) !=
            int(Header.Height))
            return false;
        for (uint32 y = 0; y < Header.Height; ++y)
            std::memcpy(static_cast<uint8*>(buffer) + size_t(y) * pitch, Converted.data() + size_t(y) * stride, row);
        return true;
    }

private:
    bool ReadHeader(const AVStream& stream, std::string& failure)
    {
        const AVCodecParameters& parameters = *stream.codecpar;
        if (parameters.width < 1 || parameters.height < 1 || uint32(parameters.width) > MaxSide ||
            uint32(parameters.height) > MaxSide)
        {
            failure = "picture size " + std::to_string(parameters.width) + " x " + std::to_string(parameters.height) +
                      " out of range";
            return false;
        }
        AVRational rate = stream.avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = stream.r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0 || rate.num / rate.den < 1)
        {
            failure = "no usable frame rate";
            return false;
        }
        int64 frames = stream.nb_frames;
        if (frames <= 0 && stream.duration > 0 && stream.time_base.den > 0)
            frames = av_rescale_q(stream.duration, stream.time_base, av_inv_q(rate));
        if (frames <= 0 && Format->duration > 0)
            frames = av_rescale_q(Format->duration, AV_TIME_BASE_Q, av_inv_q(rate));
        if (frames <= 0 || frames > kMaxFrames)
        {
            failure = "no usable frame count";
            return false;
        }
        Header.Width = uint32(parameters.width);
        Header.Height = uint32(parameters.height);
        Header.Frames = uint32(frames);
        Header.FrameRate = uint32(rate.num);
        Header.FrameRateDivisor = uint32(rate.den);
        return true;
    }

    static AVCodecContext* OpenDecoder(const AVCodecParameters& parameters)
    {
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        if (codec == nullptr)
            return nullptr;
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (context == nullptr)
            return nullptr;
        context->thread_count = 1;
        // A damaged picture is an error, not a picture patched up.
        context->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
        if (avcodec_parameters_to_context(context, &parameters) < 0 || avcodec_open2(context, codec, nullptr) < 0)
            avcodec_free_context(&context);
        return context;
    }

    // Reads the next packet and hands it to its decoder; at the end of the
    // data the picture decoder is told to drain.
    bool FeedDecoder()
    {
        if (Drained)
            return Fail("the movie ends at picture " + std::to_string(Decoded) + " of " +
                        std::to_string(Header.Frames));
        const int result = av_read_frame(Format, Packet);
        if (result < 0)
        {
            if (result != AVERROR_EOF)
                return Fail("unreadable data after picture " + std::to_string(Decoded) + " (" +
                            AvErrorText(result) + ")");
            Drained = true;
            avcodec_send_packet(Video, nullptr);
            return true;
        }
        // Sound packets are left to ReadSoundTrack.
        int sent = 0;
        if (Packet->stream_index == VideoIndex)
            sent = avcodec_send_packet(Video, Packet);
        av_packet_unref(Packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return Fail("damaged picture " + std::to_string(Decoded + 1) + " (" + AvErrorText(sent) + ")");
        return true;
    }

    // Appends a decoded sound frame's samples as 16-bit values: one or two
    // channels as they are, more mixed down to one.
    static void AppendSound(const AVFrame& frame, GMovieSound& sound)
    {
        const int channels = frame.ch_layout.nb_channels;
        const AVSampleFormat format = AVSampleFormat(frame.format);
        const bool planar = av_sample_fmt_is_planar(format) != 0;
        const int bytes = av_get_bytes_per_sample(format);
        const auto sample = [&](int index, int channel) -> double {
            const uint8_t* at = planar ? frame.extended_data[channel] + size_t(index) * size_t(bytes)
                                       : frame.extended_data[0] + (size_t(index) * size_t(channels) + size_t(channel)) *
                                                                     size_t(bytes);
            switch (av_get_packed_sample_fmt(format))
            {
            case AV_SAMPLE_FMT_U8:
                return (double(*at) - 128.0) * 256.0;
            case AV_SAMPLE_FMT_S16:
                return double(*reinterpret_cast<const int16_t*>(at));
            case AV_SAMPLE_FMT_S32:
                return double(*reinterpret_cast<const int32_t*>(at)) / 65536.0;
            case AV_SAMPLE_FMT_FLT:
                return double(*reinterpret_cast<const float*>(at)) * 32768.0;
            case AV_SAMPLE_FMT_DBL:
                return *reinterpret_cast<const double*>(at) * 32768.0;
            default:
                return 0.0;
            }
        };
        const auto store = [&sound](double value) {
            // In 16-bit units: 16-bit samples come back exactly.
            value = value != value ? 0.0 : value > 32767.0 ? 32767.0 : value < -32768.0 ? -32768.0 : value;
            sound.Samples.push_back(int16(std::lround(value)));
        };
        for (int i = 0; i < frame.nb_samples; ++i)
        {
            if (sound.Channels == 1 && channels > 1)
            {
                double sum = 0.0;
                for (int c = 0; c < channels; ++c)
                    sum += sample(i, c);
                store(sum / channels);
            }
            else
                for (int c = 0; c < channels; ++c)
                    store(sample(i, c));
        }
    }

    bool Rewind()
    {
        const int result = av_seek_frame(Format, -1, 0, AVSEEK_FLAG_BACKWARD);
        if (result < 0)
            return Fail("cannot go back to the start (" + AvErrorText(result) + ")");
        avcodec_flush_buffers(Video);
        if (Audio != nullptr)
            avcodec_flush_buffers(Audio);
        Decoded = 0;
        Drained = false;
        return true;
    }

    bool Fail(const std::string& text)
    {
        Error = text;
        return false;
    }

    AVIOContext* Io = nullptr;
    AVFormatContext* Format = nullptr;
    AVCodecContext* Video = nullptr;
    AVCodecContext* Audio = nullptr;
    AVFrame* Picture = nullptr; // the last decoded picture
    AVFrame* Scratch = nullptr;
    AVPacket* Packet = nullptr;
    mutable SwsContext* Scaler = nullptr;
    mutable std::vector<uint8> Converted;
    int VideoIndex = -1;
    int AudioIndex = -1;
    uint32 Decoded = 0; // pictures decoded since the start
    bool Drained = false;
};
} // namespace

uint32 GMovie::FrameAt(uint32 elapsedMs) const
{
    const uint64 perSecond = Header.FrameRate / Header.FrameRateDivisor;
    return uint32(perSecond * elapsedMs / 1000);
}

bool GMovie::Wait(uint32 elapsedMs) const
{
    // Frame f is due once the clock asks for frame f - 1 or later.
    const uint64 asked = FrameAt(elapsedMs);
    return Shown == Current ? asked <= Current : asked + 1 < Current;
}

bool GMovie::DoFrame()
{
    if (!Error.empty() || !DecodeThrough(Current))
        return false;
    Shown = Current;
    return true;
}

bool GMovie::CopyToBuffer(void* buffer, uint32 pitch) const
{
    if (Shown == 0 || !Error.empty() || pitch / 4 < Header.Width)
        return false;
    return ConvertPicture(buffer, pitch);
}

void GMovie::NextFrame()
{
    if (Current < Header.Frames)
        ++Current;
}

void GMovie::Goto(uint32 frame)
{
    Current = frame < 1 ? 1 : frame > Header.Frames ? Header.Frames : frame;
}

std::unique_ptr<GMovie> GMovie::Open(GMovieSource& source, std::string* failure)
{
    // Our messages carry the reasons; FFmpeg's own would go to stderr.
    av_log_set_level(AV_LOG_QUIET);
    auto movie = std::make_unique<GFFmpegMovie>();
    std::string text;
    if (!movie->Open(source, text))
    {
        if (failure != nullptr)
            *failure = text;
        return nullptr;
    }
    return movie;
}
} // namespace Platform
