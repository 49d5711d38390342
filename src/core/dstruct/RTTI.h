#pragma once
// Reflection records: the constant descriptor of every record type the game
// keeps in a data file, and the operations that walk them (type names,
// default comparison, the text format of RTTIText.cpp, "rt_t" chunks).
//
// Describing a record
// -------------------
// A record is described once: a declaration in its header, after the type,
// at global scope, and a member list in one source file. Member types and
// offsets come from the member pointers, so a wrong type or a member of
// another class does not compile. A complete example:
//
//     // GPCurve.h
//     struct GPCurveColorKey
//     {
//         float Time = 0.0f;
//         GColor Value{0.0f, 0.0f, 0.0f, 1.0f};
//     };
//     G_RTTI_STRUCT(GPCurveColorKey)          // "struct GPCurveColorKey"
//
//     enum GCurveMode { CURVE_LINEAR, CURVE_BEZIER };
//     G_RTTI_ENUM(GCurveMode)
//
//     class GPCurve                           // used through pointers to it
//     {
//     public:
//         virtual ~GPCurve() = default;
//         virtual float Evaluate(float time) const = 0;
//         GCurveMode Mode = CURVE_LINEAR;
//         float Length = 1.0f;                // metres in files
//         GArray<GPCurveColorKey> Keys;
//         GBaseString<char> Texture;
//     };
//     G_RTTI_CLASS(GPCurve)                   // "class GPCurve"
//
//     class GPCurveBezier : public GPCurve
//     {
//     public:
//         float Evaluate(float time) const override;
//         GVector3 Handles[2];
//     };
//     G_RTTI_CLASS(GPCurveBezier)
//
//     // GPCurve.cpp
//     G_RTTI_DESCRIBE_ENUM(GCurveMode)
//     {
//         G_RTTI_VALUE(CURVE_LINEAR, "Linear");
//         G_RTTI_VALUE(CURVE_BEZIER, "Bezier");
//     }
//     G_RTTI_DESCRIBE(GPCurveColorKey)
//     {
//         G_RTTI_MEMBER(Time);                // float
//         G_RTTI_MEMBER(Value);               // color
//     }
//     G_RTTI_DESCRIBE(GPCurve)
//     {
//         rtti.Children<GPCurveBezier>();     // classes that may stand for it
//         G_RTTI_MEMBER(Mode);                              // enum GCurveMode
//         G_RTTI_MEMBER(Length, GRTTIKind::FloatM).Help("Curve length");
//         G_RTTI_MEMBER(Keys);                              // struct GPCurveColorKey[]
//         G_RTTI_MEMBER(Texture, GRTTIKind::TextureFileName);
//     }
//     G_RTTI_DESCRIBE(GPCurveBezier)
//     {
//         rtti.Base<GPCurve>();               // inherited members come first
//         G_RTTI_MEMBER(Handles);             // vector3[2]
//     }
//
//     // Anywhere:
//     GPCurve* curve = ...;
//     GRTTI::SaveVariablesAsText("effects/a.crv", *curve, GRTTIUnits());
//
// G_RTTI_MEMBER(Name) persists the member under its own name; use
// rtti.Member("Other", &Self::Name) when the file name of a member differs.
// Member names are unique within a record (inherited ones included). A
// class with private persisted members declares
// `friend struct GRTTIClassInfo<GPCurve>;`.
// The optional kind of G_RTTI_MEMBER re-types the innermost element: a unit
// kind (FloatM ... FloatDegs) for float members, a file-name kind
// (ModelFileName ... BackgroundFileName) for narrow-string members, also
// inside arrays, queues and pointers. Life-cycle functions come from the C++
// type: AllocFunc is `new T()` (none for abstract classes), FreeFunc
// `delete` (virtual where T is polymorphic), ConstructFunc placement
// `new T()`, DestructFunc `~T()` (none when trivial). Descriptors are built
// during static initialisation; describe nothing that must be read before
// main() starts.
//
// Member C++ types and their kinds: bool; char, int8; uint8 (byte); int16
// (short); uint16 (word); int32 (int); uint32 (dword); float; double;
// GPoint2; GVector2; GTexCoords; GPoint3; GVector3; GVector4; GColor;
// GQuaternion; GMatrix3; GBaseString<char>; GBaseString<GWChar>; described
// records; described enums (32-bit); T*; T[n]; GArray<T>; GDEQueue<T>.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>

