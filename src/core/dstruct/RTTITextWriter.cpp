// The reflection text format's writer: values written from their
// descriptors, defaults left out. Reading is in RTTIText.cpp; the file,
// stream and chunk entry points are in RTTITextFile.cpp.

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/dstruct/RTTIPrivate.h"
#include "core/io/Stream.h"
#include "platform/Format.h"

namespace
{
// The slot of a queue's logical index, or -1 when the queue is damaged.
int64 QueueSlot(const GRTTIRawQueue& queue, int64 index)
{
    // A single wrap is enough for a sound queue. With Capacity 8 and Base 6, index 9 gives slot 3
    // and index 15 gives 9, which wraps to 1. Anything still outside the buffer after that is
    // answered with -1.
    int64 slot = index - queue.Base;
    if (slot >= queue.Capacity)
        slot -= queue.Capacity;
    return slot >= 0 && slot < queue.Capacity ? slot : -1;
}

// Being noreturn lets Value end its failing branches without a return statement.
[[noreturn]] void WriterPanic(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriterPanic(int line, const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    GVFormat(message, sizeof message, format, args);
    va_end(args);
    GLogger::SetLocation(GRTTISource, line, "GRTTI::WriteValueText");
    // The text is already formatted, so it goes through "%s": a percent sign in an enum's name
    // must not be parsed as a format again.
    GLogger::Panic("%s", message);
}

// ---------------------------------------------------------------------------
// Writing. The text is collected in memory and handed to the stream in large
// pieces; the bytes are those of writing each piece on its own.

class GTextWriter
{
public:
    // A null stream means collect only: Flush then does nothing and the caller takes the text from
    // Text(). A null indent becomes "", since a std::string cannot be built from a null pointer.
    GTextWriter(GStream* stream, const GRTTIUnits* units, const char* indent)
        : Stream(stream), Units(UnitsOrDefault(units)), Indent(indent ? indent : "")
    {
        TakeSpareWriterText(Out);
    }
    // Does not flush: text still in Out at this point never reaches the stream, so the owner calls
    // Flush first.
    ~GTextWriter() { KeepSpareWriterText(Out, 2 * FlushSize); }
    GTextWriter(const GTextWriter&) = delete;
    GTextWriter& operator=(const GTextWriter&) = delete;

    void Value(const GRTTITypeDesc* type, const void* value, const void* defaultValue, bool topLevel);

    void Flush()
    {
        if (Stream != nullptr && !Out.empty())
        {
            Stream->Write(Out.data(), uint32(Out.size()));
            Out.clear();
        }
    }
    std::string& Text() { return Out; }

private:
    // A threshold, not a limit. Record tests it after each member, so one long array grows Out
    // past it before anything is written.
    static constexpr size_t FlushSize = 1 << 16;

    GStream* Stream;
    const GRTTIUnits* Units;
    std::string Indent;
    std::string Out;

    void LineEnd() { Out += "\r\n"; }
    // The "%d" and "%u" text, without the formatter's parse.
    void Integer(int64 value)
    {
        // The longest int64, -9223372036854775808, takes 20 characters, so to_chars cannot run out
        // of room and its error code needs no test.
        char text[24];
        const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
        Out.append(text, size_t(result.ptr - text));
    }
    void Formatted(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[512];
        va_list args;
        va_start(args, format);
        const int n = GVFormat(text, sizeof text, format, args);
        va_end(args);
        // A length of 512 or more means the text was cut, and only the 511 characters before the
        // terminator are taken.
        if (n > 0)
            Out.append(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
    }
    // Numbers are written so that they read back to the same value.
    template <typename T>
    void Float(T value)
    {
        char text[2048];
        const int n = GFormatRoundTrip(text, sizeof text, value);
        if (n > 0)
            Out.append(text, size_t(n) < sizeof text ? size_t(n) : sizeof text - 1);
    }
    // A float in other units: six decimals when, read back and converted,
    // they give the value; else every digit of the converted value.
    void UnitFloat(float value, const GRTTIUnitPair& unit)
    {
        // Multiplied as doubles, so the conversion adds no float rounding. With ToText 100 and
        // ToMemory 0.01, 1.5 is shown as "150.000000", which converts back to 1.5 and is kept. A
        // value of 1e-9 would show as "0.000000", which reads back as 0, so Float writes the
        // converted value instead.
        const double shown = double(value) * double(unit.ToText);
        char text[2048];
        const int n = GFormat(text, sizeof text, "%f", shown);
        double read = 0.0;
        // The sign bits are compared apart because == takes 0.0 and -0.0 for equal.
        if (n > 0 && size_t(n) < sizeof text && std::from_chars(text, text + n, read).ec == std::errc() &&
            float(read * double(unit.ToMemory)) == value && std::signbit(read) == std::signbit(value))
            Out.append(text, size_t(n));
        else
            Float(shown);
    }
    void Floats(const float* values, int count)
    {
        Out += '{';
        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                Out += ", ";
            Float(values[i]);
        }
        Out += '}';
    }
    void NarrowString(const GBaseString<char>& text);
    void WideString(const GBaseString<GWChar>& text);
    void Escaped(uint32 unit);
    void Record(const GRTTITypeDesc* type, const void* object, const void* defaultObject, bool topLevel);
    void Pointer(const GRTTITypeDesc* type, const void* value, const void* defaultValue, bool topLevel);

    // count elements; element(i) gives element i, defaultElement(i) its
    // default or null.
    template <typename ElementAt, typename DefaultAt>
    void Elements(const GRTTITypeDesc* element, int64 count, ElementAt elementAt, DefaultAt defaultAt,
                  bool topLevel)
    {
        // The layout depends on the order of GRTTIKind. Kinds below Point2 go on one line, as in
        // "{1, 2, 3}"; Point2 and later kinds get a line each, one tab deeper than the braces. No
        // elements give "{}" in the first layout and two braces on separate lines in the second.
        if (element->Kind >= GRTTIKind::Point2)
        {
            if (!topLevel)
            {
                LineEnd();
                Out += Indent;
            }
            Out += '{';
            Indent += '\t';
            for (int64 i = 0; i < count; ++i)
            {
                if (i > 0)
                    Out += ", ";
                LineEnd();
                Out += Indent;
                // The line and its indent are already written, so kinds from Struct on are told
                // they are at top level; otherwise Record would begin a second line before its
                // brace.
                Value(element, elementAt(i), defaultAt(i), element->Kind >= GRTTIKind::Struct);
            }
            Indent.pop_back();
            LineEnd();
            Out += Indent;
            Out += '}';
        }
        else
        {
            Out += '{';
            Indent += '\t';
            for (int64 i = 0; i < count; ++i)
            {
                if (i > 0)
                    Out += ", ";
                Value(element, elementAt(i), defaultAt(i), false);
            }
            Indent.pop_back();
            Out += '}';
        }
    }
};

void GTextWriter::Escaped(uint32 unit)
{
    // Indexed by unit - 7, so the order must stay that of the control codes 7 to 13: a line feed,
    // 10, takes index 3, 'n'. GTokenizer::ReadString maps the letters back.
    static const char kLetters[] = "abtnvfr";
    if (unit == '\\' || unit == '"')
    {
        Out += '\\';
        Out += char(unit);
    }
    else if (unit >= 7 && unit <= 13)
    {
        Out += '\\';
        Out += kLetters[unit - 7];
    }
    else
    {
        // Octal escapes have three digits even for small values, so that a digit following in the
        // text is not read as part of the escape. Byte 200 gives \310 and byte 1 gives \001.
        const char octal[4] = {'\\', char('0' + ((unit >> 6) & 7)), char('0' + ((unit >> 3) & 7)),
                               char('0' + (unit & 7))};
        Out.append(octal, 4);
    }
}

void GTextWriter::NarrowString(const GBaseString<char>& text)
{
    Out += '"';
    const uint32 length = text.GetLength();
    const char* units = text.CStr();
    for (uint32 i = 0; i < length; ++i)
    {
        // Through uint8 first: where char is signed, byte 200 would otherwise become a huge
        // uint32. Bytes from 128 up are escaped in octal here, while WideString writes UTF-8
        // sequences.
        const uint32 unit = uint8(units[i]);
        if (unit >= 32 && unit <= 127 && unit != '\\' && unit != '"')
            Out += char(unit);
        else
            Escaped(unit);
    }
    Out += '"';
}

void GTextWriter::WideString(const GBaseString<GWChar>& text)
{
    Out += '"';
    const uint32 length = text.GetLength();
    const GWChar* units = text.CStr();
    for (uint32 i = 0; i < length; ++i)
    {
        const uint32 unit = units[i];
        if (unit == '\\' || unit == '"' || unit < 32)
            Escaped(unit);
        else if (unit < 128)
            Out += char(unit);
        else if (unit < 2048)
        {
            // Unit 0xE9 gives the two bytes C3 A9.
            Out += char(0xC0 | (unit >> 6));
            Out += char(0x80 | (unit & 0x3F));
        }
        else
        {
            // Each 16-bit unit on its own: a surrogate pair gives two
            // three-byte sequences.
            Out += char(0xE0 | (unit >> 12));
            // Unit 0x20AC gives E2 82 AC.
            Out += char(0x80 | ((unit >> 6) & 0x3F));
            Out += char(0x80 | (unit & 0x3F));
        }
    }
    Out += '"';
}

// Writes "type name = value;" lines between braces. The closing brace gets no line end, because
// what follows it, a ";" or a comma, is up to the caller.
void GTextWriter::Record(const GRTTITypeDesc* type, const void* object, const void* defaultObject, bool topLevel)
{
    if (topLevel)
        Out += "{\r\n";
    else
    {
        LineEnd();
        Out += Indent;
        Out += "{\r\n";
    }
    const uint8* base = static_cast<const uint8*>(object);
    const uint8* defaultBase = static_cast<const uint8*>(defaultObject);
    // The member table ends at an entry with a null name.
    for (const GRTTIMemberDesc* member = type->Members; member->Name != nullptr; ++member)
    {
        const void* value = base + member->Offset;
        const void* defaultValue = defaultBase ? defaultBase + member->Offset : nullptr;
        // A member is left out only when there is a default to compare with; with a null
        // defaultObject each member is written.
        if (defaultValue != nullptr && GRTTI::IsValueDefault(member->Type, value, defaultValue))
            continue;
        Out += Indent;
        Out += '\t';
        GRTTIAppendTypeName(Out, member->Type);
        Out += ' ';
        Out += member->Name;
        Out += " = ";
        // One tab more while the value is written, so that nested records and arrays line up under
        // their member; it is taken off again before the next member.
        Indent += '\t';
        Value(member->Type, value, defaultValue, false);
        Indent.pop_back();
        Out += ";\r\n";
        // Safe between members, since nothing looks back at text already appended. Without a
        // stream the text simply goes on growing.
        if (Out.size() >= FlushSize)
            Flush();
    }
    Out += Indent;
    Out += '}';
}

// A null pointer is written as NULL, whatever its default. A pointee type without Children is
// written as a plain value; otherwise the object's runtime class name comes before its record, so
// that the text tells which class to create.
void GTextWriter::Pointer(const GRTTITypeDesc* type, const void* value, const void* defaultValue, bool topLevel)
{
    const void* object = *static_cast<const void* const*>(value);
    const void* defaultObject = defaultValue ? *static_cast<const void* const*>(defaultValue) : nullptr;
    if (object == nullptr)
    {
        Out += "NULL";
        return;
    }
    const GRTTITypeDesc* pointee = type->Element;
    if (pointee->Children == nullptr)
    {
        Value(pointee, object, defaultObject, topLevel);
        return;
    }
    const GRTTITypeDesc* actual = GRTTIRuntimeClass(pointee, object, "GRTTI::WriteValueText");
    // A default of another class has other members at other offsets, so it cannot be compared
    // member by member. It is dropped, and the object's record is written in full.
    if (defaultObject != nullptr &&
        std::strcmp(pointee->TypeNameFunc(defaultObject), pointee->TypeNameFunc(object)) != 0)
        defaultObject = nullptr;
    Out += actual->Name;
    Record(actual, object, defaultObject, false);
}

// Writes one value by its kind and recurses through Record, Pointer and Elements. The default
// matters only to these, for leaving out members of nested records; a plain value is written even
// when it equals its default, so the caller decides whether to write it at all.
void GTextWriter::Value(const GRTTITypeDesc* type, const void* value, const void* defaultValue, bool topLevel)
{
    const uint32 kind = type->Kind;
    switch (kind)
    {
    case GRTTIKind::Bool:
        Out += *static_cast<const uint8*>(value) ? "true" : "false";
        return;
    case GRTTIKind::Char:
        Integer(*static_cast<const int8*>(value));
        return;
    case GRTTIKind::Byte:
        Integer(*static_cast<const uint8*>(value));
        return;
    case GRTTIKind::Short:
        Integer(*static_cast<const int16*>(value));
        return;
    case GRTTIKind::Word:
        Integer(*static_cast<const uint16*>(value));
        return;
    case GRTTIKind::Int:
        Integer(*static_cast<const int32*>(value));
        return;
    case GRTTIKind::DWord:
        // Widening to int64 keeps the upper half positive: 0xFFFFFFFF is written as 4294967295,
        // not -1.
        Integer(*static_cast<const uint32*>(value));
        return;
    case GRTTIKind::Float:
        Float(*static_cast<const float*>(value));
        return;
    case GRTTIKind::Double:
        Float(*static_cast<const double*>(value));
        return;
    case GRTTIKind::WString:
        WideString(*static_cast<const GBaseString<GWChar>*>(value));
        return;
    case GRTTIKind::Struct:
        Record(type, value, defaultValue, topLevel);
        return;
    case GRTTIKind::Enum:
    {
        const int32 number = *static_cast<const int32*>(value);
        // The first entry with the number wins when several names share it. A number without a
        // name cannot be written and stops the program.
        for (const GRTTIEnumValue* entry = type->Values; entry->Name != nullptr; ++entry)
            if (entry->Value == number)
            {
                Out += entry->Name;
                return;
            }
        WriterPanic(__LINE__, "Enum value %d is not found in enum %s", number, type->Name);
    }
    case GRTTIKind::Pointer:
        Pointer(type, value, defaultValue, topLevel);
        return;
    case GRTTIKind::FixedArray:
    {
        const uint8* data = static_cast<const uint8*>(value);
        const uint8* defaults = static_cast<const uint8*>(defaultValue);
        const size_t size = type->ElementSize;
        // The length belongs to the type, so no count is written, and a default array has an
        // element for each index.
        Elements(
            type->Element, type->Count, [&](int64 i) { return data + size_t(i) * size; },
            [&](int64 i) { return defaults ? defaults + size_t(i) * size : nullptr; }, topLevel);
        return;
    }
    case GRTTIKind::DynArray:
    {
        const auto* array = static_cast<const GRTTIRawArray*>(value);
        const auto* defaults = static_cast<const GRTTIRawArray*>(defaultValue);
        const size_t size = type->ElementSize;
        // The count precedes the brace, as in "3 {1, 2, 3}".
        Formatted("%d ", array->Count);
        Elements(
            type->Element, array->Count, [&](int64 i) { return array->Data + size_t(i) * size; },
            [&](int64 i) -> const uint8* {
                // The default may be shorter: with 2 default elements and 3 in the array, the
                // element at index 2 has none, and a record there is written in full.
                return defaults && i < defaults->Count ? defaults->Data + size_t(i) * size : nullptr;
            },
            topLevel);
        return;
    }
    case GRTTIKind::Queue:
    {
        const auto& queue = *static_cast<const GRTTIRawQueue*>(value);
        // Bottom and Top are both inclusive: Bottom 4 and Top 6 go with Count 3. An empty queue
        // may hold any Bottom and Top. The sum is done in int64 so that extreme values cannot
        // overflow.
        if (queue.Count < 0 || (queue.Count != 0 && int64(queue.Count) != int64(queue.Top) - queue.Bottom + 1))
            WriterPanic(__LINE__, "DEQueue is damaged");
        // Each slot is checked before any text is written, because the element lambda below uses
        // QueueSlot's answer as an offset without testing for -1.
        for (int64 i = 0; i < queue.Count; ++i)
            if (QueueSlot(queue, queue.Bottom + i) < 0)
                WriterPanic(__LINE__, "DEQueue is damaged");
        const size_t size = type->ElementSize;
        Formatted("%d %d %d", queue.Count, queue.Bottom, queue.Top);
        Elements(
            type->Element, queue.Count,
            [&](int64 i) { return queue.Data + size_t(QueueSlot(queue, queue.Bottom + i)) * size; },
            [](int64) -> const uint8* { return nullptr; }, topLevel);
        return;
    }
    default:
        // Kinds that come in groups are told apart by these tests rather than by cases; a zero
        // from FloatCountOf means the kind is not a group of floats.
        if (IsUnitKind(kind))
        {
            UnitFloat(*static_cast<const float*>(value), *Units->ForKind(kind));
            return;
        }
        if (const int count = FloatCountOf(kind))
        {
            Floats(static_cast<const float*>(value), count);
            return;
        }
        if (IsNarrowStringKind(kind))
        {
            NarrowString(*static_cast<const GBaseString<char>*>(value));
            return;
        }
        WriterPanic(__LINE__, "Unsupported type");
    }
}
} // namespace

// The text of a whole record, collected in memory.
std::string GRTTIRecordText(const GRTTITypeDesc* descriptor, const void* object, const GRTTIUnits* units)
{
    // With no stream the flushes inside Record do nothing, so the whole text is still in the
    // writer at the end. The null default below makes the outermost record write each of its
    // members.
    GTextWriter writer(nullptr, units, "");
    writer.Value(descriptor, object, nullptr, true);
    // The result is built from the moved text before the writer's destructor runs, so the
    // destructor sees only what the move left behind.
    return std::move(writer.Text());
}

void GRTTI::WriteValueText(GStream* stream, const GRTTITypeDesc* type, const void* value, const void* defaultValue,
                           const GRTTIUnits* units, const char* indent, bool topLevel)
{
    GTextWriter writer(stream, units, indent);
    writer.Value(type, value, defaultValue, topLevel);
    // Writes the rest: Record flushes only when the text passes FlushSize, and short texts never
    // do.
    writer.Flush();
}
