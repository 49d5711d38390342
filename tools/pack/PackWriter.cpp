/*
 * Builds an archive in memory and writes it to disk. Adding members normalises their names and
 * keeps one entry per key in sorted order; Build then lays out the header, the member bytes and a
 * compressed search tree over the keys, and WriteFile puts the result in place through a temporary
 * file. Compression runs in two stages: GPackFindSymbols turns bytes into literals and
 * back-references, and GPackWriteBlock codes up to 16,384 of them with Huffman tables made for
 * that block. The directory goes through the same compressor as the members. The sorted order
 * matters, because both the tree and its shortened names rest on it.
 */
#include "tools/pack/PackWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <queue>
#include <stdexcept>

#include "core/base/ByteOrder.h"
#include "core/io/Archive.h"
#include "platform/Files.h"
#include "core/io/BlockFormat.h"

namespace
{
using namespace GBlockFormat;
constexpr int MinMatch = 3;
constexpr int MaxMatch = 259;
// Also the size of the ring of chain links in GPackFindSymbols, so a position's link survives for
// as long as the position can be reached.
constexpr uint32 WindowSize = 65536;

// Picks the last table entry whose base is not above length - 3. The length must be at least 3, so
// that the downward scan can stop at a first base of 0.
int LengthSymbol(int length)
{
    const int value = length - 3;
    int index = 28;
    while (LengthBase[index] > value)
        --index;
    return index;  // 0..28, symbol 256 + index
}

// The same scan as LengthSymbol over distance - 1. The distance must be at least 1: 0 would wrap
// to the largest uint32 and select entry 31.
int DistanceSymbol(uint32 distance)
{
    const uint32 value = distance - 1;
    int index = 31;
    while (DistanceBase[index] > value)
        --index;
    return index;
}

// Plain Huffman code lengths (unlimited) of the used symbols.
std::vector<int> HuffmanLengths(const std::vector<uint32>& frequencies)
{
    // Equal weights are ordered by node number, so the merge order, and with it the archive's
    // bytes, depends on the input alone.
    struct GItem
    {
        uint64 Weight;
        int Node;
        bool operator>(const GItem& other) const
        {
            return Weight != other.Weight ? Weight > other.Weight : Node > other.Node;
        }
    };
    const int count = int(frequencies.size());
    // Leaves are nodes 0 to count - 1 and merged nodes follow from count on. Merging makes at most
    // count - 1 new nodes, so twice count is enough; -1 marks a node without a parent.
    std::vector<int> parent(size_t(count) * 2, -1);
    std::priority_queue<GItem, std::vector<GItem>, std::greater<GItem>> queue;
    for (int s = 0; s < count; ++s)
        if (frequencies[s] != 0)
            queue.push({frequencies[s], s});
    std::vector<int> lengths(count, 0);
    // A lone symbol would be the root itself, at depth 0, and its code would take no bits.
    if (queue.size() == 1)
    {
        lengths[queue.top().Node] = 1;
        return lengths;
    }
    int next = count;
    // Joins the two lightest nodes until one root is left. Frequencies 5, 1, 1 first give node 3
    // with weight 2, then node 4 with weight 7, so the lengths become 1, 2, 2.
    while (queue.size() > 1)
    {
        const GItem a = queue.top();
        queue.pop();
        const GItem b = queue.top();
        queue.pop();
        parent[a.Node] = next;
        parent[b.Node] = next;
        queue.push({a.Weight + b.Weight, next});
        ++next;
    }
    for (int s = 0; s < count; ++s)
    {
        if (frequencies[s] == 0)
            continue;
        int depth = 0;
        for (int node = s; parent[node] >= 0; node = parent[node])
            ++depth;
        lengths[s] = depth;
    }
    return lengths;
}
}  // namespace

void GPackBitWriter::Write(uint32 value, int n)
{
    for (int i = n - 1; i >= 0; --i)
    {
        // A fresh zero byte is added only when the previous one is full, so the unused low bits of
        // the last byte are already the padding. Write(5, 3) on an empty writer leaves the byte
        // 0xA0. With n = 0 nothing is written, which the callers use for symbols without extra
        // bits.
        if (Bits % 8 == 0)
            Bytes.push_back(0);
        if ((value >> i) & 1)
            Bytes.back() |= uint8(0x80 >> (Bits % 8));
        ++Bits;
    }
}

