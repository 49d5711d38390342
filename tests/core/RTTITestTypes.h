#pragma once
// Records the reflection tests read and write: one member of every kind,
// a small polymorphic family, and records for the writer's layout.

#include "core/dstruct/RTTI.h"

enum GRTMode
{
    RTMODE_OFF = 0,
    RTMODE_ON = 5,
    RTMODE_NEGATIVE = -3,
};
G_RTTI_ENUM(GRTMode)

struct GRTPoint
{
    int32 X = 0;
    int32 Y = 0;
};
G_RTTI_STRUCT(GRTPoint)

// Counts live objects, so tests see every construction matched by a
// destruction.
struct GRTCounted
{
    static int Live;
    GRTCounted() { ++Live; }
    GRTCounted(const GRTCounted& other) : Value(other.Value), Name(other.Name) { ++Live; }
    ~GRTCounted() { --Live; }
    int32 Value = 7;  // a non-zero default shows that ConstructFunc ran
    GBaseString<char> Name;
};
G_RTTI_STRUCT(GRTCounted)
G_RELOCATABLE(GRTCounted)

// Polymorphic family: GRTShape is abstract; GRTSquare has children of its own.
class GRTShape
{
public:
    virtual ~GRTShape() = default;
    virtual int Corners() const = 0;
    int32 Id = 0;
};
G_RTTI_CLASS(GRTShape)

class GRTCircle : public GRTShape
{
public:
    int Corners() const override { return 0; }
    float Radius = 1.0f;
};
G_RTTI_CLASS(GRTCircle)

class GRTSquare : public GRTShape
{
public:
    int Corners() const override { return 4; }
    float Side = 1.0f;
    GArray<int32> Tags;
};
G_RTTI_CLASS(GRTSquare)

struct GRTRoundedSquare : public GRTSquare
{
    float Rounding = 0.0f;
};
G_RTTI_STRUCT(GRTRoundedSquare)

// A derived class that is not described at all.
class GRTTriangle : public GRTShape
{
public:
    int Corners() const override { return 3; }
};

// One member of each of the 43 kinds.
struct GRTAllKinds
{
    bool Bool = false;
    char Char = 0;
    uint8 Byte = 0;
    int16 Short = 0;
    uint16 Word = 0;
    int32 Int = 0;
    uint32 DWord = 0;
    float Float = 0;
    float Metres = 0, Centimetres = 0, Seconds = 0, Speed = 0, Angle = 0, Turn = 0;
    double Double = 0;
    GPoint2 Point2{0, 0};
    GVector2 Vector2{0, 0};
    GTexCoords TexCoords{0, 0};
    GPoint3 Point3{0, 0, 0};
    GVector3 Vector3{0, 0, 0};
    GVector4 Vector4{0, 0, 0, 0};
    GColor Color{0, 0, 0, 0};
    GQuaternion Quat{0, 0, 0, 1};
    GMatrix3 Matrix3{};
    GBaseString<char> String;
    GBaseString<GWChar> WString;
    GBaseString<char> Model, Effect, Texture, Unit, Sound, Speech, Material, Particle, Locale, Map, Background;
    GRTPoint Point;
    GRTMode Mode = RTMODE_OFF;
    GRTShape* Shape = nullptr;
    int32 Fixed[3] = {0, 0, 0};
    GArray<GRTPoint> Points;
    GDEQueue<int32> Queue;

    ~GRTAllKinds() { delete Shape; }
};
G_RTTI_STRUCT(GRTAllKinds)

// The writer's layout: nested records, arrays of records and numbers,
// pointers with and without child classes, queues.
struct GRTLayout
{
    GRTPoint Origin;
    GArray<GRTPoint> Points;
    int32 Numbers[3] = {0, 0, 0};
    GArray<float> Weights;
    GRTShape* Shape = nullptr;
    GRTPoint* Extra = nullptr;
    GRTPoint* Missing = nullptr;
    GDEQueue<int32> Queue;
    GArray<GBaseString<char>> Names;
    GArray<GRTShape*> Shapes;

    ~GRTLayout()
    {
        delete Shape;
        delete Extra;
        delete Missing;
        for (GRTShape* shape : Shapes)
            delete shape;
    }
};
G_RTTI_STRUCT(GRTLayout)

// Arrays whose elements own data: removed elements must be released.
struct GRTOwners
{
    GArray<GRTCounted> Counted;
    GArray<GBaseString<char>> Strings;
    GArray<GArray<int32>> Nested;
    GDEQueue<GRTCounted> CountedQueue;
    GArray<GRTPoint*> PointPointers;
    GBaseString<char> Strings10[10];

    ~GRTOwners()
    {
        for (GRTPoint* point : PointPointers)
            delete point;
    }
};
G_RTTI_STRUCT(GRTOwners)

// A record that holds itself, for the depth limit.
struct GRTNode
{
    GRTNode* Next = nullptr;
    int32 Value = 0;
    ~GRTNode() { delete Next; }
};
G_RTTI_STRUCT(GRTNode)

// Pointers to plain values, allocated by the reader (GAlloc) and released
// as the reader releases them.
struct GRTPlainPointers
{
    int32* Number = nullptr;
    GBaseString<char>* Name = nullptr;
    double* Ratio = nullptr;

    ~GRTPlainPointers();
};
G_RTTI_STRUCT(GRTPlainPointers)

// One float member, for unit and type-matching cases.
struct GRTScalar
{
    float Count = 0.0f;
    int32 Other = 0;
    float Speed = 0.0f;
    float Time = 0.0f;
    float Angle = 0.0f;
    uint32 Flags = 0;
};
G_RTTI_STRUCT(GRTScalar)

struct GRTEmpty
{
};
G_RTTI_STRUCT(GRTEmpty)

// Persisted members may be private when the class befriends its descriptor.
class GRTPrivate
{
    friend struct GRTTIClassInfo<GRTPrivate>;

public:
    int32 GetSecret() const { return Secret; }

private:
    int32 Secret = 0;
};
G_RTTI_CLASS(GRTPrivate)
