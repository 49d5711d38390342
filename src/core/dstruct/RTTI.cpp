/*
 * Builds the descriptor tables that drive reflection and walks values through them. A builder
 * collects members in a growable array and checks them, then Finish publishes a fixed table ended
 * by a null name; the comparing and searching code loops until that end mark. A value is handled
 * by a switch on its descriptor's kind, recursing into elements and pointees. For a pointer to a
 * class with children, the object's run-time name picks the descriptor. A base class must be
 * finished before a derived one inherits from it, because its members are copied, not linked.
 */
#include "core/dstruct/RTTI.h"

#include <cfloat>
#include <climits>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "core/base/Memory.h"
#include "core/dstruct/RTTIPrivate.h"
#include "platform/Format.h"

// The world record: lengths in units of 1.5 m, times in frames of 1/20 s.
// Speeds are lengths per frame, angular speeds radians per frame.
constexpr GRTTIUnits WorldUnits = [] {
    // Each pair holds the factor into world units, then the factor back. 3 m * (1 / 1.5) is 2
    // units. 54 km/h is 15 m/s, 10 units per second and so 0.5 units per frame. 180 degrees per
    // second is pi * 0.05, about 0.157 radians per frame. Gravity has one factor only: 9.81 m/s²
    // becomes 0.01635 units per frame squared.
    GRTTIUnits units;
    units.Metres = {float(1.0 / 1.5), 1.5f};
    units.Centimetres = {float(0.01 / 1.5), 150.0f};
    units.Seconds = {20.0f, 0.05f};
    units.KilometresPerHour = {float(1.0 / 3.6 / 1.5 * 0.05), 107.99999f};
    units.Degrees = {0.017453292f, 57.29578f};
    units.DegreesPerSecond = {float(3.14159265358979323846 / 180.0 * 0.05), 1145.9156f};
    units.Gravity = float(9.81 * 0.05 * 0.05 / 1.5);
    return units;
}();