#include "core/base/Logger.h"
#include "core/math/Color.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/DEQueue.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GStream;
class GTokenizer;

// The 43 type kinds. The numbers are those of the type table; names are
// what the text format writes (GRTTI::GetTypeName).
namespace GRTTIKind
{
enum : uint32
{
    None = 0,
    Bool = 1,          // bool
    Char = 2,          // char
    Byte = 3,          // byte
    Short = 4,         // short
    Word = 5,          // word
    Int = 6,           // int
    DWord = 7,         // dword
    Float = 8,         // float
    FloatM = 9,        // float_m: metres in text
    FloatCM = 10,      // float_cm: centimetres in text
    FloatS = 11,       // float_s: seconds in text
    FloatKmh = 12,     // float_kmh: kilometres per hour in text
    FloatDeg = 13,     // float_deg: degrees in text
    FloatDegs = 14,    // float_degs: degrees per second in text
    Double = 15,       // double
    Point2 = 16,       // point2
    Vector2 = 17,      // vector2
    TexCoords = 18,    // texcoords
    Point3 = 19,       // point3
    Vector3 = 20,      // vector3
    Vector4 = 21,      // vector4
    Color = 22,        // color
    Quat = 23,         // quat
    Matrix3 = 24,      // matrix3
    String = 25,       // string
    WString = 26,      // wstring
    ModelFileName = 27,
    EffectFileName = 28,
    TextureFileName = 29,
    UnitFileName = 30,
    SoundFileName = 31,
    SpeechFileName = 32,
    MaterialFileName = 33,
    ParticleFileName = 34,
    LocaleFileName = 35,
    MapFileName = 36,
    BackgroundFileName = 37,
    Struct = 38,       // "struct" Name
    Enum = 39,         // "enum" Name
    Pointer = 40,      // element "*"
    FixedArray = 41,   // element "[n]"
    DynArray = 42,     // element "[]" (GArray<T>)
    Queue = 43,        // element "%" (GDEQueue<T>)
};
}

struct GRTTIMemberDesc;
struct GRTTIEnumValue;

// The constant descriptor of one type. Fields a kind does not use are zero.
struct GRTTITypeDesc
{
    uint32 Kind;
    // Class or enum name (kinds 38, 39), without "struct "/"class ".
    const char* Name;
    // Kind 38: every member, inherited ones first, ended by a null name.
    const GRTTIMemberDesc* Members;
    // Kind 38: the base class descriptor, or null.
    const GRTTITypeDesc* Base;
    // Kind 38: null-terminated list of every class that may stand for this
    // one (not the class itself), or null when not used polymorphically.
    const GRTTITypeDesc* const* Children;
    // Kind 38, polymorphic classes: the run-time class name of an object,
    // "struct X" or "class X".
    const char* (*TypeNameFunc)(const void* object);
    // Kind 39: value table ended by a null name.
    const GRTTIEnumValue* Values;
    void* (*AllocFunc)();
    void (*FreeFunc)(void* object);
    void (*ConstructFunc)(void* object);
    void (*DestructFunc)(void* object);
    // Kind 41: number of elements.
    uint32 Count;
    // Kinds 40-43: size of one element (of the object pointed at).
    uint32 ElementSize;
    // Kinds 40-43: the element's (pointee's) descriptor.
    const GRTTITypeDesc* Element;
};

// Tool data of a member: integers for integer kinds, floats for float kinds.
union GRTTIValue32
{
    int32 Int;
    uint32 UInt;
    float Float;
};

struct GRTTIMemberDesc
{
    const char* Name;          // persisted name; null ends the table
    const GRTTITypeDesc* Type;
    uint32 Offset;             // byte offset in the complete object
    const char* Description;   // help text or null
    GRTTIValue32 Default;
    GRTTIValue32 Min;
    GRTTIValue32 Max;
    GRTTIValue32 Step;
};

struct GRTTIEnumValue
{
    const char* Name;  // as written in files; null ends the table
    const char* Text;  // readable label
    int32 Value;
};

// Conversion factors of the unit kinds between text and memory.
struct GRTTIUnitPair
{
    float ToMemory;  // text to memory
    float ToText;    // memory to text
};

