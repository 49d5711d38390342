#pragma once
// Hardware exceptions: POSIX signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE and a
// stack overflow caught on an alternate stack) reported with the exception
// codes the game's log texts are keyed on, then the guarded run is left.

#include "platform/Types.h"

namespace Platform
{
enum : uint32
{
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005u,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006u,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du,
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091u,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092u,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093u,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    EXCEPTION_INT_OVERFLOW = 0xC0000095u,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FDu,
};

struct GExceptionInfo
{
    uint32 Code;    // one of the codes above
    uint64 Address; // address of the faulting instruction
};

// Returns 1 to leave the guarded run (the only answer the game gives).
using ExceptionFilter = int (*)(const GExceptionInfo& info);

// Runs body(context) with the hardware-exception handlers installed. When a
// hardware exception occurs inside, `filter` is called (on an alternate
// stack, so it must not allocate) and, when it answers 1, the run is left
// and RunGuarded returns false; otherwise the process ends with the signal.
// Returns true when body returned normally.
bool RunGuarded(void (*body)(void*), void* context, ExceptionFilter filter);
} // namespace Platform
