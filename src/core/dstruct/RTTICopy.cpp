// Copying a described value member by member: what a reader would leave
// after reading the source's text, without the text. Members outside the
// record are the target's own and are left alone.

#include <cstdlib>
#include <cstring>

#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/dstruct/RTTI.h"
#include "core/dstruct/RTTIPrivate.h"

namespace
{
// Deep-copies a value by walking its type descriptor, recursing from records, arrays, queues and
// pointers down to plain bytes and strings. CopyValue first asks PlainSize whether a memcpy will
// do, then picks a way by kind. Containers are sized through ResizeElements and missing pointed-at
// objects come from NewElement, so by the time CopyValue recurses the target already holds a valid
// value. Existing target objects and array elements are reused where they fit, which keeps their
// undescribed members.
const char* const kRTTICopySource = "core/dstruct/RTTICopy.cpp";

// Bytes of the kinds that are copied as they are.
uint32 PlainSize(uint32 kind)
{
    switch (kind)
    {
    case GRTTIKind::Bool:
    case GRTTIKind::Char:
    case GRTTIKind::Byte:
        return 1;
    case GRTTIKind::Short:
    case GRTTIKind::Word:
        return 2;
    case GRTTIKind::Int:
    case GRTTIKind::DWord:
    case GRTTIKind::Float:
    case GRTTIKind::FloatM:
    case GRTTIKind::FloatCM:
    case GRTTIKind::FloatS:
    case GRTTIKind::FloatKmh:
    case GRTTIKind::FloatDeg:
    case GRTTIKind::FloatDegs:
    case GRTTIKind::Enum:
        return 4;
    case GRTTIKind::Double:
        return 8;
    case GRTTIKind::Point2:
    case GRTTIKind::Vector2:
    case GRTTIKind::TexCoords:
        return 8;
    case GRTTIKind::Point3:
    case GRTTIKind::Vector3:
        return 12;
    case GRTTIKind::Vector4:
    case GRTTIKind::Color:
    case GRTTIKind::Quat:
        return 16;
    // Twelve 4-byte floats, the count FloatCountOf gives for this kind.
    case GRTTIKind::Matrix3:
        return 48;
    // Zero doubles as "not plain" and sends CopyValue on to its switch.
    default:
        return 0;
    }
}

// The size matters only for the zeroed block of a non-record; a record has to bring its own
// AllocFunc, otherwise the program stops here.
void* NewElement(const GRTTITypeDesc* type, uint32 size)
{
    void* object = nullptr;
    if (type->AllocFunc != nullptr)
        object = type->AllocFunc();
    else if (type->Kind != GRTTIKind::Struct)
    {
        object = GAlloc(size);
        if (object != nullptr)
            std::memset(object, 0, size);
    }
    if (object == nullptr)
    {
        G_LOG_LOCATION(kRTTICopySource, "GRTTI::CopyValue");
        GLogger::Panic("Cannot create a '%s' to copy into", type->Name != nullptr ? type->Name : "value");
    }
    return object;
}

// Resizes a raw array of constructed elements to count.
void ResizeElements(const GRTTITypeDesc* element, uint32 size, GRTTIRawArray& array, int32 count)
{
    // Surplus elements release what they own before their bytes are zeroed below. Shrinking from 5
    // to 3 destroys elements 3 and 4 and leaves Capacity as it was.
    for (int32 i = count; i < array.Count; ++i)
        GRTTIDestroyValue(element, array.Data + size_t(i) * size);
    if (count > array.Capacity)
    {
        void* block = std::realloc(array.Data, size_t(count) * size);
        if (block == nullptr)
        {
            G_LOG_LOCATION(kRTTICopySource, "GRTTI::CopyValue");
            GLogger::Panic("Out of memory");
        }
        array.Data = static_cast<uint8*>(block);
        array.Capacity = count;
    }
    // Bytes gained from realloc are undefined, so new slots are zeroed first; for types without a
    // ConstructFunc that is already the empty element.
    if (count > array.Count)
    {
        std::memset(array.Data + size_t(array.Count) * size, 0, size_t(count - array.Count) * size);
        if (element->ConstructFunc != nullptr)
            for (int32 i = array.Count; i < count; ++i)
                element->ConstructFunc(array.Data + size_t(i) * size);
    }
    else if (count < array.Count)
        std::memset(array.Data + size_t(count) * size, 0, size_t(array.Count - count) * size);
    array.Count = count;
}
} // namespace

