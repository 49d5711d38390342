#pragma once
// The sound system as the engine's start-up and shutdown use it: created
// beside the engine, its mixer thread started with InitializeMT, finished
// sounds and unused prototypes released and the object released at
// shutdown.
//
// Built so far: the object with its lock and handle tables, the mixer
// thread's start (with its event and priority) and end, and the shutdown
// operations on the tables. The mixer itself (output devices, mixing
// kernels) and the sounds are not built yet: the thread waits on its event
// and mixes nothing, and the tables stay empty.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/dstruct/BaseObject.h"
#include "core/dstruct/Handle.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GPSound;
class GSound;
class GStreamingSound;
G_TYPE_NAME(GPSound, "class GPSound")
G_TYPE_NAME(GSound, "class GSound")
G_TYPE_NAME(GStreamingSound, "class GStreamingSound")

class GISoundSys : public virtual GIBaseObject
{
public:
    // Wakes the mixer and releases every sound that has finished; true.
    virtual bool ReleaseFinishedSounds() = 0;

protected:
    ~GISoundSys() = default;
};

class GSoundSys : public GISoundSys, public GBaseObject
{
public:
    // Output devices of the mixer.
    enum : int
    {
        DeviceDefault = 0,
        DeviceDirectSound = 1,
        DeviceWavRecorder = 2,
        DeviceSilent = 3,
    };

    // Count 1; no mixer thread yet.
    GSoundSys();
    // Ends the mixer thread; reports sounds still alive ("Leaked %d sounds.").
    ~GSoundSys() override;

    // Starts the mixer thread for the window and output device; false (after
    // Destroy) when the thread cannot be created.
    bool InitializeMT(GWindowHandle window, int deviceType, bool useSSE);
    // Ends the mixer thread and empties the tables.
    void Destroy();
    bool ReleaseFinishedSounds() override;
    // Frees every sound prototype no sound refers to any more.
    void CleanupSoundPrototypes();

    bool IsMixerRunning() const { return Mixer.joinable(); }
    int GetDeviceType() const { return DeviceType; }
    bool UsesSSE() const { return UseSSE; }
    GWindowHandle GetWindow() const { return Window; }

private:
    void MixerLoop();
    // Sets the mixer's auto-reset event.
    void Wake();

    std::recursive_mutex Lock;
    GHandleHeap<GPSound*, GHandleKind::SoundPrototype> Prototypes;
    GHandleHeap<GSound*, GHandleKind::Sound> Sounds;
    GHandleHeap<GStreamingSound*, GHandleKind::StreamingSound> StreamingSounds;

    GWindowHandle Window = nullptr;
    int DeviceType = DeviceDefault;
    bool UseSSE = false;

    std::thread Mixer;
    std::mutex EventLock;
    std::condition_variable Event;
    bool EventSet = false;
    bool Stopping = false;
    // The mixer's start report: it has started, and whether it could raise
    // its priority.
    bool Started = false;
    bool PriorityRaised = false;
};
