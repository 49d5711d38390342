#include "platform/Exceptions.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

// Hardware exceptions on POSIX. The game's run is guarded like a structured
// exception frame: a fault inside it is reported by the filter, then the
// guarded run is left with siglongjmp. Handlers run on an alternate stack so
// that a stack overflow can still be reported. Guards are per thread and may
// nest; the signal handlers stay installed while any guard is active.

namespace Platform
{
namespace
{
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr size_t kAltStackSize = 256 * 1024;

struct Guard
{
    sigjmp_buf Jump;
    ExceptionFilter Filter;
    uintptr_t StackLow;  // lowest address of this thread's stack
    Guard* Outer;
};

thread_local Guard* tGuard = nullptr;
thread_local char* tAltStack = nullptr;
int gActiveGuards = 0;
pthread_mutex_t gInstallLock = PTHREAD_MUTEX_INITIALIZER;
struct sigaction gOldActions[sizeof kSignals / sizeof kSignals[0]];

uint32 ClassifySignal(int signal, const siginfo_t* info, const Guard* guard)
{
    switch (signal)
    {
    case SIGSEGV:
    {
        // A fault just below the lowest stack address is the guard page of
        // a stack that ran out.
        const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
        const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        if (guard != nullptr && guard->StackLow != 0 && address < guard->StackLow + page &&
            address + 1024 * 1024 >= guard->StackLow)
            return EXCEPTION_STACK_OVERFLOW;
        return EXCEPTION_ACCESS_VIOLATION;
    }
    case SIGBUS:
        return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return info->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (info->si_code)
        {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default:
        return EXCEPTION_ACCESS_VIOLATION;
    }
}

uint64 FaultingInstruction(const siginfo_t* info, void* context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    if (uc != nullptr)
        return static_cast<uint64>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (uc != nullptr)
        return static_cast<uint64>(uc->uc_mcontext.pc);
#else
    (void)uc;
#endif
    return reinterpret_cast<uintptr_t>(info->si_addr);
}

void RestoreDefault(int signal)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    Guard* guard = tGuard;
    if (guard == nullptr)
    {
        // Not inside a guarded run (another thread): let the default action
        // end the process when the faulting instruction runs again.
        RestoreDefault(signal);
        return;
    }
    GExceptionInfo exception{ClassifySignal(signal, info, guard), FaultingInstruction(info, context)};
    if (guard->Filter != nullptr && guard->Filter(exception) == 1)
    {
        tGuard = guard->Outer;
        siglongjmp(guard->Jump, 1);
    }
    RestoreDefault(signal);
}

uintptr_t CurrentStackLow()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* address = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(address);
}

void EnsureAltStack()
{
    if (tAltStack != nullptr)
        return;
    // Kept for the thread's life: the kernel may still point at it.
    tAltStack = new char[kAltStackSize];
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = tAltStack;
    stack.ss_size = kAltStackSize;
    ::sigaltstack(&stack, nullptr);
}

void InstallHandlers()
{
    pthread_mutex_lock(&gInstallLock);
    if (gActiveGuards++ == 0)
    {
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        {
            struct sigaction action;
            std::memset(&action, 0, sizeof action);
            action.sa_sigaction = OnSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(kSignals[i], &action, &gOldActions[i]);
        }
    }
    pthread_mutex_unlock(&gInstallLock);
}

void RemoveHandlers()
{
    pthread_mutex_lock(&gInstallLock);
    if (--gActiveGuards == 0)
    {
        for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
            ::sigaction(kSignals[i], &gOldActions[i], nullptr);
    }
    pthread_mutex_unlock(&gInstallLock);
}
} // namespace

bool RunGuarded(void (*body)(void*), void* context, ExceptionFilter filter)
{
    EnsureAltStack();
    Guard guard;
    guard.Filter = filter;
    guard.StackLow = CurrentStackLow();
    guard.Outer = tGuard;
    InstallHandlers();
    bool completed = true;
    if (sigsetjmp(guard.Jump, 1) == 0)
    {
        tGuard = &guard;
        body(context);
    }
    else
    {
        completed = false;
    }
    tGuard = guard.Outer;
    RemoveHandlers();
    return completed;
}
} // namespace Platform
