#pragma once
// GStack<T>: a stack on the array layout (data, count, capacity); the top
// is element count - 1. Unlike the other containers its spare slots are not
// zero-filled: elements are copy-constructed when pushed and destroyed when
// popped. Elements must be relocatable (core/templates/Relocatable.h).

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

template <typename T> class GStack
{
public:
    GStack() = default;
    GStack(const GStack&) = delete;
    GStack& operator=(const GStack&) = delete;

    ~GStack()
    {
        GCheckRelocatableElement<T>();
        for (int32 i = 0; i < Count; ++i)
            GDestroyElement(Data + i);
        GContainerFree(Data);
        Data = nullptr;
        Count = Capacity = 0;
    }

    // The value may be an element of this stack.
    void Push(const T& value)
    {
        if (Count == Capacity)
        {
            if (GIsInBlock(&value, Data, Count))
            {
                const int32 source = int32(&value - Data);
                Grow();
                ::new (static_cast<void*>(Data + Count)) T(Data[source]);
                ++Count;
                return;
            }
            Grow();
        }
        ::new (static_cast<void*>(Data + Count)) T(value);
        ++Count;
    }

    // Removes the top and returns it.
    T Pop()
    {
        if (Count == 0)
            PanicEmpty(GLogLocations::kStackPop, PopText());
        --Count;
        T top(Data[Count]);
        GDestroyElement(Data + Count);
        return top;
    }

    T& Peek()
    {
        if (Count == 0)
            PanicEmpty(GLogLocations::kStackPeek, PeekText());
        return Data[Count - 1];
    }

    const T& Peek() const { return const_cast<GStack*>(this)->Peek(); }

    int GetCount() const { return Count; }
    bool IsEmpty() const { return Count == 0; }

private:
    T* Data = nullptr;
    int32 Count = 0;
    int32 Capacity = 0;

    void Grow()
    {
        GCheckRelocatableElement<T>();
        const int32 grown = GGrowCapacity(Capacity);
        Data = static_cast<T*>(GContainerRealloc(Data, grown, sizeof(T)));
        Capacity = grown;
    }

    static const char* PopText()
    {
        static const GTypeText text = GFormatTypeText("GStack<%s>::Pop", GTypeName<T>::Get());
        return text.Text;
    }
    static const char* PeekText()
    {
        static const GTypeText text = GFormatTypeText("GStack<%s>::Peek", GTypeName<T>::Get());
        return text.Text;
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicEmpty(const GLogLine& location,
                                                                        const char* function)
    {
        GLogger::SetLocation(location, function);
        GLogger::Panic("stack is empty");
    }
};

// A pointer and two counts: safe to move byte by byte, all-zero is empty.
template <typename T> struct GIsRelocatable<GStack<T>> : std::true_type
{
};

G_TEMPLATE_TYPE_NAME(GStack, "class GStack")
