#include "core/io/Bitstream.h"

#include "core/base/Error.h"
#include "core/io/Stream.h"

void GInputBitstream::Open(GStream* stream)
{
    Stream = stream;
    Accumulator = 0;
    BitCount = 0;
    PaddingBits = 0;
    Exhausted = false;
    BufferPosition = 0;
    BufferLength = 0;
    FillBuffer();
}

void GInputBitstream::Close()
{
    Stream = nullptr;
    BufferPosition = 0;
    BufferLength = 0;
}

void GInputBitstream::FillBuffer()
{
    BufferPosition = 0;
    BufferLength = 0;
    if (Exhausted || Stream == nullptr)
    {
        Exhausted = true;
        return;
    }
    // ReadSome reports failures by throwing; 0 means the stream has ended.
    BufferLength = Stream->ReadSome(Buffer, BufferSize);
    if (BufferLength == 0)
        Exhausted = true;
}

void GInputBitstream::Refill()
{
    while (BitCount <= 56)
    {
        if (BufferPosition == BufferLength)
            FillBuffer();
        uint8 byte = 0;
        if (BufferPosition < BufferLength)
            byte = Buffer[BufferPosition++];
        else
            PaddingBits += 8;
        Accumulator = (Accumulator << 8) | byte;
        BitCount += 8;
    }
}

void GInputBitstream::ThrowTruncated()
{
    throw GError("Decompression failed: unexpected end of data");
}
