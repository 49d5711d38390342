#pragma once
// The physics SDK's stream over one of the program's streams, so that mesh
// cooking writes into, and the SDK reads cooked meshes from, a GStream (in
// practice a GStreamBuffer). Numbers travel little-endian; a read past the
// end throws the wrapped stream's GError.

#include "core/base/ByteOrder.h"
#include "core/io/Stream.h"
#include "platform/Physics.h"

class NxStreamWrapper final : public Platform::GPhysicsStream
{
public:
    explicit NxStreamWrapper(GStream& stream) : Stream(stream) {}

    uint8 readByte() override { return Stream.ReadByte(); }
    uint16 readWord() override
    {
        uint8 bytes[2];
        Stream.Read(bytes, sizeof bytes);
        return LoadU16(bytes);
    }
    uint32 readDword() override { return Stream.ReadU32(); }
    float readFloat() override { return Stream.ReadFloat(); }
    double readDouble() override
    {
        uint8 bytes[8];
        Stream.Read(bytes, sizeof bytes);
        return LoadDouble(bytes);
    }
    void readBuffer(void* buffer, uint32 size) override { Stream.Read(buffer, size); }

    GPhysicsStream& storeByte(uint8 value) override
    {
        Stream.Write(&value, 1);
        return *this;
    }
    GPhysicsStream& storeWord(uint16 value) override
    {
        uint8 bytes[2];
        StoreU16(bytes, value);
        Stream.Write(bytes, sizeof bytes);
        return *this;
    }
    GPhysicsStream& storeDword(uint32 value) override
    {
        Stream.WriteU32(value);
        return *this;
    }
    GPhysicsStream& storeFloat(float value) override
    {
        uint8 bytes[4];
        StoreFloat(bytes, value);
        Stream.Write(bytes, sizeof bytes);
        return *this;
    }
    GPhysicsStream& storeDouble(double value) override
    {
        uint8 bytes[8];
        StoreDouble(bytes, value);
        Stream.Write(bytes, sizeof bytes);
        return *this;
    }
    GPhysicsStream& storeBuffer(const void* buffer, uint32 size) override
    {
        Stream.Write(buffer, size);
        return *this;
    }

private:
    GStream& Stream;
};