// The unit record passed to every read and write: six factor pairs and the
// acceleration of gravity in the record's units (not read by this layer).
// A default-constructed record keeps memory in metres, seconds, metres per
// second and radians (per second).
struct GRTTIUnits
{
    GRTTIUnitPair Metres{1.0f, 1.0f};
    GRTTIUnitPair Centimetres{0.01f, 100.0f};
    GRTTIUnitPair Seconds{1.0f, 1.0f};
    GRTTIUnitPair KilometresPerHour{1.0f / 3.6f, 3.6f};
    GRTTIUnitPair Degrees{0.017453292f, 57.29578f};
    GRTTIUnitPair DegreesPerSecond{0.017453292f, 57.29578f};
    float Gravity = 9.81f;

    // The pair of a unit kind (FloatM .. FloatDegs); null for other kinds.
    const GRTTIUnitPair* ForKind(uint32 kind) const;
};

static_assert(sizeof(GRTTIUnits) == 13 * sizeof(float), "thirteen floats, pairs in unit order");

// The simulation's units: a length unit of 1.5 metres, a time unit of one
// logic frame (a twentieth of a second).
extern const GRTTIUnits WorldUnits;

// ---------------------------------------------------------------------------
// The operations.

class GRTTI
{
public:
    // A type expression as read from a text (see RTTIText.cpp).
    struct GForeignClass
    {
        uint32 Kind = 0;
        GBaseString<char> Name;
        uint32 Count = 0;
        GForeignClass* Element = nullptr;

        bool Matches(const GRTTITypeDesc* type) const;
    };

    // Replaces a class descriptor that has Children by the descriptor of the
    // object's run-time class.
    static void SearchChildClass(const GRTTITypeDesc*& descriptor, const void* object);
    static GBaseString<char> GetTypeName(const GRTTITypeDesc* type);
    static bool IsValueDefault(const GRTTITypeDesc* type, const void* value, const void* defaultValue);

    // Text entry points. A null unit record stands for the default one.
    // Files are local data: syntax errors stop the program. Streams and chunks may come from another machine (maps,
    // saved games): their syntax errors and damaged contents throw a GError
    // instead, and the object is left partly read.
    static bool LoadVariablesAsText(const char* fileName, const GRTTITypeDesc* descriptor, void* object,
                                    const GRTTIUnits* units);
    // A file's text already in memory (bytes of size), read as the file
    // of that name would be.
    static bool LoadVariablesAsText(const char* fileName, const void* bytes, uint32 size,
                                    const GRTTITypeDesc* descriptor, void* object, const GRTTIUnits* units);
    static bool LoadVariablesFromStream(GStream* stream, const GRTTITypeDesc* descriptor, void* object,
                                        const GRTTIUnits* units);
    static bool SaveVariablesAsText(const char* fileName, const GRTTITypeDesc* descriptor, const void* object,
                                    const GRTTIUnits* units);
    static bool WriteVariablesAsText(GStream* stream, const GRTTITypeDesc* descriptor, const void* object,
                                     const GRTTIUnits* units);

    // "rt_t" chunks: the record's text inside a chunk. ReadChunk throws
    // "Unknown RTTI chunk" for another tag and GError for bad text.
    static void WriteChunk(GStream* stream, const GRTTITypeDesc* descriptor, const void* object,
                           const GRTTIUnits* units);
    static void ReadChunk(GStream* stream, const GRTTITypeDesc* descriptor, void* object, const GRTTIUnits* units);

    // The same with the descriptor taken from the object's static type.
    template <typename T>
    static bool LoadVariablesAsText(const char* fileName, T& object, const GRTTIUnits& units);
    template <typename T>
    static bool LoadVariablesFromStream(GStream* stream, T& object, const GRTTIUnits& units);
    template <typename T>
    static bool SaveVariablesAsText(const char* fileName, const T& object, const GRTTIUnits& units);
    template <typename T>
    static bool WriteVariablesAsText(GStream* stream, const T& object, const GRTTIUnits& units);
    template <typename T>
    static void WriteChunk(GStream* stream, const T& object, const GRTTIUnits& units);
    template <typename T>
    static void ReadChunk(GStream* stream, T& object, const GRTTIUnits& units);

    // Makes target, a constructed value of the type, equal to source in
    // every described member, as reading the source's text over it would:
    // arrays take the source's length, objects behind pointers are created,
    // read over when of the same class and replaced otherwise. Members
    // outside the record keep the target's values.
    static void CopyValue(const GRTTITypeDesc* type, void* target, const void* source);

