// GArray growth: appending N elements one by one, the pattern of every
// loader and list builder. Ints measure the growth step and realloc alone;
// strings add one heap buffer per element and show that growth moves them
// byte by byte instead of copying them.
#include <benchmark/benchmark.h>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"

namespace
{
void ArrayAddInts(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state)
    {
        GArray<int> array;
        for (int i = 0; i < n; ++i)
            array.Add(i);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void ArrayAddStrings(benchmark::State& state)
{
    const int n = int(state.range(0));
    const GBaseString<char> name("units/infantry/rifleman");
    for (auto _ : state)
    {
        GArray<GBaseString<char>> array;
        for (int i = 0; i < n; ++i)
            array.Add(name);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

BENCHMARK(ArrayAddInts)->RangeMultiplier(16)->Range(16, 1 << 20);
BENCHMARK(ArrayAddStrings)->RangeMultiplier(16)->Range(16, 1 << 16);
