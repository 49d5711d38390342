// The reflection text format: reading values back through the tokenizer,
// and the type expressions of a text's header. The writer is in
// RTTITextWriter.cpp; the file, stream and chunk entry points are in
// RTTITextFile.cpp.

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/RTTI.h"
#include "core/dstruct/RTTIPrivate.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "core/templates/Stack.h"
#include "platform/Format.h"

namespace
{
// ---------------------------------------------------------------------------
// Type expressions and their pool.

struct GForeignClassPool
{
    // Nodes waiting for reuse. ReleaseTypeText pushes them one at a time with Element cleared, so
    // entries here are not linked to each other and the destructor can delete them in any order.
    GStack<GRTTI::GForeignClass*> Free;

    ~GForeignClassPool()
    {
        while (!Free.IsEmpty())
            delete Free.Pop();
    }
};

GForeignClassPool& Pool()
{
    // Built at the first call and shared by every later one, so nodes released after one member's
    // type are reused for the next instead of being allocated again.
    static GForeignClassPool pool;
    return pool;
}

GRTTI::GForeignClass* AcquireNode()
{
    GForeignClassPool& pool = Pool();
    GRTTI::GForeignClass* node = pool.Free.IsEmpty() ? new GRTTI::GForeignClass() : pool.Free.Pop();
    // A recycled node still carries the kind, name and count of its previous use, so every field
    // is reset here rather than by the callers.
    node->Kind = GRTTIKind::None;
    node->Name.Empty();
    node->Count = 0;
    node->Element = nullptr;
    return node;
}

// Gives a chain back to the pool unless released.
struct GTypeTextGuard
{
    // Head of the guarded chain. Null is fine, as the release loop then does nothing;
    // ParseTypeText sets it to null to hand the chain to its caller.
    GRTTI::GForeignClass* Node;
    ~GTypeTextGuard() { GRTTI::ReleaseTypeText(Node); }
};

// The kind is the table index plus one, so "bool" gives 1 and "int", at index 5, gives 6. The
// table order must therefore match the numbering of GRTTIKind, and a new name also changes both
// 37s. The name is measured by length and needs no terminator.
uint32 BuiltinKind(const char* name, size_t length)
{
    static const char* const kNames[] = {
        "bool",          "char",           "byte",           "short",          "word",          "int",
        "dword",         "float",          "float_m",        "float_cm",       "float_s",       "float_kmh",
        "float_deg",     "float_degs",     "double",         "point2",         "vector2",       "texcoords",
        "point3",        "vector3",        "vector4",        "color",          "quat",          "matrix3",
        "string",        "wstring",        "modelfilename",  "effectfilename", "texturefilename",
        "unitfilename",  "soundfilename",  "speechfilename", "materialfilename", "particlefilename",
        "localefilename", "mapfilename",   "backgroundfilename",
    };
    static_assert(sizeof kNames / sizeof kNames[0] == 37);
    for (uint32 i = 0; i < 37; ++i)
        if (kNames[i][0] == name[0] && std::strncmp(kNames[i], name, length) == 0 && kNames[i][length] == 0)
            return i + 1;
    return GRTTIKind::None;
}

// ---------------------------------------------------------------------------
// Reading.

class GTextReader
{
public:
    GTextReader(GTokenizer* tokenizer, const GRTTIUnits* units) : T(tokenizer), Units(UnitsOrDefault(units)) {}

    // Expects the tokenizer on the first token of the value and leaves it on the last one, not
    // past it. Callers call Next themselves before checking the separator; the helpers that read
    // whole values keep the same rule.
    void Value(const GRTTITypeDesc* type, void* value);

private:
    // Deeper values than this are refused: a text must not exhaust the
    // stack through a record that holds itself.
    static constexpr int MaxDepth = 256;

    GTokenizer* T;
    const GRTTIUnits* Units;
    // Number of Value calls now active on this reader, compared with MaxDepth on each entry.
    int Depth = 0;

