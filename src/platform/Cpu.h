#pragma once
// Processor floating-point modes and features.

namespace Platform
{
// Sets the flush-to-zero bit of the SSE control register, keeping the rest.
// On processors without one, the equivalent mode where there is one.
void EnableFlushToZero();
bool IsFlushToZeroEnabled();
// The SSE2 feature flag (CPUID function 1, EDX bit 26); false elsewhere.
bool HasSSE2();
} // namespace Platform