    // Writes one value (indent: a run of tabs; defaultValue may be null).
    static void WriteValueText(GStream* stream, const GRTTITypeDesc* type, const void* value,
                               const void* defaultValue, const GRTTIUnits* units, const char* indent,
                               bool topLevel);
    // Reads one value whose first token is the tokenizer's current one; on
    // return the current token is the value's last.
    static void ParseReadValueTextP(GTokenizer* tokenizer, const GRTTITypeDesc* type, void* value,
                                    const GRTTIUnits* units);
    // Reads a member's type expression (advancing first); null at the "}"
    // that ends a record. Give the result back with ReleaseTypeText.
    static GForeignClass* ParseTypeText(GTokenizer* tokenizer);
    static void ReleaseTypeText(GForeignClass* type);
    // Skips the rest of an unwanted member up to its ";".
    static void SkipValueText(GTokenizer* tokenizer);
    // A number token, or "-" and a number token.
    static int64 ReadIntegerText(GTokenizer* tokenizer);
    static double ReadFloatText(GTokenizer* tokenizer);

    // Reads a local file's text from a tokenizer over it.
    static bool ReadFileText(GTokenizer& tokenizer, const char* fileName, const GRTTITypeDesc* descriptor,
                             void* object, const GRTTIUnits* units);

    // Largest dynamic array or queue a text may ask for (that of the binary
    // array form).
    static constexpr int32 MaxArrayCount = 16777216;
};

// ---------------------------------------------------------------------------
// Descriptor machinery used by the declaration macros. Nothing below is
// needed to use a descriptor, only to declare one.

template <typename T>
struct GRTTIClassInfo;  // specialised by G_RTTI_STRUCT / G_RTTI_CLASS
template <typename T>
struct GRTTIEnumInfo;  // specialised by G_RTTI_ENUM

template <typename T>
class GRTTIClassBuilder;
template <typename E>
class GRTTIEnumBuilder;

// The descriptor of a built-in kind (1 to 37); shared by every member.
template <uint32 K>
inline constexpr GRTTITypeDesc GRTTIKindDesc{K,       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, 0,       0,       nullptr};

// Tag that re-types the innermost element of a member (unit and file-name
// kinds); see G_RTTI_MEMBER.
template <uint32 K>
struct GRTTILeaf
{
};

template <typename T, uint32 Leaf = 0>
constexpr const GRTTITypeDesc* GRTTITypeOf();

template <typename T, uint32 Leaf>
inline constexpr GRTTITypeDesc GRTTIPointerDesc{GRTTIKind::Pointer, nullptr, nullptr, nullptr, nullptr,
                                                nullptr,            nullptr, nullptr, nullptr, nullptr,
                                                nullptr,            0,       uint32(sizeof(T)),
                                                GRTTITypeOf<T, Leaf>()};
template <typename T, uint32 N, uint32 Leaf>
inline constexpr GRTTITypeDesc GRTTIFixedArrayDesc{GRTTIKind::FixedArray, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr,               nullptr, nullptr, nullptr, nullptr,
                                                   nullptr,               N,       uint32(sizeof(T)),
                                                   GRTTITypeOf<T, Leaf>()};
template <typename T, uint32 Leaf>
inline constexpr GRTTITypeDesc GRTTIDynArrayDesc{GRTTIKind::DynArray, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr,             nullptr, nullptr, nullptr, nullptr,
                                                 nullptr,             0,       uint32(sizeof(T)),
                                                 GRTTITypeOf<T, Leaf>()};
template <typename T, uint32 Leaf>
inline constexpr GRTTITypeDesc GRTTIQueueDesc{GRTTIKind::Queue, nullptr, nullptr, nullptr, nullptr,
                                              nullptr,          nullptr, nullptr, nullptr, nullptr,
                                              nullptr,          0,       uint32(sizeof(T)),
                                              GRTTITypeOf<T, Leaf>()};

template <typename T>
struct GRTTIIsArray : std::false_type
{
};
template <typename T>
struct GRTTIIsArray<GArray<T>> : std::true_type
{
    using Element = T;
};
template <typename T>
struct GRTTIIsQueue : std::false_type
{
};
template <typename T>
struct GRTTIIsQueue<GDEQueue<T>> : std::true_type
{
    using Element = T;
};

template <typename T>
concept GRTTIDescribedClass = requires { GRTTIClassInfo<T>::Desc; };
template <typename T>
concept GRTTIDescribedEnum = requires { GRTTIEnumInfo<T>::Desc; };

template <typename T>
inline constexpr bool GRTTIAlwaysFalse = false;