std::vector<uint8> GPackBitWriter::Finish()
{
    std::vector<uint8> out;
    // Swapping leaves the writer empty, and with the bit count back at 0 it can start a new
    // stream.
    out.swap(Bytes);
    Bits = 0;
    return out;
}

std::vector<uint8> GPackBuildLengths(const std::vector<uint32>& frequencies, int maxLength)
{
    // Flattening the weights until the tree is shallow enough is simple and
    // costs little: it only happens for very skewed blocks.
    std::vector<uint32> weights = frequencies;
    for (;;)
    {
        const std::vector<int> lengths = HuffmanLengths(weights);
        const int longest = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
        if (longest <= maxLength)
            return std::vector<uint8>(lengths.begin(), lengths.end());
        // The + 1 keeps a used symbol's weight above 0, so it can't lose its code. Repeated passes
        // pull the weights towards 1 or 2 (9, 5, 3, 2), which evens out the tree and shortens its
        // longest code.
        for (uint32& weight : weights)
            if (weight != 0)
                weight = weight / 2 + 1;
    }
}

// Codes of one length are consecutive in symbol order, so a decoder can rebuild them from the
// lengths alone. Lengths 2, 1, 2 give the codes 10, 0 and 11 in binary.
std::vector<uint32> GPackCanonicalCodes(const std::vector<uint8>& lengths)
{
    // Indexed by code length, so no length may exceed 15; GPackWriteBlock asks for limits of 15
    // and 7.
    int lengthCount[16] = {};
    for (uint8 length : lengths)
        ++lengthCount[length];
    // Length 0 means an unused symbol. Counting those would shift the first code of every length.
    lengthCount[0] = 0;
    uint32 next[16] = {};
    uint32 code = 0;
    for (int length = 1; length <= 15; ++length)
    {
        code = (code + uint32(lengthCount[length - 1])) << 1;
        next[length] = code;
    }
    std::vector<uint32> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0)
            codes[s] = next[lengths[s]]++;
    return codes;
}

