#pragma once
// Pools of resources addressed by small integer handles.
//
// GHandleHeap<T,N> is the GHeap<T> of handle kind N (core/dstruct/HandleMgr.h):
// its handles are slot indices, and slot 0 is reserved so that handle 0
// always means "no resource". GHandle<N> is such a handle as a typed 32-bit
// value. A pool can only be created for a registered kind:
//
//     GRegisterHandleKinds();                                  // engine start-up
//     GHandleHeap<GPModel*, GHandleKind::ModelPrototype> models;
//     GHandle<GHandleKind::ModelPrototype> model(models.Add()); // first is 1
//
// A handle is valid when it is not 0, below the pool's count and its slot is
// in use: test it with IsValidIndex before using it.

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/dstruct/HandleMgr.h"
#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

template <typename T, int N>
class GHandleHeap : public GHeap<T>
{
public:
    // Creates the pool of kind N with 16 slots, slot 0 reserved. A kind that
    // is not registered stops the program.
    GHandleHeap()
    {
        if (!GHandleMgr::Instance().IsRegistered(N))
        {
            static const GTypeText function =
                GFormatTypeText("GHandleHeap<%s,%d>::GHandleHeap", GTypeName<T>::Get(), N);
            GLogger::SetLocation(GLogLocations::kHandleHeapUnknownKind, function.Text);
            GLogger::Panic("id is not known.");
        }
        this->Reserve(16);
        // Slot 0 counts as handed out but is neither in use (its link word
        // is 0, not the used mark) nor on the free chain, so Add never
        // returns it and IsValidIndex(0) is false. Clear and a load (also
        // through the base heap) keep it so, and a load refuses a stored
        // chain that names it.
        this->Reserved = 1;
        this->Count = 1;
    }
};

// A pointer and four counts: safe to move byte by byte.
template <typename T, int N>
struct GIsRelocatable<GHandleHeap<T, N>> : std::true_type
{
};

// The handle of a resource in the pool of kind N: its slot index. 0 means
// no resource and is the default. Reads as a plain 32-bit value (render
// blocks and files store handles as u32); made from one only explicitly.
template <int N>
struct GHandle
{
    uint32 Value = 0;

    constexpr GHandle() = default;
    constexpr explicit GHandle(uint32 value)
        : Value(value)
    {
    }

    constexpr operator uint32() const { return Value; }
    constexpr bool IsNone() const { return Value == 0; }
};
