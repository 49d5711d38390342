#pragma once
// Processor floating-point modes and features.

#include <cstdint>

namespace Platform
{
// Sets the flush-to-zero bit of the SSE control register, keeping the rest.
// On processors without one, the equivalent mode where there is one.
void EnableFlushToZero();
bool IsFlushToZeroEnabled();
// The SSE2 feature flag (CPUID function 1, EDX bit 26); false elsewhere.
bool HasSSE2();
// The x87 control word and the SSE control and status register as they
// stand (the start-up log records both); 0 on processors without them.
uint16_t ReadFpuControlWord();
uint32_t ReadSseControlRegister();
} // namespace Platform
