#pragma once
// std::push_heap's sift up with the new element held in registers: the
// same moves, so the heap is laid out exactly as std::push_heap lays it
// out (libstdc++'s hole walk: a parent moves down while it is worse than
// the element) and std::pop_heap takes the same elements in the same
// order, ties included. std::push_heap reads the element back from the
// slot just written, whose fields were stored one at a time; that read
// waits for the stores, which a search pushing thousands of keys a frame
// feels.

#include <cstddef>
#include <vector>

template <typename T, typename Worse>
inline void PushHeapValue(std::vector<T>& heap, const T& value, Worse worse)
{
    heap.push_back(value);
    T* const data = heap.data();
    size_t hole = heap.size() - 1;
    while (hole > 0)
    {
        const size_t parent = (hole - 1) / 2;
        if (!worse(data[parent], value))
            break;
        data[hole] = data[parent];
        hole = parent;
    }
    data[hole] = value;
}
