/*
 * Reads and changes the calling thread's floating-point modes and queries a processor feature. The
 * architecture is chosen at compile time; where no branch applies, setting does nothing and
 * queries answer false or 0.
 */
#include "platform/Cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#endif

namespace Platform
{
void EnableFlushToZero()
{
#if defined(__x86_64__) || defined(__i386__)
    // Bit 15 is flush-to-zero; OR-ing it in keeps the rounding mode and exception masks.
    _mm_setcsr(_mm_getcsr() | 0x8000u);
#elif defined(__aarch64__)
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= (1ul << 24); // FZ
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

bool IsFlushToZeroEnabled()
{
#if defined(__x86_64__) || defined(__i386__)
    return (_mm_getcsr() & 0x8000u) != 0;
#elif defined(__aarch64__)
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & (1ul << 24)) != 0;
#else
    return false;
#endif
}

bool HasSSE2()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // A zero return means the processor does not offer this CPUID function, so edx holds no flags.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (edx & (1u << 26)) != 0;
#else
    return false;
#endif
}

uint16_t ReadFpuControlWord()
{
#if defined(__x86_64__) || defined(__i386__)
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
#else
    return 0;
#endif
}

uint32_t ReadSseControlRegister()
{
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}
} // namespace Platform