// The descriptor of a C++ type; Leaf re-types the innermost element.
template <typename T, uint32 Leaf>
constexpr const GRTTITypeDesc* GRTTITypeOf()
{
    static_assert(!std::is_const_v<T> && !std::is_volatile_v<T> && !std::is_reference_v<T>,
                  "reflected members are plain, non-const values");
    constexpr bool isString = std::is_same_v<T, GBaseString<char>>;
    constexpr bool isFloat = std::is_same_v<T, float>;
    if constexpr (isFloat)
    {
        static_assert(Leaf == 0 || (Leaf >= GRTTIKind::FloatM && Leaf <= GRTTIKind::FloatDegs),
                      "a float member takes only a unit kind (GRTTIKind::FloatM .. FloatDegs)");
        return &GRTTIKindDesc<Leaf == 0 ? GRTTIKind::Float : Leaf>;
    }
    else if constexpr (isString)
    {
        static_assert(Leaf == 0 || (Leaf >= GRTTIKind::ModelFileName && Leaf <= GRTTIKind::BackgroundFileName),
                      "a narrow string member takes only a file-name kind (GRTTIKind::ModelFileName .. "
                      "BackgroundFileName)");
        return &GRTTIKindDesc<Leaf == 0 ? GRTTIKind::String : Leaf>;
    }
    else if constexpr (std::is_pointer_v<T>)
        return &GRTTIPointerDesc<std::remove_pointer_t<T>, Leaf>;
    else if constexpr (std::is_array_v<T>)
    {
        static_assert(std::rank_v<T> >= 1 && std::extent_v<T> > 0, "fixed arrays need a size");
        return &GRTTIFixedArrayDesc<std::remove_extent_t<T>, uint32(std::extent_v<T>), Leaf>;
    }
    else if constexpr (GRTTIIsArray<T>::value)
    {
        // The reader adds elements as zero bytes plus ConstructFunc.
        static_assert(std::is_default_constructible_v<typename GRTTIIsArray<T>::Element>,
                      "array elements must be default-constructible");
        return &GRTTIDynArrayDesc<typename GRTTIIsArray<T>::Element, Leaf>;
    }
    else if constexpr (GRTTIIsQueue<T>::value)
    {
        static_assert(std::is_default_constructible_v<typename GRTTIIsQueue<T>::Element>,
                      "queue elements must be default-constructible");
        return &GRTTIQueueDesc<typename GRTTIIsQueue<T>::Element, Leaf>;
    }
    else
    {
        static_assert(Leaf == 0, "only float and narrow string members take a unit or file-name kind");
        if constexpr (std::is_same_v<T, bool>)
            return &GRTTIKindDesc<GRTTIKind::Bool>;
        else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char>)
            return &GRTTIKindDesc<GRTTIKind::Char>;
        else if constexpr (std::is_same_v<T, unsigned char>)
            return &GRTTIKindDesc<GRTTIKind::Byte>;
        else if constexpr (std::is_same_v<T, int16>)
            return &GRTTIKindDesc<GRTTIKind::Short>;
        else if constexpr (std::is_same_v<T, uint16>)
            return &GRTTIKindDesc<GRTTIKind::Word>;
        else if constexpr (std::is_same_v<T, int32>)
            return &GRTTIKindDesc<GRTTIKind::Int>;
        else if constexpr (std::is_same_v<T, uint32>)
            return &GRTTIKindDesc<GRTTIKind::DWord>;
        else if constexpr (std::is_same_v<T, double>)
            return &GRTTIKindDesc<GRTTIKind::Double>;
        else if constexpr (std::is_same_v<T, GPoint2>)
            return &GRTTIKindDesc<GRTTIKind::Point2>;
        else if constexpr (std::is_same_v<T, GVector2>)
            return &GRTTIKindDesc<GRTTIKind::Vector2>;
        else if constexpr (std::is_same_v<T, GTexCoords>)
            return &GRTTIKindDesc<GRTTIKind::TexCoords>;
        else if constexpr (std::is_same_v<T, GPoint3>)
            return &GRTTIKindDesc<GRTTIKind::Point3>;
        else if constexpr (std::is_same_v<T, GVector3>)
            return &GRTTIKindDesc<GRTTIKind::Vector3>;
        else if constexpr (std::is_same_v<T, GVector4>)
            return &GRTTIKindDesc<GRTTIKind::Vector4>;
        else if constexpr (std::is_same_v<T, GColor>)
            return &GRTTIKindDesc<GRTTIKind::Color>;
        else if constexpr (std::is_same_v<T, GQuaternion>)
            return &GRTTIKindDesc<GRTTIKind::Quat>;
        else if constexpr (std::is_same_v<T, GMatrix3>)
            return &GRTTIKindDesc<GRTTIKind::Matrix3>;
        else if constexpr (std::is_same_v<T, GBaseString<GWChar>>)
            return &GRTTIKindDesc<GRTTIKind::WString>;
        else if constexpr (std::is_enum_v<T>)
        {
            static_assert(GRTTIDescribedEnum<T>, "this enum has no descriptor: declare it with G_RTTI_ENUM");
            static_assert(sizeof(T) == 4, "reflected enums are stored as 32-bit integers");
            return &GRTTIEnumInfo<T>::Desc;
        }
        else if constexpr (std::is_class_v<T>)
        {
            static_assert(GRTTIDescribedClass<T>,
                          "this record has no descriptor: declare it with G_RTTI_STRUCT or G_RTTI_CLASS");
            return &GRTTIClassInfo<T>::Desc;
        }
        else
        {
            static_assert(GRTTIAlwaysFalse<T>, "this member type has no reflection kind");
            return nullptr;
        }
    }
}