void GPackWriteBlock(GPackBitWriter& bits, const GPackSymbol* symbols, int count)
{
    // A full block costs one bit; a shorter one adds its count, at most 16,383, which just fits 14
    // bits. GPackCompress never passes more than FullBlockSymbols.
    if (count >= FullBlockSymbols)
        bits.Write(1, 1);
    else
    {
        bits.Write(0, 1);
        bits.Write(uint32(count), 14);
    }
    // An empty block still carries its tables: all lengths 0.
    std::vector<uint32> literalFrequency(LiteralLengthSymbols, 0);
    std::vector<uint32> distanceFrequency(DistanceSymbols, 0);
    for (int i = 0; i < count; ++i)
    {
        if (symbols[i].Length == 0)
            ++literalFrequency[symbols[i].Literal];
        else
        {
            // Copy lengths share one alphabet with the 256 literal bytes, so a single code tells a
            // decoder whether a literal or a copy follows. Distances have their own table.
            ++literalFrequency[256 + LengthSymbol(symbols[i].Length)];
            ++distanceFrequency[DistanceSymbol(symbols[i].Distance)];
        }
    }
    const std::vector<uint8> literalLengths = GPackBuildLengths(literalFrequency, 15);
    const std::vector<uint8> distanceLengths = GPackBuildLengths(distanceFrequency, 15);

    // The 317 lengths, run-length coded. 16 repeats the last length written
    // as a plain symbol (0 at the block's start); 17 and 18 leave it alone.
    std::vector<uint8> all(literalLengths);
    // Both tables form one sequence, so a run may cross from the end of the first into the second.
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    struct GRun
    {
        // 0 to 15 is a code length itself, 16 to 18 a repeat whose count is held in Extra.
        int Symbol;
        int Extra;
        int ExtraBits;
    };
    std::vector<GRun> runs;
    int previous = 0;
    for (size_t i = 0; i < all.size();)
    {
        const int value = all[i];
        size_t run = 1;
        while (i + run < all.size() && all[i + run] == value)
            ++run;
        size_t left = run;
        if (value == 0)
        {
            // Symbol 18 covers 11 to 138 zeros. A run of 150 becomes 138 (extra 127) and 12 (extra
            // 1).
            while (left >= 11)
            {
                const size_t take = std::min<size_t>(left, 138);
                runs.push_back({18, int(take - 11), 7});
                left -= take;
            }
            if (left >= 3)
            {
                // Covers the 3 to 10 zeros that symbol 18 can't take. previous stays as it is,
                // since 17 doesn't change what 16 repeats.
                runs.push_back({17, int(left - 3), 3});
                left = 0;
            }
        }
        else if (value != previous && left >= 4)
        {
            // Symbol 16 can only repeat the last plain length, so the value is written once first.
            // This needs a run of 4, because 16 stands for at least 3.
            runs.push_back({value, 0, 0});
            previous = value;
            --left;
        }
        if (value == previous)
        {
            // Nine lengths of 5 after some other value become a plain 5, one repeat of 6 (extra
            // 3), and two plain 5s from the loop below.
            while (left >= 3)
            {
                const size_t take = std::min<size_t>(left, 6);
                runs.push_back({16, int(take - 3), 2});
                left -= take;
            }
        }
        for (; left > 0; --left)
        {
            runs.push_back({value, 0, 0});
            previous = value;
        }
        i += run;
    }

    std::vector<uint32> codeLengthFrequency(CodeLengthSymbols, 0);
    for (const GRun& run : runs)
        ++codeLengthFrequency[run.Symbol];
    // The run symbols get a Huffman code of their own, limited to 7 bits so that each length fits
    // the three-bit field below.
    const std::vector<uint8> codeLengthLengths = GPackBuildLengths(codeLengthFrequency, 7);
    // Trailing zero lengths, in the order of CodeLengthOrder, are left out. At least four are kept
    // because the count is stored less 4.
    int stored = CodeLengthSymbols;
    while (stored > 4 && codeLengthLengths[CodeLengthOrder[stored - 1]] == 0)
        --stored;
    bits.Write(uint32(stored - 4), 4);
    for (int i = 0; i < stored; ++i)
    {
        const int length = codeLengthLengths[CodeLengthOrder[i]];
        if (length >= 8)
        {
            bits.Write(uint32(length - 7), 3);
            bits.Write(1, 1);
        }
        else
        {
            // The values 1 to 3 need a further bit: 0 means the length itself, 1 means 7 more.
            // Length 2 is written as 010 0, while 5 is just 101.
            bits.Write(uint32(length), 3);
            if (length >= 1 && length <= 3)
                bits.Write(0, 1);
        }
    }

    const std::vector<uint32> codeLengthCodes = GPackCanonicalCodes(codeLengthLengths);
    for (const GRun& run : runs)
    {
        bits.Write(codeLengthCodes[run.Symbol], codeLengthLengths[run.Symbol]);
        if (run.ExtraBits > 0)
            bits.Write(uint32(run.Extra), run.ExtraBits);
    }

    const std::vector<uint32> literalCodes = GPackCanonicalCodes(literalLengths);
    const std::vector<uint32> distanceCodes = GPackCanonicalCodes(distanceLengths);
    // The second pass maps symbols exactly as the counting pass did, so every code used here has a
    // length above 0.
    for (int i = 0; i < count; ++i)
    {
        const GPackSymbol& symbol = symbols[i];
        if (symbol.Length == 0)
        {
            bits.Write(literalCodes[symbol.Literal], literalLengths[symbol.Literal]);
            continue;
        }
        const int lengthIndex = LengthSymbol(symbol.Length);
        bits.Write(literalCodes[256 + lengthIndex], literalLengths[256 + lengthIndex]);
        // The extra bits hold the distance from the symbol's base, which tells apart the lengths
        // that share the symbol.
        bits.Write(uint32(symbol.Length - 3 - LengthBase[lengthIndex]), LengthExtra[lengthIndex]);
        const int distanceIndex = DistanceSymbol(symbol.Distance);
        bits.Write(distanceCodes[distanceIndex], distanceLengths[distanceIndex]);
        bits.Write(symbol.Distance - 1 - DistanceBase[distanceIndex], DistanceExtra[distanceIndex]);
    }
}

