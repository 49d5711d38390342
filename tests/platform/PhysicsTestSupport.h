#pragma once
// What the physics tests share: a stream of bytes in memory for cooked
// meshes.

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/Physics.h"

namespace Platform
{
// Bytes in memory, numbers in host order (the SDK only needs them back as
// written); reading past the end throws.
class MemoryStream final : public GPhysicsStream
{
public:
    std::vector<uint8> Bytes;
    size_t Position = 0;

    uint8 readByte() override { return Read<uint8>(); }
    uint16 readWord() override { return Read<uint16>(); }
    uint32 readDword() override { return Read<uint32>(); }
    float readFloat() override { return Read<float>(); }
    double readDouble() override { return Read<double>(); }
    void readBuffer(void* buffer, uint32 size) override
    {
        if (Position + size > Bytes.size())
            throw std::runtime_error("past the end");
        std::memcpy(buffer, Bytes.data() + Position, size);
        Position += size;
    }
    GPhysicsStream& storeByte(uint8 value) override { return Store(value); }
    GPhysicsStream& storeWord(uint16 value) override { return Store(value); }
    GPhysicsStream& storeDword(uint32 value) override { return Store(value); }
    GPhysicsStream& storeFloat(float value) override { return Store(value); }
    GPhysicsStream& storeDouble(double value) override { return Store(value); }
    GPhysicsStream& storeBuffer(const void* buffer, uint32 size) override
    {
        const uint8* bytes = static_cast<const uint8*>(buffer);
        Bytes.insert(Bytes.end(), bytes, bytes + size);
        return *this;
    }

private:
    template <typename T> T Read()
    {
        T value;
        readBuffer(&value, sizeof value);
        return value;
    }
    template <typename T> GPhysicsStream& Store(T value) { return storeBuffer(&value, sizeof value); }
};
} // namespace Platform
