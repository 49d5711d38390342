#pragma once
// What the game's network needs of the machine, reached through the core:
// the datagram and stream sockets (interfaces, which tests put an
// in-memory network behind), the dotted address text, the lobby's UTF-8
// text, and the process's millisecond counter and sleep. The network
// includes this door, never the platform layer's headers.

#include <memory>
#include <string>

#include "platform/Datagram.h"
#include "platform/StreamSocket.h"
#include "platform/Types.h"

namespace NetworkDoor
{
using GDatagramAddress = Platform::GDatagramAddress;
using GDatagramSocket = Platform::GDatagramSocket;
using GLocalInterface = Platform::GLocalInterface;
using GStreamSocket = Platform::GStreamSocket;

// A non-blocking UDP socket with broadcast allowed; null when the system
// gives none.
std::unique_ptr<GDatagramSocket> CreateUdpSocket();
// Dotted text to a host-order address; false for anything but four
// decimal parts of 0 to 255.
bool ParseIpv4(const char* text, uint32& ip);
std::string FormatIpv4(uint32 ip);
// The system's text for an error number.
std::string DatagramErrorText(int error);
// UTF-8 text (the lobby's) as UTF-16.
std::u16string Utf8ToUtf16(const std::string& text);
// The process's counter in milliseconds, truncated to 32 bits.
uint32 CounterMs();
void SleepMs(int milliseconds);
} // namespace NetworkDoor
