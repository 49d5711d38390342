/*
 * Declares data that mixes many forms of member in one record: scalars, strings, a fixed array,
 * nested containers, and pointers to plain values, structs and polymorphic objects. A record owns
 * what its pointers lead to, and Next makes records into a chain. Default values put a new record
 * in a known state before anything is read into it.
 */
#pragma once
// The records the reflection fuzz targets read and write: strings, arrays,
// queues, nested records, plain pointers and a small class family.

#include "core/dstruct/RTTI.h"
#include "core/templates/DEQueue.h"

enum GFuzzMode
{
    // The values are neither consecutive nor all positive, so a value can't serve as an index: B
    // is the second name but holds 7.
    FUZZMODE_A = 0,
    FUZZMODE_B = 7,
    FUZZMODE_C = -2,
};
G_RTTI_ENUM(GFuzzMode)

struct GFuzzPoint
{
    int32 X = 0;
    float Y = 0.0f;
    GBaseString<char> Tag;
};
G_RTTI_STRUCT(GFuzzPoint)
G_RELOCATABLE(GFuzzPoint)

// Abstract base: a pointer to it names its class.
class GFuzzShape
{
public:
    // Virtual because the record deletes circles and polygons through base pointers.
    virtual ~GFuzzShape() = default;
    virtual int Kind() const = 0;
    int32 Id = 0;
};
G_RTTI_CLASS(GFuzzShape)

class GFuzzCircle : public GFuzzShape
{
public:
    int Kind() const override { return 1; }
    float Radius = 1.0f;
};
G_RTTI_CLASS(GFuzzCircle)

class GFuzzPolygon : public GFuzzShape
{
public:
    int Kind() const override { return 2; }
    GArray<GFuzzPoint> Corners;
    GDEQueue<int32> History;
};
G_RTTI_CLASS(GFuzzPolygon)

struct GFuzzRecord
{
    bool Flag = false;
    char Char = 0;
    uint8 Byte = 0;
    int16 Short = 0;
    uint16 Word = 0;
    int32 Int = 0;
    uint32 DWord = 0;
    float Float = 0.0f;
    float Metres = 0.0f;
    double Double = 0.0;
    GVector3 Vector{0, 0, 0};
    GQuaternion Quat{0, 0, 0, 1};
    GColor Color{0, 0, 0, 0};
    GBaseString<char> String;
    GBaseString<GWChar> WString;
    GBaseString<char> Model;
    GFuzzPoint Point;
    GFuzzMode Mode = FUZZMODE_A;
    int32 Fixed[3] = {0, 0, 0};
    GArray<GFuzzPoint> Points;
    GArray<GBaseString<char>> Names;
    GArray<GArray<int32>> Nested;
    GDEQueue<int32> Queue;
    GDEQueue<GBaseString<char>> NameQueue;
    GFuzzShape* Shape = nullptr;
    // The array holds bare pointers, so the record's destructor deletes the elements one by one.
    GArray<GFuzzShape*> Shapes;
    GFuzzPoint* Extra = nullptr;
    int32* Number = nullptr;
    GBaseString<char>* Label = nullptr;
    GFuzzRecord* Next = nullptr;

    GFuzzRecord() = default;
    // A copy would share the owned pointers, and both destructors would free them.
    GFuzzRecord(const GFuzzRecord&) = delete;
    GFuzzRecord& operator=(const GFuzzRecord&) = delete;
    ~GFuzzRecord();
};
G_RTTI_STRUCT(GFuzzRecord)
