/*
 * Passes calls straight through to the platform layer; only the millisecond counter does work of
 * its own, scaling raw ticks by the counter's frequency.
 */
#include "core/io/NetworkDoor.h"

#include "core/time/Timer.h"
#include "platform/Clock.h"
#include "platform/System.h"

namespace NetworkDoor
{
std::unique_ptr<GDatagramSocket> CreateUdpSocket() { return Platform::CreateUdpSocket(); }

bool ParseIpv4(const char* text, uint32& ip) { return Platform::ParseIpv4(text, ip); }

std::string FormatIpv4(uint32 ip) { return Platform::FormatIpv4(ip); }

std::string DatagramErrorText(int error) { return Platform::DatagramErrorText(error); }

std::u16string Utf8ToUtf16(const std::string& text) { return Platform::Utf8ToUtf16(text); }

uint32 CounterMs()
{
    int64 ticks = 0, frequency = 1;
    Platform::QueryCounterFrequency(frequency);
    Platform::QueryCounter(ticks);
    // The 32-bit value wraps after about 49.7 days, so measure spans by unsigned subtraction.
    return uint32(GScaleTicks(ticks, 1000, frequency));
}

void SleepMs(int milliseconds) { Platform::SleepMs(milliseconds); }
} // namespace NetworkDoor
