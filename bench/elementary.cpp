// The project's elementary functions beside the C library's, on the same
// inputs: ours give the same bits on every peer, the C library's are the
// yardstick for what that costs. Each pair is <Function>/Ours and
// <Function>/CLibrary; double and float forms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/math/Elementary.h"

namespace
{
// Values per input array, and also the number of calls in one pass of the timed loops, so the item
// counts below depend on it.
constexpr int Count = 1024;

// Inputs from a fixed generator, spread over the range the game uses.
std::vector<double> Inputs(double lo, double hi, uint64_t seed)
{
    std::vector<double> v(Count);
    uint64_t s = seed;
    for (double& x : v)
    {
        // A linear congruential step; the unsigned product wraps modulo 2^64 by design. The state
        // advances before it is used, so the seed itself never becomes an input.
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits fit a double exactly, and scaling by 2^-53 gives a fraction from 0 up to
        // but not including 1. With lo = -10 and hi = 10, a shifted value of 2^52 gives 0.5 and so
        // x = 0.
        x = lo + (hi - lo) * double(s >> 11) * 0x1p-53;
    }
    return v;
}

// Converts before timing starts, so the float runs don't pay for narrowing. Rounding to float can
// land exactly on the upper bound, which the ranges used below allow.
template <class T>
std::vector<T> As(const std::vector<double>& v)
{
    return std::vector<T>(v.begin(), v.end());
}

// The seed is fixed, so both halves of a pair get identical inputs. F is the lambda's own type,
// which lets the compiler inline the call instead of going through a pointer.
template <class T, class F>
void Unary(benchmark::State& state, F f, double lo, double hi)
{
    const std::vector<T> in = As<T>(Inputs(lo, hi, 1));
    for (auto _ : state)
    {
        // Summing uses every result, so no call can be dropped as dead. No call takes another's
        // result as its argument, so the CPU may overlap them: this measures throughput, not the
        // latency of a dependent chain.
        T sum = 0;
        for (T x : in)
            sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

template <class T, class F>
void Binary(benchmark::State& state, F f, double lo0, double hi0, double lo1, double hi1)
{
    // Different seeds keep the arguments unrelated. With one seed, Atan2's two equal ranges would
    // give a[i] == b[i] throughout, testing only the diagonal.
    const std::vector<T> a = As<T>(Inputs(lo0, hi0, 2)), b = As<T>(Inputs(lo1, hi1, 3));
    for (auto _ : state)
    {
        T sum = 0;
        for (int i = 0; i < Count; ++i)
            sum += f(a[i], b[i]);
        benchmark::DoNotOptimize(sum);
    }
    // An item is one call on a pair of arguments, so a pass counts 1024, not 2048.
    state.SetItemsProcessed(state.iterations() * Count);
}

// The lambdas are needed because an overloaded name can't be passed as a template argument; the
// type of x picks the overload inside. Name only forms the benchmark's name, so SinLarge can time
// the same functions as Sin over another range.
#define UNARY_PAIR(Name, ours, theirs, lo, hi)                                                                  \
    void BM_##Name##_Ours(benchmark::State& s) { Unary<double>(s, [](double x) { return ours(x); }, lo, hi); }    \
    void BM_##Name##_CLibrary(benchmark::State& s) { Unary<double>(s, [](double x) { return theirs(x); }, lo, hi); } \
    void BM_##Name##f_Ours(benchmark::State& s) { Unary<float>(s, [](float x) { return ours(x); }, lo, hi); }      \
    void BM_##Name##f_CLibrary(benchmark::State& s) { Unary<float>(s, [](float x) { return theirs(x); }, lo, hi); } \
    BENCHMARK(BM_##Name##_Ours);                                                                                \
    BENCHMARK(BM_##Name##_CLibrary);                                                                            \
    BENCHMARK(BM_##Name##f_Ours);                                                                               \
    BENCHMARK(BM_##Name##f_CLibrary);

#define BINARY_PAIR(Name, ours, theirs, lo0, hi0, lo1, hi1)                                                     \
    void BM_##Name##_Ours(benchmark::State& s)                                                                   \
    {                                                                                                            \
        Binary<double>(s, [](double x, double y) { return ours(x, y); }, lo0, hi0, lo1, hi1);                    \
    }                                                                                                            \
    void BM_##Name##_CLibrary(benchmark::State& s)                                                               \
    {                                                                                                            \
        Binary<double>(s, [](double x, double y) { return theirs(x, y); }, lo0, hi0, lo1, hi1);                  \
    }                                                                                                            \
    void BM_##Name##f_Ours(benchmark::State& s)                                                                  \
    {                                                                                                            \
        Binary<float>(s, [](float x, float y) { return ours(x, y); }, lo0, hi0, lo1, hi1);                       \
    }                                                                                                            \
    void BM_##Name##f_CLibrary(benchmark::State& s)                                                              \
    {                                                                                                            \
        Binary<float>(s, [](float x, float y) { return theirs(x, y); }, lo0, hi0, lo1, hi1);                     \
    }                                                                                                            \
    BENCHMARK(BM_##Name##_Ours);                                                                                 \
    BENCHMARK(BM_##Name##_CLibrary);                                                                             \
    BENCHMARK(BM_##Name##f_Ours);                                                                                \
    BENCHMARK(BM_##Name##f_CLibrary);

// The ranges keep to each function's domain: Asin and Acos within -1 to 1, Log and Pow's base
// above zero. SinLarge is spread linearly, so about 99.9% of its inputs exceed 1e15 and it mostly
// times the reduction of huge arguments.
UNARY_PAIR(Sin, GMath::Sin, std::sin, -10.0, 10.0)
UNARY_PAIR(Cos, GMath::Cos, std::cos, -10.0, 10.0)
UNARY_PAIR(Tan, GMath::Tan, std::tan, -10.0, 10.0)
UNARY_PAIR(SinLarge, GMath::Sin, std::sin, 1e6, 1e18)
UNARY_PAIR(Asin, GMath::Asin, std::asin, -1.0, 1.0)
UNARY_PAIR(Acos, GMath::Acos, std::acos, -1.0, 1.0)
UNARY_PAIR(Atan, GMath::Atan, std::atan, -5.0, 5.0)
UNARY_PAIR(Exp, GMath::Exp, std::exp, -20.0, 20.0)
UNARY_PAIR(Log, GMath::Log, std::log, 1e-5, 1e5)
BINARY_PAIR(Atan2, GMath::Atan2, std::atan2, -5.0, 5.0, -5.0, 5.0)
BINARY_PAIR(Pow, GMath::Pow, std::pow, 0.1, 10.0, -5.0, 5.0)
} // namespace
