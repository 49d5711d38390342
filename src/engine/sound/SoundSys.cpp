#include "engine/sound/SoundSys.h"

#include <system_error>

#include "core/base/Logger.h"
#include "platform/Cpu.h"
#include "platform/System.h"

GSoundSys::GSoundSys() = default;

GSoundSys::~GSoundSys()
{
    Destroy();
    const int leaked = Sounds.GetUsedCount() + StreamingSounds.GetUsedCount();
    if (leaked > 0)
        GLogger::Message(0, "Leaked %d sounds.", leaked);
}

bool GSoundSys::InitializeMT(GWindowHandle window, int deviceType, bool useSSE)
{
    if (Mixer.joinable())
    {
        GLogger::Message(0, "MixerThread != NULL, already initialized.");
        return true;
    }
    Window = window;
    DeviceType = deviceType;
    UseSSE = useSSE && Platform::HasSSE2();
    {
        std::lock_guard<std::mutex> guard(EventLock);
        EventSet = false;
        Stopping = false;
        Started = false;
        PriorityRaised = false;
    }
    try
    {
        Mixer = std::thread(&GSoundSys::MixerLoop, this);
    }
    catch (const std::system_error&)
    {
        GLogger::Message(0, "CreateThread() failed.");
        Destroy();
        return false;
    }
    bool raised;
    {
        std::unique_lock<std::mutex> guard(EventLock);
        Event.wait(guard, [this] { return Started; });
        raised = PriorityRaised;
    }
    if (!raised)
        GLogger::Message(0, "GSoundSys: SetThreadPriority() failed.");
    GLogger::Message(0, "GSoundSys: Initialized (MT).");
    return true;
}

void GSoundSys::MixerLoop()
{
    // The mixer must never wait behind the game's own threads. Raising a
    // thread above normal priority needs a privilege many players lack; the
    // mixer then runs at normal priority.
    const bool raised = Platform::RaiseThreadPriority();
    std::unique_lock<std::mutex> guard(EventLock);
    Started = true;
    PriorityRaised = raised;
    Event.notify_all();
    for (;;)
    {
        Event.wait(guard, [this] { return EventSet || Stopping; });
        if (Stopping)
            return;
        // Auto-reset: one wake per set. There is no output device to feed
        // yet, so a wake mixes nothing.
        EventSet = false;
    }
}

void GSoundSys::Wake()
{
    std::lock_guard<std::mutex> guard(EventLock);
    EventSet = true;
    Event.notify_all();
}

void GSoundSys::Destroy()
{
    if (Mixer.joinable())
    {
        {
            std::lock_guard<std::mutex> guard(EventLock);
            Stopping = true;
            Event.notify_all();
        }
        Mixer.join();
    }
}

bool GSoundSys::ReleaseFinishedSounds()
{
    Wake();
    std::this_thread::yield();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Sounds are released here once they exist; the tables are empty until
    // the sound objects are built.
    return true;
}

void GSoundSys::CleanupSoundPrototypes()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Prototypes are freed here once they exist (see ReleaseFinishedSounds).
}