// The result points into this object and lives no longer than it. Null means the kind has no unit,
// as for a plain Float.
const GRTTIUnitPair* GRTTIUnits::ForKind(uint32 kind) const
{
    switch (kind)
    {
    case GRTTIKind::FloatM:
        return &Metres;
    case GRTTIKind::FloatCM:
        return &Centimetres;
    case GRTTIKind::FloatS:
        return &Seconds;
    case GRTTIKind::FloatKmh:
        return &KilometresPerHour;
    case GRTTIKind::FloatDeg:
        return &Degrees;
    case GRTTIKind::FloatDegs:
        return &DegreesPerSecond;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Run-time class names.

namespace
{
// Built on first use, so a registration made during static initialisation of another source file
// finds a constructed map.
std::unordered_map<std::type_index, const char*>& RuntimeNames()
{
    static std::unordered_map<std::type_index, const char*> names;
    return names;
}
} // namespace

void GRTTIRegisterRuntimeName(const std::type_info& type, const char* name)
{
    // Keeps the pointer, not a copy, so the name must outlive the map. Registering a type again
    // replaces its name.
    RuntimeNames()[std::type_index(type)] = name;
}

const char* GRTTIRuntimeName(const std::type_info& type)
{
    const auto& names = RuntimeNames();
    const auto found = names.find(std::type_index(type));
    if (found != names.end())
        return found->second;
    // A class without a descriptor: its plain name, which callers refuse as
    // neither a struct nor a class.
    static char text[256];
    // The buffer is shared: the next call that falls back to it overwrites the text returned here.
    GDemangleTypeName(type.name(), text, sizeof text);
    return text;
}

// ---------------------------------------------------------------------------
// Building descriptors.

namespace
{
bool IsIdentifier(const char* name)
{
    if (name == nullptr || name[0] == 0 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char* c = name; *c; ++c)
    {
        const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
        if (!ok)
            return false;
    }
    return true;
}

GRTTIValue32 IntValue(int64 value)
{
    GRTTIValue32 v;
    v.Int = int32(value);
    return v;
}
GRTTIValue32 UIntValue(uint32 value)
{
    GRTTIValue32 v;
    v.UInt = value;
    return v;
}
GRTTIValue32 FloatValue(float value)
{
    GRTTIValue32 v;
    v.Float = value;
    return v;
}

// Both range tests rely on the order of the kind numbers: the integer kinds lie together from Char
// to DWord, the float kinds from Float to Double.
bool IsIntegerKind(uint32 kind)
{
    return kind >= GRTTIKind::Char && kind <= GRTTIKind::DWord;
}
bool IsFloatKind(uint32 kind)
{
    return kind >= GRTTIKind::Float && kind <= GRTTIKind::Double;
}

// Clamps before casting, because converting a double outside the target's range is undefined. For
// DWord, -5 becomes 0; for Int, 5e9 becomes 2147483647. The narrower integer kinds are clamped to
// the int range too, not to their own, so 300 for a Byte stays 300.
GRTTIValue32 ToolValue(uint32 kind, double value)
{
    if (kind == GRTTIKind::DWord)
        return UIntValue(uint32(value < 0 ? 0 : value > 4294967295.0 ? 4294967295.0 : value));
    if (IsIntegerKind(kind))
        return IntValue(int64(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value));
    return FloatValue(float(value));
}
} // namespace

// The reference holds the array and an index rather than a pointer to the member, so it stays good
// when adding members makes the array grow.
GRTTIMemberRef& GRTTIMemberRef::Help(const char* description)
{
    (*Members)[Index].Description = description;
    return *this;
}

GRTTIMemberRef& GRTTIMemberRef::Range(double min, double max, double step)
{
    GRTTIMemberDesc& member = (*Members)[Index];
    const uint32 kind = member.Type->Kind;
    // Min, Max and Step share one 32-bit union per value, whose field is picked by the kind; a
    // kind that is no number has no field to pick.
    if (!IsIntegerKind(kind) && !IsFloatKind(kind))
    {
        G_LOG_LOCATION(GRTTISource, "GRTTIMemberRef::Range");
        GLogger::Panic("Member '%s' holds no number", member.Name);
    }
    member.Min = ToolValue(kind, min);
    member.Max = ToolValue(kind, max);
    member.Step = ToolValue(kind, step);
    return *this;
}

GRTTIMemberRef& GRTTIMemberRef::Default(double value)
{
    GRTTIMemberDesc& member = (*Members)[Index];
    const uint32 kind = member.Type->Kind;
    if (!IsIntegerKind(kind) && !IsFloatKind(kind))
    {
        G_LOG_LOCATION(GRTTISource, "GRTTIMemberRef::Default");
        GLogger::Panic("Member '%s' holds no number", member.Name);
    }
    member.Default = ToolValue(kind, value);
    return *this;
}

GRTTIClassBuilderBase::GRTTIClassBuilderBase(GRTTITypeDesc* desc, const char* name, uint32 size)
    : Desc(desc), Size(size)
{
    // Marks the descriptor as being built; Members stays null until Finish.
    Desc->Kind = GRTTIKind::Struct;
    Desc->Name = name;
}

GRTTIClassBuilderBase::~GRTTIClassBuilderBase() = default;

void GRTTIClassBuilderBase::Fail(const char* problem) const
{
    G_LOG_LOCATION(GRTTISource, "GRTTIClassBuilder::Describe");
    GLogger::Panic("Descriptor of %s: %s", Desc->Name, problem);
}

GRTTIMemberRef GRTTIClassBuilderBase::AddMember(const char* name, const GRTTITypeDesc* type, uint32 offset,
                                                uint32 size)
{
    if (!IsIdentifier(name))
        Fail("a member name is not an identifier");
    // Added in 64 bits: offset 0xFFFFFFFC plus size 8 would wrap to 4 in 32 bits and pass as
    // inside the record.
    if (uint64(offset) + size > Size)
        Fail("a member lies outside the record");
    // Inherited members are already in the array, so a derived class cannot reuse a name of its
    // base either.
    for (const GRTTIMemberDesc& member : Members)
        if (std::strcmp(member.Name, name) == 0)
        {
            G_LOG_LOCATION(GRTTISource, "GRTTIClassBuilder::Describe");
            GLogger::Panic("Descriptor of %s: member '%s' is described twice", Desc->Name, name);
        }

    GRTTIMemberDesc member{name, type, offset, nullptr, {}, {}, {}, {}};
    member.Default = IntValue(0);
    // Kinds that are no number keep these zeros; the switch below widens the limits of the numeric
    // ones to what their type can hold.
    member.Min = member.Max = member.Step = IntValue(0);
    switch (type->Kind)
    {
    case GRTTIKind::Char:
        member.Min = IntValue(-128), member.Max = IntValue(127), member.Step = IntValue(1);
        break;
    case GRTTIKind::Byte:
        member.Min = IntValue(0), member.Max = IntValue(255), member.Step = IntValue(1);
        break;
    case GRTTIKind::Short:
        member.Min = IntValue(-32768), member.Max = IntValue(32767), member.Step = IntValue(1);
        break;
    case GRTTIKind::Word:
        member.Min = IntValue(0), member.Max = IntValue(65535), member.Step = IntValue(1);
        break;
    case GRTTIKind::Int:
        member.Min = IntValue(INT_MIN), member.Max = IntValue(INT_MAX), member.Step = IntValue(1);
        break;
    case GRTTIKind::DWord:
        // Goes through the unsigned field, since UINT_MAX does not fit an int32.
        member.Min = UIntValue(0), member.Max = UIntValue(UINT_MAX), member.Step = UIntValue(1);
        break;
    default:
        if (IsFloatKind(type->Kind))
        {
            member.Default = FloatValue(0.0f);
            // The lower limit is -FLT_MAX; FLT_MIN is the smallest positive normal value, not the
            // most negative one.
            member.Min = FloatValue(-FLT_MAX), member.Max = FloatValue(FLT_MAX), member.Step = FloatValue(0.5f);
        }
        break;
    }
    // Add gives the index of the new member, which the returned reference uses for Help, Range and
    // Default.
    return GRTTIMemberRef(&Members, Members.Add(member));
}

void GRTTIClassBuilderBase::Inherit(const GRTTITypeDesc* base, uint32 baseOffset)
{
    // The base's members have to head the table, so nothing may have been added before them, and a
    // second base is refused.
    if (Members.GetCount() != 0 || Desc->Base != nullptr)
        Fail("Base<>() must come first, once");
    // Members is set only by Finish, so null here means the base is still being built, perhaps
    // further up the same chain of calls.
    if (base->Members == nullptr)
        Fail("its base class is not described yet (inheritance cycle)");
    for (const GRTTIMemberDesc* member = base->Members; member->Name != nullptr; ++member)
    {
        // A copy is shifted, leaving the base's own table as it is: a member at 4 in a base that
        // starts at 8 gets offset 12.
        GRTTIMemberDesc copy = *member;
        copy.Offset += baseOffset;
        Members.Add(copy);
    }
    Desc->Base = base;
}

void GRTTIClassBuilderBase::SetChildren(const GRTTITypeDesc* const* children, bool childrenAtOffsetZero)
{
    // Pointer members are stored untyped: an object of a child class must
    // start with its base part, or reading through the base pointer breaks.
    if (!childrenAtOffsetZero)
        Fail("a child class does not start with this class (multiple inheritance)");
    // The list is kept by pointer and must stay alive as long as the descriptor. Searches walk it
    // up to a null entry.
    Desc->Children = children;
}

void GRTTIClassBuilderBase::Finish()
{
    // The table lives as long as the program, like a constant table.
    const int count = Members.GetCount();
    // One entry more than the members, zeroed by the (): its null Name is the end mark for loops
    // over the table. A record without members gets a table of just that entry, so its Members is
    // still not null.
    GRTTIMemberDesc* table = new GRTTIMemberDesc[count + 1]();
    for (int i = 0; i < count; ++i)
        table[i] = Members[i];
    // Set last, since a non-null Members is what tells Inherit that the class is fully described.
    Desc->Members = table;
}

void GRTTIFinishEnum(GRTTITypeDesc* desc, const char* name, const GArray<GRTTIEnumValue>& values)
{
    for (int i = 0; i < values.GetCount(); ++i)
    {
        if (!IsIdentifier(values[i].Name))
        {
            G_LOG_LOCATION(GRTTISource, "GRTTIEnumBuilder::Describe");
            GLogger::Panic("Descriptor of %s: a value name is not an identifier", name);
        }
        // Compares with the earlier values only, which covers each pair once.
        for (int j = 0; j < i; ++j)
            if (std::strcmp(values[i].Name, values[j].Name) == 0)
            {
                G_LOG_LOCATION(GRTTISource, "GRTTIEnumBuilder::Describe");
                GLogger::Panic("Descriptor of %s: value '%s' is described twice", name, values[i].Name);
            }
    }
    // As for members, a zeroed extra entry ends the table. Names are copied as pointers, so their
    // text must outlive the descriptor.
    GRTTIEnumValue* table = new GRTTIEnumValue[values.GetCount() + 1]();
    for (int i = 0; i < values.GetCount(); ++i)
        table[i] = values[i];
    desc->Kind = GRTTIKind::Enum;
    desc->Name = name;
    desc->Values = table;
}

// ---------------------------------------------------------------------------
// Type names.

namespace
{
// Indexed directly by kind, so the order must follow GRTTIKind from Bool to BackgroundFileName.
// Entry 0 is null because the lookup starts at Bool.
const char* const kKindNames[] = {
    nullptr,         "bool",           "char",           "byte",          "short",         "word",
    "int",           "dword",          "float",          "float_m",       "float_cm",      "float_s",
    "float_kmh",     "float_deg",      "float_degs",     "double",        "point2",        "vector2",
    "texcoords",     "point3",         "vector3",        "vector4",       "color",         "quat",
    "matrix3",       "string",         "wstring",        "modelfilename", "effectfilename", "texturefilename",
    "unitfilename",  "soundfilename",  "speechfilename", "materialfilename", "particlefilename",
    "localefilename", "mapfilename",   "backgroundfilename",
};
// Catches a name added or lost, but not two names swapped.
static_assert(sizeof kKindNames / sizeof kKindNames[0] == 38);
} // namespace

// Writes the innermost type first and adds a suffix on the way out of the recursion: a dynamic
// array of pointers to struct Foo becomes "struct Foo*[]", and a fixed array of 4 ints "int[4]".
// Text is appended, so out keeps what it held.
void GRTTIAppendTypeName(std::string& out, const GRTTITypeDesc* type)
{
    const uint32 kind = type->Kind;
    if (kind >= GRTTIKind::Bool && kind <= GRTTIKind::BackgroundFileName)
    {
        out += kKindNames[kind];
        return;
    }
    switch (kind)
    {
    case GRTTIKind::Struct:
        out += "struct ";
        out += type->Name;
        return;
    case GRTTIKind::Enum:
        out += "enum ";
        out += type->Name;
        return;
    case GRTTIKind::Pointer:
        GRTTIAppendTypeName(out, type->Element);
        out += '*';
        return;
    case GRTTIKind::FixedArray:
    {
        GRTTIAppendTypeName(out, type->Element);
        char count[16];
        GFormat(count, sizeof count, "[%d]", int(type->Count));
        out += count;
        return;
    }
    case GRTTIKind::DynArray:
        GRTTIAppendTypeName(out, type->Element);
        out += "[]";
        return;
    case GRTTIKind::Queue:
        GRTTIAppendTypeName(out, type->Element);
        out += '%';
        return;
    default:
        G_LOG_LOCATION(GRTTISource, "GRTTI::GetTypeName");
        GLogger::Panic("Not a Single type");
    }
}

GBaseString<char> GRTTI::GetTypeName(const GRTTITypeDesc* type)
{
    std::string name;
    GRTTIAppendTypeName(name, type);
    return GBaseString<char>(name.c_str(), uint32(name.size()));
}

// ---------------------------------------------------------------------------
// Classes by run-time name.

const char* GRTTIStripClassName(const char* runtimeName)
{
    // The result points into runtimeName just past the prefix, so it lives as long as that text.
    // "class Foo" gives "Foo"; a name with neither prefix gives null.
    if (std::strncmp(runtimeName, "struct ", 7) == 0)
        return runtimeName + 7;
    if (std::strncmp(runtimeName, "class ", 6) == 0)
        return runtimeName + 6;
    return nullptr;
}

const GRTTITypeDesc* GRTTIFindClass(const GRTTITypeDesc* desc, const char* name, size_t length)
{
    // The name is given by length and need not end there. Testing candidate[length] keeps "Unit"
    // from matching a class "UnitTank"; it is read only after the first length characters agreed,
    // so it stays inside the candidate.
    auto same = [&](const char* candidate) {
        return std::strncmp(candidate, name, length) == 0 && candidate[length] == 0;
    };
    // The class itself stands for itself, so an object of a concrete class
    // with Children of its own is accepted where that class is expected.
    if (same(desc->Name))
        return desc;
    // Only this one list is searched, not the Children of the entries: a deeper descendant is
    // found only if it is listed here itself.
    if (desc->Children != nullptr)
        for (const GRTTITypeDesc* const* child = desc->Children; *child != nullptr; ++child)
            if (same((*child)->Name))
                return *child;
    return nullptr;
}

// The ancestor through which an object said to be of desc's family has its
// run-time class read. The object may be of another branch of the family,
// which is what the caller reports; reading it as a desc would take it for
// a class it is not. Every ancestor that lists desc among its children
// starts each of them at the object's address, so the highest of those is
// a class the object certainly is.
static const GRTTITypeDesc* GRTTIRuntimeNameReader(const GRTTITypeDesc* desc)
{
    const GRTTITypeDesc* reader = desc;
    // Climbs while the ancestor both has a TypeNameFunc and lists desc. For C below B below A,
    // with C listed by both, the reader ends as A. If B does not list C, the climb stops at once
    // and desc itself is the reader, even when A lists C.
    for (const GRTTITypeDesc* up = desc->Base; up != nullptr && up->TypeNameFunc != nullptr; up = up->Base)
    {
        bool lists = false;
        // Compares descriptor addresses, not names, so the list must hold the very descriptor that
        // was passed in.
        if (up->Children != nullptr)
            for (const GRTTITypeDesc* const* child = up->Children; *child != nullptr && !lists; ++child)
                lists = *child == desc;
        if (!lists)
            break;
        reader = up;
    }
    return reader;
}

const GRTTITypeDesc* GRTTIRuntimeClass(const GRTTITypeDesc* desc, const void* object, const char* function)
{
    // The name is read through the ancestor, but the search below still starts at desc. An object
    // of a sibling class is therefore named correctly and then refused.
    const char* runtimeName = GRTTIRuntimeNameReader(desc)->TypeNameFunc(object);
    const char* name = GRTTIStripClassName(runtimeName);
    if (name == nullptr)
    {
        G_LOG_LOCATION(GRTTISource, function);
        GLogger::Panic("The type '%s' is not a struct or a class", runtimeName);
    }
    // Accepts desc itself or one of its listed children; the descriptor returned is the one whose
    // members fit the object.
    const GRTTITypeDesc* found = GRTTIFindClass(desc, name, std::strlen(name));
    if (found == nullptr)
    {
        G_LOG_LOCATION(GRTTISource, function);
        GLogger::Panic("The type '%s' is not a descendent of '%s'", name, desc->Name);
    }
    return found;
}

void GRTTI::SearchChildClass(const GRTTITypeDesc*& descriptor, const void* object)
{
    // Keeps the declared class when there is no object to ask or no child to choose from;
    // otherwise the caller's descriptor is replaced in place.
    if (object == nullptr || descriptor->Children == nullptr)
        return;
    descriptor = GRTTIRuntimeClass(descriptor, object, "GRTTI::SearchChildClass");
}

// ---------------------------------------------------------------------------
// Default comparison.

namespace
{
bool FloatsEqual(const void* a, const void* b, int count)
{
    const float* x = static_cast<const float*>(a);
    const float* y = static_cast<const float*>(b);
    // Uses == on floats rather than comparing bytes, so -0 equals 0. The negated test makes a NaN
    // differ from everything, itself included.
    for (int i = 0; i < count; ++i)
        if (!(x[i] == y[i]))
            return false;
    return true;
}

template <typename T>
bool StringsEqual(const void* a, const void* b)
{
    const auto& x = *static_cast<const GBaseString<T>*>(a);
    const auto& y = *static_cast<const GBaseString<T>*>(b);
    // The lengths are compared first, so the byte count taken from x also fits y. The match is
    // exact, case included. Empty strings are equal without their buffers being read.
    return x.GetLength() == y.GetLength() &&
           (x.GetLength() == 0 || std::memcmp(x.CStr(), y.CStr(), x.GetLength() * sizeof(T)) == 0);
}
} // namespace

// Compares by content, following pointers and going through arrays and records, and stops at the
// first difference. Both addresses must hold live values of the given type.
bool GRTTI::IsValueDefault(const GRTTITypeDesc* type, const void* value, const void* defaultValue)
{
    const uint32 kind = type->Kind;
    switch (kind)
    {
    case GRTTIKind::Bool:
    case GRTTIKind::Char:
    case GRTTIKind::Byte:
        return std::memcmp(value, defaultValue, 1) == 0;
    case GRTTIKind::Short:
    case GRTTIKind::Word:
        return std::memcmp(value, defaultValue, 2) == 0;
    // Enums are compared as 4 bytes, so a described enum has to be stored in that size.
    case GRTTIKind::Int:
    case GRTTIKind::DWord:
    case GRTTIKind::Enum:
        return std::memcmp(value, defaultValue, 4) == 0;
    case GRTTIKind::Float:
    case GRTTIKind::FloatM:
    case GRTTIKind::FloatCM:
    case GRTTIKind::FloatS:
    case GRTTIKind::FloatKmh:
    case GRTTIKind::FloatDeg:
    case GRTTIKind::FloatDegs:
        return FloatsEqual(value, defaultValue, 1);
    case GRTTIKind::Double:
        return *static_cast<const double*>(value) == *static_cast<const double*>(defaultValue);
    case GRTTIKind::Point2:
    case GRTTIKind::Vector2:
    case GRTTIKind::TexCoords:
        return FloatsEqual(value, defaultValue, 2);
    case GRTTIKind::Point3:
    case GRTTIKind::Vector3:
        return FloatsEqual(value, defaultValue, 3);
    case GRTTIKind::Vector4:
    case GRTTIKind::Color:
    case GRTTIKind::Quat:
        return FloatsEqual(value, defaultValue, 4);
    case GRTTIKind::Matrix3:
        return FloatsEqual(value, defaultValue, 12);
    case GRTTIKind::WString:
        return StringsEqual<GWChar>(value, defaultValue);
    case GRTTIKind::Struct:
        // The member table already includes the inherited members, so the base needs no pass of
        // its own.
        for (const GRTTIMemberDesc* member = type->Members; member->Name != nullptr; ++member)
            if (!IsValueDefault(member->Type, static_cast<const uint8*>(value) + member->Offset,
                                static_cast<const uint8*>(defaultValue) + member->Offset))
                return false;
        return true;
    case GRTTIKind::Pointer:
    {
        const void* a = *static_cast<void* const*>(value);
        const void* b = *static_cast<void* const*>(defaultValue);
        // With a null on either side the two are equal only if both are null; neither is
        // dereferenced.
        if (a == nullptr || b == nullptr)
            return a == b;
        const GRTTITypeDesc* pointee = type->Element;
        if (pointee->Children != nullptr)
        {
            // Objects of different run-time classes differ whatever they hold. Once the names
            // agree, the class found for a describes both and can be used for b.
            if (std::strcmp(pointee->TypeNameFunc(a), pointee->TypeNameFunc(b)) != 0)
                return false;
            pointee = GRTTIRuntimeClass(pointee, a, "GRTTI::IsValueDefault");
        }
        return IsValueDefault(pointee, a, b);
    }
    case GRTTIKind::FixedArray:
        for (uint32 i = 0; i < type->Count; ++i)
            if (!IsValueDefault(type->Element, static_cast<const uint8*>(value) + size_t(i) * type->ElementSize,
                                static_cast<const uint8*>(defaultValue) + size_t(i) * type->ElementSize))
                return false;
        return true;
    case GRTTIKind::DynArray:
    {
        const auto* a = static_cast<const GRTTIRawArray*>(value);
        const auto* b = static_cast<const GRTTIRawArray*>(defaultValue);
        // Checked first, so the loop cannot run past the end of the shorter array.
        if (a->Count != b->Count)
            return false;
        for (int32 i = 0; i < a->Count; ++i)
            if (!IsValueDefault(type->Element, a->Data + size_t(i) * type->ElementSize,
                                b->Data + size_t(i) * type->ElementSize))
                return false;
        return true;
    }
    case GRTTIKind::Queue:
        // A queue is never reported as default, not even when both are empty.
        return false;
    default:
        // Covers the kinds stored as a narrow string. WString lies inside this range too, but its
        // own case above has already returned.
        if (kind >= GRTTIKind::String && kind <= GRTTIKind::BackgroundFileName)
            return StringsEqual<char>(value, defaultValue);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Releasing values.

void GRTTIReleaseObject(const GRTTITypeDesc* pointee, void* object)
{
    if (object == nullptr)
        return;
    // FreeFunc takes over the whole release. Without it the value is destroyed and its block goes
    // to GFree, so such an object must come from the matching allocator.
    if (pointee->FreeFunc != nullptr)
    {
        pointee->FreeFunc(object);
        return;
    }
    GRTTIDestroyValue(pointee, object);
    GFree(object);
}

void GRTTIDestroyValue(const GRTTITypeDesc* type, void* value)
{
    const uint32 kind = type->Kind;
    switch (kind)
    {
    case GRTTIKind::WString:
        static_cast<GBaseString<GWChar>*>(value)->~GBaseString();
        return;
    case GRTTIKind::Struct:
        // A record is destroyed by its own destructor function, not member by member; without one
        // it is left as it is.
        if (type->DestructFunc != nullptr)
            type->DestructFunc(value);
        return;
    case GRTTIKind::Pointer:
    {
        // Taken by reference so that the stored pointer itself is cleared; destroying the value a
        // second time then releases nothing.
        void*& object = *static_cast<void**>(value);
        GRTTIReleaseObject(type->Element, object);
        object = nullptr;
        return;
    }
    case GRTTIKind::FixedArray:
        for (uint32 i = 0; i < type->Count; ++i)
            GRTTIDestroyValue(type->Element, static_cast<uint8*>(value) + size_t(i) * type->ElementSize);
        return;
    case GRTTIKind::DynArray:
    {
        auto* array = static_cast<GRTTIRawArray*>(value);
        // The raw view knows no element type, so elements are found by ElementSize and destroyed
        // through the descriptor before their buffer is freed.
        for (int32 i = 0; i < array->Count; ++i)
            GRTTIDestroyValue(type->Element, array->Data + size_t(i) * type->ElementSize);
        GContainerFree(array->Data);
        *array = GRTTIRawArray{nullptr, 0, 0};
        return;
    }
    case GRTTIKind::Queue:
    {
        auto* queue = static_cast<GRTTIRawQueue*>(value);
        for (int32 i = 0; i < queue->Count; ++i)
        {
            // Finds the i-th item in the ring. With Capacity 8, Base 100 and Bottom 106, item 3 is
            // at 106 + 3 - 100 = 9, which wraps to slot 1. The 64-bit sum cannot overflow.
            int64 slot = int64(queue->Bottom) + i - queue->Base;
            if (slot >= queue->Capacity)
                slot -= queue->Capacity;
            // One subtraction is enough for a consistent queue; a slot still outside the buffer is
            // skipped rather than touched.
            if (slot >= 0 && slot < queue->Capacity)
                GRTTIDestroyValue(type->Element, queue->Data + size_t(slot) * type->ElementSize);
        }
        // The buffer goes only after its items are destroyed; the reset that follows leaves an
        // empty queue holding no freed pointer.
        GContainerFree(queue->Data);
        *queue = GRTTIRawQueue{nullptr, 0, 0, 0, -1, 0};
        return;
    }
    default:
        // The narrow string kinds share one class and so one destructor. Numbers, vectors and
        // other plain kinds own nothing and fall through untouched.
        if (kind >= GRTTIKind::String && kind <= GRTTIKind::BackgroundFileName)
            static_cast<GBaseString<char>*>(value)->~GBaseString();
        return;
    }
}

// ---------------------------------------------------------------------------
// Type expressions.

bool GRTTI::GForeignClass::Matches(const GRTTITypeDesc* type) const
{
    // Iterative: a text may stack suffixes without limit.
    for (const GForeignClass* node = this;; node = node->Element, type = type->Element)
    {
        // The parsed text and the descriptor are walked in step from the outermost type inwards:
        // for "struct Foo*[]" a dynamic array, a pointer, then the struct. Kind None matches
        // nothing, not even another None.
        if (node->Kind == GRTTIKind::None || node->Kind != type->Kind)
            return false;
        switch (node->Kind)
        {
        case GRTTIKind::Struct:
        case GRTTIKind::Enum:
            // The name decides here and ends the walk; the members of the two records are not
            // compared.
            return std::strcmp(node->Name.CStr(), type->Name) == 0;
        case GRTTIKind::FixedArray:
            // The length is part of the type: "int[4]" does not match an array of 3 ints.
            if (node->Count != type->Count)
                return false;
            break;
        case GRTTIKind::Pointer:
        case GRTTIKind::DynArray:
        case GRTTIKind::Queue:
            break;
        default:
            // Kinds without a name, count or element are settled by the equal kind alone.
            return true;
        }
        // A container lacking its element type on either side is a mismatch; the test also keeps
        // the next step from following a null pointer.
        if (node->Element == nullptr || type->Element == nullptr)
            return false;
    }
}
