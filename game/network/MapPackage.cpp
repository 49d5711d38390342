/*
 * Checks and converts the names used in file transfers, and packs a map with its second file into
 * one block of bytes. UploadName puts a prefix for the kind before the name, and ParseUploadName
 * undoes this and accepts only names that pass IsPlainName. Build and Split are the same kind of
 * pair for the package: each part is preceded by its size, and Split returns offsets into the
 * caller's bytes instead of copies.
 */
#include "game/network/MapPackage.h"

#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/templates/BaseString.h"

namespace MapPackageDetail
{
constexpr std::string_view kMapPrefix = "MAP,";
constexpr std::string_view kSavePrefix = "SAV,";

bool EndsWithFolded(std::string_view text, std::string_view ending)
{
    if (text.size() < ending.size())
        return false;
    // The core's string compare folds ASCII letters as the file system does.
    const GBaseString<char> tail(text.data() + text.size() - ending.size(), unsigned(ending.size()));
    return tail.Compare(GBaseString<char>(ending.data(), unsigned(ending.size())), true) == 0;
}

std::string_view ExtensionOf(int32 kind)
{
    return kind == TransferKind::Map ? std::string_view(".map") : std::string_view(".save");
}
} // namespace MapPackageDetail

bool TransferNames::IsPlainName(std::string_view name, int32 kind)
{
    if (kind != TransferKind::Map && kind != TransferKind::SavedGame)
        return false;
    const std::string_view extension = MapPackageDetail::ExtensionOf(kind);
    // A bare extension is refused: ".map" has 4 characters and fails, while "a.map" has 5 and
    // passes.
    if (name.size() <= extension.size() || name.size() > kMaxNameBytes || name.front() == '.')
        return false;
    if (!MapPackageDetail::EndsWithFolded(name, extension) || name.find("..") != std::string_view::npos)
        return false;
    for (const char c : name)
    {
        const uint8 byte = uint8(c);
        // Separators and the colon are refused so that the name cannot lead to another folder or
        // drive.
        if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

bool TransferNames::ReadRequestField(const uint8* field, std::string& out)
{
    // A field without a terminator is refused and out keeps its value, so the read never runs past
    // kFieldBytes.
    const void* end = std::memchr(field, 0, kFieldBytes);
    if (end == nullptr)
        return false;
    out.assign(reinterpret_cast<const char*>(field), size_t(static_cast<const uint8*>(end) - field));
    return true;
}

std::string TransferNames::WithExtension(std::string_view name, std::string_view ext)
{
    // Only the last extension is replaced: "a.b.map" with "pck" becomes "a.b.pck". A name without
    // a dot just gains one.
    const size_t dot = name.rfind('.');
    std::string result(dot == std::string_view::npos ? name : name.substr(0, dot));
    result += '.';
    result += ext;
    return result;
}

std::vector<uint8> TransferNames::UploadName(int32 kind, std::string_view name)
{
    const std::string text = kind == TransferKind::Map
                                 ? std::string(MapPackageDetail::kMapPrefix) + WithExtension(name, "pck")
                                 : std::string(MapPackageDetail::kSavePrefix) + std::string(name);
    std::vector<uint8> bytes(text.begin(), text.end());
    // The terminator is part of the bytes, but ParseUploadName refuses a NUL within its length, so
    // that length must leave it out.
    bytes.push_back(0);
    return bytes;
}

bool TransferNames::ParseUploadName(const char* text, uint32 length, int32& kind, std::string& name)
{
    const std::string_view whole(text, length);
    if (whole.find('\0') != std::string_view::npos)
        return false;
    if (whole.substr(0, 4) == MapPackageDetail::kMapPrefix)
    {
        const std::string_view package = whole.substr(4);
        if (!MapPackageDetail::EndsWithFolded(package, ".pck"))
            return false;
        kind = TransferKind::Map;
        // Both outputs are set before the final check, so they count only when the result is true.
        name = WithExtension(package, "map");
        // The package's own name must be as plain as the map's.
        return IsPlainName(name, kind) && package.size() <= kMaxNameBytes;
    }
    if (whole.substr(0, 4) == MapPackageDetail::kSavePrefix)
    {
        kind = TransferKind::SavedGame;
        name = std::string(whole.substr(4));
        return IsPlainName(name, kind);
    }
    return false;
}

bool MapPackage::Build(const std::vector<uint8>& map, const std::vector<uint8>& second, std::vector<uint8>& out)
{
    // Summed in 64 bits so that large sizes cannot wrap round before the limit is checked.
    const uint64 total = 8 + uint64(map.size()) + uint64(second.size());
    if (total > kMaxBytes)
        return false;
    out.assign(size_t(total), 0);
    StoreU32(out.data(), uint32(map.size()));
    std::copy(map.begin(), map.end(), out.begin() + 4);
    // With a map of 10 bytes and a second file of 3, the total is 21: the second size stands at 14
    // and its bytes at 18.
    StoreU32(out.data() + 4 + map.size(), uint32(second.size()));
    std::copy(second.begin(), second.end(), out.begin() + 8 + ptrdiff_t(map.size()));
    return true;
}

bool MapPackage::Split(const uint8* bytes, uint64 size, GParts& out)
{
    if (size < 8 || size > kMaxBytes)
        return false;
    const uint64 mapSize = LoadU32(bytes);
    // This keeps the four bytes of the second size, at 4 + mapSize, inside the package; size is at
    // least 8 here, so the subtraction cannot wrap.
    if (mapSize > size - 8)
        return false;
    const uint64 secondSize = LoadU32(bytes + 4 + mapSize);
    // The sizes must account for every byte: a package of 21 with a map of 10 needs a second size
    // of exactly 3, so cut or padded packages fail.
    if (secondSize != size - 8 - mapSize)
        return false;
    out.MapOffset = 4;
    out.MapSize = mapSize;
    out.SecondOffset = 8 + mapSize;
    out.SecondSize = secondSize;
    return true;
}
