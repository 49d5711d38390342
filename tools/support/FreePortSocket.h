#pragma once
// A socket that passes everything on to the one it wraps, and a UDP socket
// that binds a port the system finds free, whichever port the game asks
// for, and says which. Network games checked on one machine host on it: a
// port named beforehand may be held by another program or test process
// there, and the game could then not be hosted.

#include <memory>
#include <utility>
#include <vector>

#include "platform/Datagram.h"

// A socket that passes everything to the one it wraps: a wrapper overrides
// only what it changes.
class GWrappedDatagramSocket : public Platform::GDatagramSocket
{
public:
    explicit GWrappedDatagramSocket(std::unique_ptr<Platform::GDatagramSocket> inner) : Inner(std::move(inner)) {}
    bool Bind(uint16 port) override { return Inner->Bind(port); }
    int32 SendTo(const Platform::GDatagramAddress& to, const uint8* data, uint32 size) override
    {
        return Inner->SendTo(to, data, size);
    }
    int32 Receive(uint8* buffer, uint32 capacity, Platform::GDatagramAddress& from) override
    {
        return Inner->Receive(buffer, capacity, from);
    }
    int LastError() const override { return Inner->LastError(); }
    uint16 GetLocalPort() const override { return Inner->GetLocalPort(); }
    std::vector<Platform::GLocalInterface> GetLocalInterfaces() const override { return Inner->GetLocalInterfaces(); }

protected:
    std::unique_ptr<Platform::GDatagramSocket> Inner;
};

class GFreePortSocket : public GWrappedDatagramSocket
{
public:
    // bound: set to the port on each bind.
    GFreePortSocket(std::unique_ptr<Platform::GDatagramSocket> inner, uint16& bound)
        : GWrappedDatagramSocket(std::move(inner)), Bound(bound)
    {
    }
    bool Bind(uint16) override
    {
        if (!Inner->Bind(0))
            return false;
        Bound = Inner->GetLocalPort();
        return true;
    }

    // A real UDP socket so wrapped; null when the system gives none.
    static std::unique_ptr<Platform::GDatagramSocket> Create(uint16& bound)
    {
        std::unique_ptr<Platform::GDatagramSocket> socket = Platform::CreateUdpSocket();
        if (socket == nullptr)
            return nullptr;
        return std::make_unique<GFreePortSocket>(std::move(socket), bound);
    }

private:
    uint16& Bound;
};
