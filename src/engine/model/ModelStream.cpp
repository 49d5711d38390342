/*
 * Moves single values between memory and a GStream. The multi-byte writers fill a small local
 * array through the byte-order helpers before writing it, while quaternions and matrices are
 * passed on one float at a time.
 */
#include "engine/model/ModelStream.h"

#include "core/base/ByteOrder.h"
#include "core/io/Stream.h"

void WriteFloat(GStream& stream, float value)
{
    uint8 bytes[4];
    StoreFloat(bytes, value);
    stream.Write(bytes, 4);
}

void WriteU16(GStream& stream, uint16 value)
{
    uint8 bytes[2];
    StoreU16(bytes, value);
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
    // Elements go out in the order they are stored; ReadMatrix3 walks the same array, so the two
    // must change together.
    for (float value : m.m)
        WriteFloat(stream, value);
}

uint16 ReadU16(GStream& stream)
{
    uint8 bytes[2];
    stream.Read(bytes, 2);
    return LoadU16(bytes);
}

GQuaternion ReadQuaternion(GStream& stream)
{
    GQuaternion q;
    // Must follow the component order of WriteQuaternion.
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
