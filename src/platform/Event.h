#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait), and
// each wake consumes the set. The mixer thread sleeps on one with a
// time-out; the game thread sets it once per frame.

#include <condition_variable>
#include <mutex>

namespace Platform
{
class GAutoResetEvent
{
public:
    void Set()
    {
        std::lock_guard<std::mutex> guard(Lock);
        Signalled = true;
        Condition.notify_one();
    }

    // True when the event was set (and is reset again), false on time-out.
    bool Wait(int milliseconds)
    {
        std::unique_lock<std::mutex> guard(Lock);
        const bool set =
            Condition.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return Signalled; });
        Signalled = false;
        return set;
    }

private:
    std::mutex Lock;
    std::condition_variable Condition;
    bool Signalled = false;
};
} // namespace Platform