// The target must already hold a valid value, since its old strings, elements and objects are
// assigned over or released.
void GRTTI::CopyValue(const GRTTITypeDesc* type, void* target, const void* source)
{
    const uint32 kind = type->Kind;
    if (const uint32 size = PlainSize(kind))
    {
        std::memcpy(target, source, size);
        return;
    }
    switch (kind)
    {
    case GRTTIKind::WString:
        *static_cast<GBaseString<GWChar>*>(target) = *static_cast<const GBaseString<GWChar>*>(source);
        return;
    case GRTTIKind::Struct:
        // The member list ends at the entry with a null Name.
        for (const GRTTIMemberDesc* member = type->Members; member->Name != nullptr; ++member)
            CopyValue(member->Type, static_cast<uint8*>(target) + member->Offset,
                      static_cast<const uint8*>(source) + member->Offset);
        return;
    case GRTTIKind::Pointer:
    {
        void*& to = *static_cast<void**>(target);
        const void* from = *static_cast<const void* const*>(source);
        const GRTTITypeDesc* pointee = type->Element;
        if (from == nullptr)
        {
            GRTTIReleaseObject(pointee, to);
            to = nullptr;
            return;
        }
        const GRTTITypeDesc* actual = pointee;
        if (pointee->Children != nullptr)
        {
            // The source object's run-time class picks the descriptor, so members of a derived
            // class are copied too.
            actual = GRTTIRuntimeClass(pointee, from, "GRTTI::CopyValue");
            // An object of another class is replaced, as the reader does.
            if (to != nullptr && std::strcmp(GRTTIStripClassName(pointee->TypeNameFunc(to)), actual->Name) != 0)
            {
                GRTTIReleaseObject(pointee, to);
                // Clearing the pointer makes the check below create an object of the source's
                // class.
                to = nullptr;
            }
        }
        if (to == nullptr)
            to = NewElement(actual, type->ElementSize);
        CopyValue(actual, to, from);
        return;
    }
    case GRTTIKind::FixedArray:
        for (uint32 i = 0; i < type->Count; ++i)
            CopyValue(type->Element, static_cast<uint8*>(target) + size_t(i) * type->ElementSize,
                      static_cast<const uint8*>(source) + size_t(i) * type->ElementSize);
        return;
    case GRTTIKind::DynArray:
    {
        auto& to = *static_cast<GRTTIRawArray*>(target);
        const auto& from = *static_cast<const GRTTIRawArray*>(source);
        const uint32 size = type->ElementSize;
        // Elements both arrays have stay in place and are copied over; only the difference in
        // length is built or destroyed.
        ResizeElements(type->Element, size, to, from.Count);
        for (int32 i = 0; i < from.Count; ++i)
            CopyValue(type->Element, to.Data + size_t(i) * size, from.Data + size_t(i) * size);
        return;
    }
    case GRTTIKind::Queue:
    {
        auto& to = *static_cast<GRTTIRawQueue*>(target);
        const auto& from = *static_cast<const GRTTIRawQueue*>(source);
        const uint32 size = type->ElementSize;
        // Unlike an array, the old ring is dropped whole, and every field of the target is
        // overwritten at the end.
        GRTTIDestroyValue(type, &to);
        // Slot 0 holds the first logical index; the ring is exactly full.
        GRTTIRawArray elements{nullptr, 0, 0};
        ResizeElements(type->Element, size, elements, from.Count);
        for (int32 i = 0; i < from.Count; ++i)
        {
            // Turns a logical index into a ring slot. With Capacity 4, Base 6, Bottom 8 and Count
            // 3, the slots are 2, 3 and then 4, which wraps to 0.
            int64 slot = int64(from.Bottom) + i - from.Base;
            if (slot >= from.Capacity)
                slot -= from.Capacity;
            CopyValue(type->Element, elements.Data + size_t(i) * size, from.Data + size_t(slot) * size);
        }
        // Elements were packed in order from slot 0, so Base becomes Bottom, while Top and Bottom
        // keep the source's logical indices.
        to = GRTTIRawQueue{elements.Data, from.Count, elements.Capacity, from.Bottom, from.Top, from.Bottom};
        return;
    }
    default:
        // Narrow strings and the file name kinds share one string type, so a single assignment
        // serves the whole range.
        if (kind >= GRTTIKind::String && kind <= GRTTIKind::BackgroundFileName)
        {
            *static_cast<GBaseString<char>*>(target) = *static_cast<const GBaseString<char>*>(source);
            return;
        }
        G_LOG_LOCATION(kRTTICopySource, "GRTTI::CopyValue");
        GLogger::Panic("Unsupported type");
    }
}