    void Record(const GRTTITypeDesc* type, void* object);
    void Pointer(const GRTTITypeDesc* type, void* value);
    void Floats(float* values, int count);
    double ReadDouble();
    float ReadFloat(double scale);
    void Elements(const GRTTITypeDesc* element, uint32 size, uint8* data, uint32 count);
    void GrowingElements(const GRTTITypeDesc* element, uint32 size, GRTTIRawArray* array, int32 count);
    void DynArray(const GRTTITypeDesc* type, GRTTIRawArray* array);
    void Queue(const GRTTITypeDesc* type, GRTTIRawQueue* queue);
    int32 ArrayCount(int64 count);
    void* NewObject(const GRTTITypeDesc* pointee, uint32 size);
    void SkipRecord();
    [[noreturn]] void Invariant(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Tests the current token without moving on, so a caller steps with Next first where needed.
    void Expect(uint32 token, const char* message)
    {
        if (T->Token != token)
            T->Error(message);
    }
};

void GTextReader::Invariant(int line, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    GVFormat(message, sizeof message, format, args);
    va_end(args);
    // Text from another machine must not stop the program.
    if (T->GetThrowErrors())
        T->Error(message);
    // The location is set to the line the caller passed in, so the panic points at the check that
    // failed and not at this helper.
    GLogger::SetLocation(GRTTISource, line, "GRTTI::ParseReadValueTextP");
    GLogger::Panic("%s", message);
}

// Numbers the writer can write back: a value beyond its type's range would
// be written as "inf", which no reader takes.
double GTextReader::ReadDouble()
{
    const double value = GRTTI::ReadFloatText(T);
    if (!std::isfinite(value))
        T->Error("Number out of range");
    return value;
}

float GTextReader::ReadFloat(double scale)
{
    // The scale is applied in double and before the range test, so the number tested is the one
    // stored: 1e38 with a scale of 1000 is refused although 1e38 itself fits a float. The negated
    // comparison would refuse NaN too.
    const double value = ReadDouble() * scale;
    // Anything below the midpoint between the largest float and 2^128 still
    // rounds to a finite float.
    if (!(std::fabs(value) < 0x1.ffffffp127))
        T->Error("Number out of range");
    return float(value);
}

// Reads exactly count numbers without unit scaling. For a count of 3, "{1, 2, 3}" passes: a comma
// must follow the first two numbers and the brace the third, so a shorter or longer list is an
// error.
void GTextReader::Floats(float* values, int count)
{
    Expect(GTokenizer::LeftBrace, "'{' expected");
    for (int i = 0; i < count; ++i)
    {
        T->Next();
        values[i] = ReadFloat(1.0);
        T->Next();
        if (i < count - 1)
            Expect(GTokenizer::Comma, "',' expected");
        else
            Expect(GTokenizer::RightBrace, "'}' expected");
    }
}

// Reads "type name = value;" entries until ParseTypeText meets the closing brace and returns null.
// Members the text leaves out keep the value they had in the object, and a member given twice is
// read twice into the same place.
void GTextReader::Record(const GRTTITypeDesc* type, void* object)
{
    Expect(GTokenizer::LeftBrace, "'{' expected");
    // Members usually come in table order: start looking after the last one.
    const GRTTIMemberDesc* members = type->Members;
    const GRTTIMemberDesc* next = members;
    for (;;)
    {
        // ParseTypeText steps forward before it looks, so the loop may start on the opening brace
        // or on the previous semicolon. The guard lives for one turn, which returns the chain to
        // the pool on continue, return and throw alike.
        GTypeTextGuard typeText{GRTTI::ParseTypeText(T)};
        if (typeText.Node == nullptr)
            return;
        Expect(GTokenizer::Identifier, "struct member name expected");

        const char* name = T->GetText();
        const size_t length = T->GetTextLength();
        const GRTTIMemberDesc* found = nullptr;
        // With members A, B, C, D and B read last, the first pass tries C and D, the second A and
        // B, stopping at C. After the last member the first pass starts on the terminator and
        // finds nothing, and the second covers the whole table.
        for (int pass = 0; pass < 2 && found == nullptr; ++pass)
        {
            const GRTTIMemberDesc* from = pass == 0 ? next : members;
            for (const GRTTIMemberDesc* member = from; member->Name != nullptr; ++member)
            {
                if (pass == 1 && member == next)
                    break;
                // The name alone is not enough: a member whose declared type differs from the text
                // counts as not found, so its value is skipped instead of being read with the
                // wrong layout.
                if (std::strncmp(member->Name, name, length) == 0 && member->Name[length] == 0 &&
                    typeText.Node->Matches(member->Type))
                {
                    found = member;
                    break;
                }
            }
        }
        if (found == nullptr)
        {
            // Starts on the member name and stops on the semicolon, the same token on which a
            // member that was read ends its turn.
            GRTTI::SkipValueText(T);
            continue;
        }
        next = found + 1;
        T->Next();
        Expect(GTokenizer::Assign, "'=' expected");
        T->Next();
        Value(found->Type, static_cast<uint8*>(object) + found->Offset);
        T->Next();
        Expect(GTokenizer::Semicolon, "';' expected");
    }
}

// Called with the tokenizer on the class name. Counts braces until the first one is closed, so "{
// { } }" runs through depths 1, 2, 1, 0 and the tokenizer ends on the outer closing brace, as
// after a record that was read.
void GTextReader::SkipRecord()
{
    T->Next();
    if (T->Token != GTokenizer::LeftBrace)
        T->UnexpectedToken();
    int64 depth = 1;
    while (depth > 0)
    {
        T->Next();
        if (T->Token == GTokenizer::End)
            T->UnexpectedToken();
        if (T->Token == GTokenizer::LeftBrace)
            ++depth;
        else if (T->Token == GTokenizer::RightBrace)
            --depth;
    }
}

// Makes the target of an empty pointer: through AllocFunc where the type has one, otherwise as a
// zeroed block of size bytes for plain values. The result is not null, since both failures end in
// Invariant.
void* GTextReader::NewObject(const GRTTITypeDesc* pointee, uint32 size)
{
    void* object = nullptr;
    if (pointee->AllocFunc != nullptr)
        object = pointee->AllocFunc();
    else if (pointee->Kind == GRTTIKind::Struct)
        // An abstract class: a zero block would be an object without its
        // virtual table.
        Invariant(__LINE__, "Child '%s' has no AllocFunc", pointee->Name);
    else
    {
        object = GAlloc(size);
        if (object != nullptr)
            std::memset(object, 0, size);
    }
    if (object == nullptr)
        Invariant(__LINE__, "Out of memory");
    return object;
}

void GTextReader::Pointer(const GRTTITypeDesc* type, void* value)
{
    // A reference to the member itself, so each assignment below changes the owner's pointer at
    // once.
    void*& object = *static_cast<void**>(value);
    const GRTTITypeDesc* pointee = type->Element;
    if (T->Token == GTokenizer::LeftBrace)
    {
        // An object already present is kept and read over, so members missing from the text
        // survive. A brace with no class name before it means the declared type.
        if (object == nullptr)
            object = NewObject(pointee, type->ElementSize);
        Value(pointee, object);
        return;
    }
    if (T->Token == GTokenizer::Identifier && T->TextIs("NULL"))
    {
        GRTTIReleaseObject(pointee, object);
        object = nullptr;
        return;
    }
    if (pointee->Kind != GRTTIKind::Struct)
    {
        // A pointer to a plain value is written as the bare value.
        if (object == nullptr)
            object = NewObject(pointee, type->ElementSize);
        Value(pointee, object);
        return;
    }
    if (T->Token != GTokenizer::Identifier || pointee->Children == nullptr)
        T->UnexpectedToken();

    // The name is looked up while the tokenizer still stands on it; the lookup is limited to the
    // classes known under the declared pointee.
    const GRTTITypeDesc* named = GRTTIFindClass(pointee, T->GetText(), T->GetTextLength());
    if (object != nullptr)
    {
        // The declared type may be a base class, so the object is asked for its runtime class. If
        // that equals the named one the object is reused; otherwise, or if the name is unknown, it
        // is released and the pointer cleared.
        const char* runtimeName = pointee->TypeNameFunc(object);
        const char* current = GRTTIStripClassName(runtimeName);
        if (current == nullptr)
        {
            G_LOG_LOCATION(GRTTISource, "GRTTI::ParseReadValueTextP");
            GLogger::Panic("The type '%s' is not a struct or a class", runtimeName);
        }
        if (named == nullptr || std::strcmp(current, named->Name) != 0)
        {
            GRTTIReleaseObject(pointee, object);
            object = nullptr;
        }
    }
    if (named == nullptr)
    {
        // A class this program does not know (an older or newer file): the
        // member is left empty and its record skipped.
        SkipRecord();
        return;
    }
    if (object == nullptr)
    {
        if (named->AllocFunc == nullptr)
            Invariant(__LINE__, "Child '%s' has no AllocFunc", named->Name);
        // Stored in the member before its record is read, so if reading throws, the new object
        // already belongs to its owner and is not lost.
        object = named->AllocFunc();
        if (object == nullptr)
            Invariant(__LINE__, "Out of memory");
    }
    // Moves from the class name to the opening brace that Record expects.
    T->Next();
    Value(named, object);
}

// The count comes from the type, not from the text, so the text must hold exactly that many
// elements; they are read in place, with nothing allocated.
void GTextReader::Elements(const GRTTITypeDesc* element, uint32 size, uint8* data, uint32 count)
{
    Expect(GTokenizer::LeftBrace, "'{' expected");
    if (count == 0)
    {
        T->Next();
        Expect(GTokenizer::RightBrace, "'}' expected");
        return;
    }
    for (uint32 i = 0; i < count; ++i)
    {
        T->Next();
        Value(element, data + size_t(i) * size);
        T->Next();
        if (i < count - 1)
            Expect(GTokenizer::Comma, "',' expected");
        else
            Expect(GTokenizer::RightBrace, "'}' expected");
    }
}

// Reads count elements into an array that holds at most count already.
// Missing elements are added one by one as the text supplies them (zeroed,
// then constructed), so memory follows what the text really holds; the
// capacity ends exactly at count when it had to grow.
void GTextReader::GrowingElements(const GRTTITypeDesc* element, uint32 size, GRTTIRawArray* array, int32 count)
{
    Expect(GTokenizer::LeftBrace, "'{' expected");
    // An empty list needs its own path, because the loop below demands an element before the
    // closing brace.
    if (count == 0)
    {
        T->Next();
        Expect(GTokenizer::RightBrace, "'}' expected");
        return;
    }
    bool grew = false;
    for (int32 i = 0; i < count; ++i)
    {
        T->Next();
        // Slots below Count hold live elements, which are read over in place. Only the ones past
        // them have to be made first.
        if (i >= array->Count)
        {
            if (array->Count == array->Capacity)
            {
                // Doubling from at least 16 and capped at count: an empty array asked for 100
                // elements grows to 16, 32, 64 and then 100, while one asked for 5 gets 5 at once.
                // The 64-bit type keeps the doubling from overflowing.
                int64 capacity = int64(array->Capacity) * 2;
                if (capacity < 16)
                    capacity = 16;
                if (capacity > count)
                    capacity = count;
                // On failure the old block is untouched and still held by the array, so the array
                // stays consistent when Invariant throws. Elements may move as raw bytes, so
                // pointers to them do not outlast a turn.
                void* block = std::realloc(array->Data, size_t(capacity) * size);
                if (block == nullptr)
                    Invariant(__LINE__, "Out of memory");
                array->Data = static_cast<uint8*>(block);
                // Clears the added part alone. Slots between Count and the old capacity are
                // expected to be zero already, which DynArray keeps true by clearing those it
                // removes.
                std::memset(array->Data + size_t(array->Capacity) * size, 0,
                            size_t(capacity - array->Capacity) * size);
                array->Capacity = int32(capacity);
                grew = true;
            }
            uint8* slot = array->Data + size_t(array->Count) * size;
            if (element->ConstructFunc != nullptr)
                element->ConstructFunc(slot);
            // Raised after construction but before the value is read: if reading throws, the
            // half-read element is counted and will be destroyed with the others.
            ++array->Count;
        }
        Value(element, array->Data + size_t(i) * size);
        T->Next();
        if (i < count - 1)
            Expect(GTokenizer::Comma, "',' expected");
        else
            Expect(GTokenizer::RightBrace, "'}' expected");
    }
    if (grew && array->Capacity > count)
    {
        if (void* block = std::realloc(array->Data, size_t(count) * size))
        {
            array->Data = static_cast<uint8*>(block);
            array->Capacity = count;
        }
    }
}

// A count from the text: at most the binary array limit, and no more
// elements than the rest of the text can hold ("{", elements, commas, "}").
int32 GTextReader::ArrayCount(int64 count)
{
    // The shortest text for three elements is "{1,2,3}", 7 bytes, which is 3 * 2 + 1. A huge count
    // in a short text is thus refused before any memory is taken for it.
    if (count < 0 || count > GRTTI::MaxArrayCount || (count > 0 && count * 2 + 1 > int64(T->GetBytesLeft())))
        T->Error("Invalid Array Size");
    return int32(count);
}

void GTextReader::DynArray(const GRTTITypeDesc* type, GRTTIRawArray* array)
{
    Expect(GTokenizer::Integer, "darray size expected");
    const int32 count = ArrayCount(T->IntValue);
    const uint32 size = type->ElementSize;
    // With 5 elements held and 2 in the text, elements 2 to 4 are destroyed and their slots
    // cleared, while 0 and 1 stay and are read over. Growth is left to GrowingElements, which
    // needs Count to be at most count.
    if (count < array->Count)
    {
        for (int32 i = count; i < array->Count; ++i)
            GRTTIDestroyValue(type->Element, array->Data + size_t(i) * size);
        std::memset(array->Data + size_t(count) * size, 0, size_t(array->Count - count) * size);
        array->Count = count;
    }
    T->Next();
    GrowingElements(type->Element, size, array, count);
}

// The text gives count, first and last index, then the elements, as in "3 5 7 {a, b, c}".
void GTextReader::Queue(const GRTTITypeDesc* type, GRTTIRawQueue* queue)
{
    const int32 count = int32(GRTTI::ReadIntegerText(T));
    T->Next();
    const int32 first = int32(GRTTI::ReadIntegerText(T));
    T->Next();
    const int32 last = int32(GRTTI::ReadIntegerText(T));
    // Count must agree with the indices, as 7 - 5 + 1 = 3; the sum is done in 64 bits so that
    // extreme indices cannot overflow. An empty queue ignores last, but its top becomes first - 1,
    // which does not exist for INT32_MIN.
    if (count < 0 || (count != 0 && int64(count) != int64(last) - first + 1) || (count == 0 && first == INT32_MIN))
        Invariant(__LINE__, "DEQueue is damaged");
    ArrayCount(count);

    // Bottom and top are installed only with the elements: until then the
    // queue stays the empty one GRTTIDestroyValue leaves.
    GRTTIDestroyValue(type, queue);

    T->Next();
    // The elements are collected in a local array, which owns them until all have been read.
    GRTTIRawArray elements{nullptr, 0, 0};
    try
    {
        GrowingElements(type->Element, type->ElementSize, &elements, count);
    }
    catch (...)
    {
        // The local array has no descriptor of its own, so one is put together here to let
        // GRTTIDestroyValue take down the elements read so far. The error then goes on to the
        // caller.
        const GRTTITypeDesc arrayType{GRTTIKind::DynArray, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, 0, type->ElementSize, type->Element};
        GRTTIDestroyValue(&arrayType, &elements);
        throw;
    }
    // Slot 0 holds the first logical index; the ring is exactly full.
    queue->Data = elements.Data;
    // From here the block belongs to the queue. The array started empty and its growth is capped
    // at count, so Capacity equals count.
    queue->Count = count;
    queue->Capacity = elements.Capacity;
    queue->Base = queue->Bottom = first;
    // Keeps Top - Bottom + 1 equal to Count: first 5 with 3 elements gives 7, and an empty queue
    // starting at 5 gives 4.
    queue->Top = count == 0 ? first - 1 : last;
}

void GTextReader::Value(const GRTTITypeDesc* type, void* value)
{
    // Lowers the count on every way out, thrown errors included.
    struct DepthGuard
    {
        int& Depth;
        ~DepthGuard() { --Depth; }
    } guard{++Depth};
    // A record reached through a pointer costs two levels, one for the pointer and one for the
    // record, so a chain of records linked by pointers can be 128 long.
    if (Depth > MaxDepth)
        T->Error("Values are nested too deeply");

    const uint32 kind = type->Kind;
    switch (kind)
    {
    case GRTTIKind::Bool:
        if (T->Token != GTokenizer::Identifier || !(T->TextIs("true") || T->TextIs("false")))
            T->Error("true or false expected");
        *static_cast<uint8*>(value) = T->TextIs("true") ? 1 : 0;
        return;
    // Signed and unsigned kinds share a case because only the low bits are stored: -1 and 255 both
    // give 0xFF, and 300 gives 44. The wider integers below work the same way.
    case GRTTIKind::Char:
    case GRTTIKind::Byte:
        *static_cast<uint8*>(value) = uint8(uint64(GRTTI::ReadIntegerText(T)));
        return;
    case GRTTIKind::Short:
    case GRTTIKind::Word:
        *static_cast<uint16*>(value) = uint16(uint64(GRTTI::ReadIntegerText(T)));
        return;
    case GRTTIKind::Int:
    case GRTTIKind::DWord:
        *static_cast<uint32*>(value) = uint32(uint64(GRTTI::ReadIntegerText(T)));
        return;
    case GRTTIKind::Float:
        *static_cast<float*>(value) = ReadFloat(1.0);
        return;
    case GRTTIKind::Double:
        *static_cast<double*>(value) = ReadDouble();
        return;
    case GRTTIKind::WString:
    {
        Expect(GTokenizer::String, "string expected");
        // UTF-8, each sequence one 16-bit unit.
        const uint8* bytes = reinterpret_cast<const uint8*>(T->GetText());
        const uint32 length = T->GetTextLength();
        GWChar small[256];
        // No sequence yields more units than it has bytes, so length units are enough; texts of up
        // to 256 bytes need no allocation.
        GWChar* units = length <= 256 ? small : static_cast<GWChar*>(GAlloc(size_t(length) * sizeof(GWChar)));
        if (units == nullptr)
            Invariant(__LINE__, "Out of memory");
        uint32 count = 0;
        for (uint32 i = 0; i < length;)
        {
            const uint32 byte = bytes[i];
            if (byte >= 0xE0 && i + 2 < length)
            {
                // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC. The index test before it
                // keeps the read inside the text.
                units[count++] = GWChar(((byte & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
                i += 3;
            }
            else if (byte >= 0xC0 && i + 1 < length)
            {
                // The bytes C3 A9 give 0xC0 | 0x29 = 0xE9.
                units[count++] = GWChar(((byte & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
                i += 2;
            }
            else
            {
                // Plain ASCII, or a stray byte taken as its Latin-1 unit.
                units[count++] = GWChar(byte);
                ++i;
            }
        }
        static_cast<GBaseString<GWChar>*>(value)->Assign(units, count);
        if (units != small)
            GFree(units);
        return;
    }
    case GRTTIKind::Struct:
        Record(type, value);
        return;
    case GRTTIKind::Enum:
    {
        Expect(GTokenizer::Identifier, "enum value expected");
        // Enum values are matched by name, not by number, so a text stays valid when the numbers
        // behind the names change. The table ends at a null name.
        for (const GRTTIEnumValue* entry = type->Values; entry->Name != nullptr; ++entry)
            if (T->TextIs(entry->Name))
            {
                *static_cast<int32*>(value) = entry->Value;
                return;
            }
        T->ErrorFormatted("Enum value %s is not found in enum %s", T->GetText(), type->Name);
    }
    case GRTTIKind::Pointer:
        Pointer(type, value);
        return;
    case GRTTIKind::FixedArray:
        Elements(type->Element, type->ElementSize, static_cast<uint8*>(value), type->Count);
        return;
    case GRTTIKind::DynArray:
        DynArray(type, static_cast<GRTTIRawArray*>(value));
        return;
    case GRTTIKind::Queue:
        Queue(type, static_cast<GRTTIRawQueue*>(value));
        return;
    default:
        // Numbers in the text are in the unit chosen by Units and are converted on the way in:
        // with a ToMemory of 0.5, a 3 in the text is stored as 1.5.
        if (IsUnitKind(kind))
        {
            *static_cast<float*>(value) = ReadFloat(double(Units->ForKind(kind)->ToMemory));
            return;
        }
        // A zero means the kind is not a group of floats, and the search goes on to the strings.
        if (const int count = FloatCountOf(kind))
        {
            Floats(static_cast<float*>(value), count);
            return;
        }
        if (IsNarrowStringKind(kind))
        {
            Expect(GTokenizer::String, "string expected");
            static_cast<GBaseString<char>*>(value)->Assign(T->GetText(), T->GetTextLength());
            return;
        }
        G_LOG_LOCATION(GRTTISource, "GRTTI::ParseReadValueTextP");
        GLogger::Panic("Unsupported type");
    }
}

} // namespace


void GRTTIReadRecordText(GTokenizer& tokenizer, const GRTTITypeDesc* descriptor, void* object,
                         const GRTTIUnits* units)
{
    // Brings up the first token, which the reader expects to be current. A caller that has already
    // stepped to the opening brace must call ParseReadValueTextP directly, as ReadFileText does.
    tokenizer.Next();
    GRTTI::ParseReadValueTextP(&tokenizer, descriptor, object, units);
}

// ---------------------------------------------------------------------------

GRTTI::GForeignClass* GRTTI::ParseTypeText(GTokenizer* tokenizer)
{
    // Steps to the type's first token and leaves the tokenizer on the one after the type, normally
    // the member name. A closing brace is the regular end of a record and gives null; anything
    // else that is not an identifier is an error.
    tokenizer->Next();
    if (tokenizer->Token != GTokenizer::Identifier)
    {
        if (tokenizer->Token != GTokenizer::RightBrace)
            tokenizer->Error("'}' expected");
        return nullptr;
    }
    GTypeTextGuard chain{AcquireNode()};
    GForeignClass* node = chain.Node;
    // A word that is neither of these two is looked up as a builtin name. An unknown one is no
    // error here: it gets the kind None and parsing goes on, leaving the decision to Matches.
    const bool isStruct = tokenizer->TextIs("struct");
    if (isStruct || tokenizer->TextIs("enum"))
    {
        tokenizer->Next();
        if (tokenizer->Token != GTokenizer::Identifier)
            tokenizer->Error(isStruct ? "struct name expected" : "enum name expected");
        node->Kind = isStruct ? GRTTIKind::Struct : GRTTIKind::Enum;
        node->Name.Assign(tokenizer->GetText(), tokenizer->GetTextLength());
    }
    else
        node->Kind = BuiltinKind(tokenizer->GetText(), tokenizer->GetTextLength());
    tokenizer->Next();

    // Each suffix wraps what came before, so the last one becomes the head: "struct Foo*[]" gives
    // an array whose Element is a pointer whose Element is Foo.
    for (;;)
    {
        uint32 kind;
        uint32 count = 0;
        if (tokenizer->Token == GTokenizer::Star)
            kind = GRTTIKind::Pointer;
        else if (tokenizer->Token == GTokenizer::Percent)
            kind = GRTTIKind::Queue;
        else if (tokenizer->Token == GTokenizer::LeftBracket)
        {
            // Both bracket forms leave the tokenizer on the closing bracket, so the one Next at
            // the end of the loop passes every kind of suffix.
            tokenizer->Next();
            if (tokenizer->Token == GTokenizer::RightBracket)
                kind = GRTTIKind::DynArray;
            else if (tokenizer->Token == GTokenizer::Integer)
            {
                kind = GRTTIKind::FixedArray;
                // A count no descriptor can have matches nothing.
                const int64 value = tokenizer->IntValue;
                count = value > 0 && value <= int64(UINT32_MAX) ? uint32(value) : 0;
                tokenizer->Next();
                if (tokenizer->Token != GTokenizer::RightBracket)
                    tokenizer->UnexpectedToken();
            }
            else
                tokenizer->UnexpectedToken();
        }
        else
            break;
        GForeignClass* outer = AcquireNode();
        outer->Kind = kind;
        outer->Count = count;
        outer->Element = chain.Node;
        // The guard follows the new head at once, so an error in a later suffix returns the whole
        // chain to the pool.
        chain.Node = outer;
        tokenizer->Next();
    }
    GForeignClass* result = chain.Node;
    // Takes the chain away from the guard; the caller now has to give it to ReleaseTypeText.
    chain.Node = nullptr;
    return result;
}

void GRTTI::ReleaseTypeText(GForeignClass* type)
{
    while (type != nullptr)
    {
        // The link is read first because it is cleared before the node goes into the pool.
        GForeignClass* element = type->Element;
        type->Element = nullptr;
        Pool().Free.Push(type);
        type = element;
    }
}

void GRTTI::SkipValueText(GTokenizer* tokenizer)
{
    int64 depth = 0;
    for (;;)
    {
        tokenizer->Next();
        switch (tokenizer->Token)
        {
        case GTokenizer::End:
            tokenizer->UnexpectedToken();
        case GTokenizer::LeftBrace:
            ++depth;
            break;
        case GTokenizer::RightBrace:
            if (depth == 0)
                tokenizer->UnexpectedToken();
            --depth;
            break;
        case GTokenizer::Semicolon:
            // Semicolons inside braces end nested members, so in "= { int a = 1; };" the first is
            // passed at depth 1 and the second ends the value.
            if (depth == 0)
                return;
            break;
        default:
            break;
        }
    }
}

int64 GRTTI::ReadIntegerText(GTokenizer* tokenizer)
{
    bool negative = false;
    if (tokenizer->Token == GTokenizer::Minus)
    {
        negative = true;
        tokenizer->Next();
    }
    if (tokenizer->Token != GTokenizer::Integer)
        tokenizer->Error("integer number expected");
    const uint64 value = uint64(tokenizer->IntValue);
    // Negating as unsigned wraps instead of overflowing, so a magnitude of 2^63 is well defined
    // and gives the smallest int64.
    return int64(negative ? 0 - value : value);
}

double GRTTI::ReadFloatText(GTokenizer* tokenizer)
{
    bool negative = false;
    if (tokenizer->Token == GTokenizer::Minus)
    {
        negative = true;
        tokenizer->Next();
    }
    double value;
    // A number without a fraction arrives as an Integer token and is just as valid, so "3" reads
    // like "3.0". The sign is applied to the double afterwards, so "-0" gives negative zero.
    if (tokenizer->Token == GTokenizer::Integer)
        value = double(tokenizer->IntValue);
    else if (tokenizer->Token == GTokenizer::Float)
        value = tokenizer->FloatValue;
    else
        tokenizer->Error("floating point number expected");
    return negative ? -value : value;
}

void GRTTI::ParseReadValueTextP(GTokenizer* tokenizer, const GRTTITypeDesc* type, void* value,
                                const GRTTIUnits* units)
{
    // A new reader for each call, so the nesting count starts at zero. The tokenizer must already
    // stand on the first token of the value.
    GTextReader reader(tokenizer, units);
    reader.Value(type, value);
}