// The descriptor of T, built when it is a record: pass it to the GRTTI
// operations, e.g. GRTTI::LoadVariablesAsText(name, GRTTIOf<GLocaleData>(), &data, &units).
template <typename T>
const GRTTITypeDesc* GRTTIOf()
{
    if constexpr (std::is_class_v<T> && GRTTIDescribedClass<T>)
        GRTTIClassInfo<T>::Build();
    else if constexpr (std::is_enum_v<T>)
        GRTTIEnumInfo<T>::Build();
    return GRTTITypeOf<T>();
}

// Run-time class names: every described class registers its type name, so
// an object's dynamic type gives "struct X" / "class X".
void GRTTIRegisterRuntimeName(const std::type_info& type, const char* name);
const char* GRTTIRuntimeName(const std::type_info& type);

// One member being described; refine it with the tool data.
class GRTTIMemberRef
{
public:
    GRTTIMemberRef(GArray<GRTTIMemberDesc>* members, int index) : Members(members), Index(index) {}
    GRTTIMemberRef& Help(const char* description);
    // Stored as integers for integer kinds and as floats for float kinds.
    GRTTIMemberRef& Range(double min, double max, double step);
    GRTTIMemberRef& Default(double value);

private:
    GArray<GRTTIMemberDesc>* Members;
    int Index;
};

// The non-template part of building a class descriptor.
class GRTTIClassBuilderBase
{
public:
    GRTTIClassBuilderBase(const GRTTIClassBuilderBase&) = delete;
    GRTTIClassBuilderBase& operator=(const GRTTIClassBuilderBase&) = delete;

protected:
    GRTTIClassBuilderBase(GRTTITypeDesc* desc, const char* name, uint32 size);
    ~GRTTIClassBuilderBase();

    GRTTIMemberRef AddMember(const char* name, const GRTTITypeDesc* type, uint32 offset, uint32 size);
    void Inherit(const GRTTITypeDesc* base, uint32 baseOffset);
    void SetChildren(const GRTTITypeDesc* const* children, bool childrenAtOffsetZero);
    void Finish();
    [[noreturn]] void Fail(const char* problem) const;

    GRTTITypeDesc* Desc;
    uint32 Size;
    GArray<GRTTIMemberDesc> Members;
};

template <typename T>
class GRTTIClassBuilder : public GRTTIClassBuilderBase
{
public:
    GRTTIClassBuilder(GRTTITypeDesc* desc, const char* name) : GRTTIClassBuilderBase(desc, name, sizeof(T)) {}

    // The inherited members, first of all.
    template <typename B>
    void Base()
    {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>() names a base class of T");
        GRTTIClassInfo<B>::Build();
        Inherit(&GRTTIClassInfo<B>::Desc, BaseOffset<B>());
    }

    // A member under its persisted name. The member may be inherited.
    template <typename M, typename C>
    GRTTIMemberRef Member(const char* name, M C::* member)
    {
        return Member(name, member, GRTTILeaf<0>());
    }
    template <typename M, typename C, uint32 K>
    GRTTIMemberRef Member(const char* name, M C::* member, GRTTILeaf<K>)
    {
        static_assert(std::is_base_of_v<C, T>, "the member belongs to another class");
        static_assert(!std::is_function_v<M>, "member functions cannot be reflected");
        M T::* own = member;
        return AddMember(name, GRTTITypeOf<M, K>(), MemberOffset(own), uint32(sizeof(M)));
    }