// Looks for earlier matches through hash chains: head holds the newest position for a hash of
// three bytes, and previous links each position to the next older one with that hash. -1 ends a
// chain.
std::vector<GPackSymbol> GPackFindSymbols(const uint8* data, size_t size)
{
    constexpr int HashBits = 15;
    constexpr int MaxChain = 48;
    std::vector<GPackSymbol> symbols;
    symbols.reserve(size / 2 + 16);
    std::vector<int64> head(size_t(1) << HashBits, -1);
    std::vector<int64> previous(WindowSize, -1);
    auto hashAt = [&](size_t i) {
        const uint32 value = uint32(data[i]) << 16 | uint32(data[i + 1]) << 8 | data[i + 2];
        // Keeps the top 15 bits of the product as the table index. Three bytes must be readable at
        // i, which both callers check first.
        return (value * 2654435761u) >> (32 - HashBits);
    };
    auto insert = [&](size_t i) {
        if (i + MinMatch > size)
            return;
        const uint32 hash = hashAt(i);
        previous[i % WindowSize] = head[hash];
        head[hash] = int64(i);
    };
    // Returns the longest match at i, or 0 when it is shorter than 3 bytes; bestDistance counts
    // only when the result is not 0. Different bytes can share a hash, so candidates are compared
    // byte by byte.
    auto longest = [&](size_t i, uint32& bestDistance) {
        int best = 0;
        if (i + MinMatch > size)
            return best;
        const size_t limit = std::min<size_t>(MaxMatch, size - i);
        int64 candidate = head[hashAt(i)];
        // The chain limit bounds the work on repetitive data, at the price of sometimes missing a
        // longer match further back.
        for (int chain = 0; chain < MaxChain && candidate >= 0; ++chain)
        {
            const size_t distance = i - size_t(candidate);
            // Candidates get older along the chain, so the first one beyond the window ends the
            // search.
            if (distance == 0 || distance > WindowSize)
                break;
            size_t length = 0;
            // The source may run on into the bytes being matched. For "aaaaaa" this gives one
            // literal and a copy of length 5 at distance 1.
            while (length < limit && data[size_t(candidate) + length] == data[i + length])
                ++length;
            // Only a strictly longer match replaces the best one, so among equals the nearest
            // wins.
            if (int(length) > best)
            {
                best = int(length);
                bestDistance = uint32(distance);
                if (length == limit)
                    break;
            }
            const int64 next = previous[size_t(candidate) % WindowSize];
            if (next >= candidate)
                break;  // the slot was reused by a newer position
            candidate = next;
        }
        return best >= MinMatch ? best : 0;
    };

    size_t i = 0;
    while (i < size)
    {
        uint32 distance = 0;
        int length = longest(i, distance);
        if (length > 0 && i + 1 < size)
        {
            // One step of lazy matching: a longer match at the next byte wins.
            uint32 nextDistance = 0;
            // Position i goes in before the look-ahead, so that the match at i + 1 may start
            // there.
            insert(i);
            const int nextLength = longest(i + 1, nextDistance);
            if (nextLength > length)
            {
                // Byte i is sent as a literal, and the longer copy is written further down,
                // starting at the next byte, without another look-ahead.
                GPackSymbol literal;
                literal.Literal = data[i];
                symbols.push_back(literal);
                ++i;
                length = nextLength;
                distance = nextDistance;
            }
            else
            {
                GPackSymbol copy;
                copy.Length = uint16(length);
                copy.Distance = distance;
                symbols.push_back(copy);
                // Starts at 1 because i is already in its chain. A second insert would link the
                // position to itself and cut off the older ones.
                for (size_t k = 1; k < size_t(length); ++k)
                    insert(i + k);
                i += size_t(length);
                continue;
            }
        }
        if (length > 0)
        {
            GPackSymbol copy;
            copy.Length = uint16(length);
            copy.Distance = distance;
            symbols.push_back(copy);
            // Starts at 0, unlike the loop above: after the literal step, i is a position not yet
            // inserted.
            for (size_t k = 0; k < size_t(length); ++k)
                insert(i + k);
            i += size_t(length);
        }
        else
        {
            GPackSymbol literal;
            literal.Literal = data[i];
            symbols.push_back(literal);
            insert(i);
            ++i;
        }
    }
    return symbols;
}

std::vector<uint8> GPackCompress(const uint8* data, size_t size)
{
    if (size == 0)
        return {};
    const std::vector<GPackSymbol> symbols = GPackFindSymbols(data, size);
    GPackBitWriter bits;
    // Matches were found over the whole data, so a copy may reach back into earlier blocks. 40,000
    // symbols make blocks of 16,384, 16,384 and 7,232, which follow each other without byte
    // alignment.
    for (size_t start = 0; start < symbols.size(); start += FullBlockSymbols)
    {
        const int count = int(std::min<size_t>(FullBlockSymbols, symbols.size() - start));
        GPackWriteBlock(bits, symbols.data() + start, count);
    }
    return bits.Finish();
}

