#pragma once
// Bit reader of the block decompressor.
//
// Bytes are consumed in stream order and each byte's bits from the most
// significant down; an n-bit field is read most significant bit first.
// Input arrives 4,096 bytes at a time through the stream's ReadSome.
//
// Past the end of the stream the reader supplies zero bits, so a 16-bit
// peek near the end is always possible; consuming any of those padding bits
// means the data was cut short, and throws GError.
//
// Each decompression owns its reader (no process-wide state), so two
// decompressions can never disturb each other.
//
// The decoder's inner loop works on a copy of the reader's window (kept in
// registers) while at least 8 unread bytes are buffered: one unaligned
// 8-byte load then tops the window up to 56 bits or more, all of them real
// data, so that loop needs no end-of-data checks.

#include <cstring>

#include "platform/Types.h"

class GStream;

// Pending bits, the next one at bit 63, and the buffered bytes after them.
struct GBitWindow
{
    uint64 Bits = 0;  // bits below the top Count are zero or the next bytes' own bits
    int Count = 0;    // 0..63
    const uint8* Next = nullptr;
    const uint8* End = nullptr;

    // Tops the window up to at least 56 bits; needs End - Next >= 8.
    void Refill()
    {
        uint64 word;
        std::memcpy(&word, Next, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        Bits |= word >> Count;
        Next += (63 - Count) >> 3;
        Count |= 56;
    }
    uint32 Peek16() const { return uint32(Bits >> 48); }
    // Drops n bits (n & 63 of them: a Huffman entry can be passed as is).
    void Consume(uint32 n)
    {
        Bits <<= (n & 63);
        Count -= int(n & 63);
    }
    // The next n bits (0 <= n <= 16), consumed.
    uint32 Take(int n)
    {
        const uint32 value = uint32((Bits >> 32) >> (32 - n));
        Consume(uint32(n));
        return value;
    }
};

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
        if (Window.Count < n)
            Refill();
        if (n > Window.Count - PaddingBits)
            ThrowTruncated();
        return Window.Take(n);
    }

    // The next 16 bits without consuming them (zero past the end).
    uint32 PeekBits16()
    {
        if (Window.Count < 16)
            Refill();
        return Window.Peek16();
    }

    // Drops n bits previously peeked (n <= 16).
    void SkipBits(int n)
    {
        if (n > Window.Count - PaddingBits)
            ThrowTruncated();
        Window.Consume(uint32(n));
    }

    // Keeps the unread bytes and reads more from the stream behind them.
    void FillBuffer();

    // True when at least 8 bytes are buffered (reading more if need be), so
    // the window can be handed out for GBitWindow::Refill.
    bool PrepareWide()
    {
        if (Window.End - Window.Next >= 8)
            return true;
        if (!Exhausted)
            FillBuffer();
        return Window.End - Window.Next >= 8;
    }
    // The window for a loop that refills it wide; it must be given back with
    // ReturnWindow before the reader is used again.
    GBitWindow BorrowWindow() const { return Window; }
    void ReturnWindow(const GBitWindow& window) { Window = window; }

private:
    static constexpr int BufferSize = 4096;

    // Tops the window up to at least 56 bits, one byte at a time.
    void Refill();
    [[noreturn]] static void ThrowTruncated();

    GStream* Stream = nullptr;
    GBitWindow Window;
    int PaddingBits = 0;  // zero bits supplied past the end, at the low end
    bool Exhausted = false;
    // Up to 7 bytes kept from the last fill, then one read's worth.
    uint8 Buffer[BufferSize + 8];
};