    // Every class that may stand where T is expected (directly or further
    // down). T must be polymorphic; its base sub-object must start each of
    // them, as pointers are stored untyped.
    template <typename... C>
    void Children()
    {
        static_assert(std::is_polymorphic_v<T>, "classes with Children must be polymorphic");
        static_assert(((std::is_base_of_v<T, C> && !std::is_same_v<T, C>) && ...),
                      "Children<...>() lists classes derived from T");
        static constexpr const GRTTITypeDesc* list[] = {GRTTITypeOf<C>()..., nullptr};
        SetChildren(list, ((BaseOffsetIn<C>() == 0) && ...));
    }

    static void Run(GRTTITypeDesc* desc, const char* name, void (*describe)(GRTTIClassBuilder&))
    {
        GRTTIClassBuilder builder(desc, name);
        describe(builder);
        builder.template FinishFor<T>();
    }

private:
    template <typename M>
    static uint32 MemberOffset(M T::* member)
    {
        // A data member pointer holds the member's offset (Itanium C++ ABI).
        static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "unexpected member pointer layout");
        std::ptrdiff_t offset;
        std::memcpy(&offset, &member, sizeof offset);
        return uint32(offset);
    }

    // Where the B part lies in a T (pointer arithmetic only, no access).
    template <typename B>
    static uint32 BaseOffset()
    {
        alignas(T) static unsigned char probe[sizeof(T)];
        T* whole = reinterpret_cast<T*>(probe);
        B* part = whole;
        return uint32(reinterpret_cast<unsigned char*>(part) - probe);
    }
    template <typename C>
    static uint32 BaseOffsetIn()
    {
        alignas(C) static unsigned char probe[sizeof(C)];
        C* whole = reinterpret_cast<C*>(probe);
        T* part = whole;
        return uint32(reinterpret_cast<unsigned char*>(part) - probe);
    }

    template <typename U>
    void FinishFor()
    {
        if constexpr (!std::is_abstract_v<U> && std::is_default_constructible_v<U>)
        {
            Desc->AllocFunc = []() -> void* { return new (std::nothrow) U(); };
            Desc->ConstructFunc = [](void* object) {
                if (object != nullptr)
                    ::new (object) U();
            };
        }
        Desc->FreeFunc = [](void* object) { delete static_cast<U*>(object); };
        if constexpr (!std::is_trivially_destructible_v<U>)
            Desc->DestructFunc = [](void* object) { static_cast<U*>(object)->~U(); };
        if constexpr (std::is_polymorphic_v<U>)
            Desc->TypeNameFunc = [](const void* object) {
                return GRTTIRuntimeName(typeid(*static_cast<const U*>(object)));
            };
        GRTTIRegisterRuntimeName(typeid(U), GTypeName<U>::Get());
        Finish();
    }
};

template <typename E>
class GRTTIEnumBuilder
{
public:
    explicit GRTTIEnumBuilder(GArray<GRTTIEnumValue>* values) : Values(values) {}
    void Value(const char* name, const char* text, E value)
    {
        Values->Add(GRTTIEnumValue{name, text, int32(value)});
    }

private:
    GArray<GRTTIEnumValue>* Values;
};

// Builds an enum descriptor from the values the describe function lists.
void GRTTIFinishEnum(GRTTITypeDesc* desc, const char* name, const GArray<GRTTIEnumValue>& values);

// Runs a descriptor's build during static initialisation.
struct GRTTIAtStartup
{
    explicit GRTTIAtStartup(void (*build)()) { build(); }
};

#define G_RTTI_JOIN2_(a, b) a##b
#define G_RTTI_JOIN_(a, b) G_RTTI_JOIN2_(a, b)

