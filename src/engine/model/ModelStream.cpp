#include "engine/model/ModelStream.h"

#include <bit>

#include "core/io/Stream.h"

void WriteFloat(GStream& stream, float value)
{
    stream.WriteU32(std::bit_cast<uint32>(value));
}

void WriteU16(GStream& stream, uint16 value)
{
    const uint8 bytes[2] = {uint8(value), uint8(value >> 8)};
    stream.Write(bytes, 2);
}

void WriteByte(GStream& stream, uint8 value)
{
    stream.Write(&value, 1);
}

void WriteQuaternion(GStream& stream, const GQuaternion& q)
{
    WriteFloat(stream, q.x);
    WriteFloat(stream, q.y);
    WriteFloat(stream, q.z);
    WriteFloat(stream, q.w);
}

void WriteMatrix3(GStream& stream, const GMatrix3& m)
{
    for (float value : m.m)
        WriteFloat(stream, value);
}

uint16 ReadU16(GStream& stream)
{
    uint8 bytes[2];
    stream.Read(bytes, 2);
    return uint16(bytes[0] | bytes[1] << 8);
}

GQuaternion ReadQuaternion(GStream& stream)
{
    GQuaternion q;
    q.x = stream.ReadFloat();
    q.y = stream.ReadFloat();
    q.z = stream.ReadFloat();
    q.w = stream.ReadFloat();
    return q;
}

GMatrix3 ReadMatrix3(GStream& stream)
{
    GMatrix3 m;
    for (float& value : m.m)
        value = stream.ReadFloat();
    return m;
}

uint64 StreamBytesLeft(GStream& stream)
{
    const uint64 position = stream.Seek(0, GStream::SeekCurrent);
    const uint64 end = stream.Seek(0, GStream::SeekEnd);
    stream.Seek(int64(position), GStream::SeekStart);
    return end > position ? end - position : 0;
}
