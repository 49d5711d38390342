#pragma once
// The values of the packed model and animation files that GStream has no
// call for: floats, 16-bit words, bytes, quaternions and 4x3 matrices,
// little-endian through the core's byte-order helpers.

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "platform/Types.h"

class GStream;

void WriteFloat(GStream& stream, float value);
void WriteU16(GStream& stream, uint16 value);
void WriteByte(GStream& stream, uint8 value);
void WriteQuaternion(GStream& stream, const GQuaternion& q);  // x, y, z, w
void WriteMatrix3(GStream& stream, const GMatrix3& m);        // twelve floats

uint16 ReadU16(GStream& stream);
GQuaternion ReadQuaternion(GStream& stream);
GMatrix3 ReadMatrix3(GStream& stream);