#define G_RTTI_DECLARE_CLASS_(Type, Text)                                                                    \
    G_TYPE_NAME(Type, Text)                                                                                  \
    template <>                                                                                              \
    struct GRTTIClassInfo<Type>                                                                              \
    {                                                                                                        \
        using Self = Type;                                                                                   \
        static GRTTITypeDesc Desc;                                                                           \
        static void Describe(GRTTIClassBuilder<Type>& rtti);                                                 \
        static void Build()                                                                                  \
        {                                                                                                    \
            if (Desc.Kind == 0)                                                                              \
                GRTTIClassBuilder<Type>::Run(&Desc, #Type, &Describe);                                       \
        }                                                                                                    \
    };

// After a record's definition, at global scope: declares its descriptor and
// registers its run-time type name ("struct X" or "class X", as written in
// the program).
#define G_RTTI_STRUCT(Type) G_RTTI_DECLARE_CLASS_(Type, "struct " #Type)
#define G_RTTI_CLASS(Type) G_RTTI_DECLARE_CLASS_(Type, "class " #Type)

// In one source file, at global scope: the member list, a function body using `rtti`
// (GRTTIClassBuilder<Type>) and `Self` (the type).
#define G_RTTI_DESCRIBE(Type)                                                                                \
    GRTTITypeDesc GRTTIClassInfo<Type>::Desc{};                                                              \
    static const GRTTIAtStartup G_RTTI_JOIN_(gRTTIAtStartup_, __COUNTER__)(&GRTTIClassInfo<Type>::Build);    \
    void GRTTIClassInfo<Type>::Describe([[maybe_unused]] GRTTIClassBuilder<Type>& rtti)

// A member persisted under its C++ name; the optional second argument is a
// unit or file-name kind for the innermost element (GRTTIKind::FloatM ...).
#define G_RTTI_MEMBER(Name, ...) rtti.Member(#Name, &Self::Name __VA_OPT__(, GRTTILeaf<__VA_ARGS__>()))

// After an enum's definition, at global scope.
#define G_RTTI_ENUM(Type)                                                                                    \
    template <>                                                                                              \
    struct GRTTIEnumInfo<Type>                                                                               \
    {                                                                                                        \
        using Self = Type;                                                                                   \
        static GRTTITypeDesc Desc;                                                                           \
        static void Describe(GRTTIEnumBuilder<Type>& rtti);                                                  \
        static void Build()                                                                                  \
        {                                                                                                    \
            if (Desc.Kind == 0)                                                                              \
            {                                                                                                \
                GArray<GRTTIEnumValue> values;                                                               \
                GRTTIEnumBuilder<Type> builder(&values);                                                     \
                Describe(builder);                                                                           \
                GRTTIFinishEnum(&Desc, #Type, values);                                                       \
            }                                                                                                \
        }                                                                                                    \
    };

// In one source file, at global scope: the values, a function body of G_RTTI_VALUE lines.
#define G_RTTI_DESCRIBE_ENUM(Type)                                                                           \
    GRTTITypeDesc GRTTIEnumInfo<Type>::Desc{};                                                               \
    static const GRTTIAtStartup G_RTTI_JOIN_(gRTTIAtStartup_, __COUNTER__)(&GRTTIEnumInfo<Type>::Build);     \
    void GRTTIEnumInfo<Type>::Describe([[maybe_unused]] GRTTIEnumBuilder<Type>& rtti)

// An enumerator written under its C++ name, with a readable label.
#define G_RTTI_VALUE(Enumerator, Text) rtti.Value(#Enumerator, Text, Enumerator)

// ---------------------------------------------------------------------------

template <typename T>
bool GRTTI::LoadVariablesAsText(const char* fileName, T& object, const GRTTIUnits& units)
{
    return LoadVariablesAsText(fileName, GRTTIOf<T>(), &object, &units);
}
template <typename T>
bool GRTTI::LoadVariablesFromStream(GStream* stream, T& object, const GRTTIUnits& units)
{
    return LoadVariablesFromStream(stream, GRTTIOf<T>(), &object, &units);
}
template <typename T>
bool GRTTI::SaveVariablesAsText(const char* fileName, const T& object, const GRTTIUnits& units)
{
    return SaveVariablesAsText(fileName, GRTTIOf<T>(), &object, &units);
}
template <typename T>
bool GRTTI::WriteVariablesAsText(GStream* stream, const T& object, const GRTTIUnits& units)
{
    return WriteVariablesAsText(stream, GRTTIOf<T>(), &object, &units);
}
template <typename T>
void GRTTI::WriteChunk(GStream* stream, const T& object, const GRTTIUnits& units)
{
    WriteChunk(stream, GRTTIOf<T>(), &object, &units);
}
template <typename T>
void GRTTI::ReadChunk(GStream* stream, T& object, const GRTTIUnits& units)
{
    ReadChunk(stream, GRTTIOf<T>(), &object, &units);
}
