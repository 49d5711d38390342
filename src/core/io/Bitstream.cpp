/*
 * Moves bytes from a stream into the bit window: FillBuffer slides the unread bytes to the front
 * and appends one read, Refill adds single bytes below the pending bits. Past the end Refill
 * supplies zero bytes and counts them in PaddingBits, so that their use can be refused.
 */
#include "core/io/Bitstream.h"

#include "core/base/Error.h"
#include "core/io/Stream.h"

void GInputBitstream::Open(GStream* stream)
{
    Stream = stream;
    Window = GBitWindow();
    Window.Next = Buffer;
    Window.End = Buffer;
    PaddingBits = 0;
    Exhausted = false;
    FillBuffer();
}

void GInputBitstream::Close()
{
    Stream = nullptr;
    Window.Next = Buffer;
    Window.End = Buffer;
}

void GInputBitstream::FillBuffer()
{
    const size_t left = size_t(Window.End - Window.Next);
    if (left > 0 && Window.Next != Buffer)
        std::memmove(Buffer, Window.Next, left);
    Window.Next = Buffer;
    Window.End = Buffer + left;
    if (Exhausted || Stream == nullptr)
    {
        Exhausted = true;
        return;
    }
    // ReadSome reports failures by throwing; 0 means the stream has ended.
    const uint32 got = Stream->ReadSome(Buffer + left, BufferSize);
    Window.End += got;
    if (got == 0)
        Exhausted = true;
}

void GInputBitstream::Refill()
{
    // At Count 55 one more byte still fits: it is shifted up by 1 and Count ends at 63, the
    // window's limit.
    while (Window.Count <= 55)
    {
        if (Window.Next == Window.End)
            FillBuffer();
        uint8 byte = 0;
        if (Window.Next != Window.End)
            byte = *Window.Next++;
        else
            PaddingBits += 8;
        Window.Bits |= uint64(byte) << (56 - Window.Count);
        Window.Count += 8;
    }
}

void GInputBitstream::ThrowTruncated()
{
    throw GError("Decompression failed: unexpected end of data");
}
