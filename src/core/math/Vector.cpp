#include "core/math/Vector.h"

#include <bit>

#include "core/io/Stream.h"

// The stream helpers move 32-bit words little-endian; a float travels as
// its bit pattern so the value is exact on every machine.

void GVector3::Write(GStream& stream) const
{
    stream.WriteU32(std::bit_cast<uint32>(x));
    stream.WriteU32(std::bit_cast<uint32>(y));
    stream.WriteU32(std::bit_cast<uint32>(z));
}

void GVector3::Read(GStream& stream)
{
    // Each component is assigned only after its own read succeeded.
    x = std::bit_cast<float>(stream.ReadU32());
    y = std::bit_cast<float>(stream.ReadU32());
    z = std::bit_cast<float>(stream.ReadU32());
}