std::string GPackWriter::MakeKey(const std::string& name)
{
    std::string key;
    for (char c : name)
    {
        // Uses the directory class's own character mapping, so that stored keys follow its rules.
        // The separator check has to come after it.
        c = char(GArchiveDirectory::KeyCharacter(c));
        if (c == '/' && (key.empty() || key.back() == '/'))
            continue;  // no leading or doubled separators
        key += c;
    }
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    return key;
}

void GPackWriter::Put(GEntry entry)
{
    // std::string compares characters as unsigned bytes, which is the order Build's tree needs. An
    // equal key is overwritten, whether the old entry was a file or a directory, so keys stay
    // unique.
    auto at = std::lower_bound(Entries.begin(), Entries.end(), entry.Key,
                               [](const GEntry& e, const std::string& key) { return e.Key < key; });
    if (at != Entries.end() && at->Key == entry.Key)
        *at = std::move(entry);
    else
        Entries.insert(at, std::move(entry));
}

void GPackWriter::AddDirectory(const std::string& name)
{
    const std::string key = MakeKey(name);
    // The root folder has no entry; naming it does nothing, whereas AddFile throws for an empty
    // key.
    if (key.empty())
        return;
    // "a/b/c" puts "a" and "a/b" here and itself below. Folders that already exist are merely
    // replaced by the same entry.
    for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
    {
        GEntry parent;
        parent.Key = key.substr(0, slash);
        parent.IsDirectory = true;
        Put(std::move(parent));
    }
    GEntry entry;
    entry.Key = key;
    entry.IsDirectory = true;
    Put(std::move(entry));
}

void GPackWriter::AddFile(const std::string& name, const std::vector<uint8>& data, Storage storage)
{
    const std::string key = MakeKey(name);
    if (key.empty())
        throw std::runtime_error("empty member name");
    const size_t slash = key.rfind('/');
    if (slash != std::string::npos)
        AddDirectory(key.substr(0, slash));
    GEntry entry;
    entry.Key = key;
    entry.How = storage;
    entry.Data = data;
    Put(std::move(entry));
}

