#pragma once
// GList<T>: a doubly linked list with a cursor.
//
// Two anchors bound the chain: the head anchor {first node, null} and the
// tail anchor {null, last node}; the tail anchor is recognised by its null
// next link. The cursor (current item) is a node or the tail anchor, which
// means "no current item". Nodes come one by one from the program allocator
// (GAlloc) and never move, so any element type may be stored. The list
// links to its own anchors and therefore cannot be copied or moved.
//
//     for (list.First(); list.HasCurrent(); ++list)
//         Use(*list.GetDataPointer());

#include "core/base/LogLocations.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

#include <new>

template <typename T> class GList
{
public:
    GList()
    {
        Head.Next = &Tail;
        Head.Prev = nullptr;
        Tail.Next = nullptr;
        Tail.Prev = &Head;
        Current = &Tail;
    }
    GList(const GList&) = delete;
    GList& operator=(const GList&) = delete;

    ~GList() { Clear(); }

    // Appends a copy of value before the tail anchor and makes it current.
    void AddTail(const T& value = T())
    {
        void* memory = GAlloc(sizeof(Node));
        if (memory == nullptr)
            PanicOutOfMemory();
        Node* node = ::new (memory) Node{{&Tail, Tail.Prev}, value};
        Tail.Prev->Next = node;
        Tail.Prev = node;
        Current = node;
        ++Count;
    }

    // The current item's value.
    T* GetDataPointer()
    {
        if (Current->Next == nullptr)
            PanicNoCurrent(GLogLocations::kListGetDataPointer, GetDataPointerText());
        return &static_cast<Node*>(Current)->Value;
    }
    const T* GetDataPointer() const { return const_cast<GList*>(this)->GetDataPointer(); }
    T* operator->() { return GetDataPointer(); }
    const T* operator->() const { return GetDataPointer(); }

    // Moves to the next item, which may be the tail anchor.
    GList& operator++()
    {
        if (Current->Next == nullptr)
            PanicAtTail();
        Current = Current->Next;
        return *this;
    }

    // Unlinks and releases the current item; the following one becomes
    // current.
    void Delete()
    {
        if (Current->Next == nullptr)
            PanicNoCurrent(GLogLocations::kListDelete, DeleteText());
        Link* next = Unlink(static_cast<Node*>(Current));
        Current = next;
    }

    // Makes the first item current (the tail anchor when empty).
    void First() { Current = Head.Next; }

    bool HasCurrent() const { return Current->Next != nullptr; }
    int GetCount() const { return Count; }
    bool IsEmpty() const { return Count == 0; }

    // Releases every item; the list is then empty with no current item.
    void Clear()
    {
        while (Head.Next != &Tail)
            Unlink(static_cast<Node*>(Head.Next));
        Current = &Tail;
    }

private:
    struct Link
    {
        Link* Next;
        Link* Prev;
    };
    struct Node : Link
    {
        T Value;
    };

    Link Head;
    Link Tail;
    Link* Current;
    int32 Count = 0;

    // Returns the node after the released one.
    Link* Unlink(Node* node)
    {
        Link* next = node->Next;
        node->Prev->Next = next;
        next->Prev = node->Prev;
        node->~Node();
        GFree(node);
        --Count;
        return next;
    }

    static const char* GetDataPointerText()
    {
        static const GTypeText text = GFormatTypeText("GList<%s>::GetDataPointer", GTypeName<T>::Get());
        return text.Text;
    }
    static const char* DeleteText()
    {
        static const GTypeText text = GFormatTypeText("GList<%s>::Delete", GTypeName<T>::Get());
        return text.Text;
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicNoCurrent(const GLogLine& location,
                                                                            const char* function)
    {
        GLogger::SetLocation(location, function);
        GLogger::Panic("no current item");
    }

    [[noreturn]] __attribute__((noinline, cold)) static void PanicAtTail()
    {
        static const GTypeText function = GFormatTypeText("GList<%s>::operator ++", GTypeName<T>::Get());
        GLogger::SetLocation(GLogLocations::kListAtTail, function.Text);
        GLogger::Panic("already at the tail of the list");
    }

    // GAlloc records the failure as the last error and returns null; a list
    // has no way to report it, and writing through null is worse than a stop.
    [[noreturn]] __attribute__((noinline, cold)) static void PanicOutOfMemory()
    {
        static const GTypeText function = GFormatTypeText("GList<%s>::AddTail", GTypeName<T>::Get());
        G_LOG_LOCATION("core/templates/List", function.Text);
        GLogger::Panic("Out of memory (%d bytes)", int(sizeof(Node)));
    }
};

G_TEMPLATE_TYPE_NAME(GList, "class GList")
