#pragma once
// Writer of "PACK" archives and encoder of their block compression.
//
// The game only reads archives; this writer exists for the archive tool
// (tools/packtool.cpp), for tests that build archives at run time and for
// the decompression benchmark (library `packwriter`); it is never part of
// the game's libraries.
//
// Compression: LZ77 over a 65,536-byte window (lengths 3-259) with hash
// chains, symbols coded with canonical Huffman codes limited to 15 bits,
// blocks of at most 16,384 symbols.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/Types.h"

// Most-significant-bit-first bit writer, the mirror of GInputBitstream.
class GPackBitWriter
{
public:
    // Appends the low n bits of value (n <= 32), most significant first.
    void Write(uint32 value, int n);
    // Pads the last byte with zero bits and returns the bytes.
    std::vector<uint8> Finish();
    size_t BitCount() const { return Bits; }

private:
    std::vector<uint8> Bytes;
    size_t Bits = 0;
};

// Canonical Huffman lengths for the given symbol frequencies, each at most
// maxLength; symbols with frequency 0 get length 0. A single used symbol
// gets length 1.
std::vector<uint8> GPackBuildLengths(const std::vector<uint32>& frequencies, int maxLength);

// Canonical codes (RFC 1951 3.2.2) for the lengths.
std::vector<uint32> GPackCanonicalCodes(const std::vector<uint8>& lengths);

// One decoded symbol of the block format: a literal, or a copy.
struct GPackSymbol
{
    uint16 Length = 0;     // 0: literal
    uint8 Literal = 0;
    uint32 Distance = 0;   // 1..65,536 for a copy
};

// Writes one block holding the given symbols (1..16,384 of them; 0 writes
// an empty block, which carries its code tables all the same) to bits.
void GPackWriteBlock(GPackBitWriter& bits, const GPackSymbol* symbols, int count);

// The LZ77 symbols of data.
std::vector<GPackSymbol> GPackFindSymbols(const uint8* data, size_t size);

// The whole compressed stream for data (empty for empty data).
std::vector<uint8> GPackCompress(const uint8* data, size_t size);

class GPackWriter
{
public:
    enum class Storage
    {
        Stored,      // bytes as they are (unpacked size 0)
        Compressed,  // block-compressed (unpacked size = byte count)
        Smallest,    // compressed when that is smaller
    };

    // Adds a member. The name is turned into its key (lower case, '/'
    // separators, no leading separator); every parent folder gets a
    // directory entry of its own. A later member of the same key replaces
    // an earlier one. Empty data is always stored.
    void AddFile(const std::string& name, const std::vector<uint8>& data, Storage storage = Storage::Smallest);
    // Adds a directory entry (unpacked size -1, no bytes).
    void AddDirectory(const std::string& name);

    // The archive's bytes. Throws std::runtime_error for a key longer than
    // the directory can hold.
    std::vector<uint8> Build() const;
    // Writes the archive; false with a message on failure.
    bool WriteFile(const std::string& path, std::string& error) const;

    // A member's key as the archive stores it.
    static std::string MakeKey(const std::string& name);

private:
    struct GEntry
    {
        std::string Key;
        bool IsDirectory = false;
        Storage How = Storage::Smallest;
        std::vector<uint8> Data;
    };
    void Put(GEntry entry);

    std::vector<GEntry> Entries;  // sorted by key (unsigned byte order)
};