std::vector<uint8> GPackWriter::Build() const
{
    // Room for the header, which is filled in last, when the directory's position and sizes are
    // known. The first member thus starts at offset 28.
    std::vector<uint8> file(28, 0);
    struct GPlaced
    {
        uint64 Offset = 0;
        int32 Stored = 0;
        // -1 marks a directory, 0 bytes stored as they are, and a positive value the size after
        // decompression.
        int32 Unpacked = 0;
    };
    std::vector<GPlaced> placed(Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i)
    {
        const GEntry& entry = Entries[i];
        placed[i].Offset = file.size();
        if (entry.IsDirectory)
        {
            placed[i].Unpacked = -1;
            continue;
        }
        if (entry.Data.size() > 0x7FFFFFFF)
            throw std::runtime_error("member too large: " + entry.Key);
        std::vector<uint8> packed;
        bool compress = false;
        // Empty data is stored even when compression was asked for, as an unpacked size of 0
        // already means stored.
        if (!entry.Data.empty() && entry.How != Storage::Stored)
        {
            packed = GPackCompress(entry.Data.data(), entry.Data.size());
            compress = entry.How == Storage::Compressed || packed.size() < entry.Data.size();
        }
        const std::vector<uint8>& bytes = compress ? packed : entry.Data;
        placed[i].Stored = int32(bytes.size());
        placed[i].Unpacked = compress ? int32(entry.Data.size()) : 0;
        file.insert(file.end(), bytes.begin(), bytes.end());
    }

    // The directory: a balanced tree over the sorted keys, in pre-order.
    std::vector<uint8> directory;
    struct GBuilder
    {
        const std::vector<GEntry>& Entries;
        const std::vector<GPlaced>& Placed;
        std::vector<uint8>& Out;

        // Writes the node for the entries first to last, both included, then its left and right
        // subtrees. low and high are the nearest ancestors' keys on either side, null at the outer
        // edges. Five entries come out in the order 2, 0, 1, 3, 4.
        void Emit(size_t first, size_t last, const std::string* low, const std::string* high)
        {
            const size_t middle = first + (last - first) / 2;
            const std::string& key = Entries[middle].Key;
            // Only names between both bounds reach this node, and those share
            // the bounds' common prefix.
            size_t shared = 0;
            if (low != nullptr && high != nullptr)
                while (shared < low->size() && shared < high->size() && (*low)[shared] == (*high)[shared])
                    ++shared;
            // Between "maps/a" and "maps/c" five characters are shared, and "maps/b" is stored as
            // just "b". The cap is there because the count takes one byte.
            shared = std::min<size_t>(shared, 255);
            const size_t storedLength = key.size() - shared;
            if (storedLength > 255)
                throw std::runtime_error("member name too long: " + key);
            Out.push_back(uint8(shared));
            Out.push_back(uint8(storedLength));
            Out.insert(Out.end(), key.begin() + long(shared), key.end());
            uint8 record[16];
            StoreU64(record, Placed[middle].Offset);
            StoreU32(record + 8, uint32(Placed[middle].Stored));
            StoreU32(record + 12, uint32(Placed[middle].Unpacked));
            Out.insert(Out.end(), record, record + 16);
            // A left child directly follows its parent, so a flag is enough; a right child comes
            // after the whole left subtree and needs an offset.
            Out.push_back(middle > first ? 1 : 0);
            // An index and not a pointer, because Out may move in memory while the left subtree is
            // written.
            const size_t rightField = Out.size();
            Out.insert(Out.end(), 4, 0);
            if (middle > first)
                Emit(first, middle - 1, low, &key);
            if (middle < last)
            {
                // The offset counts from the start of the unpacked directory. A field left at 0
                // means no right child, as offset 0 belongs to the root.
                StoreU32(Out.data() + rightField, uint32(Out.size()));
                Emit(middle + 1, last, &key, high);
            }
        }
    };
    if (!Entries.empty())
    {
        GBuilder builder{Entries, placed, directory};
        builder.Emit(0, Entries.size() - 1, nullptr, nullptr);
    }
    const std::vector<uint8> packedDirectory = GPackCompress(directory.data(), directory.size());

    // Member offsets have 64 bits, but the header field for the directory's start has only 32.
    if (file.size() > 0xFFFFFFFFull)
        throw std::runtime_error("archive too large");
    uint8* header = file.data();
    StoreU32(header, 0x1B1A4669);
    StoreU32(header + 4, 0x0AE90A0D);
    StoreU32(header + 8, 0);
    std::memcpy(header + 12, "PACK", 4);
    // The directory is appended at the current end, so this size is its offset and must be read
    // before the insert below. That insert may also move the buffer and invalidate header.
    StoreU32(header + 16, uint32(file.size()));
    StoreU32(header + 20, uint32(directory.size()));
    StoreU32(header + 24, uint32(packedDirectory.size()));
    file.insert(file.end(), packedDirectory.begin(), packedDirectory.end());
    return file;
}

bool GPackWriter::WriteFile(const std::string& path, std::string& error) const
{
    std::vector<uint8> bytes;
    try
    {
        // Everything is built before the disk is touched, so a member that can't be packed leaves
        // no file behind.
        bytes = Build();
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
    // Written beside the target and renamed over it, so a failed run never
    // leaves half an archive in its place. The temporary file is created
    // exclusively: a stale one or a planted link is removed (never followed)
    // and the creation tried once more.
    const std::string temporary = path + ".tmp";
    int code = 0;
    int fd = Platform::CreateFileExclusive(temporary.c_str(), code);
    if (fd < 0 && code == EEXIST && Platform::RemoveFile(temporary.c_str()) == 0)
        fd = Platform::CreateFileExclusive(temporary.c_str(), code);
    if (fd < 0)
    {
        error = "cannot create " + temporary;
        return false;
    }
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();)
    {
        // Pieces of at most 1 GiB fit the uint32 count. A short write just moves done forward,
        // while a count of 0 or less ends the loop as a failure.
        const uint32 chunk = uint32(std::min<size_t>(bytes.size() - done, 1u << 30));
        const int64 count = Platform::WriteFile(fd, bytes.data() + done, chunk, code);
        written = count > 0;
        done += written ? size_t(count) : 0;
    }
    Platform::CloseFile(fd);
    // The temporary file is closed before the rename. If writing or renaming fails, it is removed
    // and the failure reported.
    if (!written || Platform::ReplaceFileDurably(temporary.c_str(), path.c_str(), code) != 0)
    {
        Platform::RemoveFile(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}
