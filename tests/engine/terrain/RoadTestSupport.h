#pragma once
// Small builders for road and junction descriptions.

#include <initializer_list>

#include "core/templates/Array.h"
#include "engine/terrain/Roads.h"

template <typename T> GArray<T> ArrayOf(std::initializer_list<T> items)
{
    GArray<T> out;
    for (const T& item : items)
        out.Add(item);
    return out;
}

