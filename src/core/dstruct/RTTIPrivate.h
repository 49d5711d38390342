#pragma once
// What the reflection sources share and nobody else needs: the raw views of
// the containers the text reader resizes without knowing their element
// type, type names into a buffer, and class lookups by run-time name.

#include <functional>
#include <string>

#include "core/dstruct/RTTI.h"

// GArray<T> and GDEQueue<T> as their headers document them (data, count,
// capacity; queue: then base, top, bottom). Slots without an element are
// all-zero bytes, and an all-zero element is the empty one.
struct GRTTIRawArray
{
    uint8* Data;
    int32 Count;
    int32 Capacity;
};
struct GRTTIRawQueue
{
    uint8* Data;
    int32 Count;
    int32 Capacity;
    int32 Base;
    int32 Top;
    int32 Bottom;
};
static_assert(sizeof(GArray<int>) == sizeof(GRTTIRawArray) && sizeof(GArray<GVector3>) == sizeof(GRTTIRawArray));
static_assert(sizeof(GDEQueue<int>) == sizeof(GRTTIRawQueue));

// The type name as GRTTI::GetTypeName gives it, appended to out.
void GRTTIAppendTypeName(std::string& out, const GRTTITypeDesc* type);

// "struct X" / "class X" without the prefix; null for any other text.
const char* GRTTIStripClassName(const char* runtimeName);

// The class named name among desc itself and its Children, or null.
const GRTTITypeDesc* GRTTIFindClass(const GRTTITypeDesc* desc, const char* name, size_t length);

// The descriptor of object's run-time class, for a descriptor with
// Children; stops the program (location function) when the object is of
// no class the descriptor knows.
const GRTTITypeDesc* GRTTIRuntimeClass(const GRTTITypeDesc* desc, const void* object, const char* function);

// Releases what a value owns (strings, arrays, queues, objects pointed at,
// records through their DestructFunc). The bytes are left for the caller
// to zero.
void GRTTIDestroyValue(const GRTTITypeDesc* type, void* value);

// Frees an object a pointer member holds: FreeFunc, or the value's own
// data and the plain block.
void GRTTIReleaseObject(const GRTTITypeDesc* pointee, void* object);

// The text of a whole record as the writer gives it, collected in memory.
std::string GRTTIRecordText(const GRTTITypeDesc* descriptor, const void* object, const GRTTIUnits* units);

// Reads one record's text from the tokenizer's next token on.
class GTokenizer;
void GRTTIReadRecordText(GTokenizer& tokenizer, const GRTTITypeDesc* descriptor, void* object,
                         const GRTTIUnits* units);

// Location text of this layer's fatal stops.
inline constexpr const char* GRTTISource = "dstruct/RTTI";

// The value kinds as the text reader and writer tell them apart; a null
// unit record means the default one.
inline const GRTTIUnits kDefaultUnits;
inline const GRTTIUnits* UnitsOrDefault(const GRTTIUnits* units)
{
    return units != nullptr ? units : &kDefaultUnits;
}

inline bool IsFileNameKind(uint32 kind)
{
    return kind >= GRTTIKind::ModelFileName && kind <= GRTTIKind::BackgroundFileName;
}
inline bool IsNarrowStringKind(uint32 kind)
{
    return kind == GRTTIKind::String || IsFileNameKind(kind);
}
inline bool IsUnitKind(uint32 kind)
{
    return kind >= GRTTIKind::FloatM && kind <= GRTTIKind::FloatDegs;
}
inline int FloatCountOf(uint32 kind)
{
    switch (kind)
    {
    case GRTTIKind::Point2:
    case GRTTIKind::Vector2:
    case GRTTIKind::TexCoords:
        return 2;
    case GRTTIKind::Point3:
    case GRTTIKind::Vector3:
        return 3;
    case GRTTIKind::Vector4:
    case GRTTIKind::Color:
    case GRTTIKind::Quat:
        return 4;
    case GRTTIKind::Matrix3:
        return 12;
    default:
        return 0;
    }
}

// SaveVariablesAsText with the step that puts the finished temporary file in
// place of the old one given (null: GFileSystem::ReplaceFile); a replacement
// that fails leaves the old file and removes the temporary one.
using GRTTIReplaceFunc = std::function<bool(const char* temporaryName, const char* fileName)>;
bool GRTTISaveTextFile(const char* fileName, const GRTTITypeDesc* descriptor, const void* object,
                       const GRTTIUnits* units, const GRTTIReplaceFunc& replace);

// The text buffer of the last record writer on this thread, taken over by
// the next: a saved game writes thousands of small records, and each would
// otherwise grow a buffer of its own from nothing. Take leaves out empty;
// Keep holds on to out's storage when it is larger than the spare and at
// most largest bytes.
void TakeSpareWriterText(std::string& out);
void KeepSpareWriterText(std::string& out, size_t largest);
