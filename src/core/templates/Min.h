#pragma once
// The smaller of two signed integers.

inline int GMin(int a, int b)
{
    return a < b ? a : b;
}
