#pragma once
// Bit reader of the block decompressor.
//
// Bytes are consumed in stream order and each byte's bits from the most
// significant down; an n-bit field is read most significant bit first.
// Input is buffered 4,096 bytes at a time through the stream's ReadSome.
//
// Past the end of the stream the reader supplies zero bits, so a 16-bit
// peek near the end is always possible; consuming any of those padding bits
// means the data was cut short, and throws GError.
//
// Each decompression owns its reader (no process-wide state), so two
// decompressions can never disturb each other.

#include "platform/Types.h"

class GStream;

class GInputBitstream
{
public:
    // Starts reading bits from stream: the bit buffer becomes empty and the
    // first refill happens.
    void Open(GStream* stream);
    // Forgets the stream.
    void Close();

    // The next n bits (0 <= n <= 16).
    uint32 ReadBits(int n)
    {
        if (n == 0)
            return 0;
        if (BitCount < n)
            Refill();
        if (n > BitCount - PaddingBits)
            ThrowTruncated();
        const uint32 value = uint32(Accumulator >> (BitCount - n)) & ((1u << n) - 1);
        BitCount -= n;
        return value;
    }

    // The next 16 bits without consuming them (zero past the end).
    uint32 PeekBits16()
    {
        if (BitCount < 16)
            Refill();
        return uint32(Accumulator >> (BitCount - 16)) & 0xFFFF;
    }

    // Drops n bits previously peeked (n <= 16).
    void SkipBits(int n)
    {
        if (n > BitCount - PaddingBits)
            ThrowTruncated();
        BitCount -= n;
    }

    // Refills the byte buffer from the stream.
    void FillBuffer();

private:
    static constexpr int BufferSize = 4096;

    // Tops the accumulator up to at least 57 bits.
    void Refill();
    [[noreturn]] static void ThrowTruncated();

    GStream* Stream = nullptr;
    uint64 Accumulator = 0;  // the low BitCount bits are pending
    int BitCount = 0;
    int PaddingBits = 0;     // zero bits supplied past the end, at the low end
    bool Exhausted = false;
    uint32 BufferPosition = 0;
    uint32 BufferLength = 0;
    uint8 Buffer[BufferSize];
};
