#pragma once
// What the movie reader and the movie maker share. Internal to the
// platform layer.

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

namespace Platform::MovieDetail
{
// Bytes of the I/O buffer FFmpeg reads or writes our memory through.
constexpr int kIoBufferSize = 32768;

// Frees a custom I/O context with its buffer; null is ignored.
inline void FreeIo(AVIOContext*& io)
{
    if (io != nullptr)
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}
} // namespace Platform::MovieDetail
