#pragma once
// The world fixture with the map loader's helpers, and a small byte
// builder for hand-made map files (kept apart from the map writer, so a
// fault shared by writer and reader cannot pass).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "core/io/Stream.h"
#include "WorldTestSupport.h"

class MapBytes
{
public:
    MapBytes& Signature()
    {
        Buffer().WriteSignature();
        return *this;
    }
    MapBytes& U32(uint32 value)
    {
        Buffer().WriteU32(value);
        return *this;
    }
    MapBytes& F32(float value)
    {
        uint32 bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    MapBytes& Tag(const char (&text)[5])
    {
        return U32(GStream::MakeTag(text));
    }
    MapBytes& Byte(uint8 value)
    {
        Buffer().Write(&value, 1);
        return *this;
    }
    MapBytes& Str(const char* text)
    {
        const uint16 length = uint16(strlen(text));
        Byte(uint8(length & 0xFF)).Byte(uint8(length >> 8));
        Buffer().Write(text, length);
        return *this;
    }
    MapBytes& Chunk(const char (&tag)[5], const std::function<void(MapBytes&)>& body)
    {
        Buffer().BeginWriteChunk(GStream::MakeTag(tag));
        body(*this);
        Buffer().EndWriteChunk();
        return *this;
    }
    // A HMAP chunk of w x h with every height at value.
    MapBytes& HeightMap(uint32 w, uint32 h, float value = 0.0f)
    {
        return Chunk("HMAP", [&](MapBytes& b) {
            b.U32(w).U32(h);
            for (uint32 i = 0; i < (w + 1) * (h + 1); ++i)
                b.F32(value);
        });
    }
    // The signature and a "MAPF" "v201" chunk around body.
    static MapBytes Map(const std::function<void(MapBytes&)>& body)
    {
        MapBytes bytes;
        bytes.Signature().Chunk("MAPF", [&](MapBytes& b) {
            b.Tag("v201");
            body(b);
        });
        bytes.Buffer().Rewind();
        return bytes;
    }

    GStreamBuffer& Buffer() { return *Stream; }
    std::unique_ptr<GStreamBuffer> Stream = std::make_unique<GStreamBuffer>();
};

class MapLoadTest : public WorldTest
{
protected:
    // A fresh world (the test's one is deleted first).
    GWorld& Renew()
    {
        Made.reset();
        return World();
    }
    bool Load(MapBytes& bytes, GIEntityArchive* archive = nullptr)
    {
        bytes.Buffer().Rewind();
        return World().Load(&bytes.Buffer(), archive, false, nullptr, nullptr, nullptr, nullptr);
    }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
};
